// Which meter a port leads to, read from a sysfs tree that puts real pseudo-terminals behind USB
// serial adapters.
#include "meter/portidentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "support/portsetup.h"
#include "support/ptypair.h"

namespace {

using tarvex::test::PortSetup;
using tarvex::test::PtyPair;
using tarvex::test::UsbAdapter;

TEST(PortIdentity, TheAdapterNamesTheMeter) {
    struct Case {
        const char* name;
        std::optional<UsbAdapter> adapter;  // none: the port is a bare pseudo-terminal
        const char* identity;
    };
    const Case cases[] = {
        {"serial number", UsbAdapter{"0403", "6001", "A50285BI", "1-2"}, "0403:6001:A50285BI"},
        {"no serial number: where it is plugged in", UsbAdapter{"10c4", "ea60", "", "3-1.4.2"},
         "10c4:ea60@3-1.4.2"},
        {"a serial number with spaces reads as one word",
         UsbAdapter{"067b", "2303", "PL 23 03", "1-1"}, "067b:2303:PL_23_03"},
        {"a pseudo-terminal has none", std::nullopt, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair port;
        const PortSetup ports({port.SlavePath()});
        if (c.adapter) ports.PlugIntoAdapter(port.SlavePath(), *c.adapter);
        EXPECT_EQ(tarvex::PortIdentity(port.SlavePath(), ports.SysfsRoot()), c.identity);
    }
}

// One device under two names is one meter; a device that is not there, or a file that is no
// device, has no identity.
TEST(PortIdentity, EveryNameOfOneDeviceIsOneMeter) {
    namespace fs = std::filesystem;
    PtyPair port;
    const PortSetup ports({port.SlavePath()});
    ports.PlugIntoAdapter(port.SlavePath(), {"0403", "6015", "DN0ABC", "1-3"});
    const fs::path link = fs::temp_directory_path() / ("tarvex-by-id-" + std::to_string(getpid()));
    fs::remove(link);
    fs::create_symlink(port.SlavePath(), link);
    EXPECT_EQ(tarvex::PortIdentity(link.string(), ports.SysfsRoot()), "0403:6015:DN0ABC");
    fs::remove(link);
    EXPECT_EQ(tarvex::PortIdentity(link.string(), ports.SysfsRoot()), "none");
    EXPECT_EQ(tarvex::PortIdentity(ports.SysfsRoot(), ports.SysfsRoot()), "none");
}

}  // namespace
