#include "cli/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "meter/wire.h"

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
    return shaped && wire::ParseTypedValue(trimmed) ? std::string(trimmed) : "null";
}

namespace {

// The units the meters write after a power, in any case, longest first ("dbm" before "db").
constexpr std::array<std::pair<std::string_view, const char*>, 4> kUnits{
    {{"dbm", "dBm"}, {"db", "dB"}, {"mw", "mW"}, {"uw", "uW"}}};
constexpr std::array<std::string_view, 5> kMarks{"LO", "LOW", "Low", "HI", "High"};

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if ((tail[i] | 0x20) != ending[i]) return false;
    }
    return true;
}

// The finite number `text` is, whole; none for anything else.
std::optional<double> WholeNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string ShortestNumber(double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

struct Reading {
    std::string value = "null";
    std::string unit = "null";
};

// The number and unit of "-12.34dBm" or "0.50 uw"; nulls when either is missing.
Reading ReadingOf(std::string_view text) {
    for (const auto& [ending, unit] : kUnits) {
        if (!EndsWithIgnoringCase(text, ending)) continue;
        const auto value = WholeNumber(wire::Trimmed(text.substr(0, text.size() - ending.size())));
        if (!value) return {};
        return {ShortestNumber(*value), String(unit)};
    }
    return {};
}

}  // namespace

std::string Power(std::string_view text) {
    const std::string_view shown = wire::Trimmed(text);
    const bool marked = std::find(kMarks.begin(), kMarks.end(), shown) != kMarks.end();
    const Reading reading = marked ? Reading{} : ReadingOf(shown);
    return "{\"value\":" + reading.value + ",\"unit\":" + reading.unit +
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
