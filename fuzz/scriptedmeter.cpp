#include "scriptedmeter.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "meter/pause.h"
#include "meter/portlist.h"

namespace tarvex::fuzz {
namespace {

// A fiftieth: the probe's 500 ms wait for a reply stays 10 ms, time enough for this meter to
// answer on a busy machine.
constexpr double kLinkScale = 0.02;

}  // namespace

OnlyPort::OnlyPort(const std::string& portPath) {
    setenv(kExtraPortsVariable, portPath.c_str(), 1);
}

OnlyPort::~OnlyPort() { unsetenv(kExtraPortsVariable); }

const std::string& OnlyPort::SysfsRoot() {
    static const std::string root = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("tarvex-fuzz-nosysfs-" + std::to_string(getpid()));
        std::filesystem::create_directories(path / "class" / "tty");
        return path.string();
    }();
    return root;
}

void UseFastLink() { SetPauseScaleForTests(kLinkScale); }

}  // namespace tarvex::fuzz
