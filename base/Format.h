#pragma once
// printf-style formatting into std::string, for the message templates ("%s: %s", "Socket Error # %d\r\n%s").
#include <string>

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
