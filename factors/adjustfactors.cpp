/*
 * Reads, sets and resets the calibration factors a meter holds, either by text commands for one
 * factor at a time or by frames that carry four at once; m_link.TextProtocol() picks the path. A
 * Set checks the page's edits, asks for confirmation, writes, then reads back and compares. m_read
 * and m_readValues keep the last reading for the questions and comparisons, and m_write records
 * what a Set or reset did. That record takes its old values from the last reading, so it has to be
 * built before the reading is dropped.
 */
#include "factors/adjustfactors.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "meter/frames.h"
#include "meter/pause.h"
#include "meter/wire.h"
#include "resources/ids.h"

namespace tarvex::adjust {
namespace {

constexpr const char* kBadReply = "Please check the USB connection or the meter!";
constexpr const char* kFactorsUnsteady =
    "The meter's adjust factors read differently twice in a row, so the ones not given could not "
    "be kept as they are. Nothing was set. Please check the meter and try again.";

constexpr std::array<int, 3> kButtons{ids::kAdjustUpload, ids::kAdjustSet, ids::kAdjustReset};

// The key goes into the text commands, the edit id names the page's field and is what factors are
// compared by, and the label is what messages show.
constexpr Factor kCw1270{"CW1270", ids::kFactorCw1270, "ONU:1270nm(CW)"};
constexpr Factor kBu1270{"BU1270", ids::kFactorBu1270, "ONU:1270nm"};
constexpr Factor kCw1310{"CW1310", ids::kFactorCw1310, "ONU:1310nm(CW)"};
constexpr Factor kBu1310{"BU1310", ids::kFactorBu1310, "ONU:1310nm"};
constexpr Factor kCw1490{"CW1490", ids::kFactorCw1490, "OLT:1490nm"};
constexpr Factor kCw1550{"CW1550", ids::kFactorCw1550, "VIDEO:1550nm"};
constexpr Factor kCw1577{"CW1577", ids::kFactorCw1577, "OLT:1577nm"};

// The two-letter "ON"/"CN" frames carry four factors as little-endian floats at these offsets.
struct FrameFactor {
    std::size_t offset;
    const Factor* factor;
};
// FrameRead's arrays and m_keptFrameBytes are indexed in this order, so an index from one fits the
// others. The four floats take bytes 20 to 35, the end of a 36-byte frame.
constexpr std::array<FrameFactor, 4> kFrameFactors{
    {{20, &kBu1310}, {24, &kCw1490}, {28, &kCw1550}, {32, &kCw1310}}};

// Text commands travel in fixed buffers; replies read as text get a larger zeroed buffer.
constexpr std::size_t kTextCommandBuffer = 50;
constexpr std::size_t kResetCommandBuffer = 36;
constexpr std::uint8_t kFactorFrameLength = 20;
constexpr std::uint8_t kWriteFrameLength = 36;
constexpr ExchangeShape kValueRead{200, 36, 200, ReplyEnd::LineFeed(), 56};
constexpr ExchangeShape kTextAcknowledge{200, 56, 200,
                                         ReplyEnd::Acknowledgement(ReplyEnd::LineFeed(), 2)};
constexpr ExchangeShape kFrameAcknowledge{200, 36, 200,
                                          ReplyEnd::Acknowledgement(ReplyEnd::FirstBytes(36), 2)};
constexpr ExchangeShape kFactorFrame{200, 36, 200, ReplyEnd::SealedFrame(36)};  // last float

// Gives for example "cal wave[CW1310] offset[0.26]" and a line feed. ValuesToSet also calls it
// with an empty value to work out how many characters are left for the number.
std::string SetCommand(const char* key, const std::string& value) {
    return std::string("cal wave[") + key + "] offset[" + value + "]\n";
}

bool IsFrameFactor(const Factor& factor) {
    return std::any_of(kFrameFactors.begin(), kFrameFactors.end(),
                       [&](const FrameFactor& f) { return f.factor->editId == factor.editId; });
}

// Sends the value through the two-decimal text the page shows and the parser a Set uses, so a
// reading is accepted only if the text it leaves in the edit can be parsed again.
bool Showable(double value) { return wire::ParseTypedValue(wire::FormatFixed2(value)).has_value(); }

// A value the meter holds as exactly as it gave it (0.257, not the edit's 0.26), so a question
// shows the rounding a Set of the edit's text would make.
std::string HeldText(double value) {
    // The cast to float matters: to_chars then gives the shortest digits that identify the float,
    // 0.257, where the same number as a double would print a long tail. Such a text is far shorter
    // than 32 characters, so the error code is not looked at.
    std::array<char, 32> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), static_cast<float>(value));
    return std::string(text.data(), end.ptr);
}

}  // namespace

