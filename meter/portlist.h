#pragma once

#include <string>
#include <vector>

namespace tarvex {
// Colon-separated device paths listed after the system's serial ports (a meter stand-in on a
// pseudo-terminal, which the system never lists as a serial device).
inline constexpr const char* kExtraPortsVariable = "TARVEX_SERIAL_PORTS";
}  // namespace tarvex

// Appends the names of the serial ports present, in a stable natural order (ttyS2 before
// ttyS10), then the paths of TARVEX_SERIAL_PORTS; every entry is a name OpenPort accepts.
// `sysfsRoot` is where the kernel's device tree is read ("/sys" outside tests).
void ListSerialPorts(std::vector<std::string>& list, const std::string& sysfsRoot = "/sys");
