/*
 * On this system no separate starter console is ever used.
 */
#include "Console.h"

bool UseStarterConsole() { return false; }