// Both lists contain the four factors of the frames, so a frame reading always fits the page. The
// order is also the order in which text commands read and set the factors.
std::vector<Factor> FactorsOf(DeviceType type) {
    if (type == DeviceType::RQ8A) return {kCw1310, kBu1310, kCw1490, kCw1550};
    return {kCw1270, kBu1270, kCw1310, kBu1310, kCw1490, kCw1550, kCw1577};
}

AdjustFactorOperations::AdjustFactorOperations(DeviceType type, CMeterLink& link, IPageHost& host)
    : m_factors(FactorsOf(type)), m_link(link), m_host(host) {}

void AdjustFactorOperations::UploadFactors() {
    RunMeterOperation(m_link, m_host, kButtons, [this] { return ReadFactors(); });
}

void AdjustFactorOperations::SetFactors() {
    m_write.reset();
    std::string refusal;
    // Checked before the operation starts, so a mistyped number is refused without going to the
    // meter. An empty result with an empty refusal means the page is closing.
    const auto values = ValuesToSet(refusal);
    if (!values) return RefuseOperation(m_host, kButtons, refusal);
    RunMeterOperation(m_link, m_host, kButtons, [this, &values] {
        const bool text = m_link.TextProtocol();
        // Factors that only text commands carry are checked once the family is known, still
        // before anything is sent; over frames a value given for one would be dropped unsaid.
        if (!text) {
            if (auto refused = FrameRefusal()) return Ending{Outcome::Stopped, *refused};
        }
        std::string late;
        // Over text the edits are gathered again, because a factor left out earlier as possibly
        // unsendable (an empty 1577nm, say) can now be sent and is no longer skipped when empty.
        // Over frames the first result still holds.
        const auto sent = text ? ValuesToSet(late) : values;
        if (!sent) return Ending{Outcome::Stopped, late};
        return ConfirmedSet(*sent);
    });
}

void AdjustFactorOperations::SetGivenFactors() {
    m_write.reset();
    std::string refusal;
    // Only the check counts here; the values to send are collected inside the operation, after the
    // meter's own values have been secured.
    if (!ValuesToSet(refusal, true)) return RefuseOperation(m_host, kButtons, refusal);
    RunMeterOperation(m_link, m_host, kButtons, [this] {
        const bool text = m_link.TextProtocol();
        if (!text) {
            // The refusal comes before KeepMeterFrameValues, so a Set that cannot be carried out
            // does not first cost two frame reads.
            if (auto refused = FrameRefusal()) return Ending{Outcome::Stopped, *refused};
            if (Ending kept = KeepMeterFrameValues(); kept.outcome != Outcome::Done) return kept;
        }
        std::string late;
        const auto values = ValuesToSet(late, true);
        if (!values) return Ending{Outcome::Stopped, late};
        return ConfirmedSet(*values);
    });
}

Ending AdjustFactorOperations::ConfirmedSet(const std::vector<ValueToSet>& values) {
    // Cancelling here leaves m_write empty: nothing was sent, so there is no write to record.
    if (!Confirmed(std::string(kConfirmFactorSet) + "\n\n" + ChangeList(values))) {
        return Ending{Outcome::Stopped, {}};
    }
    // Has to come before Write, which forgets the last reading that the "before" values are taken
    // from. The ending and the acknowledged text are filled in afterwards, from the counts Write
    // leaves.
    m_write = WriteAbout(WriteTarget::Factors, Changes(values));
    const Ending written = Write(values);
    m_write->ending = WriteEndingOf(written.outcome, false);
    m_write->acknowledged = SentSoFar(values);
    return ThenReadBack(written, "Set Successed !", values);
}

