// The serial port list on Linux: real serial devices from sysfs, then the extra paths of the
// environment.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "meter/portlist.h"

namespace {

namespace fs = std::filesystem;

// A tty is a serial device when it has hardware behind it (a `device` link; virtual consoles and
// pseudo-terminals have none). Serial-core ports also report their UART type, and type 0 marks
// the placeholder ttyS entries that exist without a UART.
bool IsRealSerialDevice(const fs::path& ttyDir) {
    std::error_code error;
    if (!fs::exists(ttyDir / "device", error)) return false;
    std::ifstream typeFile(ttyDir / "type");
    if (!typeFile.is_open()) return true;
    int uartType = 0;
    return (typeFile >> uartType) && uartType != 0;
}

// Device names are a stem and a line number; ordering by both puts ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b) {
    const auto key = [](const std::string& name) {
        const std::size_t stem = name.find_last_not_of("0123456789") + 1;
        return std::tuple(name.substr(0, stem), std::strtoul(name.c_str() + stem, nullptr, 10),
                          name);
    };
    return key(a) < key(b);
}

// A USB serial adapter (ttyUSB, ttyACM) hangs under a USB device in the kernel's device tree:
// some directory above its `device` has a `subsystem` link to the usb bus. Built-in UARTs and
// other boards' ports have none.
bool BehindUsb(const fs::path& ttyDir) {
    std::error_code error;
    fs::path dir = fs::canonical(ttyDir / "device", error);
    if (error) return false;
    for (; dir.has_relative_path(); dir = dir.parent_path()) {
        const fs::path subsystem = fs::read_symlink(dir / "subsystem", error);
        if (!error && subsystem.filename() == "usb") return true;
    }
    return false;
}

// Iterates with error codes only: a tty that vanishes mid-listing (a meter unplugged) ends the
// listing early instead of throwing.
std::vector<std::string> SysfsSerialPorts(const std::string& sysfsRoot) {
    const bool everyPort = tarvex::SearchEveryPort();
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entry(fs::path(sysfsRoot) / "class" / "tty", error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const fs::path& tty = entry->path();
        if (IsRealSerialDevice(tty) && (everyPort || BehindUsb(tty))) {
            names.push_back(tty.filename().string());
        }
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

std::string DevicePath(const std::string& name) {
    return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

}  // namespace

// Links resolved, so one device named twice is tried once.
std::string tarvex::DeviceOf(const std::string& name) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(DevicePath(name), error);
    return error ? DevicePath(name) : resolved.string();
}

const char tarvex::kExtraPortsSeparator = ':';

void ListSerialPorts(std::vector<std::string>& list, const std::string& sysfsRoot) {
    std::vector<std::string> found;
    std::set<std::string> devices;
    for (std::string& path : tarvex::FirstPorts()) {
        if (devices.insert(tarvex::DeviceOf(path)).second) found.push_back(std::move(path));
    }
    const std::size_t named = found.size();
    for (std::string& name : SysfsSerialPorts(sysfsRoot)) {
        if (devices.insert(tarvex::DeviceOf(name)).second) found.push_back(std::move(name));
    }
    for (std::string& path : tarvex::ExtraPorts()) {
        if (devices.insert(tarvex::DeviceOf(path)).second) found.push_back(std::move(path));
    }
    tarvex::PutLastMeterPortAt(found, named, tarvex::DeviceOf);
    list.insert(list.end(), found.begin(), found.end());
}
