/*
 * Creates an empty class/tty tree named after the process and passes the ports on in an
 * environment variable; the destructor removes both.
 */
#include "support/portsetup.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "meter/portlist.h"

namespace tarvex::test {

PortSetup::PortSetup(const std::vector<std::string>& ports) {
    m_sysfsRoot =
        (std::filesystem::temp_directory_path() / ("tarvex-nosysfs-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(m_sysfsRoot + "/class/tty");
    std::string joined;
    // The colon goes only between paths: "/a" and "/b" become "/a:/b", and no ports leave an empty
    // string.
    for (const std::string& port : ports) joined += (joined.empty() ? "" : ":") + port;
    setenv(kExtraPortsVariable, joined.c_str(), 1);
    NoteMeterPort({});  // an earlier test's meter port would reorder the list
}

PortSetup::~PortSetup() {
    unsetenv(kExtraPortsVariable);
    std::error_code ignored;
    std::filesystem::remove_all(m_sysfsRoot, ignored);
}

}  // namespace tarvex::test
