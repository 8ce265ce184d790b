/*
 * Turns the byte notation of the test tables into raw bytes, plays a meter from a script, and
 * supplies the small helpers that the table-driven tests share. Probes and scripted replies are
 * written in the notation Hex parses. ScriptedLine answers a port-search probe through ProbeAnswer
 * and looks up other requests in the test's rules, then Requests filters the probes out again so
 * that request indexes in the tables start at the first real command. The rest reduces recorded
 * host events to comparable values, edits threshold cells, saves over a locked file and sets the
 * pause scale.
 */
#include "rows.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "meter/pause.h"
#include "files/csvfile.h"

namespace tarvex::rows {
namespace {

// A string rather than a char because the sign takes more than one byte in UTF-8; Hex skips it by
// its size.
constexpr std::string_view kTimes = "×";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One hex byte "AA"; nothing when `token` is not one.
std::optional<std::uint8_t> HexByte(std::string_view token) {
    if (token.size() != 2 || HexDigit(token[0]) < 0 || HexDigit(token[1]) < 0) return std::nullopt;
    return static_cast<std::uint8_t>(HexDigit(token[0]) * 16 + HexDigit(token[1]));
}

std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        // The last token has no space after it, so find gives npos; clamping that to the text's
        // size lets the loop end.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) tokens.push_back(text.substr(at, end - at));
        at = end;
    }
    return tokens;
}

}  // namespace

// Works token by token. "AA AA + 77×00" gives 2 + 77 = 79 bytes. A bad byte records a failure but
// still adds a 0, so parsing goes on and later bytes keep their positions.
Bytes Hex(std::string_view text) {
    Bytes bytes;
    const std::vector<std::string_view> tokens = Tokens(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string_view token = tokens[i];
        if (token == "+") continue;
        const std::size_t times = token.find(kTimes);
        if (times == std::string_view::npos) {
            const auto byte = HexByte(token);
            if (!byte) ADD_FAILURE() << "not a hex byte: \"" << token << "\" in \"" << text << "\"";
            bytes.push_back(byte.value_or(0));
            continue;
        }
        // Gives 0 when no number stands before the sign; the check below reports that, and nothing
        // is appended.
        const int count = std::atoi(std::string(token.substr(0, times)).c_str());
        std::string_view rest = token.substr(times + kTimes.size());
        Bytes unit;
        if (!rest.empty() && rest.front() == '(') {
            // A group "(FF FF)": its bytes run to the token that closes it.
            rest.remove_prefix(1);
            // The split at spaces also cuts groups: "11×(FF FF)" arrives as "11×(FF" and "FF)".
            // The loop moves the outer index along as it takes tokens, so they are not parsed
            // again as single bytes. Here the unit is 2 bytes and the result 22.
            for (;;) {
                const bool last = !rest.empty() && rest.back() == ')';
                if (last) rest.remove_suffix(1);
                const auto byte = HexByte(rest);
                if (!byte) ADD_FAILURE() << "not a hex byte in a group of \"" << text << "\"";
                unit.push_back(byte.value_or(0));
                if (last || ++i >= tokens.size()) break;
                rest = tokens[i];
            }
        } else {
            const auto byte = HexByte(rest);
            if (!byte) ADD_FAILURE() << "not a repeated byte: \"" << token << "\"";
            unit.push_back(byte.value_or(0));
        }
        if (count <= 0) ADD_FAILURE() << "no repeat count in \"" << token << "\"";
        for (int n = 0; n < count; ++n) bytes.insert(bytes.end(), unit.begin(), unit.end());
    }
    return bytes;
}

// `length` must be at least 5 for the header writes and at most 255 to fit byte 2. It is stored
// before summing because it counts in the sum: 54 4E sealed to 56 bytes sums to 54 + 4E + 38 = DA
// hex, so bytes 3-4 become 00 DA.
Bytes Sealed(Bytes frame, std::size_t length) {
    frame.resize(length, 0);
    frame[2] = static_cast<std::uint8_t>(length);
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += (i == 3 || i == 4) ? 0 : frame[i];
    frame[3] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    frame[4] = static_cast<std::uint8_t>(sum & 0xFF);
    return frame;
}

// Never shortens: a text longer than `size` keeps its full length.
Bytes Text(std::string_view text, std::size_t size) {
    Bytes bytes(text.begin(), text.end());
    if (bytes.size() < size) bytes.resize(size, 0);
    return bytes;
}

std::string HexOf(const Bytes& bytes) {
    std::string hex;
    char piece[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(piece, sizeof piece, "%02X", b);
        hex += (hex.empty() ? "" : " ") + std::string(piece);
    }
    return hex;
}

// Parsed once, on the first call; the reference stays valid for later callers. 6 + 34 bytes make
// the 40 of this probe.
const Bytes& Aa40Probe() {
    static const Bytes probe = Hex("AA 20 00 08 02 01 + 34×00");
    return probe;
}
const Bytes& Aa79Probe() {
    static const Bytes probe = Hex("AA AA + 77×00");
    return probe;
}
const Bytes& TnProbe() {
    static const Bytes probe = Hex("54 4E 03 00 A5 00 00 00 00");
    return probe;
}
const Bytes& IdnProbe() {
    static const Bytes probe = Hex("2A 69 64 6E 0A 00");
    return probe;
}

// Compares whole requests, so a longer command that merely starts like a probe still goes to the
// script.
bool IsProbe(const Bytes& request) {
    return request == Aa40Probe() || request == Aa79Probe() || request == TnProbe() ||
           request == IdnProbe();
}

