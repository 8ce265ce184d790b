#pragma once

#include <string>
#include <vector>

namespace tarvex::test {

// Makes the port list exactly `ports`, in that order: an empty sysfs tree (no real serial
// devices) and the paths in TARVEX_SERIAL_PORTS. Restores the environment when destroyed.
class PortSetup {
  public:
    explicit PortSetup(const std::vector<std::string>& ports);
    ~PortSetup();
    PortSetup(const PortSetup&) = delete;
    PortSetup& operator=(const PortSetup&) = delete;

    const std::string& SysfsRoot() const { return m_sysfsRoot; }

  private:
    std::string m_sysfsRoot;
};

}  // namespace tarvex::test
