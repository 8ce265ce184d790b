#pragma once

#include <string>
#include <vector>

namespace tarvex {
// Port names or device paths listed after the system's serial ports (a meter stand-in on a
// pseudo-terminal, which the system never lists as a serial device), separated by
// kExtraPortsSeparator: ':' on POSIX, ';' on Windows, as in PATH.
inline constexpr const char* kExtraPortsVariable = "TARVEX_SERIAL_PORTS";
extern const char kExtraPortsSeparator;

// The entries of TARVEX_SERIAL_PORTS, empty ones left out.
std::vector<std::string> ExtraPorts();

// Ports listed before the system's serial ports, in this order (the port the operator named at
// start, tried first by every search). Replaces what an earlier call gave.
void SearchFirst(std::vector<std::string> ports);
std::vector<std::string> FirstPorts();
}  // namespace tarvex

// Appends the ports given to SearchFirst, the names of the serial ports present, then the entries
// of TARVEX_SERIAL_PORTS, each device once; every entry is a name OpenPort accepts. On Linux the
// ports come from sysfs in a stable natural order (ttyS2 before ttyS10); `sysfsRoot` is where the
// kernel's device tree is read ("/sys" outside tests). On Windows they come from the registry's
// serial device map, in its order, and `sysfsRoot` is not used.
void ListSerialPorts(std::vector<std::string>& list, const std::string& sysfsRoot = "/sys");