void AdjustFactorOperations::ResetFactors() {
    m_write.reset();
    RunMeterOperation(m_link, m_host, kButtons, [this] {
        // The question and ResetChanges both quote the last reading, so both are built before
        // ForgetRead.
        if (!Confirmed(std::string(kConfirmReset) + "\n\n" + HeldList())) {
            return Ending{Outcome::Stopped, {}};
        }
        m_write = WriteAbout(WriteTarget::FactorReset, ResetChanges());
        ForgetRead();  // from here on the meter may hold the factory's values
        const Ending reset = Reset();
        m_write->ending = WriteEndingOf(reset.outcome, false);
        m_write->acknowledged = reset.outcome == Outcome::Done
                                    ? "The meter took the reset."
                                    : "The reset was not acknowledged: the meter may hold the "
                                      "factory's factors or its own.";
        return ThenReadBack(reset, "Reset Successed !");
    });
}

bool AdjustFactorOperations::Confirmed(const std::string& question) {
    return m_host.ShowMessage(question, MessageButtons::OkCancel, MessageIcon::Exclamation) ==
           MessageAnswer::Ok;
}

void AdjustFactorOperations::ForgetRead() {
    // The two vectors are parallel, m_readValues[i] belonging to m_read[i], and are cleared and
    // filled together.
    m_read.clear();
    m_readValues.clear();
}

std::optional<double> AdjustFactorOperations::LastRead(const Factor& factor) const {
    // Nothing is returned for a factor the last reading did not cover, such as 1270nm after a
    // frame reading.
    for (std::size_t i = 0; i < m_read.size(); ++i) {
        if (m_read[i].editId == factor.editId) return m_readValues[i];
    }
    return std::nullopt;
}

std::vector<WriteChange> AdjustFactorOperations::Changes(
    const std::vector<ValueToSet>& values) const {
    std::vector<WriteChange> changes;
    for (const ValueToSet& entry : values) {
        const std::optional<double> held = LastRead(*entry.factor);
        // A factor that already holds the value is left out of the list, though Write still sends
        // it. A held 0.257 against an edit of 0.26 counts as a change, even though the page shows
        // 0.26 for both.
        if (held && static_cast<float>(*held) == entry.value.value) continue;
        std::optional<std::string> before;
        if (held) before = HeldText(*held);
        changes.push_back({entry.factor->label, before, entry.value.text + " dB"});
    }
    return changes;
}

std::vector<WriteChange> AdjustFactorOperations::ResetChanges() const {
    std::vector<WriteChange> changes;
    for (const Factor& factor : m_factors) {
        std::optional<std::string> before;
        if (const auto held = LastRead(factor)) before = HeldText(*held);
        changes.push_back({factor.label, before, "factory value"});
    }
    return changes;
}

std::string AdjustFactorOperations::ChangeList(const std::vector<ValueToSet>& values) const {
    // With nothing read, Changes has no value to compare with and leaves nothing out, so each
    // value is listed with its new text alone.
    const bool known = !m_read.empty();
    std::string changes;
    for (const WriteChange& change : Changes(values)) {
        changes += "\n" + (known ? ChangeLine(change) : change.item + ": " + change.after);
    }
    std::string far;
    // Goes through all values to be sent, not just the changed ones, so a far value the meter
    // already holds is pointed out again.
    for (const ValueToSet& entry : values) {
        if (std::abs(entry.value.value) > kFarFactorDb) {
            far += (far.empty() ? "" : ", ") + std::string(entry.factor->label) + " " +
                   entry.value.text + " dB";
        }
    }
    std::string list =
        !known ? "The meter's factors are not known here (none read since the program started): "
                 "these values replace what it holds:" +
                     changes
        : changes.empty() ? "Nothing differs from what the meter gave at the last reading."
                          : "Changes against the meter's last reading:" + changes;
    if (!far.empty()) {
        list += "\n\nFar outside a calibration factor (beyond " + wire::FormatFixed2(kFarFactorDb) +
                " dB either way): " + far + ".";
    }
    return list;
}

