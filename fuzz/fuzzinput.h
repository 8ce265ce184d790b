#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One fuzz input taken apart: single bytes for choices, and pieces that each begin with a
// big-endian 16-bit length (a piece cut short by the input's end keeps what there is).
namespace tarvex::fuzz {

using Bytes = std::vector<std::uint8_t>;

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_rest(data, size) {}

    bool Empty() const { return m_rest.empty(); }
    // 0 once the input is used up.
    std::uint8_t Byte();
    Bytes Piece();
    std::string TextPiece();
    // What is left, taken whole.
    Bytes Rest();

  private:
    std::span<const std::uint8_t> m_rest;
};

// Writes `pieces` in the form Piece() reads back: how the kept corpus is made.
Bytes JoinPieces(const std::vector<Bytes>& pieces);

// Stops the fuzzer with a crash report: the check that a finding breaks.
void Require(bool condition, const char* what);

}  // namespace tarvex::fuzz
