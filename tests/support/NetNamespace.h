#pragma once
// Moves the calling process into a network namespace of its own with only the loopback
// interface, brought up. Servers started afterwards (MariaDB on its fixed port 3306, nginx)
// and every connection the process makes stay inside it, so nothing else on the machine is
// seen or touched. Needs root (CAP_SYS_ADMIN). Threads and child processes created after the
// call share the namespace; call it before starting any.
#include <string>

bool EnterPrivateNetwork(std::string& why);