std::string AdjustFactorOperations::HeldList(bool question) const {
    if (m_read.empty()) {
        return "The meter's factors are not known here (none read since the program started).";
    }
    std::string held;
    // In the order of the reading, for example "ONU:1310nm(CW) 0.257 dB, ONU:1310nm 0.1 dB". With
    // `question` false the lead-in is dropped, so ThenReadBack can put "Holds " in front.
    for (std::size_t i = 0; i < m_read.size(); ++i) {
        held += std::string(i == 0 ? "" : ", ") + m_read[i].label + " " +
                HeldText(m_readValues[i]) + " dB";
    }
    return (question ? "The meter holds now: " : "") + held + ".";
}

// The meter may hold some of the values from the first one sent on; what a failure or a stop
// leaves is said in factors taken, maybe taken and not sent.
Ending AdjustFactorOperations::Write(const std::vector<ValueToSet>& values) {
    // The reading is dropped and the counts go back to zero before the first exchange, so a write
    // that breaks off leaves neither old values shown as current nor counts from an earlier Set.
    ForgetRead();
    m_acknowledged = 0;
    m_inFlight = 0;
    m_sentSoFar.clear();
    Ending ending = m_link.TextProtocol() ? WriteText(values) : WriteFrames(values);
    if (ending.outcome == Outcome::Done) return ending;
    m_sentSoFar = SentSoFar(values);
    // A meter that went silent leaves the page without a message, as on every other page.
    if (!ending.message.empty()) ending.message += "\n\n" + m_sentSoFar;
    return ending;
}

std::string AdjustFactorOperations::SentSoFar(const std::vector<ValueToSet>& values) const {
    const auto labels = [&values](std::size_t from, std::size_t to) {
        std::string named;
        for (std::size_t i = from; i < std::min(to, values.size()); ++i) {
            named += std::string(named.empty() ? "" : ", ") + values[i].factor->label;
        }
        return named;
    };
    // The two counts cut `values` into three runs. If the third of seven text commands gets no
    // answer, m_acknowledged is 2 and m_inFlight is 1: the first two are taken, the third may be
    // held, and the last four were not sent. Over frames all values share one frame, so they are
    // in one run together.
    const std::size_t answered = m_acknowledged + m_inFlight;
    std::string said;
    const auto add = [&said](const std::string& what, const std::string& named) {
        if (!named.empty()) said += (said.empty() ? "" : " ") + what + named + ".";
    };
    add("Taken by the meter: ", labels(0, m_acknowledged));
    add("Sent without an answer (the meter may hold it): ", labels(m_acknowledged, answered));
    add("Not sent: ", labels(answered, values.size()));
    return said;
}

// A meter may acknowledge a factor it did not keep: the read-back after a Set is compared with
// what was sent, and success is said only when the meter holds every value.
Ending AdjustFactorOperations::ThenReadBack(Ending first, const char* success,
                                            const std::vector<ValueToSet>& sent) {
    // A write or reset that did not finish is reported as it ended, without a read-back.
    if (first.outcome != Outcome::Done) return first;
    Ending readBack = ReadFactors();
    if (readBack.outcome != Outcome::Done) {
        if (m_write) m_write->readBack = "The factors could not be read back from the meter.";
        return readBack;
    }
    // After a reset `sent` is empty, so there is nothing to compare and a complete reading is
    // enough for success.
    const std::string notTaken = NotTaken(sent);
    if (m_write) {
        m_write->readBack = notTaken.empty() ? "Holds " + HeldList(false) : notTaken;
        m_write->heldAsSent = notTaken.empty();
    }
    if (!notTaken.empty()) return {Outcome::Incomplete, notTaken};
    readBack.message = success;
    return readBack;
}

