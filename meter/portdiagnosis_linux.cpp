// Why a port would not open, on Linux: the open's error, the lock another process holds, and
// which process that is, from the descriptors listed under /proc.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "meter/portdiagnosis.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPermissionHint =
    "no permission to open it; add your user to the dialout group and log in again, or "
    "install Tarvex's udev rule for the meter";

std::string DevicePath(const std::string& name) {
    return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

bool IsPid(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

std::string ProcessName(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "an unnamed process" : name;
}

bool HasDescriptorOn(const fs::path& fdDir, dev_t device) {
    std::error_code error;
    fs::directory_iterator entry(fdDir, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        struct stat target {};
        if (stat(entry->path().c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
            target.st_rdev == device) {
            return true;
        }
    }
    return false;
}

// "name (pid N)" for every process with the device open; processes of other users stay hidden
// from an unprivileged user, so the list may be empty although the port is held.
std::vector<std::string> Holders(const std::string& path) {
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
    std::vector<std::string> holders;
    std::error_code error;
    fs::directory_iterator entry("/proc", error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string pid = entry->path().filename().string();
        if (IsPid(pid) && HasDescriptorOn(entry->path() / "fd", device.st_rdev)) {
            holders.push_back(ProcessName(pid) + " (pid " + pid + ")");
        }
    }
    return holders;
}

std::string HeldBy(const std::string& path) {
    const std::vector<std::string> holders = Holders(path);
    if (holders.empty()) return "held by another program";
    std::string text = "held by " + holders.front();
    for (std::size_t i = 1; i < holders.size(); ++i) text += ", " + holders[i];
    return text;
}

std::string OpenErrorText(int error, const std::string& path) {
    switch (error) {
        case EACCES:
        case EPERM:
            return kPermissionHint;
        case EBUSY:
            return HeldBy(path);
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "the device is not there (unplugged?)";
        default:
            return std::string("cannot open it: ") + std::strerror(error);
    }
}

}  // namespace

std::string WhyPortCannotOpen(const std::string& portName) {
    const std::string path = DevicePath(portName);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenErrorText(errno, path);
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const bool terminal = isatty(fd) != 0;
    close(fd);  // before the search, or this program would be listed as a holder
    if (locked) return HeldBy(path);
    return terminal ? "it opened, but its line settings could not be applied" : "not a serial port";
}
