#pragma once

#include <cstddef>
#include <optional>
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

// The port a meter answered on last (empty: none known). Searches try it before the other
// system ports while it is listed; the programs keep it between runs.
void NoteMeterPort(std::string port);
std::string LastMeterPort();

// The device a port name leads to, the same for every name of one device: on Linux its path with
// links resolved ("/dev/ttyUSB0" for a name under /dev/serial/by-id), on Windows its COM name in
// capitals.
std::string DeviceOf(const std::string& port);

// Moves the last meter port, when `ports` holds it at `position` or later, to `position`; `device`
// names the device a port name leads to (one device may be listed under several names).
void PutLastMeterPortAt(std::vector<std::string>& ports, std::size_t position,
                        std::string (*device)(const std::string& port));

// Which system ports a search writes its probes to. By default only those likely to be a meter:
// USB serial adapters (a USB device in the port's sysfs ancestry on Linux; on Windows every entry
// of the device map but the built-in UARTs of the serial driver). The ports the operator named
// are always searched. kAllPortsVariable (set and not "0") or SetSearchEveryPort(true) makes it
// every system serial port; SetSearchEveryPort(nullopt) leaves it to the environment again.
inline constexpr const char* kAllPortsVariable = "TARVEX_ALL_PORTS";
void SetSearchEveryPort(std::optional<bool> every);
bool SearchEveryPort();
}  // namespace tarvex

// Appends the ports given to SearchFirst, the names of the serial ports present (the last meter
// port first, those the port scope leaves out skipped), then the entries of TARVEX_SERIAL_PORTS,
// each device once; every entry is a name OpenPort accepts. On Linux the
// ports come from sysfs in a stable natural order (ttyS2 before ttyS10); `sysfsRoot` is where the
// kernel's device tree is read ("/sys" outside tests). On Windows they come from the registry's
// serial device map, in its order, and `sysfsRoot` is not used.
void ListSerialPorts(std::vector<std::string>& list, const std::string& sysfsRoot = "/sys");