std::string AdjustFactorOperations::NotTaken(const std::vector<ValueToSet>& sent) const {
    // A frame gives back the float that was sent; a text reply its value to two decimals.
    const bool text = m_link.TextProtocol();
    std::string named;
    for (const ValueToSet& entry : sent) {
        const auto read = std::find_if(m_read.begin(), m_read.end(), [&](const Factor& f) {
            return f.editId == entry.factor->editId;
        });
        // A factor the read-back did not cover cannot be judged and is not named.
        if (read == m_read.end()) continue;
        const double held = m_readValues[static_cast<std::size_t>(read - m_read.begin())];
        // Over text, 0.257 sent and 0.26 read differ by 0.003 and count as taken; 0.20 read
        // differs by 0.057 and does not. The 1e-9 lets an exact half, 0.125 read back as 0.13,
        // pass despite rounding in the subtraction. Over frames the floats must be equal.
        const bool taken = text ? std::abs(held - entry.value.value) <= 0.005 + 1e-9
                                : static_cast<float>(held) == static_cast<float>(entry.value.value);
        if (taken) continue;
        named += std::string(named.empty() ? "" : ", ") + entry.factor->label + " holds " +
                 wire::FormatFixed2(held) + ", not " + entry.value.text;
    }
    if (named.empty()) return {};
    return "The meter did not take every factor: " + named + ". Please set it again.";
}

Ending AdjustFactorOperations::ReadFactors() {
    // Dropped first, so after a failed reading only what this one obtained counts as known: text
    // commands that fail at the third factor leave the first two.
    ForgetRead();
    return m_link.TextProtocol() ? ReadFactorsText() : ReadFactorsFrames();
}

Ending AdjustFactorOperations::ReadFactorsText() {
    for (const Factor& factor : m_factors) {
        const std::string command = std::string("get wave[") + factor.key + "] offset\n";
        // The result is used unchecked because the command always fits: with the six-character
        // keys it is 24 characters, in a buffer of 50.
        const Reply reply =
            m_link.Exchange(*frames::TextCommand(command, kTextCommandBuffer), kValueRead);
        if (!reply.Complete()) return EndingOf(reply, kBadReply);
        // The line is the number and nothing else: a damaged character ("0.2u") is no value.
        const std::string_view line = wire::Trimmed(wire::ReplyLine(reply.bytes));
        const auto value = wire::IsPlainDecimal(line) ? wire::ParseReplyNumber(line) : std::nullopt;
        if (!value || !Showable(*value)) return {Outcome::BadReply, kBadReply};
        // The page and the reading are updated factor by factor, so a reading that breaks off
        // leaves the later edits with their earlier text.
        m_host.SetText(factor.editId, wire::FormatFixed2(*value));
        m_read.push_back(factor);
        m_readValues.push_back(*value);
        ShowStep(MeterStep::Kind::Reading, m_read.size(), m_factors.size());
    }
    return {};
}

void AdjustFactorOperations::ShowStep(MeterStep::Kind kind, std::size_t done, std::size_t total) {
    m_host.ShowStep({kind, static_cast<int>(done), static_cast<int>(total), "factors"});
}

Ending AdjustFactorOperations::ReadFrame(FrameRead& read) {
    // Fills only `read` and leaves the page and the last reading alone, so callers decide what to
    // do with a frame once all four values have passed.
    const Reply reply = m_link.Exchange(
        frames::SealedTwoLetterFrame("ON", kFactorFrameLength, kFactorFrameLength), kFactorFrame);
    if (!reply.Complete()) return EndingOf(reply, kBadReply);
    if (!wire::StartsWith(reply.bytes, "ON")) return {Outcome::BadReply, kBadReply};
    for (std::size_t i = 0; i < kFrameFactors.size(); ++i) {
        const std::size_t at = kFrameFactors[i].offset;
        const double value = wire::GetF32LE(reply.bytes, at);
        if (!Showable(value)) return {Outcome::BadReply, kBadReply};  // nan, inf
        read.values[i] = value;
        // The raw bytes are kept beside the number so that KeepMeterFrameValues can write a factor
        // back bit for bit.
        std::copy_n(reply.bytes.begin() + static_cast<std::ptrdiff_t>(at), 4,
                    read.bytes[i].begin());
    }
    return {};
}

