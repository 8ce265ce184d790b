/*
 * Splits a fuzz input from front to back. Each read shortens the shared view m_rest, so the order
 * of calls decides which bytes mean what. Reads past the end give zeros or empty pieces instead of
 * failing.
 */
#include "fuzzinput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarvex::fuzz {

std::uint8_t FuzzInput::Byte() {
    if (m_rest.empty()) return 0;
    const std::uint8_t byte = m_rest.front();
    m_rest = m_rest.subspan(1);
    return byte;
}

Bytes FuzzInput::Piece() {
    const std::size_t high = Byte();
    const std::size_t low = Byte();
    // The bytes 01 02 ask for 258 bytes; if only 10 are left, the piece is those 10.
    const std::size_t length = std::min(m_rest.size(), (high << 8) | low);
    Bytes piece(m_rest.begin(), m_rest.begin() + static_cast<std::ptrdiff_t>(length));
    m_rest = m_rest.subspan(length);
    return piece;
}

std::string FuzzInput::TextPiece() {
    const Bytes piece = Piece();
    return std::string(piece.begin(), piece.end());
}

Bytes FuzzInput::Rest() {
    Bytes rest(m_rest.begin(), m_rest.end());
    m_rest = {};
    return rest;
}

Bytes JoinPieces(const std::vector<Bytes>& pieces) {
    Bytes joined;
    for (const Bytes& piece : pieces) {
        joined.push_back(static_cast<std::uint8_t>(piece.size() >> 8));
        joined.push_back(static_cast<std::uint8_t>(piece.size() & 0xFF));
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
}

// Aborting, unlike assert, does not depend on NDEBUG, so the checks hold in every build type.
void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace tarvex::fuzz
