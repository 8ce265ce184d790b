#include "thresholds/thresholdoperations.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "files/printabletext.h"
#include "meter/frames.h"
#include "meter/pause.h"
#include "meter/wire.h"
#include "resources/ids.h"
#include "thresholds/thresholdverify.h"

namespace tarvex::threshold {
namespace {

// Open waits with them: it would replace the table an Upload fills or a Set reads back into.
constexpr std::array<int, 4> kButtons{ids::kThresholdUpload, ids::kThresholdSet,
                                      ids::kThresholdOpen, ids::kThresholdHistory};
constexpr int kProgress = ids::kThresholdProgress;
constexpr int kStatus = ids::kThresholdStatus;
constexpr const char* kRows = "rows";

// The AA frames of RQ7A (40 bytes, little-endian) and RV7B (79 bytes, big-endian): one row per
// frame, each group's values in the order Fail, Warn, Pass.
struct AaLayout {
    std::size_t frameSize;
    std::uint8_t readCode;
    std::uint8_t writeCode;
    std::size_t firstValue;
    bool bigEndian;
    // A reply is taken when byte 0 is AA or byte `echoByte` echoes the row (RV7B) or the read
    // code (RQ7A).
    std::size_t echoByte;
    bool echoesRow;
    std::size_t valueCount;
    // A write reply is judged by its first `ackLead` bytes: byte 0 (RQ7A), or byte 0 and RV7B's
    // table-complete mark in byte 2.
    std::size_t ackLead;

