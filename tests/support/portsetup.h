#pragma once

#include <string>
#include <vector>

namespace tarvex::test {

// Link time for tests that search ports: a fifth, so that a probe's 500 ms wait for the reply
// still leaves the meter stand-in ample time.
inline constexpr double kProbeScale = 0.2;

// A USB serial adapter as sysfs shows it: its ids, its serial number (empty: none) and where it
// is plugged in ("1-2.3": bus 1, hub ports 2 and 3).
struct UsbAdapter {
    std::string vendor;
    std::string product;
    std::string serial;
    std::string usbPath;
};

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
    // Puts the device `port` behind `adapter` in this sysfs tree (its character device entry),
    // so the port has the adapter's identity; the port list stays as it is.
    void PlugIntoAdapter(const std::string& port, const UsbAdapter& adapter) const;

  private:
    std::string m_sysfsRoot;
};

}  // namespace tarvex::test
