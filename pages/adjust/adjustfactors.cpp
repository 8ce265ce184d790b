/*
 * Reads, writes and resets the meter's calibration factors, each operation as one pass through
 * Run. Run connects, calls a body that picks the text or the two-letter frame protocol, and turns
 * the body's Outcome into messages, port handling and button states. The text protocol handles one
 * factor per exchange and covers every factor of the device type; the frame protocol moves four
 * factors in a single exchange. Values come from and go to the page's edits by control id, through
 * the host.
 */
#include "pages/adjust/adjustfactors.h"

#include <array>

#include "meter/frames.h"
#include "meter/pause.h"
#include "meter/wire.h"
#include "resources/ids.h"

namespace tarvex::adjust {
namespace {

constexpr const char* kNoMeter = "Please check USB connection or state of meter!";
constexpr const char* kBadReply = "Please check the USB connection or the meter!";

constexpr std::array<int, 3> kButtons{ids::kAdjustUpload, ids::kAdjustSet, ids::kAdjustReset};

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
    int editId;
};
// Four adjacent floats in bytes 20 to 35, so the last one ends exactly at kWriteFrameLength.
// Upload and Set share this table. The four are all that RQ8A has; on RQ8C the edits of CW1270,
// BU1270 and CW1577 are left alone by the frame protocol.
constexpr std::array<FrameFactor, 4> kFrameFactors{{{20, ids::kFactorBu1310},
                                                    {24, ids::kFactorCw1490},
                                                    {28, ids::kFactorCw1550},
                                                    {32, ids::kFactorCw1310}}};

// Text commands travel in fixed buffers; replies read as text get a larger zeroed buffer.
constexpr std::size_t kTextCommandBuffer = 50;
constexpr std::size_t kResetCommandBuffer = 36;
constexpr std::uint8_t kFactorFrameLength = 20;
constexpr std::uint8_t kWriteFrameLength = 36;
constexpr ExchangeShape kValueRead{200, 36, 200, 56};
constexpr ExchangeShape kAcknowledge{200, 56, 200};
constexpr ExchangeShape kFrameReply{200, 36, 200};

// Returns a copy, not a view, so the result does not depend on the argument's lifetime.
std::string Trimmed(const std::string& text) {
    constexpr const char* kSpace = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// SetCommand("CW1490", "0.25") gives "cal wave[CW1490] offset[0.25]" and a line feed. ValuesToSet
// also calls it with an empty value to measure the fixed part.
std::string SetCommand(const char* key, const std::string& meterValue) {
    return std::string("cal wave[") + key + "] offset[" + meterValue + "]\n";
}

}  // namespace

// The page builds its edits from this same list, so the edit ids used by the text operations have
// a control there. The order is also the order of the meter commands.
std::vector<Factor> FactorsOf(DeviceType type) {
    if (type == DeviceType::RQ8A) return {kCw1310, kBu1310, kCw1490, kCw1550};
    return {kCw1270, kBu1270, kCw1310, kBu1310, kCw1490, kCw1550, kCw1577};
}

// The link and the host are kept by reference and must outlive this object.
AdjustFactorOperations::AdjustFactorOperations(DeviceType type, CMeterLink& link, IPageHost& host)
    : m_factors(FactorsOf(type)), m_link(link), m_host(host) {}

void AdjustFactorOperations::UploadFactors() {
    // No success message is passed: the filled edits are the sign that an upload worked.
    Run(
        ids::kAdjustUpload,
        [this] { return m_link.TextProtocol() ? UploadText() : UploadFrames(); }, nullptr);
}

void AdjustFactorOperations::SetFactors() {
    Run(
        ids::kAdjustSet,
        [this] {
            // The protocol is asked for inside the body, which runs after ConnectMeter has
            // succeeded.
            if (!m_link.TextProtocol()) return SetFrames();
            // All values are checked before the first command goes out, so one that is too long
            // means nothing is set. ValuesToSet has then already told the operator, and Refused
            // adds no second message.
            const auto values = ValuesToSet();
            return values ? SetText(*values) : Outcome::Refused;
        },
        "Set Successed !");
}

void AdjustFactorOperations::ResetFactors() {
    Run(
        ids::kAdjustReset,
        [this] {
            if (m_link.TextProtocol()) {
                // Dereferenced without a test because the fixed text, 14 characters, fits the
                // buffer of 36.
                return Acknowledged(*frames::TextCommand("set cal reset\n", kResetCommandBuffer),
                                    kFrameReply, "ok");
            }
            return Acknowledged(
                frames::SealedTwoLetterFrame("RN", kWriteFrameLength, kWriteFrameLength),
                kFrameReply, "RN");
        },
        "Reset Successed !");
}

template <typename Body>
void AdjustFactorOperations::Run(int ownButton, Body body, const char* successMessage) {
    for (int id : kButtons) {
        if (id != ownButton) m_host.EnableButton(id, false);
    }
    if (!m_link.ConnectMeter()) {
        // No exchange has taken place, so there is no port to close here. A cancelled connect ends
        // without a message.
        EnableButtons();
        if (!OperationCancelled()) m_host.ShowMessage(kNoMeter);
        return;
    }
    const Outcome outcome = body();
    // Cancellation is checked after the body whatever its outcome, so a cancelled operation
    // reports neither success nor a bad reply.
    if (outcome == Outcome::SendFailed || OperationCancelled()) {
        EnableButtons();  // the port stays open for the next operation
        return;
    }
    if (outcome == Outcome::BadReply) m_host.ShowMessage(kBadReply);
    // Reached by Done, BadReply and Refused. The port is closed and the buttons are enabled before
    // success is announced.
    m_link.ClosePort();
    EnableButtons();
    if (outcome == Outcome::Done && successMessage != nullptr) m_host.ShowMessage(successMessage);
}

void AdjustFactorOperations::EnableButtons() {
    for (int id : kButtons) m_host.EnableButton(id, true);
}

// Each edit is filled as its reply arrives, so a failure at the third factor leaves the first two
// already showing the meter's values.
AdjustFactorOperations::Outcome AdjustFactorOperations::UploadText() {
    for (const Factor& factor : m_factors) {
        const std::string command = std::string("get wave[") + factor.key + "] offset\n";
        const auto reply =
            m_link.Exchange(*frames::TextCommand(command, kTextCommandBuffer), kValueRead);
        if (!reply) return Outcome::SendFailed;
        // The line feed marks a complete line. Without it a number could have been cut short, so
        // the reply is rejected rather than parsed.
        if (!wire::HasLineFeed(*reply)) return Outcome::BadReply;
        const double value = wire::ParseDecimalPrefix(wire::ReplyLine(*reply));
        // The edit shows two decimals: a reply line of "-0.5" appears as "-0.50".
        m_host.SetEditText(factor.editId, wire::FormatFixed2(value));
    }
    return Outcome::Done;
}

AdjustFactorOperations::Outcome AdjustFactorOperations::UploadFrames() {
    const auto reply = m_link.Exchange(
        frames::SealedTwoLetterFrame("ON", kFactorFrameLength, kFactorFrameLength), kFrameReply);
    if (!reply) return Outcome::SendFailed;
    // The two letters of the request are expected back at the start of the reply; the floats are
    // read only after that matches.
    if (!wire::StartsWith(*reply, "ON")) return Outcome::BadReply;
    for (const FrameFactor& factor : kFrameFactors) {
        m_host.SetEditText(factor.editId,
                           wire::FormatFixed2(wire::GetF32LE(*reply, factor.offset)));
    }
    return Outcome::Done;
}

std::optional<std::vector<std::string>> AdjustFactorOperations::ValuesToSet() {
    std::vector<std::string> values;
    for (const Factor& factor : m_factors) {
        const std::string value = wire::ToMeterText(Trimmed(m_host.EditText(factor.editId)));
        // Builds the very command SetText will send, so length is judged on the whole command and
        // not on the value alone.
        if (!frames::TextCommand(SetCommand(factor.key, value), kTextCommandBuffer)) {
            // For CW1270 the command without a value has 26 characters, so 50 - 1 - 26 leaves room
            // for 23.
            const std::size_t room = kTextCommandBuffer - 1 - SetCommand(factor.key, "").size();
            m_host.ShowMessage(std::string("The value of ") + factor.key +
                               " is too long for the meter: at most " + std::to_string(room) +
                               " characters. Nothing was set.");
            return std::nullopt;
        }
        values.push_back(value);
    }
    return values;
}

AdjustFactorOperations::Outcome AdjustFactorOperations::SetText(
    const std::vector<std::string>& values) {
    // values must come from ValuesToSet: entry i belongs to m_factors[i], and its check is what
    // allows the unchecked *command below. The loop stops at the first failure; factors
    // acknowledged before it stay set in the meter.
    for (std::size_t i = 0; i < m_factors.size(); ++i) {
        const auto command =
            frames::TextCommand(SetCommand(m_factors[i].key, values[i]), kTextCommandBuffer);
        if (const Outcome outcome = Acknowledged(*command, kAcknowledge, "ok");
            outcome != Outcome::Done) {
            return outcome;
        }
    }
    return Outcome::Done;
}

AdjustFactorOperations::Outcome AdjustFactorOperations::SetFrames() {
    // Starts from an unsealed frame, because the four floats must be in place before
    // SealTwoLetterFrame is applied.
    wire::Bytes frame = frames::TwoLetterFrame("CN", kWriteFrameLength, kWriteFrameLength);
    for (const FrameFactor& factor : kFrameFactors) {
        const double value = wire::ParseDecimalPrefix(m_host.EditText(factor.editId));
        wire::PutF32LE(frame, factor.offset, static_cast<float>(value));
    }
    frames::SealTwoLetterFrame(frame);
    return Acknowledged(frame, kFrameReply, "CN");
}

AdjustFactorOperations::Outcome AdjustFactorOperations::Acknowledged(
    std::span<const std::uint8_t> command, const ExchangeShape& shape, std::string_view lead) {
    const auto reply = m_link.Exchange(command, shape);
    // The two failures end differently in Run: no reply is silent and keeps the port open, a wrong
    // reply shows a message and closes it.
    if (!reply) return Outcome::SendFailed;
    // Bytes after lead are not examined.
    return wire::StartsWith(*reply, lead) ? Outcome::Done : Outcome::BadReply;
}

}  // namespace tarvex::adjust