    // A read reply is complete with its last value's last byte.
    std::size_t ValuesEnd() const { return firstValue + 4 * valueCount; }
};
constexpr AaLayout kRq7aFrames{40, 0x06, 0x07, 4, false, 1, false, 9, 1};
constexpr AaLayout kRv7bFrames{79, 0x40, 0x41, 5, true, 2, true, 18, 3};

const AaLayout& AaLayoutOf(DeviceType type) {
    return type == DeviceType::RQ7A ? kRq7aFrames : kRv7bFrames;
}

// Where value `member` (0 Pass, 1 Warn, 2 Fail) of group `group` lies in an AA frame.
std::size_t AaOffset(const AaLayout& layout, int group, int member) {
    return layout.firstValue + 4 * static_cast<std::size_t>(3 * group + 2 - member);
}

float GetAaFloat(const AaLayout& layout, std::span<const std::uint8_t> bytes, std::size_t at) {
    return layout.bigEndian ? wire::GetF32BE(bytes, at) : wire::GetF32LE(bytes, at);
}

void PutAaFloat(const AaLayout& layout, std::span<std::uint8_t> bytes, std::size_t at, float v) {
    layout.bigEndian ? wire::PutF32BE(bytes, at, v) : wire::PutF32LE(bytes, at, v);
}

// The documented waits, then until the last value is in (what a meter sends beyond it is
// discarded before the next request).
ExchangeShape AaRowRead(const AaLayout& layout) {
    return {800, layout.frameSize, 200, ReplyEnd::FirstBytes(layout.ValuesEnd())};
}
// Waits for the whole frame, so no tail of it is taken for the next reply, but a shorter
// acknowledgement is judged once its leading bytes are in.
ExchangeShape AaAcknowledge(const AaLayout& layout) {
    return {200, layout.frameSize, 100,
            ReplyEnd::Acknowledgement(ReplyEnd::FirstBytes(layout.frameSize), layout.ackLead)};
}
constexpr ExchangeShape kTwoLetterRowRead{800, 56, 200, ReplyEnd::SealedFrame(56)};
constexpr ExchangeShape kTextRowRead{500, 56, 200, ReplyEnd::LineFeed()};
constexpr ExchangeShape kTextAcknowledge{200, 40, 100,
                                         ReplyEnd::Acknowledgement(ReplyEnd::LineFeed(), 2)};
// The meter acknowledges a 'W' frame with a short frame of the family (letters, its length 20,
// check sum), judged by its first letter.
constexpr ExchangeShape kTwoLetterAcknowledge{
    200, 56, 100, ReplyEnd::Acknowledgement(ReplyEnd::FirstBytes(20), 1)};

constexpr std::size_t kTextRequestBytes = 40;
constexpr std::size_t kTextSetBytes = 120;
constexpr std::uint8_t kRowFrameLength = 20;
constexpr std::size_t kRowFrameBuffer = 40;
constexpr std::uint8_t kWriteFrameLength = 56;
constexpr std::size_t kNameOffset = 5;
constexpr std::size_t kFrameNameBytes = 15;
constexpr std::size_t kFrameValues = 20;

// No meter holds a threshold beyond these (10 kW, 0.1 pW): a reply that carries one was damaged
// on the way, as a flipped bit in a float's exponent does.
constexpr double kHighestDbm = 100.0;
constexpr double kLowestDbm = -100.0;

bool MeterCanHold(double dbm) {
    return std::isfinite(dbm) && dbm >= kLowestDbm && dbm <= kHighestDbm;
}

// The text of a value a frame carries in dBm: two decimals; nothing when the meter sent no
// number (NaN or an infinity) or one no meter holds, which makes the reply a bad one.
std::optional<std::string> ReceivedText(float dbm) {
    if (!MeterCanHold(dbm)) return std::nullopt;
    return wire::FormatFixed2(dbm);
}

// The text of a linear power an AA frame carries: 0 or below is no power at all and reads as the
// empty value, so it shows blank; NaN, an infinity or a power no meter holds is no value.
std::optional<std::string> ReceivedLinearText(float linear) {
    if (!std::isfinite(linear)) return std::nullopt;
    if (linear <= 0) return wire::FormatFixed2(kEmptyValue);
    const double dbm = 10.0 * std::log10(static_cast<double>(linear));
    if (!MeterCanHold(dbm)) return std::nullopt;
    return wire::FormatFixed2(dbm);
}

void StoreGroup(ValueTexts& texts, int row, int group, std::array<std::string, 3> values) {
    const auto at = static_cast<std::size_t>(row * texts.groupsPerRow + group);
    texts.g_strPass[at] = std::move(values[0]);
    texts.g_strWarn[at] = std::move(values[1]);
    texts.g_strFail[at] = std::move(values[2]);
}

// The fields of a reply line split at commas; empty fields yield nothing.
std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(',', start), line.size());
        if (end > start) fields.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// A value line says something only when it holds a field, and each of the fields read (the first
// three) is a number a meter holds, and nothing else: "error", "nan", an empty line or a number
// with a damaged character in it ("-16n50") is no value.
bool CarryNumbers(const std::vector<std::string>& fields) {
    if (fields.empty()) return false;
    return std::all_of(fields.begin(), fields.begin() + std::min<std::ptrdiff_t>(3, fields.size()),
                       [](const std::string& field) {
                           const auto value = wire::ParseTypedValue(field);
                           return value && MeterCanHold(value->value);
                       });
}

std::string RowCommand(const char* verb, int row, std::string_view word) {
    return std::string(verb) + " threshold[" + std::to_string(row + 1) + "] " + std::string(word);
}

// Why a name (8-bit) cannot be written back in the form, or nothing when it can: longer than
// a name entry holds, or over text commands with a byte no command may carry. Only a name the
// meter sent itself (kept whole) can be so; typed and opened names were checked on the way in.
std::optional<std::string> NameProblem(const std::string& name, bool textCommands) {
    if (name.size() > kNameBytes - 1) {
        return "is longer than the " + std::to_string(kNameBytes - 1) +
               " characters a name in the meter holds";
    }
    const bool commandSafe = std::all_of(name.begin(), name.end(), [](char c) {
        return wire::IsCommandTextByte(static_cast<unsigned char>(c));
    });
    if (textCommands && !commandSafe) {
        return "holds a square bracket or a control character, which no text command carries";
    }
    return std::nullopt;
}

// The linear power an AA frame carries for a cell text (never blank: a Set refuses blanks).
float LinearValue(const std::string& text) {
    return static_cast<float>(std::pow(10.0, ParseCellValue(text) / 10.0));
}

std::string RangeMessage(const std::string& wavelength, const Limit& limit) {
    return "Fail\n\nWavelength " + wavelength + "nm\nThreshold value must between " +
           wire::FormatFixed2(limit.m_fMax) + " And " + wire::FormatFixed2(limit.m_fMin);
}

bool WithinLimit(float value, const Limit& limit) {
    return value >= limit.m_fMin && value <= limit.m_fMax;
}

// RQ7A confirms a written row with any reply that does not begin with 0, RV7B with AA.
bool AaWriteConfirmed(DeviceType type, const Reply& reply) {
    if (!reply.Complete()) return false;
    return type == DeviceType::RV7B ? reply.bytes[0] == 0xAA : reply.bytes[0] != 0;
}

// One message of two parts, either of which may be empty.
std::string Joined(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return first + second;
    return first + "\n\n" + second;
}

std::string DifferingMessage(std::size_t cells) {
    const std::string count = std::to_string(cells);
    return "Read back from the meter: " + count + (cells == 1 ? " cell differs" : " cells differ") +
           " from what was sent. They are marked in yellow; point at one to see the meter's value.";
}

std::string RowList(const std::vector<int>& numbers) {
    std::string list;
    for (int number : numbers) list += (list.empty() ? "" : ", ") + std::to_string(number);
    return list;
}

}  // namespace

std::optional<std::string> BlankRefusal(const TableShape& shape,
                                        std::span<const std::string> rowValues, int row,
                                        bool wholeRows) {
    static constexpr std::array<const char*, 3> kMembers{"Pass", "Warn", "Fail"};
    for (int g = 0; g < shape.GroupCount(); ++g) {
        const auto group = rowValues.subspan(3 * static_cast<std::size_t>(g), 3);
        const auto blanks = std::count_if(group.begin(), group.end(), IsBlankText);
        if (blanks == 0 || (blanks == 3 && !wholeRows)) continue;
        const auto first = std::find_if(group.begin(), group.end(), IsBlankText) - group.begin();
        return "No. " + std::to_string(row + 1) + " " + shape.wavelengths[g] + "nm: the " +
               kMembers[first] + " limit is blank. Fill in all three limits of the group.";
    }
    return std::nullopt;
}