Ending AdjustFactorOperations::ReadFactorsFrames() {
    FrameRead read;
    // All or nothing, unlike the text reading: one bad value among the four and neither the page
    // nor m_read changes. Edits of factors the frame does not carry keep their text.
    if (Ending ending = ReadFrame(read); ending.outcome != Outcome::Done) return ending;
    for (std::size_t i = 0; i < kFrameFactors.size(); ++i) {
        m_host.SetText(kFrameFactors[i].factor->editId, wire::FormatFixed2(read.values[i]));
        m_read.push_back(*kFrameFactors[i].factor);
        m_readValues.push_back(read.values[i]);
    }
    ShowStep(MeterStep::Kind::Reading, m_read.size(), m_read.size());
    return {};
}

// The frame carries all four factors, so the ones not given are read first and written back as
// the meter's own bytes (a value rounded for the page would change its calibration). They are
// read twice and must agree: one garbled reply would otherwise be written into the meter.
Ending AdjustFactorOperations::KeepMeterFrameValues() {
    FrameRead first;
    FrameRead again;
    if (Ending ending = ReadFrame(first); ending.outcome != Outcome::Done) return ending;
    if (Ending ending = ReadFrame(again); ending.outcome != Outcome::Done) return ending;
    // Bytes are compared rather than values, because the bytes are what is written back. They are
    // stored only once both frames agree.
    if (first.bytes != again.bytes) return {Outcome::BadReply, kFactorsUnsteady};
    m_keptFrameBytes = first.bytes;
    // What the meter holds now, for the question.
    ForgetRead();
    // The edits are deliberately not filled in here: SetGivenFactors collects the values
    // afterwards and takes an edit with text in it as given.
    for (std::size_t i = 0; i < kFrameFactors.size(); ++i) {
        m_read.push_back(*kFrameFactors[i].factor);
        m_readValues.push_back(first.values[i]);
    }
    return {};
}

// The frame carries four factors only: a value given for another would silently stay unset.
std::optional<std::string> AdjustFactorOperations::FrameRefusal() {
    for (const Factor& factor : m_factors) {
        // Only factors outside the frame are looked at. On RQ8A there are none, so this never
        // refuses there.
        if (IsFrameFactor(factor)) continue;
        const auto given = m_host.EditText(factor.editId);
        if (given && !wire::Trimmed(*given).empty()) {
            return std::string("The meter takes ") + factor.label +
                   " only as a text command, which it does not speak on this connection. Nothing "
                   "was set.";
        }
    }
    return std::nullopt;
}

// Before the port search the family may not be known: the factors both families carry are
// checked, and a factor only text commands carry when it holds anything.
std::optional<std::vector<AdjustFactorOperations::ValueToSet>> AdjustFactorOperations::ValuesToSet(
    std::string& refusal, bool givenOnly) {
    // Returns nothing in two cases: `refusal` stays empty when the page is closing and holds the
    // message when an edit cannot be used. One bad edit discards the whole list, so a Set starts
    // with every value checked or not at all.
    std::vector<ValueToSet> values;
    for (const Factor& factor : m_factors) {
        const auto text = m_host.EditText(factor.editId);
        if (!text) return std::nullopt;  // the page is closing
        const bool sent = IsFrameFactor(factor) || m_link.TextProtocol();
        // An empty edit is skipped when only given values are wanted or when the factor is not
        // known to be sendable. Otherwise it goes on to the parser like any other text.
        if ((givenOnly || !sent) && wire::Trimmed(*text).empty()) continue;
        const auto value = wire::ParseTypedValue(*text);
        if (!value) {
            refusal = std::string("The value of ") + factor.label +
                      " is not a number the meter can take. Nothing was set.";
            return std::nullopt;
        }
        // Builds the very command WriteText will send, which is why WriteText can use its result
        // unchecked. The check is made for frames too, as the protocol may not be known yet.
        if (!frames::TextCommand(SetCommand(factor.key, value->text), kTextCommandBuffer)) {
            // The fixed part is 26 characters with a six-character key, and one place of the 50 is
            // kept free, which leaves 23 for the number.
            const std::size_t room = kTextCommandBuffer - 1 - SetCommand(factor.key, "").size();
            refusal = std::string("The value of ") + factor.label +
                      " is too long for the meter: at most " + std::to_string(room) +
                      " characters. Nothing was set.";
            return std::nullopt;
        }
        // The pointer goes into m_factors, not m_read, so it stays valid when Write forgets the
        // reading.
        values.push_back({&factor, *value});
    }
    return values;
}

