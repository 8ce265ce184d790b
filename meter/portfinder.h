#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CVantrelComm;

// Finds the meter's port by sending each serial port a probe frame and keeping the first port
// whose reply matches. Each probe opens a port of its own for every try, so it may run while the
// page's own link is closed. A reply is judged as soon as it has ended, unless the port keeps the
// described pacing (meter/pacing.h): then at the described times.
class CPortFinder {
  public:
    // `sysfsRoot`: where the port list is read ("/sys" outside tests).
    explicit CPortFinder(std::string sysfsRoot = "/sys");

    // Each returns the meter's port name, or an empty string when no port answered.
    std::string ProbeAA40();  // RQ7A, 19200 baud
    std::string ProbeAA79();  // RV7B, 9600 baud
    // RQ8A/RQ8C: the two-letter probe first, the text probe only when no port answered it.
    // Records which of the two the meter answered. Fast, a port this finder last found a text
    // meter on is asked the text probe first (see ProbeTN).
    std::string ProbeTN();

    // Where the port list and the ports' identities are read.
    const std::string& SysfsRoot() const { return m_sysfsRoot; }
    // Probes only `port` from now on instead of every listed port (empty: every listed port again).
    void SearchOnly(std::string port) { m_onlyPort = std::move(port); }

    // True when the meter answered the text probe: it speaks text commands, not two-letter frames.
    bool TextProtocol() const { return m_bTextProtocol; }

    // Why the last search found no meter, one line per port tried ("<port>: <why>"), for the
    // details of the no-meter message. Lines repeat no port and reason.
    const std::vector<std::string>& PortsTried() const { return m_portsTried; }
    // When the described pacing would have let the meter rest after the last find: a fast search
    // skips the wait after the find, which a write that follows still waits out.
    std::chrono::steady_clock::time_point RestedAt() const { return m_restedAt; }
    // Notes a port that failed after the search found it (it would not open for the page).
    void NoteUnusablePort(const std::string& port);

  private:
    struct Probe;
    std::vector<std::string> PortsToSearch() const;
    std::string Search(const Probe& probe, const std::vector<std::string>& ports);
    std::string SearchTextMeterPortFirst(const Probe& text, const std::vector<std::string>& ports);
    static std::optional<std::size_t> ReadPaced(CVantrelComm& comm, const Probe& probe,
                                                std::vector<std::uint8_t>& reply);
    static std::optional<std::size_t> ReadFast(CVantrelComm& comm, const Probe& probe,
                                               std::vector<std::uint8_t>& reply);
    void NoteTried(const std::string& port, const std::string& why);

    std::string m_sysfsRoot;
    std::string m_onlyPort;
    bool m_bTextProtocol = false;
    std::string m_textMeterPort;  // where the last search found a text meter; empty otherwise
    std::vector<std::string> m_portsTried;
    std::chrono::steady_clock::time_point m_restedAt;
};
