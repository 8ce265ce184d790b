#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A meter on a pseudo-terminal that answers each request (the burst of bytes before a short
// idle gap) with what `answer` gives: a fuzzer's next reply, a real meter's for the kept corpus,
// or a test's script. Nothing (or an empty reply) is silence.
namespace tarvex::test {

using MeterBytes = std::vector<std::uint8_t>;
using Answerer = std::function<std::optional<MeterBytes>(const MeterBytes& request)>;

// One request as the meter heard it, with the line speed the program had set when it came.
struct HeardRequest {
    MeterBytes bytes;
    unsigned baud = 0;  // 0 when the speed is none of the usual rates
};

class ScriptedMeter {
  public:
    explicit ScriptedMeter(Answerer answer);
    ~ScriptedMeter();
    ScriptedMeter(const ScriptedMeter&) = delete;
    ScriptedMeter& operator=(const ScriptedMeter&) = delete;

    const std::string& PortPath() const { return m_portPath; }
    // From now on every reply longer than `at` bytes goes in two writes: its first `at` bytes,
    // then what `between` does (on the serving thread), then the rest: a meter caught midway.
    void SplitReplies(std::size_t at, std::function<void()> between);
    // Every request so far, in order.
    std::vector<HeardRequest> Heard() const;

  private:
    void Serve();
    bool WaitReadable(int timeoutMs) const;
    MeterBytes TakeBurst();
    unsigned LineSpeed() const;

    void Write(const MeterBytes& bytes) const;

    Answerer m_answer;  // called on the serving thread only
    mutable std::mutex m_splitMutex;  // guards m_splitAt, m_between
    std::size_t m_splitAt = 0;        // 0: replies go whole
    std::function<void()> m_between;
    int m_master = -1;
    int m_slave = -1;  // held open so the line outlives the program closing its side
    int m_wake = -1;   // eventfd that stops the serving thread
    std::string m_portPath;
    mutable std::mutex m_heardMutex;  // guards m_heard
    std::vector<HeardRequest> m_heard;
    std::thread m_thread;  // last member: starts after everything it uses exists
};

}  // namespace tarvex::test