std::optional<std::string> RangeRefusal(const TableShape& shape,
                                        std::span<const std::string> rowValues) {
    for (int g = 0; g < shape.GroupCount(); ++g) {
        const std::string wavelength = shape.wavelengths[g];
        const auto limit = LimitsMap().find(wavelength + "nm");
        if (limit == LimitsMap().end()) continue;
        for (int member = 0; member < 3; ++member) {
            const auto at = static_cast<std::size_t>(3 * g + member);
            if (at < rowValues.size() && IsBlankText(rowValues[at])) continue;
            if (at >= rowValues.size() ||
                !WithinLimit(ParseCellValue(rowValues[at]), limit->second)) {
                return RangeMessage(wavelength, limit->second);
            }
        }
    }
    return std::nullopt;
}

ThresholdOperations::ThresholdOperations(DeviceType type, CMeterLink& link, IPageHost& host,
                                         TableAccess table)
    : m_type(type),
      m_shape(ShapeOf(type)),
      m_link(link),
      m_host(host),
      m_access(std::move(table)),
      m_uploaded{ThresholdTable(type), 0} {}

ThresholdOperations::Form ThresholdOperations::CurrentForm() const {
    if (m_type == DeviceType::RQ7A || m_type == DeviceType::RV7B) return Form::AaFrames;
    return m_link.TextProtocol() ? Form::Text : Form::TwoLetter;
}

bool ThresholdOperations::OnPage(const std::function<void(ThresholdTable&)>& change) {
    return m_host.RunOnPage([this, &change] {
        change(*m_access.table);
        if (m_access.tableChanged) m_access.tableChanged();
    });
}

// ---- upload

void ThresholdOperations::UploadThresholds() {
    m_host.ShowControl(kStatus, false);
    m_host.SetText(kStatus, "");
    RunMeterOperation(m_link, m_host, kButtons, [this] { return Upload(); });
}

Ending ThresholdOperations::Upload() {
    const Form form = CurrentForm();
    ValueTexts texts;
    // Two-letter frames carry three groups a row, whatever the table holds.
    texts.groupsPerRow = form == Form::TwoLetter ? 3 : m_shape.GroupCount();
    m_host.ShowControl(kStatus, false);
    m_host.SetText(kStatus, "");
    m_host.SetProgressRange(kProgress, 0, kRowCount);
    m_host.SetProgressPos(kProgress, 0);
    m_host.ShowControl(kProgress, true);
    m_uploaded.table.InitRows();
    m_uploaded.rows = 0;
    m_meterKnown = false;
    const NameSink toPage = [this](int row, const std::string& name) {
        m_uploaded.table.SetNameFromMeter(row, name);
        return OnPage([&](ThresholdTable& table) { table.SetNameFromMeter(row, name); });
    };
    m_host.ShowStep({MeterStep::Kind::Reading, 0, kRowCount, kRows});
    for (int row = 0; row < kRowCount; ++row) {
        if (Ending ending = ReadRow(form, row, texts, toPage); ending.outcome != Outcome::Done) {
            m_uploaded.table.RebuildRows(texts);
            return Interrupted(std::move(ending));
        }
        m_uploaded.rows = row + 1;
        m_host.SetProgressPos(kProgress, row + 1);
        m_host.ShowStep({MeterStep::Kind::Reading, row + 1, kRowCount, kRows});
    }
    m_uploaded.table.RebuildRows(texts);
    if (!OnPage([&texts](ThresholdTable& table) { table.RebuildRows(texts); })) {
        return {Outcome::Cancelled, {}};
    }
    // Every row is in: a stop from here on only cuts the waits short.
    m_link.Rest(550);
    if (!OnPage([](ThresholdTable& table) { table.CheckOrder(); })) {
        return {Outcome::Cancelled, {}};
    }
    m_link.Rest(200);
    m_host.ShowControl(kProgress, false);
    m_meterKnown = true;
    return {Outcome::Done, kUploadedMessage};
}

// A meter that stopped answering leaves the progress where it was and the port open for the
// next press; any other failure tells the operator to upload again, and a Stop what it read; both
// say how many rows were read whole (they are kept as an interrupted upload) until the next
// upload.
Ending ThresholdOperations::Interrupted(Ending ending) {
    if (ending.outcome == Outcome::NoReply) return ending;
    m_host.ShowControl(kProgress, false);
    std::string status = kInterruptedStatus;
    if (ending.outcome == Outcome::Cancelled) {
        status = StoppedReading(m_uploaded.rows, kRowCount, kRows);
    } else if (m_uploaded.rows > 0) {
        status += " " + std::to_string(m_uploaded.rows) + " of " + std::to_string(kRowCount) +
                  " rows read.";
    }
    ShowStatus(status);
    return ending;
}

// Shown until the next operation; a closing page drops it.
void ThresholdOperations::ShowStatus(const std::string& text) {
    m_host.SetText(kStatus, text);
    m_host.ShowControl(kStatus, true);
}

Ending ThresholdOperations::ReadRow(Form form, int row, ValueTexts& texts, const NameSink& names) {
    switch (form) {
        case Form::AaFrames:
            return ReadRowAa(row, texts);
        case Form::TwoLetter:
            return ReadRowTwoLetter(row, texts, names);
        case Form::Text:
            return ReadRowText(row, texts, names);
    }
    return {Outcome::BadReply, kCommunicationError};
}

