#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Appends the port names held in a serial device map: the data of the string values under
// `root`\`keyPath`, in the registry's order, the serial driver's built-in UARTs only when
// `builtInUarts`. ListSerialPorts reads the system's map
// (HKEY_LOCAL_MACHINE\Hardware\DeviceMap\SerialComm) with it.
void AppendSerialDeviceMap(std::vector<std::string>& list, HKEY root, const wchar_t* keyPath,
                           bool builtInUarts = true);
