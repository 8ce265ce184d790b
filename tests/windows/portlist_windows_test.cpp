// The Windows port list: the serial device map's values in their order, then the extra names.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "meter/portlist.h"
#include "meter/portlist_windows.h"

namespace {

using Ports = std::vector<std::string>;

constexpr const wchar_t* kTestKey = L"Software\\Tarvex\\TestSerialComm";

// A serial device map of the test's own under the current user, removed afterwards.
class DeviceMap {
  public:
    DeviceMap() { RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &m_key, nullptr); }
    ~DeviceMap() {
        RegCloseKey(m_key);
        RegDeleteKeyW(HKEY_CURRENT_USER, kTestKey);
    }
    DeviceMap(const DeviceMap&) = delete;
    DeviceMap& operator=(const DeviceMap&) = delete;

    void Text(const std::wstring& name, const std::wstring& data) {
        RegSetValueExW(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }
    void Number(const std::wstring& name, DWORD value) {
        RegSetValueExW(m_key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }

  private:
    HKEY m_key = nullptr;
};

// Sets TARVEX_SERIAL_PORTS while it lives.
class ExtraPortsVariable {
  public:
    explicit ExtraPortsVariable(const std::string& value) {
        _putenv_s(tarvex::kExtraPortsVariable, value.c_str());
    }
    ~ExtraPortsVariable() { _putenv_s(tarvex::kExtraPortsVariable, ""); }
    ExtraPortsVariable(const ExtraPortsVariable&) = delete;
    ExtraPortsVariable& operator=(const ExtraPortsVariable&) = delete;
};

TEST(WinPortList, ValuesThatDoNotFitOrAreNotTextAreSkippedAndTheRestKeptInOrder) {
    DeviceMap map;
    map.Text(L"\\Device\\Serial0", L"COM3");
    map.Text(std::wstring(300, L'n'), L"COM20");  // name longer than the room for one
    map.Text(L"\\Device\\Serial1", std::wstring(300, L'9'));  // data longer than a port name
    map.Number(L"\\Device\\Serial2", 7);
    map.Text(L"\\Device\\VCP0", L"COM12");
    Ports ports{"kept"};
    AppendSerialDeviceMap(ports, HKEY_CURRENT_USER, kTestKey);
    EXPECT_EQ(ports, (Ports{"kept", "COM3", "COM12"}));
    // A search of likely meters leaves the serial driver's built-in UARTs out.
    Ports likely;
    AppendSerialDeviceMap(likely, HKEY_CURRENT_USER, kTestKey, false);
    EXPECT_EQ(likely, Ports{"COM12"});
}

TEST(WinPortList, MissingMapLeavesTheListUnchanged) {
    Ports ports{"kept"};
    AppendSerialDeviceMap(ports, HKEY_CURRENT_USER, L"Software\\Tarvex\\NoSuchKey");
    EXPECT_EQ(ports, Ports{"kept"});
}

// The system's map lists the COM ports the lines are mapped to; the extra names follow, each
// port once whatever its spelling.
TEST(WinPortList, SystemMapThenExtraNames) {
    const char* answer = std::getenv("TARVEX_COM_ANSWER");
    ASSERT_NE(answer, nullptr) << "TARVEX_COM_ANSWER names no port";
    const ExtraPortsVariable extra(std::string("COM40;") + answer + ";;\\\\.\\com40;COM41");
    Ports ports;
    ListSerialPorts(ports);
    const auto at = [&ports](const std::string& name) {
        return std::find(ports.begin(), ports.end(), name) - ports.begin();
    };
    ASSERT_LT(at(answer), static_cast<long>(ports.size())) << "the mapped port is not listed";
    ASSERT_GE(ports.size(), 3u);
    EXPECT_EQ(Ports(ports.end() - 2, ports.end()), (Ports{"COM40", "COM41"}));
    EXPECT_EQ(std::count(ports.begin(), ports.end(), answer), 1);
}

}  // namespace