Ending ThresholdOperations::ReadRowAa(int row, ValueTexts& texts) {
    const AaLayout& layout = AaLayoutOf(m_type);
    const Reply reply = m_link.Exchange(
        frames::AaFrame(layout.frameSize, layout.readCode, static_cast<std::uint8_t>(row)),
        AaRowRead(layout));
    if (!reply.Complete()) return EndingOf(reply, kCommunicationError);
    const int echo = layout.echoesRow ? row : layout.readCode;
    const bool taken = reply.bytes[0] == 0xAA || reply.bytes[layout.echoByte] == echo;
    if (!taken) return {Outcome::BadReply, kCommunicationError};
    for (int g = 0; g < m_shape.GroupCount(); ++g) {
        std::array<std::string, 3> group;
        for (int member = 0; member < 3; ++member) {
            const auto text =
                ReceivedLinearText(GetAaFloat(layout, reply.bytes, AaOffset(layout, g, member)));
            if (!text) return {Outcome::BadReply, kCommunicationError};
            group[member] = *text;
        }
        StoreGroup(texts, row, g, std::move(group));
    }
    return {};
}

Ending ThresholdOperations::ReadRowTwoLetter(int row, ValueTexts& texts, const NameSink& names) {
    const std::string letters{'P', static_cast<char>('0' + row)};
    const Reply reply = m_link.Exchange(
        frames::SealedTwoLetterFrame(letters, kRowFrameLength, kRowFrameBuffer), kTwoLetterRowRead);
    if (!reply.Complete()) return EndingOf(reply, kCommunicationError);
    if (reply.bytes[0] != 'P' && reply.bytes[1] != row) {
        return {Outcome::BadReply, kCommunicationError};
    }
    const std::string name(reinterpret_cast<const char*>(reply.bytes.data()) + kNameOffset,
                           kFrameNameBytes);
    if (!names(row, name)) return {Outcome::Cancelled, {}};
    for (int g = 0; g < 3; ++g) {
        std::array<std::string, 3> group;
        for (int member = 0; member < 3; ++member) {
            const auto at = kFrameValues + 4 * static_cast<std::size_t>(3 * g + member);
            const auto text = ReceivedText(wire::GetF32LE(reply.bytes, at));
            if (!text) return {Outcome::BadReply, kCommunicationError};
            group[member] = *text;
        }
        StoreGroup(texts, row, g, std::move(group));
    }
    return {};
}

Ending ThresholdOperations::ReadRowText(int row, ValueTexts& texts, const NameSink& names) {
    if (!names(row, "")) return {Outcome::Cancelled, {}};
    for (int g = 0; g < m_shape.GroupCount(); ++g) {
        const auto command = frames::TextCommand(
            RowCommand("get", row, m_shape.wavelengths[g]) + "\n", kTextRequestBytes);
        const Reply reply = m_link.Exchange(*command, kTextRowRead);
        if (!reply.Complete()) return EndingOf(reply, kCommunicationError);
        // Pass, Warn, Fail are the line's first three non-empty fields ("-10,,-30" is Pass -10,
        // Warn -30, Fail missing, which reads as 0).
        std::vector<std::string> fields = Fields(wire::ReplyLine(reply.bytes));
        if (!CarryNumbers(fields)) return {Outcome::BadReply, kCommunicationError};
        fields.resize(std::max<std::size_t>(fields.size(), 3));
        StoreGroup(texts, row, g, {fields[0], fields[1], fields[2]});
    }
    const auto command = frames::TextCommand(RowCommand("get", row, "name\n"), kTextRequestBytes);
    const Reply reply = m_link.Exchange(*command, kTextRowRead);
    if (!reply.Complete()) return EndingOf(reply, kCommunicationError);
    if (!names(row, std::string(wire::ReplyLine(reply.bytes)))) return {Outcome::Cancelled, {}};
    return {};
}

// ---- set

void ThresholdOperations::SetThresholds() { Set(false); }

void ThresholdOperations::SetEveryRow() { Set(true); }

void ThresholdOperations::Set(bool everyRow) {
    m_write.reset();
    m_host.ShowControl(kStatus, false);
    m_host.SetText(kStatus, "");
    m_host.SetProgressRange(kProgress, 0, kRowCount);
    m_host.SetProgressPos(kProgress, 0);
    m_host.ShowControl(kProgress, false);
    const std::optional<TableCopy> copy = CopyTable();
    if (!copy) return m_host.EndOperation(kButtons);  // the page is closing
    const bool cursorRowOnly = m_type == DeviceType::RQ7A && !everyRow;
    if (cursorRowOnly && (copy->cursorRow < 0 || copy->cursorRow >= kRowCount)) {
        return RefuseOperation(m_host, kButtons, kNoCurrentRow);
    }
    // Before the search, what no form may write; AA frames always carry whole rows.
    const bool aaFrames = m_type == DeviceType::RQ7A || m_type == DeviceType::RV7B;
    if (auto refusal = BlankRefusal(*copy, aaFrames, everyRow)) {
        return RefuseOperation(m_host, kButtons, *refusal);
    }
    RunMeterOperation(m_link, m_host, kButtons,
                      [this, &copy, everyRow] { return WriteTable(*copy, everyRow); });
}