// NoMeter is tested first and silences every type. The AA probes are then matched by device type,
// the other two by family alone.
std::optional<Bytes> ProbeAnswer(DeviceType type, Family family, const Bytes& probe) {
    if (family == Family::NoMeter) return std::nullopt;
    if (type == DeviceType::RQ7A && probe == Aa40Probe()) return Hex("AA 20 00 00 00 00 + 34×00");
    if (type == DeviceType::RV7B && probe == Aa79Probe()) return Hex("AA 00 00 00 00 AA + 73×00");
    if (family == Family::TwoLetter && probe == TnProbe()) return Hex("54 4E 03 00 A5");
    if (family == Family::Text && probe == IdnProbe()) return Hex("50 72");
    return std::nullopt;
}

namespace {

bool Begins(const Bytes& bytes, const Bytes& prefix) {
    // The size test comes first so that std::equal cannot read past the end of a short request.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

// The members build on each other: `ports` needs the meter's path and `link` needs the root from
// `ports`, so their declaration order in the class must stay as it is. The callback owns its copy
// of the script.
ScriptedLine::ScriptedLine(DeviceType type, Family family, PageKind page, Script script)
    : meter([type, family,
             script = std::move(script)](const Bytes& request) -> std::optional<Bytes> {
          // Handled before the script, so a rule with a short prefix such as "AA" cannot catch a
          // probe.
          if (IsProbe(request)) return ProbeAnswer(type, family, request);
          for (const Rule& rule : script) {
              const bool holds = rule.holding.empty() ||
                                 std::search(request.begin(), request.end(), rule.holding.begin(),
                                             rule.holding.end()) != request.end();
              // The first match ends the search, even when its reply is silence. Specific rules
              // must therefore precede general ones, as "set threshold[1] 1310" before "set".
              if (Begins(request, rule.request) && holds) return rule.reply;
          }
          return std::nullopt;
      }),
      ports({meter.PortPath()}),
      link(type, page, ports.SysfsRoot()) {}

std::vector<Bytes> ScriptedLine::Requests() const {
    std::vector<Bytes> requests;
    for (const test::HeardRequest& heard : meter.Heard()) {
        if (!IsProbe(heard.bytes)) requests.push_back(heard.bytes);
    }
    return requests;
}

// Only neighbouring repeats collapse, so a move back is kept: 0, 0, 10, 10, 20, 10 becomes 10, 20,
// 10. Collapsing first leaves at most one leading 0 to drop.
std::vector<int> Moves(std::vector<int> positions) {
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (!positions.empty() && positions.front() == 0) positions.erase(positions.begin());
    return positions;
}

std::vector<int> ProgressSteps(const std::vector<std::string>& events, int id) {
    // The space after the id keeps id 1 from matching events of id 12.
    const std::string range = "range " + std::to_string(id) + " ";
    const std::string pos = "pos " + std::to_string(id) + " ";
    std::vector<int> positions;
    for (const std::string& event : events) {
        // A new range starts the bar afresh, so positions recorded before it are dropped.
        if (event.rfind(range, 0) == 0) positions.clear();
        if (event.rfind(pos, 0) == 0) positions.push_back(std::atoi(event.c_str() + pos.size()));
    }
    return Moves(positions);
}

bool TextShown(const std::vector<std::string>& events, int id, const std::string& text) {
    const std::string event = "text " + std::to_string(id) + " " + text;
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Column 1 is a name only in tables that have a name column; elsewhere it holds a value.
void EditCell(threshold::ThresholdTable& table, int row, int col, std::string_view text) {
    if (table.Shape().hasName && col == 1) {
        table.SetNameFromText(row, text);
    } else {
        table.SetValueFromText(row, col, text);
    }
    table.CheckOrder();
}

HeldFileSave SaveOverHeldFile(const std::string& contents, const std::string& old) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tarvex-held-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "held.csv";
    // The temporary stream closes at the end of this statement, so the old contents are written
    // out before the file is opened and locked.
    std::ofstream(path, std::ios::binary) << old;
    // Another program has the file open and locked for as long as the save runs.
    const int held = open(path.c_str(), O_RDWR | O_CLOEXEC);
    // LOCK_NB makes a lock that is already taken fail at once instead of blocking the test.
    if (held < 0 || flock(held, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "could not hold the file";
    HeldFileSave save;
    save.message =
        csv::SaveFailureMessage(files::Save(path.string(), contents), path.string());
    // Closed only after the save, since closing the descriptor releases the lock.
    if (held >= 0) close(held);
    // Opened anew by path, to read whatever file now bears the name rather than the one that was
    // held.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    save.fileAfter = text.str();
    file.close();
    fs::remove_all(folder);
    return save;
}

void UseProbeScale() { SetPauseScaleForTests(test::kProbeScale); }
void UseRealTime() { SetPauseScaleForTests(1.0); }

// The leading "r" means the name is never empty, so back() is valid and the final trimming stops
// there. Runs of other characters become one underscore: "3.3-c in range" gives "r3_3_c_in_range".
// Ids in one suite must differ in more than punctuation, because GoogleTest needs unique names.
std::string NameOfId(std::string_view id) {
    std::string name = "r";
    for (char c : id) {
        // The cast matters for bytes beyond ASCII: isalnum is undefined for negative values other
        // than EOF.
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (plain) {
            name += c;
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    while (name.back() == '_') name.pop_back();
    return name;
}

}  // namespace tarvex::rows
