#pragma once

#include <string>

// Which meter a port leads to, as its USB serial adapter tells it: two meters of one model are
// told apart by the adapter in each. One source file per platform.
namespace tarvex {

// A port without an identity: a pseudo-terminal, a built-in UART, a device gone.
inline constexpr const char* kNoIdentity = "none";

// One word: the adapter's vendor and product ids and its serial number ("0403:6001:A50285BI");
// for an adapter without a serial number the ids and where it is plugged in, its bus and hub
// ports ("0403:6001@1-2.3"); kNoIdentity otherwise. Every name of one device gives the same
// identity. On Linux it is read from sysfs under `sysfsRoot` ("/sys" outside tests).
std::string PortIdentity(const std::string& port, const std::string& sysfsRoot = "/sys");

}  // namespace tarvex
