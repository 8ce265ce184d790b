/*
 * Plays the meter's side of the conversation: one request goes in as raw bytes, and an answer
 * comes out as a kind label with the reply bytes, or with no reply where the meter would keep
 * silent. Respond passes the request to the responder of the meter's family and, for the AA
 * frames, of its model. The responders share m_data, so a threshold or factor written by one
 * request is what later requests read back. Most requests stand alone, but the two-letter record
 * request depends on a cursor that the count request resets.
 */
#include "sim/meterbrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvex::sim {
namespace {

// A bracketed row or record number as the meter reads it; 0 (no such row or record) for one
// beyond any it could hold.
int IndexNumber(std::string_view text) {
    const double number = LeadingNumber(text);
    // The range is tested before the cast because converting a double that int cannot hold is
    // undefined; NaN fails both comparisons and gives 0 as well. A fraction is cut off, so 2.9
    // becomes 2.
    return number >= 0 && number <= 1e6 ? static_cast<int>(number) : 0;
}

// A typed value as the meter keeps it, in a float: a finite one beyond its range becomes the
// largest it holds.
float FloatNumber(std::string_view text) {
    const double number = LeadingNumber(text);
    // Infinities and NaN are kept as they are; the clamp below would turn an infinity into the
    // largest finite float. A finite 1e39 does go through the clamp and becomes about 3.4e38.
    if (!std::isfinite(number)) return static_cast<float>(number);
    return static_cast<float>(std::clamp(number, -double(std::numeric_limits<float>::max()),
                                         double(std::numeric_limits<float>::max())));
}

constexpr std::size_t kRq7aFrame = 40;
constexpr std::size_t kRv7bFrame = 79;
constexpr int kRq7aCountAddress = 0x07FE;
constexpr int kRq7aSlotBase = 2048;
constexpr int kRq7aSlotStride = 32;
constexpr int kIndexBlockBytes = 30;
// Nine four-byte floats from offset 20: 20 + 9 * 4 = 56.
constexpr std::size_t kWriteFrameBytes = 56;  // a two-letter threshold write

// The keys the two-letter "ON"/"CN" frames carry, at offsets 20, 24, 28 and 32.
constexpr std::array<const char*, 4> kFrameFactorKeys{"BU1310", "CW1490", "CW1550", "CW1310"};

Bytes TextReply(const std::string& text) { return Bytes(text.begin(), text.end()); }

// substr shortens itself to the text's length, so a text shorter than the prefix simply compares
// unequal.
bool Begins(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// "[...]" following `open` in `text`: the bracketed part, or nothing.
std::optional<std::string_view> Bracketed(std::string_view text, std::size_t open) {
    // The first "]" closes the bracket. "[]" gives an empty view, which differs from nullopt for a
    // missing bracket, so callers that need content must check for it. The view points into the
    // caller's text and must not outlive it.
    if (open >= text.size() || text[open] != '[') return std::nullopt;
    const std::size_t close = text.find(']', open);
    if (close == std::string_view::npos) return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

// Empty parts are kept: "1,,2" gives three parts, a trailing comma adds an empty one, and empty
// text gives one empty part. TextThreshold relies on this when it counts the values.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

// Slot record as the meter stores it: six floats, unit at 24, pulse at 29.
Bytes SlotPayload(const SlotRecord& record) {
    // The floats fill bytes 0 to 23, and bytes 25 to 28 stay zero. The false passed to WriteFloat
    // selects low byte first; the RV7B frames pass true for big-endian.
    Bytes payload(30, 0);
    for (int i = 0; i < 6; ++i) WriteFloat(payload, 4 * i, false, record.milliwatts[i]);
    payload[24] = record.unit;
    payload[29] = record.pulse;
    return payload;
}

// The AA frames carry linear power while the tables hold dBm. Minus infinity dBm is zero power and
// is mapped to exactly 0 here.
float LinearOf(float dbm) { return std::isinf(dbm) && dbm < 0 ? 0.0f : float(ToMilliwatts(dbm)); }
float DbmOf(float linear) { return static_cast<float>(ToDbm(linear)); }

bool StartsWithBytes(const Bytes& bytes, std::initializer_list<std::uint8_t> start) {
    // The length test comes first because std::equal would read past the end of a shorter request.
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

// Compares leading bytes only, not the frame's length or check sum, so it labels a request without
// proving it well formed.
bool IsAnyProbe(const Bytes& request) {
    return StartsWithBytes(request, {0xAA, 0x20, 0x00, 0x08, 0x02, 0x01}) ||
           StartsWithBytes(request, {0xAA, 0xAA}) || StartsWithBytes(request, {'T', 'N', 0x03}) ||
           StartsWithBytes(request, {'*', 'i', 'd', 'n', '\n'});
}

}  // namespace

MeterBrain::MeterBrain(Model model, Family family, MeterData data)
    : m_model(model), m_family(family), m_data(std::move(data)) {}

// Only the kind label may change after the family's responder has run; the reply, or the silence,
// stays as that responder chose it.
Answer MeterBrain::Respond(const Bytes& request) {
    Answer answer = RespondInFamily(request);
    // A probe of another meter family is still a probe, though this meter keeps silent.
    if (answer.kind == "unknown" && IsAnyProbe(request)) answer.kind = "probe";
    return answer;
}

Answer MeterBrain::RespondInFamily(const Bytes& request) {
    if (request.empty()) return {"unknown", std::nullopt};
    switch (m_family) {
        case Family::AaFrames:
            return m_model == Model::RQ7A ? RespondRq7a(request) : RespondRv7b(request);
        case Family::TwoLetterFrames:
            return RespondTwoLetter(request);
        case Family::Text: {
            // The command ends at the first zero byte, so zero padding behind it is ignored. The
            // last character before that must be a line feed: "get history\n" followed by zeros is
            // a command, while "get history" alone gets no answer.
            const auto end = std::find(request.begin(), request.end(), 0);
            const std::string_view text(reinterpret_cast<const char*>(request.data()),
                                        static_cast<std::size_t>(end - request.begin()));
            if (text.empty() || text.back() != '\n') return {"unknown", std::nullopt};
            return RespondText(text.substr(0, text.size() - 1));
        }
    }
    return {"unknown", std::nullopt};
}

// RQ7A: 40-byte frames; AA 20/AA 23 read the meter's memory (count, slot index, slots), AA 06/07
// read and write a threshold row.
Answer MeterBrain::RespondRq7a(const Bytes& request) {
    if (request.size() != kRq7aFrame || request[0] != 0xAA) return {"unknown", std::nullopt};
    const int address = static_cast<int>(ReadField(request, 2, 2, false));
    // Bytes 2 and 3 hold the address, low byte first: 00 08 is 0x0800. The threshold commands use
    // byte 2 alone, as the row.
    const int row = request[2];
    switch (request[1]) {
        case 0x20: {
            // The probe address 0x0800 is 2048, which is also the address of slot 0. Bytes 4 and 5
            // tell them apart, so this test must stay ahead of the slot branch.
            if (request[4] == 0x02 && request[5] == 0x01 && address == 0x0800) {
                return {"probe", Rq7aMemory(request, Bytes(30, 0))};
            }
            // The two count bytes at 0x07FE (2046) lie directly below the first slot at 2048.
            if (address == kRq7aCountAddress) {
                Bytes payload(30, 0);
                WriteField(payload, 0, 2, false,
                           static_cast<std::uint32_t>(m_data.slotRecords.size()));
                return {"count", Rq7aMemory(request, payload)};
            }
            // Slots lie 32 bytes apart: address 2112 is (2112 - 2048) / 32 = slot 2. An address
            // between two slots, such as 2113, is refused below, and so is one outside the slot
            // area, before the number is used as an index.
            const int slot = (address - kRq7aSlotBase) / kRq7aSlotStride;
            if (address < kRq7aSlotBase || (address - kRq7aSlotBase) % kRq7aSlotStride != 0 ||
                slot >= kSlotCount) {
                return {"unknown", std::nullopt};  // no memory the meter reads out
            }
            // The index maps a slot to a record number. An entry at or beyond the number of
            // records means that the slot holds none, and its data then reads as thirty 0xFF
            // bytes.
            const std::uint16_t record = m_data.slotIndex[slot];
            const bool held = record < m_data.slotRecords.size();
            return {"slot", Rq7aMemory(request, held ? SlotPayload(m_data.slotRecords[record])
                                                     : Bytes(30, 0xFF))};
        }
        case 0x23: {
            // A block is 30 bytes, or 15 two-byte entries, so address 30 is block 1 and returns
            // entries 15 to 29. The address must fall on a block's start, and only blocks lying
            // whole within kSlotCount entries are served.
            const int block = address / kIndexBlockBytes;
            if (address % kIndexBlockBytes != 0 || block >= kSlotCount * 2 / kIndexBlockBytes) {
                return {"unknown", std::nullopt};
            }
            Bytes payload(30, 0);
            for (int i = 0; i < kIndexBlockBytes / 2; ++i) {
                WriteField(payload, 2 * i, 2, false, m_data.slotIndex[block * 15 + i]);
            }
            return {"index", Rq7aMemory(request, payload)};
        }
        case 0x06:
        case 0x07: {
            if (row >= 10) return {"unknown", std::nullopt};
            const bool set = request[1] == 0x07;
            ThresholdRow& thresholds = m_data.thresholds[row];
            Bytes reply(kRq7aFrame, 0);
            reply[0] = 0xAA;
            reply[1] = request[1];
            reply[2] = static_cast<std::uint8_t>(row);
            int at = 4;
            // Each wavelength takes twelve bytes from offset 4. The member index runs down because
            // the frame puts Fail first while the table keeps Pass at 0. Read and write share this
            // loop, so both directions keep the same layout.
            for (int w : WavelengthsOf(Model::RQ7A)) {
                for (int member = 2; member >= 0; --member, at += 4) {  // Fail, Warn, Pass
                    if (set) {
                        thresholds.dbm[w][member] = DbmOf(ReadFloat(request, at, false));
                    } else {
                        WriteFloat(reply, at, false, LinearOf(thresholds.dbm[w][member]));
                    }
                }
            }
            if (set) std::fill(reply.begin() + 4, reply.end(), 0);
            return {set ? "threshold-set" : "threshold-get", reply};
        }
        default:
            return {"unknown", std::nullopt};
    }
}

// Puts a saved row back whole, name and values together. The row counts from 0, and one outside
// the table is ignored.
void MeterBrain::RestoreThresholdRow(int row, const ThresholdRow& kept) {
    if (row >= 0 && row < static_cast<int>(m_data.thresholds.size())) m_data.thresholds[row] = kept;
}

// Builds the reply to a memory read: the request's first five bytes, then the payload at bytes 8
// to 37, with zeros elsewhere. The request must have at least five bytes, which the length check
// in RespondRq7a ensures.
Bytes MeterBrain::Rq7aMemory(const Bytes& request, const Bytes& payload30) const {
    Bytes reply(kRq7aFrame, 0);
    std::copy_n(request.begin(), 5, reply.begin());  // AA, command, address, length
    std::copy_n(payload30.begin(), std::min<std::size_t>(30, payload30.size()), reply.begin() + 8);
    return reply;
}

// RV7B: 79-byte frames, big-endian numbers.
Answer MeterBrain::RespondRv7b(const Bytes& request) {
    if (request.size() != kRv7bFrame || request[0] != 0xAA) return {"unknown", std::nullopt};
    Bytes reply(kRv7bFrame, 0);
    reply[0] = 0xAA;
    reply[1] = request[1];
    const int row = request[2];
    switch (request[1]) {
        case 0xAA:
            reply[5] = 0xAA;
            return {"probe", reply};
        case 0x40:
        case 0x41: {
            if (row >= 10) return {"unknown", std::nullopt};
            const bool set = request[1] == 0x41;
            ThresholdRow& thresholds = m_data.thresholds[row];
            // The same Fail, Warn, Pass order as in the RQ7A frames, but starting at byte 5 and
            // big-endian.
            std::size_t at = 5;
            for (int w : WavelengthsOf(Model::RV7B)) {
                for (int member = 2; member >= 0; --member, at += 4) {  // Fail, Warn, Pass
                    if (set) {
                        thresholds.dbm[w][member] = DbmOf(ReadFloat(request, at, true));
                    } else {
                        WriteFloat(reply, at, true, LinearOf(thresholds.dbm[w][member]));
                    }
                }
            }
            // Byte 2 echoes the row; after the last row the meter reports the table complete.
            reply[2] = set && row == 9 ? 0xA9 : static_cast<std::uint8_t>(row);
            return {set ? "threshold-set" : "threshold-get", reply};
        }
        case 0x50:
            WriteField(reply, 5, 2, true, static_cast<std::uint32_t>(m_data.qRecords.size()));
            return {"count", reply};
        case 0x51: {
            // Here bytes 2 and 3 together are the record number from 0, high byte first: 01 2C is
            // record 300.
            const std::uint32_t index = ReadField(request, 2, 2, true);
            if (index >= m_data.qRecords.size()) {
                // A changed lead byte is the only sign of a missing record; the reply keeps its
                // full length and its kind.
                reply[0] = 0x55;  // no such record
                return {"record", reply};
            }
            const QRecord& record = m_data.qRecords[index];
            WriteField(reply, 5, 2, true, index);
            reply[7] = record.unit;
            reply[8] = record.code;
            // The floats start five bytes apart, at 10, 15, 20 and 25, so one zero byte separates
            // each from the next.
            for (int i = 0; i < 4; ++i) WriteFloat(reply, 10 + 5 * i, true, record.q[i]);
            return {"record", reply};
        }
        default:
            return {"unknown", std::nullopt};
    }
}

// The two-letter frames of RQ8A and RQ8C: a frame with a bad length or check sum is ignored.
Answer MeterBrain::RespondTwoLetter(const Bytes& request) {
    if (request.size() < 5) return {"unknown", std::nullopt};
    // Byte 2 gives the frame's own length, which may be less than what arrived; the bytes beyond
    // it are left out of the sum. Checking it against the request's size first keeps FrameSum
    // within the buffer.
    const std::size_t length = request[2];
    if (length < 3 || length > request.size() ||
        ReadField(request, 3, 2, true) != FrameSum(request, length)) {
        return {"bad-frame", std::nullopt};
    }
    const char first = static_cast<char>(request[0]);
    const char second = static_cast<char>(request[1]);
    const std::string letters{first, second};
    if (letters == "TN") {
        Bytes payload(20, 0);
        const std::string model = m_model == Model::RQ8A ? "RQ8A" : "RQ8C";
        std::copy(model.begin(), model.end(), payload.begin() + 5);
        return {"probe", MakeFrame('T', 'N', 20, payload)};
    }
    // The last float of a write ends at byte 56. A shorter 'W' frame matches no later branch
    // either, so it gets no reply and changes nothing.
    const bool whole = first != 'W' || length >= kWriteFrameBytes;  // a 'W' carries nine floats
    if ((first == 'P' || first == 'W') && second >= '0' && second <= '9' && whole) {
        const int row = second - '0';
        const std::vector<int> groups = FrameGroups();
        ThresholdRow& thresholds = m_data.thresholds[row];
        if (first == 'W') {
            // The name has bytes 5 to 19 and ends at the first zero, or at byte 20 when all
            // fifteen are used.
            const auto nameEnd = std::find(request.begin() + 5, request.begin() + 20, 0);
            thresholds.name.assign(request.begin() + 5, nameEnd);
            // Three values for each of three groups, in table order: i = 5 is group 1, member 2,
            // at offset 40. Unlike the AA frames, these hold dBm as stored, with Pass first and no
            // conversion.
            for (std::size_t i = 0; i < 9; ++i) {
                thresholds.dbm[groups[i / 3]][i % 3] = ReadFloat(request, 20 + 4 * i, false);
            }
            return {"threshold-set", MakeFrame('Y', second, 20)};
        }
        // The read reply carries the row as a plain number, so row 3 is the byte 3; the
        // acknowledgement of a write repeats the digit '3' from the request.
        Bytes reply = MakeFrame('P', static_cast<char>(row), 56, ThresholdFrameValues(row));
        return {"threshold-get", reply};
    }
    Bytes payload(56, 0);
    if (letters == "SN") {
        // Asking for the count restarts the record cursor, so a reader that wants the records from
        // the first one must send "SN" before its "DN" requests.
        m_nextFrameRecord = 0;
        WriteField(payload, 20, 2, false, static_cast<std::uint32_t>(m_data.frameRecords.size()));
        return {"count", MakeFrame('S', 'N', 56, payload)};
    }
    if (letters == "GN") {
        for (int i = 0; i < 6; ++i) WriteFloat(payload, 20 + 4 * i, false, m_data.frameLimits[i]);
        return {"limits", MakeFrame('G', 'N', 56, payload)};
    }
    if (letters == "DN") {
        // "DN" names no record: each request returns the one at the cursor and moves on, wrapping
        // after the last. With two records, three requests give 0, 1 and 0 again. The emptiness
        // test also avoids a remainder by zero; without records the reply has an all-zero payload.
        if (!m_data.frameRecords.empty()) {
            const FrameRecord& record = m_data.frameRecords[m_nextFrameRecord];
            m_nextFrameRecord = (m_nextFrameRecord + 1) % m_data.frameRecords.size();
            payload[20] = record.unit;
            for (int i = 0; i < 6; ++i)
                WriteFloat(payload, 24 + 4 * i, false, record.refAndPower[i]);
        }
        return {"record", MakeFrame('D', 'N', 56, payload)};
    }
    if (letters == "ON") {
        for (std::size_t i = 0; i < kFrameFactorKeys.size(); ++i) {
            WriteFloat(payload, 20 + 4 * i, false, m_data.factors[kFrameFactorKeys[i]]);
        }
        return {"factor-get", MakeFrame('O', 'N', 36, payload)};
    }
    // Four floats from offset 20 end at byte 36. A shorter frame falls through to the silent
    // ending with the factors untouched.
    if (letters == "CN" && length >= 36) {
        for (std::size_t i = 0; i < kFrameFactorKeys.size(); ++i) {
            m_data.factors[kFrameFactorKeys[i]] = ReadFloat(request, 20 + 4 * i, false);
        }
        return {"factor-set", MakeFrame('C', 'N', 36)};
    }
    if (letters == "RN") {
        m_data.factors = DefaultFactors();
        return {"factor-reset", MakeFrame('R', 'N', 36)};
    }
    return {"unknown", std::nullopt};
}

// Groups a two-letter threshold frame carries: the first three of the model's table.
std::vector<int> MeterBrain::FrameGroups() const {
    std::vector<int> groups = WavelengthsOf(m_model);
    // Nine floats make three groups of three, so wavelengths after the third cannot be read or
    // written through these frames. The order in the model's table decides which ones are carried.
    groups.resize(3);
    return groups;
}

Bytes MeterBrain::ThresholdFrameValues(int row) const {
    Bytes payload(56, 0);
    const ThresholdRow& thresholds = m_data.thresholds[row];
    // Limiting the name to 15 bytes keeps it clear of the first float at offset 20. A name of full
    // length has no zero after it; a reader must stop at byte 20, as the write branch does.
    const std::size_t nameLength = std::min<std::size_t>(15, thresholds.name.size());
    std::copy_n(thresholds.name.begin(), nameLength, payload.begin() + 5);
    const std::vector<int> groups = FrameGroups();
    for (std::size_t i = 0; i < 9; ++i) {
        WriteFloat(payload, 20 + 4 * i, false, thresholds.dbm[groups[i / 3]][i % 3]);
    }
    return payload;
}

// Text commands of RQ8A and RQ8C; the line arrives without its line feed.
Answer MeterBrain::RespondText(std::string_view line) {
    if (line == "*idn") {
        return {"probe", TextReply(std::string("Pr ") + (m_model == Model::RQ8A ? "RQ8A" : "RQ8C") +
                                   ",SIM,2.0\n")};
    }
    // Both commands have eight characters before the bracket, so one parse serves them. In "cal
    // wave[CW1310] offset[0.25]" the key ends the bracket at position 16, and rest becomes "
    // offset[0.25]".
    if (Begins(line, "get wave[") || Begins(line, "cal wave[")) {
        const bool set = Begins(line, "cal");
        const auto key = Bracketed(line, 8);
        const auto factor = key ? m_data.factors.find(std::string(*key)) : m_data.factors.end();
        const std::size_t after = key ? 8 + key->size() + 2 : line.size();
        const std::string_view rest = line.substr(std::min(after, line.size()));
        if (factor == m_data.factors.end() || !Begins(rest, " offset")) {
            return {set ? "factor-set" : "factor-get", TextReply("error\n")};
        }
        if (!set) return {"factor-get", TextReply(Fixed(factor->second, 3) + "\n")};
        const auto value = Bracketed(rest, 7);
        // " offset" is seven characters, and the value with its two brackets must fill what
        // remains: 7 + 4 + 2 = 13 in the example above. Text after the closing bracket is an
        // error, and the factor stays unchanged.
        if (!value || rest.size() != 7 + value->size() + 2) {
            return {"factor-set", TextReply("error\n")};
        }
        factor->second = FloatNumber(*value);
        return {"factor-set", TextReply("ok\n")};
    }
    if (line == "set cal reset") {
        m_data.factors = DefaultFactors();
        return {"factor-reset", TextReply("ok\n")};
    }
    if (Begins(line, "get threshold[")) return TextThreshold(line, false);
    if (Begins(line, "set threshold[")) return TextThreshold(line, true);
    // The bare command asks for the count and must match exactly; with a bracketed number the same
    // words ask for one record.
    if (line == "get history") {
        return {"count", TextReply(std::to_string(m_data.textRecords.size()) + ".\r\n")};
    }
    if (const auto number = Begins(line, "get history") ? Bracketed(line, 11) : std::nullopt) {
        // Records are numbered from 1 here, unlike in the binary frames, so "get history[1]"
        // returns textRecords[0]. The 0 that IndexNumber gives for an impossible number is refused
        // below.
        const int index = IndexNumber(*number);
        if (line.size() != 11 + number->size() + 2 || index < 1 ||
            index > static_cast<int>(m_data.textRecords.size())) {
            return {"record", TextReply("error\n")};
        }
        return {"record", TextReply(m_data.textRecords[index - 1] + "\r\n")};
    }
    // The text family answers "error" to a line it does not know, where the frame families keep
    // silent.
    return {"unknown", TextReply("error\n")};
}

// "get threshold[N] WORD", "get threshold[N] name", "set threshold[N] WORD[p,w,f]",
// "set threshold[N] name[text]".
Answer MeterBrain::TextThreshold(std::string_view command, bool set) {
    const auto number = Bracketed(command, 13);
    const int row = number ? IndexNumber(*number) - 1 : -1;
    // Skips the number, its two brackets and one space. In "set threshold[3] 1310[...]" the row is
    // 2 and the word starts at 13 + 1 + 3 = 17. The check below tests the length before it looks
    // for the space at 16.
    const std::size_t wordStart = number ? 13 + number->size() + 3 : command.size();
    if (row < 0 || row >= 10 || wordStart > command.size() || command[wordStart - 1] != ' ') {
        return {set ? "threshold-set" : "threshold-get", TextReply("error\n")};
    }
    const std::string_view tail = command.substr(wordStart);
    const std::string_view word = tail.substr(0, tail.find('['));
    ThresholdRow& thresholds = m_data.thresholds[row];
    const bool name = word == "name";
    // Name commands get kinds of their own, so they can be told apart from value commands. An
    // error found above, before the word is read, counts as a threshold request.
    const std::string kind = std::string(name ? "name-" : "threshold-") + (set ? "set" : "get");

    int wavelength = -1;
    // Only the wavelengths of this model are accepted; one that belongs to another model gets an
    // error.
    for (int w : WavelengthsOf(m_model)) {
        if (word == std::to_string(kAllWavelengths[w])) wavelength = w;
    }
    if (!name && wavelength < 0) return {kind, TextReply("error\n")};
    if (!set) {
        if (name) return {kind, TextReply(thresholds.name + "\n")};
        const auto& group = thresholds.dbm[wavelength];
        return {kind, TextReply(Fixed(group[0]) + "," + Fixed(group[1]) + "," + Fixed(group[2]) +
                                "\n")};
    }
    if (name) {
        // Everything between "name[" and the line's last "]": a name may hold brackets too.
        if (tail.size() < word.size() + 2 || tail[word.size()] != '[' || tail.back() != ']') {
            return {kind, TextReply("error\n")};
        }
        // For "name[a]b]" the text is "a]b". It is then cut to 15 characters, the most that the
        // two-letter frames can carry.
        const std::string_view text = tail.substr(word.size() + 1, tail.size() - word.size() - 2);
        thresholds.name = std::string(text.substr(0, 15));
        return {kind, TextReply("ok\n")};
    }
    const auto value = Bracketed(tail, word.size());
    if (!value || tail.size() != word.size() + value->size() + 2) {
        return {kind, TextReply("error\n")};
    }
    const std::vector<std::string_view> parts = SplitCommas(*value);
    // The count is checked before anything is stored, so a line with two or four values leaves the
    // row unchanged. The three go in as typed, in dBm: Pass, Warn, Fail.
    if (parts.size() != 3) return {kind, TextReply("error\n")};
    for (int member = 0; member < 3; ++member) {
        thresholds.dbm[wavelength][member] = FloatNumber(parts[member]);
    }
    return {kind, TextReply("ok\n")};
}

}  // namespace tarvex::sim
