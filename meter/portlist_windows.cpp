// The serial port list on Windows: the registry's serial device map, then the extra names of the
// environment.
#include "meter/portlist_windows.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "meter/portlist.h"
#include "meter/widetext_win32.h"

namespace {

constexpr DWORD kNameRoom = 256;  // characters: a value name of up to 255 and its terminator
constexpr DWORD kDataRoom = 512;  // bytes: a port name of up to 255 characters and its terminator
constexpr const wchar_t* kSerialCommKey = L"Hardware\\DeviceMap\\SerialComm";

// A string value's text up to its first terminator; stored data need not carry one.
std::string ValueText(const wchar_t* data, DWORD bytes) {
    const std::wstring text(data, bytes / sizeof(wchar_t));
    return tarvex::win32::Narrow(text.substr(0, text.find(L'\0')));
}

// The serial driver's own ports (\Device\Serial0, ...) are the machine's built-in UARTs; USB
// adapters' drivers name theirs otherwise (\Device\VCP0, \Device\USBSER000, ...).
bool IsBuiltInUart(const wchar_t* valueName) {
    return std::wstring_view(valueName).rfind(L"\\Device\\Serial", 0) == 0;
}

}  // namespace

const char tarvex::kExtraPortsSeparator = ';';

// COM5, com5 and \\.\COM5 name one port.
std::string tarvex::DeviceOf(const std::string& name) {
    std::string key = name.rfind("\\\\.\\", 0) == 0 ? name.substr(4) : name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

void AppendSerialDeviceMap(std::vector<std::string>& list, HKEY root, const wchar_t* keyPath,
                           bool builtInUarts) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameRoom];
        DWORD nameLength = kNameRoom;
        wchar_t data[kDataRoom / sizeof(wchar_t)];
        DWORD dataBytes = kDataRoom;
        DWORD type = REG_NONE;
        const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        // A value too long for the room is skipped; any other failure (the key deleted while
        // listed, for one) would repeat at every later index, so the listing ends there.
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS) break;
        if (type != REG_SZ || (!builtInUarts && IsBuiltInUart(name))) continue;
        const std::string port = ValueText(data, dataBytes);
        if (!port.empty()) list.push_back(port);
    }
    RegCloseKey(key);
}

void ListSerialPorts(std::vector<std::string>& list, const std::string& /*sysfsRoot*/) {
    std::vector<std::string> found;
    std::set<std::string> seen;
    const auto add = [&found, &seen](std::string& port) {
        if (seen.insert(tarvex::DeviceOf(port)).second) found.push_back(std::move(port));
    };
    for (std::string& port : tarvex::FirstPorts()) add(port);
    const std::size_t named = found.size();
    std::vector<std::string> system;
    AppendSerialDeviceMap(system, HKEY_LOCAL_MACHINE, kSerialCommKey, tarvex::SearchEveryPort());
    for (std::string& port : system) add(port);
    for (std::string& port : tarvex::ExtraPorts()) add(port);
    tarvex::PutLastMeterPortAt(found, named, tarvex::DeviceOf);
    list.insert(list.end(), found.begin(), found.end());
}