std::optional<ThresholdOperations::TableCopy> ThresholdOperations::CopyTable() {
    TableCopy copy;
    const bool copied = m_host.RunOnPage([this, &copy] {
        const ThresholdTable& table = *m_access.table;
        for (int r = 0; r < kRowCount; ++r) {
            for (int k = 0; k < m_shape.ValueCount(); ++k) {
                copy.values[r][k] = table.CellText(m_shape.FirstValueColumn() + k, r);
            }
            copy.names[r] = table.Name(r);
            copy.nameGiven[r] = table.NameGiven(r);
        }
        copy.cursorRow = m_access.cursorRow ? m_access.cursorRow() : -1;
    });
    if (!copied) return std::nullopt;
    return copy;
}

Ending ThresholdOperations::WriteTable(const TableCopy& copy, bool everyRow) {
    m_progress = {};
    const Form form = CurrentForm();
    if (m_type == DeviceType::RQ8C && form == Form::TwoLetter) {
        return {Outcome::Stopped, kNoFrameSet};
    }
    if (form == Form::Text) {
        if (auto refusal = RangeRefusal(copy)) return {Outcome::Stopped, std::move(*refusal)};
    } else if (auto refusal = BlankRefusal(copy, true, everyRow)) {
        return {Outcome::Stopped, std::move(*refusal)};
    }
    if (auto refusal = NameRefusal(copy, form, everyRow)) {
        return {Outcome::Stopped, std::move(*refusal)};
    }
    if (m_host.ShowMessage(ConfirmSetQuestion(copy, everyRow), MessageButtons::OkCancel,
                           MessageIcon::Exclamation) != MessageAnswer::Ok) {
        return {Outcome::Stopped, {}};
    }
    m_write = WriteAbout(WriteTarget::Thresholds, Changes(copy, RowsToWrite(copy, everyRow)));
    m_meterKnown = false;  // from here on the meter may hold some of the new values
    Ending written = Write(form, copy, everyRow);
    // However the writing ended (refused rows, a failed or stopped Set), no progress bar is left
    // standing at its last row; the read-back shows its own.
    m_host.ShowControl(kProgress, false);
    m_write->ending = WriteEndingOf(written.outcome, !m_progress.refused.empty());
    m_write->acknowledged = m_progress.Summary();
    const bool verify = written.outcome == Outcome::Done && m_access.verifySet;
    Ending ending = verify ? VerifyWritten(form, copy, everyRow, std::move(written)) : written;
    // A Stop ends without a message: the page says which rows went.
    if (ending.outcome == Outcome::Cancelled) ShowStatus("Stopped. " + m_write->acknowledged);
    return ending;
}

Ending ThresholdOperations::Write(Form form, const TableCopy& copy, bool everyRow) {
    m_progress = {RowsToWrite(copy, everyRow), {}, {}, -1, form == Form::Text};
    switch (form) {
        case Form::Text:
            return WriteText(copy);
        case Form::TwoLetter:
            return WriteTwoLetter(copy);
        case Form::AaFrames:
            return m_type == DeviceType::RQ7A && !everyRow ? WriteRowAa(copy) : WriteAllAa(copy);
    }
    return {};
}

// The question shows what the Set changes. RQ7A's Set writes the cursor row alone: the question
// says which, so the operator whose cursor rests elsewhere than the row just edited can still
// refuse.
std::string ThresholdOperations::ConfirmSetQuestion(const TableCopy& copy, bool everyRow) const {
    std::string question = kConfirmSet;
    if (m_type == DeviceType::RQ7A && !everyRow) {
        question += "\n\nOnly No. " + std::to_string(copy.cursorRow + 1) +
                    ", the row with the cursor, is written.";
    }
    return question + "\n\n" + ChangeList(copy, RowsToWrite(copy, everyRow));
}

std::vector<WriteChange> ThresholdOperations::Changes(const TableCopy& copy,
                                                      const std::vector<int>& rows) const {
    const ThresholdTable* meter = m_meterKnown ? &m_uploaded.table : nullptr;
    std::vector<SentRow> sent;
    for (int r : rows) {
        // A name nobody gave is not sent: the meter keeps its own.
        sent.push_back({r, copy.values[r], copy.names[r], copy.nameGiven[r]});
    }
    return SetChanges(m_shape, sent, meter);
}

std::string ThresholdOperations::ChangeList(const TableCopy& copy,
                                            const std::vector<int>& rows) const {
    if (!m_meterKnown) return kMeterNotKnown;
    const std::vector<WriteChange> changes = Changes(copy, rows);
    if (changes.empty()) return "Nothing differs from what the meter gave at the last Upload.";
    constexpr std::size_t kListed = 12;  // a question the screen can still hold
    std::string list = "Changes against the meter's last Upload:";
    for (std::size_t i = 0; i < std::min(changes.size(), kListed); ++i) {
        list += "\n" + ChangeLine(changes[i]);
    }
    if (changes.size() > kListed) {
        list += "\n... and " + std::to_string(changes.size() - kListed) + " more.";
    }
    return list;
}

