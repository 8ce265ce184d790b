#pragma once

#include <string>
#include <vector>

namespace tarvex::test {

// Link time for tests that search ports: a fifth, so that a probe's 500 ms wait for the reply
// still leaves the meter stand-in ample time.
inline constexpr double kProbeScale = 0.2;

// Makes the port list exactly `ports`, in that order: an empty sysfs tree (no real serial
// devices), the paths in TARVEX_SERIAL_PORTS and no meter port remembered from earlier. Restores
// the environment when destroyed.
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
