#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvex::test {

using Bytes = std::vector<std::uint8_t>;

// A pseudo-terminal standing in for a serial line: the program opens SlavePath() like a device,
// the test plays the meter on the master side.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }

    // Sends bytes to the program.
    void Write(std::span<const std::uint8_t> bytes);
    // Collects what the program sent until `count` bytes have come or `limit` has passed.
    Bytes Read(std::size_t count, std::chrono::milliseconds limit);
    // The device vanishes: the program's side of the line hangs up.
    void Unplug();

  private:
    int m_master = -1;
    std::string m_slavePath;
};

Bytes ToBytes(std::string_view text);

}  // namespace tarvex::test