std::vector<int> ThresholdOperations::RowsToWrite(const TableCopy& copy, bool everyRow) const {
    if (m_type == DeviceType::RQ7A && !everyRow) return {copy.cursorRow};
    std::vector<int> rows(kRowCount);
    for (int r = 0; r < kRowCount; ++r) rows[r] = r;
    return rows;
}

// Writes the rows to write one after the other, each whole: a stop asked for while a row is being
// written takes effect once its commands are done, so no row is left half old, half new. A row
// whose writing failed may hold part of it; every failure says which rows were written.
Ending ThresholdOperations::WriteRows(const std::function<Ending(int row)>& writeRow) {
    const auto total = static_cast<int>(m_progress.toWrite.size());
    for (int done = 0; done < total; ++done) {
        m_host.ShowStep({MeterStep::Kind::Writing, done, total, kRows});
        const int row = m_progress.toWrite[done];
        if (OperationCancelled()) return {Outcome::Cancelled, {}};
        Ending ending;
        {
            const CancellationHeld wholeRow;
            ending = writeRow(row);
        }
        if (ending.outcome != Outcome::Done) {
            m_progress.failedRow = row;
            if (ending.outcome != Outcome::Cancelled) {
                ending.message = Joined(ending.message, m_progress.Summary());
            }
            return ending;
        }
        const auto& refused = m_progress.refused;
        if (std::find(refused.begin(), refused.end(), row) == refused.end()) {
            m_progress.written.push_back(row);
        }
    }
    return {};
}

std::string SetProgress::Summary() const {
    std::vector<int> unwritten;
    for (int row : toWrite) {
        const bool answered = std::find(written.begin(), written.end(), row) != written.end() ||
                              std::find(refused.begin(), refused.end(), row) != refused.end();
        if (row != failedRow && !answered) unwritten.push_back(row);
    }
    std::string summary = written.empty() ? "No row was written."
                                          : "Written: No. " + wire::NumberedRuns(written) + ".";
    if (!refused.empty())
        summary += " Refused by the meter: No. " + wire::NumberedRuns(refused) + ".";
    if (failedRow >= 0) {
        summary += " No. " + std::to_string(failedRow + 1) +
                   (partRows ? " may be partly written." : " may or may not have been taken.");
    }
    if (!unwritten.empty()) summary += " Not written: No. " + wire::NumberedRuns(unwritten) + ".";
    return summary;
}

// A meter may acknowledge a row it did not keep: the rows written are read back and every cell
// that reads differently is marked on the page, with one message that says how many.
Ending ThresholdOperations::VerifyWritten(Form form, const TableCopy& copy, bool everyRow,
                                          Ending written) {
    const std::vector<int> rows = RowsToWrite(copy, everyRow);
    Ending failure;
    const std::optional<ThresholdTable> meter = ReadBack(form, rows, failure);
    if (!meter) {
        m_write->readBack = kNotReadBack;
        if (failure.outcome == Outcome::BadReply || failure.outcome == Outcome::NoReply) {
            failure.message = Joined(written.message, kNotReadBack);
        }
        return failure;
    }
    std::vector<SentRow> sent;
    for (int r : rows) sent.push_back({r, copy.values[r], copy.names[r], copy.nameGiven[r]});
    const std::vector<CellMismatch> differing = CompareReadBack(sent, *meter);
    m_write->readBack = ReadBackFinding(m_shape, differing);
    m_write->heldAsSent = differing.empty();
    const bool marked = OnPage([&differing](ThresholdTable& table) {
        table.ClearDiffering();
        for (const CellMismatch& cell : differing)
            table.MarkDiffering(cell.col, cell.row, cell.meter);
    });
    if (!marked) return {Outcome::Cancelled, {}};
    if (differing.empty()) return written;
    return {written.outcome, Joined(written.message, DifferingMessage(differing.size()))};
}

// The meter's `rows` in a table of their own; the page's table is not touched.
std::optional<ThresholdTable> ThresholdOperations::ReadBack(Form form, const std::vector<int>& rows,
                                                            Ending& failure) {
    ThresholdTable meter(m_type);
    meter.InitRows();
    ValueTexts texts;
    texts.groupsPerRow = form == Form::TwoLetter ? 3 : m_shape.GroupCount();
    const NameSink toMeterTable = [&meter](int row, const std::string& name) {
        meter.SetNameFromMeter(row, name);
        return true;
    };
    m_host.SetProgressRange(kProgress, 0, static_cast<int>(rows.size()));
    m_host.SetProgressPos(kProgress, 0);
    m_host.ShowControl(kProgress, true);
    const auto total = static_cast<int>(rows.size());
    for (int done = 0; done < total; ++done) {
        m_host.ShowStep({MeterStep::Kind::Reading, done, total, kRows});
        failure = ReadRow(form, rows[done], texts, toMeterTable);
        if (failure.outcome != Outcome::Done) {
            m_host.ShowControl(kProgress, false);
            return std::nullopt;
        }
        m_host.SetProgressPos(kProgress, done + 1);
    }
    m_host.ShowControl(kProgress, false);
    meter.RebuildRows(texts);
    return meter;
}