Ending AdjustFactorOperations::WriteText(const std::vector<ValueToSet>& values) {
    for (const ValueToSet& entry : values) {
        // Tested between factors, when no command is waiting for its answer, so a cancelled Set
        // reports each factor as either taken or not sent.
        if (OperationCancelled()) return {Outcome::Cancelled, {}};
        const auto command = frames::TextCommand(SetCommand(entry.factor->key, entry.value.text),
                                                 kTextCommandBuffer);
        // Set before the exchange and cleared only after the acknowledgement: if the exchange
        // fails, SentSoFar names this factor as one the meter may hold.
        m_inFlight = 1;
        if (Ending ending = Acknowledged(*command, "ok"); ending.outcome != Outcome::Done) {
            return ending;
        }
        m_inFlight = 0;
        ++m_acknowledged;
        ShowStep(MeterStep::Kind::Writing, m_acknowledged, values.size());
    }
    return {};
}

Ending AdjustFactorOperations::WriteFrames(const std::vector<ValueToSet>& values) {
    wire::Bytes frame = frames::TwoLetterFrame("CN", kWriteFrameLength, kWriteFrameLength);
    // Each slot gets the given value or else the meter's own bytes. One of the two has to be
    // there: ValuesToSet omits none of the four for SetFactors, and SetGivenFactors stores the
    // kept bytes beforehand.
    for (std::size_t i = 0; i < kFrameFactors.size(); ++i) {
        const FrameFactor& slot = kFrameFactors[i];
        const auto entry = std::find_if(values.begin(), values.end(), [&](const ValueToSet& v) {
            return v.factor->editId == slot.factor->editId;
        });
        if (entry != values.end()) {
            wire::PutF32LE(frame, slot.offset, entry->value.value);
        } else if (m_keptFrameBytes) {
            std::copy_n((*m_keptFrameBytes)[i].begin(), 4,
                        frame.begin() + static_cast<std::ptrdiff_t>(slot.offset));
        }
    }
    // The kept bytes serve one write; a later one has to read the meter afresh, since its factors
    // may have changed by then.
    m_keptFrameBytes.reset();
    // Sealed only after the last float is in place, as the frame must not change after that.
    frames::SealTwoLetterFrame(frame);
    // One frame carries all values, so they are in flight together and are acknowledged together.
    m_inFlight = values.size();
    Ending ending = Acknowledged(frame, "CN");
    if (ending.outcome != Outcome::Done) return ending;
    m_inFlight = 0;
    m_acknowledged = values.size();
    ShowStep(MeterStep::Kind::Writing, m_acknowledged, values.size());
    return ending;
}

Ending AdjustFactorOperations::Reset() {
    if (m_link.TextProtocol()) {
        // The command is 14 characters and always fits its buffer of 36, so the result is used
        // unchecked.
        return Acknowledged(*frames::TextCommand("set cal reset\n", kResetCommandBuffer), "ok");
    }
    return Acknowledged(frames::SealedTwoLetterFrame("RN", kWriteFrameLength, kWriteFrameLength),
                        "RN");
}

Ending AdjustFactorOperations::Acknowledged(std::span<const std::uint8_t> command,
                                            std::string_view lead) {
    // `lead` is both the expected start of the reply and the choice of protocol: "ok" selects the
    // text shape, anything else the frame shape. A text command answered by another word would
    // need this test changed.
    const bool text = lead == "ok";
    const Reply reply = m_link.Exchange(command, text ? kTextAcknowledge : kFrameAcknowledge);
    if (!reply.Complete()) return EndingOf(reply, kBadReply);
    // A complete reply with another start is a bad reply, not a refusal by the meter, and ends the
    // write at that point.
    return wire::StartsWith(reply.bytes, lead) ? Ending{} : Ending{Outcome::BadReply, kBadReply};
}

}  // namespace tarvex::adjust
