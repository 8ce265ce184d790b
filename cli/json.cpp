/*
 * Builds JSON text in two layers. The free functions turn a cell or plain text into one complete
 * JSON value, and Writer strings such values together. Its one flag, m_first, decides each comma:
 * an opening bracket or a key sets it, a value or a closing bracket clears it. Writer keeps no
 * stack of open brackets, so the caller must pair each Begin with its End.
 */
#include "cli/json.h"

#include <charconv>
#include <cstdio>

#include "meter/wire.h"
#include "records/powertext.h"

namespace tarvex::cli::json {

std::string String(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Number(std::string_view text) {
    const std::string_view trimmed = wire::Trimmed(text);
    const auto Digit = [](char c) { return c >= '0' && c <= '9'; };
    // JSON wants a digit first (after the sign) and last: no "+5", ".5" or "5.".
    const bool shaped = !trimmed.empty() && Digit(trimmed.back()) &&
                        Digit(trimmed[trimmed.front() == '-' && trimmed.size() > 1 ? 1 : 0]);
    // "-5.00" passes with its digit at index 1, while "-.5" and a lone "-" become null.
    return shaped && wire::ParseTypedValue(trimmed) ? std::string(trimmed) : "null";
}

namespace {

std::string ShortestNumber(double value) {
    char digits[32];
    // to_chars writes no terminator, so result.ptr gives the length.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

}  // namespace

std::string Power(std::string_view text) {
    const std::string_view shown = wire::Trimmed(text);
    const bool marked = power::RangeMarkOf(shown) != power::RangeMark::None;
    const auto reading = marked ? std::nullopt : power::ReadPowerText(shown);
    return "{\"value\":" + (reading ? ShortestNumber(reading->value) : "null") +
           ",\"unit\":" + (reading ? String(power::UnitName(reading->unit)) : "null") +
           ",\"mark\":" + (marked ? String(shown) : "null") + ",\"text\":" + String(text) + "}";
}

void Writer::Separate() {
    if (!m_first) m_text += ',';
    m_first = false;
}

void Writer::BeginObject() {
    Separate();
    m_text += '{';
    m_first = true;
}

void Writer::EndObject() {
    m_text += '}';
    // The closed object is itself a value of the enclosing one, so whatever follows it there needs
    // a comma.
    m_first = false;
}

void Writer::BeginArray() {
    Separate();
    m_text += '[';
    m_first = true;
}

void Writer::EndArray() {
    m_text += ']';
    m_first = false;
}

void Writer::Key(std::string_view name) {
    Separate();
    m_text += String(name) + ':';
    m_first = true;  // the value follows without a comma
}

void Writer::Raw(const std::string& value) {
    Separate();
    m_text += value;
}

}  // namespace tarvex::cli::json
