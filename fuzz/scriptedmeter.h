#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "fuzzinput.h"

// A meter on a pseudo-terminal that answers each request (the burst of bytes before a short
// idle gap) with what `answer` gives: the fuzzer's next reply, or a real meter's for the kept
// corpus. Nothing (or an empty reply) is silence.
namespace tarvex::fuzz {

using Answerer = std::function<std::optional<Bytes>(const Bytes& request)>;

class ScriptedMeter {
  public:
    explicit ScriptedMeter(Answerer answer);
    ~ScriptedMeter();
    ScriptedMeter(const ScriptedMeter&) = delete;
    ScriptedMeter& operator=(const ScriptedMeter&) = delete;

    const std::string& PortPath() const { return m_portPath; }

  private:
    void Serve();
    bool WaitReadable(int timeoutMs) const;
    Bytes TakeBurst();

    Answerer m_answer;  // called on the serving thread only
    int m_master = -1;
    int m_slave = -1;  // held open so the line outlives the program closing its side
    int m_wake = -1;   // eventfd that stops the serving thread
    std::string m_portPath;
    std::thread m_thread;  // last member: starts after everything it uses exists
};

// Points the port search at `portPath` alone for as long as it lives.
class OnlyPort {
  public:
    explicit OnlyPort(const std::string& portPath);
    ~OnlyPort();
    OnlyPort(const OnlyPort&) = delete;
    OnlyPort& operator=(const OnlyPort&) = delete;

    // A sysfs tree without serial devices.
    static const std::string& SysfsRoot();
};

// Every link wait scaled down: the fuzzer is after the decoding, not the meter's timing.
void UseFastLink();

}  // namespace tarvex::fuzz
