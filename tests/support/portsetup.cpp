/*
 * Gives the port search a controlled machine. The constructor makes an empty sysfs tree in a
 * temporary folder and puts the test's ports in the environment, PlugIntoAdapter adds USB
 * identities to that tree, and the destructor undoes both. The folder is named after the process
 * id and the variable belongs to the whole process, so only one object may live at a time.
 */
#include "support/portsetup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "meter/portlist.h"

namespace tarvex::test {

PortSetup::PortSetup(const std::vector<std::string>& ports) {
    m_sysfsRoot =
        (std::filesystem::temp_directory_path() / ("tarvex-nosysfs-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(m_sysfsRoot + "/class/tty");
    std::string joined;
    for (const std::string& port : ports) joined += (joined.empty() ? "" : ":") + port;
    setenv(kExtraPortsVariable, joined.c_str(), 1);
    NoteMeterPort({});  // an earlier test's meter port would reorder the list
}

PortSetup::~PortSetup() {
    unsetenv(kExtraPortsVariable);
    std::error_code ignored;
    std::filesystem::remove_all(m_sysfsRoot, ignored);
}

void PortSetup::PlugIntoAdapter(const std::string& port, const UsbAdapter& adapter) const {
    namespace fs = std::filesystem;
    struct stat device {};
    if (stat(port.c_str(), &device) != 0) return;
    const std::string number =
        std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));
    // With usbPath "1-2.3" the bus is "1", so the adapter's folder ends in usb1/1-2.3.
    const std::string bus = adapter.usbPath.substr(0, adapter.usbPath.find('-'));
    const fs::path usb =
        fs::path(m_sysfsRoot) / "devices" / "pci0000:00" / ("usb" + bus) / adapter.usbPath;
    const std::string ttyName = "ttyUSB" + std::to_string(minor(device.st_rdev));
    const fs::path tty = usb / (adapter.usbPath + ":1.0") / ttyName / "tty" / ttyName;
    fs::create_directories(tty);
    std::ofstream(usb / "idVendor") << adapter.vendor << "\n";
    std::ofstream(usb / "idProduct") << adapter.product << "\n";
    if (!adapter.serial.empty()) std::ofstream(usb / "serial") << adapter.serial << "\n";
    const fs::path entry = fs::path(m_sysfsRoot) / "dev" / "char" / number;
    fs::create_directories(entry.parent_path());
    std::error_code ignored;
    // A port plugged in before already has a link, and creating a second one over it would throw.
    fs::remove(entry, ignored);
    fs::create_directory_symlink(tty, entry);
}

}  // namespace tarvex::test
