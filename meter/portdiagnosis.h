#pragma once

#include <string>

// Why a serial port could not be opened, in words a user can act on: the port is closed to
// them (and how to open it), another program holds it (which one), or the system's own reason.
// Called right after a failed open, while the cause still stands.
std::string WhyPortCannotOpen(const std::string& portName);