// The rows a Set writes are checked before anything is written, so a blank cell never leaves
// the meter with half a table.
std::optional<std::string> ThresholdOperations::BlankRefusal(const TableCopy& copy, bool wholeRows,
                                                             bool everyRow) const {
    for (int r : RowsToWrite(copy, everyRow)) {
        if (auto refusal = threshold::BlankRefusal(m_shape, copy.values[r], r, wholeRows)) {
            return *refusal + " Nothing was set.";
        }
    }
    return std::nullopt;
}

// A given name that cannot go as it is refuses the Set: changed on the way, the meter would hold
// a name nobody gave.
std::optional<std::string> ThresholdOperations::NameRefusal(const TableCopy& copy, Form form,
                                                            bool everyRow) const {
    if (!m_shape.hasName) return std::nullopt;
    for (int r : RowsToWrite(copy, everyRow)) {
        if (!copy.nameGiven[r]) continue;
        if (auto problem = NameProblem(copy.names[r], form == Form::Text)) {
            return "No. " + std::to_string(r + 1) + ": the name \"" +
                   text::Printable(Latin1ToUtf8(copy.names[r])) + "\" " + *problem +
                   ". Nothing was set.";
        }
    }
    return std::nullopt;
}

// Every group of every row is checked before anything is written, so a value out of range never
// leaves the meter with half a table.
std::optional<std::string> ThresholdOperations::RangeRefusal(const TableCopy& copy) const {
    for (const auto& values : copy.values) {
        if (auto refusal = threshold::RangeRefusal(m_shape, values)) return refusal;
    }
    return std::nullopt;
}

Ending ThresholdOperations::TextAcknowledged(const std::string& command,
                                             const std::string& failure) {
    const Reply reply =
        m_link.Exchange(*frames::TextCommand(command, kTextSetBytes), kTextAcknowledge);
    if (!reply.Complete()) return EndingOf(reply, failure);
    return wire::StartsWith(reply.bytes, "ok") ? Ending{} : Ending{Outcome::BadReply, failure};
}

// A row's groups, then its name; a group blank in all three cells (checked before) and a name
// nobody gave are not sent, and noted in `unsent` by row number.
Ending ThresholdOperations::WriteTextRow(const TableCopy& copy, int r, TextUnsent& unsent) {
    const auto& values = copy.values[r];
    for (int g = 0; g < m_shape.GroupCount(); ++g) {
        const std::string word = m_shape.wavelengths[g];
        if (IsBlankText(values[3 * g])) {
            unsent.groups[g].push_back(r + 1);
            continue;
        }
        const std::string command = RowCommand("set", r, word) + "[" + values[3 * g] + "," +
                                    values[3 * g + 1] + "," + values[3 * g + 2] + "]\n";
        // Rows are named as the grid numbers them (No. 1-10).
        Ending ending =
            TextAcknowledged(command, "Set Wavelength=" + word + ",Row = " + std::to_string(r + 1) +
                                          " threshold failed！");
        if (ending.outcome != Outcome::Done) return ending;
    }
    Ending ending;
    if (copy.nameGiven[r]) {
        ending = TextAcknowledged(RowCommand("set", r, "name[") + copy.names[r] + "]\n",
                                  "Set Row = " + std::to_string(r + 1) + " threshold failed！");
    } else {
        unsent.names.push_back(r);
    }
    if (ending.outcome == Outcome::Done) m_host.SetProgressPos(kProgress, r + 1);
    return ending;
}

Ending ThresholdOperations::WriteText(const TableCopy& copy) {
    m_host.ShowControl(kProgress, true);
    TextUnsent unsent{std::vector<std::vector<int>>(m_shape.GroupCount()), {}};
    Ending ending = WriteRows([&](int r) { return WriteTextRow(copy, r, unsent); });
    if (ending.outcome != Outcome::Done) return ending;
    m_host.ShowControl(kProgress, false);
    std::string groups;
    for (int g = 0; g < m_shape.GroupCount(); ++g) {
        if (unsent.groups[g].empty()) continue;
        groups += std::string(groups.empty() ? "" : "; ") + m_shape.wavelengths[g] + "nm in No. " +
                  RowList(unsent.groups[g]);
    }
    std::string message = kSetFinished;
    if (!groups.empty()) {
        message +=
            "\n\nBlank groups were not sent; the meter keeps its own values there: " + groups + ".";
    }
    if (!unsent.names.empty()) {
        message += "\n\nNo name was given for No. " + wire::NumberedRuns(unsent.names) +
                   " (\"Pon\" only stands in): the meter keeps its own names there.";
    }
    return {Outcome::Done, message};
}

// A two-letter row frame carries a name: where none was given, the meter's own bytes go back.
std::optional<std::string> ThresholdOperations::ReadMeterName(int r, Ending& failure) {
    ValueTexts texts;
    texts.groupsPerRow = 3;
    std::optional<std::string> name;
    failure = ReadRowTwoLetter(r, texts, [&name](int, const std::string& bytes) {
        name = bytes;
        return true;
    });
    if (failure.outcome != Outcome::Done) return std::nullopt;
    return name;
}

