/*
 * Walks UTF-8 text byte by byte and puts one '?' in place of a control character, so ESC followed
 * by "[2J" comes out as "?[2J"; the other bytes are copied as they are.
 */
#include "files/printabletext.h"

namespace tarvex::text {
namespace {

bool IsC0OrDelete(unsigned char c) { return c < 0x20 || c == 0x7F; }

// U+0080 to U+009F: the lead byte C2 and a second byte 80 to 9F.
bool IsC1At(std::string_view utf8, std::size_t at) {
    return static_cast<unsigned char>(utf8[at]) == 0xC2 && at + 1 < utf8.size() &&
           static_cast<unsigned char>(utf8[at + 1]) <= 0x9F &&
           static_cast<unsigned char>(utf8[at + 1]) >= 0x80;
}

}  // namespace

std::string Printable(std::string_view utf8, std::string_view keptControls) {
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        if (IsC1At(utf8, at)) {
            shown += '?';
            // Skips the second byte, so the pair C2 85 gives one '?'; C2 A0 is no control and is
            // copied whole.
            ++at;
        } else if (IsC0OrDelete(static_cast<unsigned char>(c)) &&
                   keptControls.find(c) == std::string_view::npos) {
            shown += '?';
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace tarvex::text
