// A character device's sysfs entry is /sys/dev/char/MAJOR:MINOR, whatever name or link it was
// opened by; a USB serial adapter's tty lies below the USB device, whose directory holds its ids
// (idVendor, idProduct), its serial number when it has one, and is named by its bus and hub
// ports ("1-2.3").
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "meter/portidentity.h"
#include "meter/portlist.h"

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute; empty when there is none.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB device above `dir` inside the sysfs tree `root`: the nearest directory that carries a
// vendor id.
fs::path UsbDeviceAbove(fs::path dir, const fs::path& root) {
    std::error_code error;
    for (; dir != root && dir.has_relative_path(); dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", error)) return dir;
    }
    return {};
}

// Printable without spaces, so the identity reads as one word however the adapter names itself.
std::string Word(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) c = '_';
    }
    return text;
}

}  // namespace

std::string tarvex::PortIdentity(const std::string& port, const std::string& sysfsRoot) {
    struct stat device {};
    if (stat(DeviceOf(port).c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return kNoIdentity;
    const std::string number =
        std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));
    std::error_code error;
    const fs::path entry = fs::canonical(fs::path(sysfsRoot) / "dev" / "char" / number, error);
    if (error) return kNoIdentity;
    const fs::path usb = UsbDeviceAbove(entry, fs::canonical(sysfsRoot, error));
    if (usb.empty()) return kNoIdentity;
    const std::string ids =
        Word(Attribute(usb / "idVendor")) + ":" + Word(Attribute(usb / "idProduct"));
    const std::string serial = Word(Attribute(usb / "serial"));
    return serial.empty() ? ids + "@" + usb.filename().string() : ids + ":" + serial;
}
