// The port list read from a fake sysfs tree and the environment.
#include "meter/portlist.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;

class PortListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("tarvex-sysfs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "class" / "tty");
        unsetenv(tarvex::kExtraPortsVariable);
        setenv(tarvex::kAllPortsVariable, "1", 1);  // the listing itself; the scope has its test
    }
    void TearDown() override {
        fs::remove_all(root);
        unsetenv(tarvex::kExtraPortsVariable);
        unsetenv(tarvex::kAllPortsVariable);
        tarvex::SearchFirst({});
        tarvex::NoteMeterPort({});
        tarvex::SetSearchEveryPort(std::nullopt);
    }

    // A tty entry as the kernel shows it: hardware behind it gives a `device` link, serial-core
    // ports add their UART type (0: no UART). A USB adapter's device lies under a USB device
    // and interface, whose `subsystem` links lead to the usb bus.
    void AddTty(const std::string& name, bool hasDevice, const char* uartType = nullptr,
                bool usb = false) {
        const fs::path dir = root / "class" / "tty" / name;
        fs::create_directories(dir);
        if (hasDevice) {
            const fs::path bus = root / "bus" / (usb ? "usb" : "platform");
            const fs::path parent = root / "devices" / (usb ? "usb1/1-2/1-2:1.0" : "platform");
            fs::create_directories(bus);
            fs::create_directories(parent / name);
            if (!fs::exists(parent / "subsystem"))
                fs::create_directory_symlink(bus, parent / "subsystem");
            fs::create_directory_symlink(parent / name, dir / "device");
        }
        if (uartType != nullptr) std::ofstream(dir / "type") << uartType << "\n";
    }

    std::vector<std::string> List() {
        std::vector<std::string> list;
        ListSerialPorts(list, root.string());
        return list;
    }

    fs::path root;
};

TEST_F(PortListTest, NoSerialDevicesGiveAnEmptyList) {
    AddTty("tty0", false);
    AddTty("console", false);
    EXPECT_TRUE(List().empty());
}

TEST_F(PortListTest, MissingSysfsGivesAnEmptyList) {
    std::vector<std::string> list{"kept"};
    ListSerialPorts(list, (root / "absent").string());
    EXPECT_EQ(list, std::vector<std::string>{"kept"}) << "the list is appended to, never cleared";
}

TEST_F(PortListTest, ListsRealSerialDevicesInNaturalOrder) {
    AddTty("ttyUSB10", true);
    AddTty("ttyS10", true, "4");
    AddTty("ttyUSB2", true);
    AddTty("ttyS0", true, "4");
    AddTty("ttyS1", true, "0");  // placeholder without a UART
    AddTty("ttyS2", true, "4");
    AddTty("ttyACM0", true);
    AddTty("tty1", false);  // virtual console
    AddTty("ptmx", false);
    EXPECT_EQ(List(), (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyS2", "ttyS10", "ttyUSB2",
                                                "ttyUSB10"}));
}

TEST_F(PortListTest, UnpluggedDeviceLeavesTheNextList) {
    AddTty("ttyACM0", true);
    AddTty("ttyUSB0", true);
    EXPECT_EQ(List(), (std::vector<std::string>{"ttyACM0", "ttyUSB0"}));
    fs::remove_all(root / "class" / "tty" / "ttyUSB0");
    EXPECT_EQ(List(), (std::vector<std::string>{"ttyACM0"}));
}

TEST_F(PortListTest, EnvironmentPathsFollowTheSystemPorts) {
    AddTty("ttyUSB0", true);
    setenv(tarvex::kExtraPortsVariable, "/dev/pts/7::/dev/pts/3:/dev/pts/7:ttyUSB0", 1);
    EXPECT_EQ(List(), (std::vector<std::string>{"ttyUSB0", "/dev/pts/7", "/dev/pts/3"}));
}