Ending ThresholdOperations::WriteTwoLetter(const TableCopy& copy) {
    m_host.ShowControl(kProgress, true);
    std::vector<int> namesKept;
    Ending ending = WriteRows([&](int r) {
        m_host.SetProgressPos(kProgress, r + 1);
        Ending failure;
        const std::optional<std::string> name =
            copy.nameGiven[r] ? copy.names[r] : ReadMeterName(r, failure);
        if (!name) return failure;
        if (!copy.nameGiven[r]) namesKept.push_back(r);
        wire::Bytes frame = frames::TwoLetterFrame(std::string{'W', static_cast<char>('0' + r)},
                                                   kWriteFrameLength, kWriteFrameLength);
        std::copy_n(name->begin(), std::min(name->size(), kFrameNameBytes),
                    frame.begin() + kNameOffset);
        for (int k = 0; k < 9; ++k) {
            wire::PutF32LE(frame, kFrameValues + 4 * static_cast<std::size_t>(k),
                           ParseCellValue(copy.values[r][k]));
        }
        frames::SealTwoLetterFrame(frame);
        const Reply reply = m_link.Exchange(frame, kTwoLetterAcknowledge);
        if (reply.status != ExchangeStatus::Complete && reply.status != ExchangeStatus::Short) {
            return EndingOf(reply, kCommunicationError);
        }
        if (reply.bytes[0] != 'Y') {
            m_progress.refused.push_back(r);
            m_host.ShowMessage("Set No. " + std::to_string(r + 1) + " Threshold Failed!");
        }
        return Ending{};
    });
    if (ending.outcome != Outcome::Done) return ending;
    m_host.ShowControl(kProgress, false);
    if (namesKept.empty()) return {Outcome::Done, kSetFinished};
    return {Outcome::Done, std::string(kSetFinished) + "\n\nNo name was given for No. " +
                               wire::NumberedRuns(namesKept) +
                               " (\"Pon\" only stands in): the meter's own names were written "
                               "back there."};
}

wire::Bytes ThresholdOperations::AaWriteFrame(const TableCopy& copy, int row) const {
    const AaLayout& layout = AaLayoutOf(m_type);
    wire::Bytes frame =
        frames::AaFrame(layout.frameSize, layout.writeCode, static_cast<std::uint8_t>(row));
    for (int g = 0; g < m_shape.GroupCount(); ++g) {
        for (int member = 0; member < 3; ++member) {
            PutAaFloat(layout, frame, AaOffset(layout, g, member),
                       LinearValue(copy.values[row][3 * g + member]));
        }
    }
    return frame;
}

// RQ7A writes the row that holds the grid's cursor.
Ending ThresholdOperations::WriteRowAa(const TableCopy& copy) {
    const std::string number = std::to_string(copy.cursorRow + 1);
    const std::string unconfirmed = "Set No. " + number +
                                    " threshold was not confirmed by the "
                                    "meter. Please check the meter and set it again.";
    const Ending sent = WriteRows([&](int r) {
        const Reply reply = m_link.Exchange(AaWriteFrame(copy, r), AaAcknowledge(kRq7aFrames));
        if (reply.status == ExchangeStatus::NoReply) return Ending{Outcome::NoReply, unconfirmed};
        if (!reply.Complete()) return EndingOf(reply, unconfirmed);
        if (reply.bytes[0] == 0) m_progress.refused.push_back(r);
        return Ending{};
    });
    if (sent.outcome != Outcome::Done) return sent;
    if (!m_progress.refused.empty()) return {Outcome::Done, unconfirmed};
    return {Outcome::Done, "Set No. " + number + " threshold successfully"};
}

// Writes all ten rows, one frame each (RV7B always, RQ7A when asked to); RV7B marks the table
// complete with A9 in byte 2. Its "successfully" waits for the last row: shown while rows were
// still to be written, it would let the operator unplug a meter that had not taken them all.
Ending ThresholdOperations::WriteAllAa(const TableCopy& copy) {
    const AaLayout& layout = AaLayoutOf(m_type);
    std::vector<int> unconfirmed;
    bool markedComplete = false;
    Ending ending = WriteRows([&](int r) {
        const Reply reply = m_link.Exchange(AaWriteFrame(copy, r), AaAcknowledge(layout));
        if (reply.status != ExchangeStatus::Complete && reply.status != ExchangeStatus::Short) {
            return EndingOf(reply, kCommunicationError);
        }
        if (!AaWriteConfirmed(m_type, reply)) {
            unconfirmed.push_back(r + 1);
            m_progress.refused.push_back(r);
            return Ending{};
        }
        m_host.SetProgressPos(kProgress, r + 1);
        markedComplete = markedComplete || (m_type == DeviceType::RV7B && reply.bytes[2] == 0xA9);
        return Ending{};
    });
    if (ending.outcome != Outcome::Done) return ending;
    if (unconfirmed.empty() && markedComplete) {
        m_host.ShowControl(kProgress, false);
        m_host.ShowMessage("successfully");
    }
    if (unconfirmed.empty()) return {};
    return {Outcome::Done, "Set No. " + RowList(unconfirmed) +
                               " threshold was not confirmed by the meter. Please set again."};
}

}  // namespace tarvex::threshold