// The operator's port comes before every other, and a device it names is not tried again later.
TEST_F(PortListTest, PortsSearchedFirstLeadTheList) {
    AddTty("ttyS0", true, "4");
    AddTty("ttyUSB0", true);
    setenv(tarvex::kExtraPortsVariable, "/dev/pts/9:/dev/pts/3", 1);
    tarvex::SearchFirst({"/dev/pts/3", "/dev/ttyUSB0"});
    EXPECT_EQ(List(),
              (std::vector<std::string>{"/dev/pts/3", "/dev/ttyUSB0", "ttyS0", "/dev/pts/9"}));
    tarvex::SearchFirst({});
    EXPECT_EQ(List(), (std::vector<std::string>{"ttyS0", "ttyUSB0", "/dev/pts/9", "/dev/pts/3"}));
}

// By default the search writes only to USB serial adapters and the ports named to it; every
// serial port when the environment or the program asks for it.
TEST_F(PortListTest, SearchScopeLeavesBuiltInPortsOutUnlessAskedFor) {
    AddTty("ttyS0", true, "4");
    AddTty("ttyUSB0", true, nullptr, true);
    AddTty("ttyACM0", true, nullptr, true);
    AddTty("ttyAMA0", true);  // a board's own UART
    setenv(tarvex::kExtraPortsVariable, "/dev/pts/4", 1);
    const std::vector<std::string> usbOnly{"ttyACM0", "ttyUSB0", "/dev/pts/4"};
    const std::vector<std::string> every{"ttyACM0", "ttyAMA0", "ttyS0", "ttyUSB0", "/dev/pts/4"};
    struct Case {
        const char* variable;  // nullptr: unset
        std::optional<bool> program;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, usbOnly}, {"0", std::nullopt, usbOnly}, {"", std::nullopt, usbOnly},
        {"1", std::nullopt, every},       {nullptr, true, every},       {"1", false, usbOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + " " +
                     (c.program ? (*c.program ? "every" : "likely") : "-"));
        if (c.variable) {
            setenv(tarvex::kAllPortsVariable, c.variable, 1);
        } else {
            unsetenv(tarvex::kAllPortsVariable);
        }
        tarvex::SetSearchEveryPort(c.program);
        EXPECT_EQ(List(), c.listed);
    }
}

// The port the meter answered on last leads the system's ports while it is there, under any of
// its names; the operator's port stays in front of it.
TEST_F(PortListTest, LastMeterPortIsTriedFirstWhileListed) {
    AddTty("ttyUSB0", true, nullptr, true);
    AddTty("ttyUSB1", true, nullptr, true);
    setenv(tarvex::kExtraPortsVariable, "/dev/pts/4:/dev/pts/5", 1);
    struct Case {
        const char* last;
        std::vector<std::string> first;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"ttyUSB1", {}, {"ttyUSB1", "ttyUSB0", "/dev/pts/4", "/dev/pts/5"}},
        {"/dev/ttyUSB1", {}, {"ttyUSB1", "ttyUSB0", "/dev/pts/4", "/dev/pts/5"}},
        {"/dev/pts/5", {}, {"/dev/pts/5", "ttyUSB0", "ttyUSB1", "/dev/pts/4"}},
        {"/dev/pts/5",
         {"/dev/pts/9"},
         {"/dev/pts/9", "/dev/pts/5", "ttyUSB0", "ttyUSB1", "/dev/pts/4"}},
        {"ttyUSB7",
         {},
         {"ttyUSB0", "ttyUSB1", "/dev/pts/4", "/dev/pts/5"}},  // unplugged: not tried
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        tarvex::NoteMeterPort(c.last);
        tarvex::SearchFirst(c.first);
        EXPECT_EQ(List(), c.listed);
    }
}

// One device under several names (its plain name, its /dev path, a link to it) is tried once,
// under the name it was listed by first.
TEST_F(PortListTest, OneDeviceNamedTwiceIsListedOnce) {
    AddTty("ttyS0", true, "4");
    const fs::path device = root / "meter-device";
    std::ofstream(device) << "";
    fs::create_symlink(device, root / "meter-link");
    const std::string extra = "/dev/ttyS0:" + device.string() + ":" + (root / "meter-link").string() +
                              ":" + (root / "." / "meter-device").string();
    setenv(tarvex::kExtraPortsVariable, extra.c_str(), 1);
    EXPECT_EQ(List(), (std::vector<std::string>{"ttyS0", device.string()}));
}

}  // namespace
