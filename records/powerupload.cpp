/*
 * Reads the power records out of the connected meter and writes them into the page's tables as
 * texts. One of four readers runs, chosen by the device type and, for RQ8A and RQ8C, by whether
 * the link speaks the text protocol. Each reader clears the page, asks for the count, caps it to
 * what the page holds and then passes one reply per record through the same
 * store-or-mark-unreadable step. Changes to the records go through the host to the page. The
 * counts of records handled and to read and the list of unreadable ones build up on the way, and
 * the closing message and the shortfall note are worded from them.
 */
#include "records/powerupload.h"

#include <algorithm>
#include <array>
#include <string>

#include "meter/frames.h"
#include "meter/pause.h"
#include "meter/wire.h"
#include "records/powerdecode.h"
#include "resources/ids.h"

namespace tarvex::power {
namespace {

constexpr const char* kBadReply = "Please check the USB connection or the meter!";
constexpr std::array<int, 2> kButtons{ids::kPowerUpload, ids::kPowerHistory};

// A binary reply is judged by the last byte its decoding reads: the link reads on to the end of
// the frame, and a meter's shorter frame is taken by the read limit.

// RQ7A: 40-byte AA frames that read the meter's memory; the payload is bytes 8-37.
constexpr std::size_t kSlotFrame = 40;
constexpr std::size_t kSlotPayload = 8;
constexpr std::size_t kPayloadBytes = 30;
constexpr std::uint16_t kCountAddress = 0x07FE;
constexpr std::uint16_t kSlotBase = 2048;
// A slot takes 32 bytes in the meter's memory, of which a reply's payload carries 30.
constexpr std::uint16_t kSlotStride = 32;
constexpr std::uint8_t kReadMemory = 0x20;
constexpr std::uint8_t kReadIndex = 0x23;
// The count is the first two payload bytes, so the reply is enough once bytes 8 and 9 are in.
constexpr ExchangeShape kSlotCountShape{0, kSlotFrame, 200, ReplyEnd::FirstBytes(kSlotPayload + 2)};
constexpr ExchangeShape kSlotBlock{0, kSlotFrame, 100,
                                   ReplyEnd::FirstBytes(kSlotPayload + kPayloadBytes)};

// Text commands and replies travel in 120-byte buffers.
constexpr std::size_t kTextBuffer = 120;
constexpr ExchangeShape kTextCount{200, kTextBuffer, 200, ReplyEnd::LineFeed()};
constexpr ExchangeShape kTextRecord{300, kTextBuffer, 200, ReplyEnd::LineFeed()};

// Two-letter frames: 20-byte requests, 56-byte replies.
constexpr std::uint8_t kFrameRequest = 20;
constexpr std::size_t kFrameReply = 56;
// `end` is the offset just past the last byte the decoding reads: 22 for a count at 20-21, 44 for
// six 4-byte floats starting at 20.
constexpr ExchangeShape FrameReplyShape(std::size_t end, bool repeatable = true) {
    return {200, kFrameReply, 200, ReplyEnd::SealedFrame(end), 0, repeatable};
}
constexpr ExchangeShape kCountFrameShape = FrameReplyShape(22);   // count at 20-21
constexpr ExchangeShape kLimitsFrameShape = FrameReplyShape(44);  // six floats at 20-43
// "DN" names no record: the meter gives its next one each time.
constexpr ExchangeShape kRecordFrameShape = FrameReplyShape(48, false);  // six floats at 24-47

// RV7B: 79-byte AA frames, big-endian numbers.
constexpr std::size_t kQFrame = 79;
constexpr ExchangeShape kPShape{0, kQFrame, 200, ReplyEnd::FirstBytes(7)};   // count at 5-6
constexpr ExchangeShape kQShape{0, kQFrame, 200, ReplyEnd::FirstBytes(29)};  // last float at 25-28
constexpr int kQPauseMs = 200;

const Ending kCancelled{Outcome::Cancelled, {}};
constexpr const char* kRecords = "records";

// The address goes in low byte first, so 0x07FE is sent as FE 07. Bytes not set here stay zero.
wire::Bytes SlotRequest(std::uint8_t command, std::uint16_t address, std::uint8_t length) {
    wire::Bytes request(kSlotFrame, 0);
    request[0] = 0xAA;
    request[1] = command;
    wire::PutU16LE(request, 2, address);
    request[4] = length;
    return request;
}

// `record` counts from 0 and goes in high byte first, the reverse of SlotRequest: record 300 is
// sent as 01 2C.
wire::Bytes QRequest(int record) {
    wire::Bytes request(kQFrame, 0);
    request[0] = 0xAA;
    request[1] = 0x51;
    wire::PutU16BE(request, 2, static_cast<std::uint16_t>(record));
    return request;
}

// A meter's reply repeats the command of its request, which tells a memory block from an index
// block. False as well for an exchange that did not complete, so callers need no separate test.
bool HasLead(const Reply& reply, std::uint8_t command) {
    return reply.Complete() && reply.bytes.size() > 1 && reply.bytes[0] == 0xAA &&
           reply.bytes[1] == command;
}

// Nothing to read: the operator is told, and the port stays open for this page's next upload.
Ending NothingStored(const char* message) { return {Outcome::NoReply, message}; }

// Rounds down, so 1 of 3 is 33. The product is taken in `long long` to keep a large count from
// overflowing, and a total of 0 gives 0.
int Percent(long long done, int total) { return total > 0 ? int(done * 100 / total) : 0; }

}  // namespace

// Only references are kept: the link, the host and the records must outlive this object.
PowerUpload::PowerUpload(CMeterLink& link, IPageHost& host, PowerRecords& records)
    : m_link(link), m_host(host), m_records(records) {}

// Everything counted for one upload is reset here, before the operation starts, because the
// closing messages are built from it. The lambda holds `this`, so the object must live as long as
// the operation runs.
void PowerUpload::UploadRecords() {
    m_unreadable.clear();
    m_handled = 0;
    m_toRead = 0;
    m_interruptedShown = false;
    m_host.ShowControl(ids::kPowerStatus, false);
    m_host.SetText(ids::kPowerStatus, "");
    RunMeterOperation(m_link, m_host, kButtons, [this] {
        const Ending ending = RunVariant();
        // The readers return from many places with the bar still showing; hiding it here covers
        // all of them.
        m_host.ShowControl(ids::kPowerProgress, false);
        NoteShortfall(ending);
        return ending;
    });
}

Ending PowerUpload::RunVariant() {
    switch (m_link.Device()) {
        case DeviceType::RQ7A:
            return UploadSlotRecords();
        case DeviceType::RQ8A:
        case DeviceType::RQ8C:
            return m_link.TextProtocol() ? UploadTextRecords() : UploadFrameRecords();
        case DeviceType::RV7B:
            return UploadQRecords();
    }
    // A device type without a reader ends as Done, with the page's records untouched.
    return Finished(0, 0);
}

// `change` is captured by reference, and KeepCount reads what it wrote straight afterwards, so the
// host has to have run it by the time this returns true. On false the readers end the upload as
// cancelled.
bool PowerUpload::OnPage(const std::function<void(PowerRecords&)>& change) {
    return m_host.RunOnPage([this, &change] { change(m_records); });
}

// The readers call this before they ask the meter anything, so an upload that fails at its count
// leaves an empty page and not the previous records.
bool PowerUpload::Clear() {
    return OnPage([](PowerRecords& records) { records.Clear(); });
}

// Nothing means the page could not be reached; 0 means there are no records to read. If the meter
// holds 1200 and the page 1000, the result is 1000, and the caller passes both numbers to
// Finished, which reports the other 200.
std::optional<int> PowerUpload::KeepCount(int count) {
    int kept = 0;
    const bool onPage = OnPage([&](PowerRecords& records) {
        kept = std::min(count, records.Capacity());
        records.SetRecordCount(kept);
    });
    // Set before ShowStep, which reads it. It is the capped count, so "Interrupted after 5 of 12"
    // counts against what the page would have taken.
    m_toRead = kept;
    if (!onPage) return std::nullopt;
    ShowStep();
    return kept;
}

void PowerUpload::ShowStep() {
    m_host.ShowStep({MeterStep::Kind::Reading, m_handled, m_toRead, kRecords});
}

// An upload that skipped records or ended before the last one says so with its records, and on
// the status line until the next upload (where the line does not already say it was
// interrupted). A stopped one is cancelled: only the page's Stop lets it be heard.
void PowerUpload::NoteShortfall(const Ending& ending) {
    std::string shortfall;
    // False once each record to read was handled, as when Finished reports unreadable ones or a
    // stop comes in RV7B's last pause; the number of records read then stays unset. It is also
    // false for a meter with no records, where both counts are 0, so "No Data" leaves no
    // shortfall.
    const bool interrupted = ending.outcome != Outcome::Done && m_handled < m_toRead;
    if (ending.outcome == Outcome::Incomplete) {
        shortfall = ending.message;
    } else if (ending.outcome == Outcome::Cancelled) {
        shortfall = StoppedReading(m_handled, m_toRead, kRecords);
    } else if (interrupted) {
        shortfall = "Interrupted after " + std::to_string(m_handled) + " of " +
                    std::to_string(m_toRead) + " records.";
    }
    if (shortfall.empty()) return;
    OnPage([&](PowerRecords& records) {
        records.SetShortfall(shortfall);
        if (interrupted) records.SetRecordsRead(m_handled);
    });
    if (m_interruptedShown) return;
    m_host.SetText(ids::kPowerStatus, shortfall);
    m_host.ShowControl(ids::kPowerStatus, true);
}

Ending PowerUpload::Store(int record, const RecordTexts& texts) {
    if (!OnPage([&](PowerRecords& records) { records.Store(record, texts); })) return kCancelled;
    return {};
}

// A short or damaged reply still counts as the meter's answer: that one record is marked
// unreadable and the upload goes on. Other failures, such as a cancelled exchange or a lost meter,
// end it. `decode` runs only on a complete reply, so it may index the bytes that the exchange's
// shape waited for.
Ending PowerUpload::TakeRecord(int record, const Reply& reply,
                               const std::function<std::optional<RecordTexts>()>& decode) {
    const bool answered = reply.Complete() || reply.status == ExchangeStatus::Short ||
                          reply.status == ExchangeStatus::Damaged;
    if (!answered) return EndingOf(reply, kBadReply);
    // Counted before decoding, so unreadable records are included; Finished takes them off again.
    ++m_handled;
    const std::optional<RecordTexts> texts = reply.Complete() ? decode() : std::nullopt;
    if (!texts) m_unreadable.push_back(record);
    Ending stored = Store(record, texts ? *texts : UnreadableRecord(m_link.Device()));
    if (stored.outcome == Outcome::Done) ShowStep();
    return stored;
}

// Range and position are set before the bar is shown, so it does not appear at an earlier upload's
// position. RQ7A passes its record count as `upper`, the RQ8A and RQ8C readers pass 100 and move
// by percent.
void PowerUpload::ShowProgress(int upper) {
    m_host.SetProgressRange(ids::kPowerProgress, 0, upper);
    m_host.SetProgressPos(ids::kPowerProgress, 0);
    m_host.ShowControl(ids::kPowerProgress, true);
}

// Call it only after the loop went through all `kept` records, since it takes each one not listed
// as unreadable to be read. With a count of 1200, 1000 kept and 2 unreadable it says 998 uploaded,
// 2 not read and 200 that do not fit. Done is returned only when nothing is missing.
Ending PowerUpload::Finished(int count, int kept) const {
    const auto unreadable = static_cast<int>(m_unreadable.size());
    if (count <= kept && unreadable == 0) return {Outcome::Done, kUploadFinished};
    const int read = kept - unreadable;
    std::string message =
        "Uploaded " + std::to_string(read) + (read == 1 ? " record." : " records.");
    if (unreadable > 0) {
        message += " " + std::to_string(unreadable) + (unreadable == 1 ? " record" : " records") +
                   " could not be read: No. " + wire::NumberedRuns(m_unreadable) + ".";
    }
    if (count > kept) {
        message += " The meter holds " + std::to_string(count) + ": the other " +
                   std::to_string(count - kept) + " do not fit on this page and were not read.";
    }
    return {Outcome::Incomplete, message};
}

// ---- slot records (RQ7A)

Ending PowerUpload::UploadSlotRecords() {
    if (!Clear()) return kCancelled;
    const Reply countReply =
        m_link.Exchange(SlotRequest(kReadMemory, kCountAddress, 2), kSlotCountShape);
    if (!countReply.Complete()) return EndingOf(countReply, kBadReply);
    // A reply to the memory read begins as every slot's does; anything else holds no count.
    if (!HasLead(countReply, kReadMemory)) return {Outcome::BadReply, kBadReply};
    const int count = wire::GetU16LE(countReply.bytes, kSlotPayload);
    const auto kept = KeepCount(count);
    if (!kept) return kCancelled;
    if (count == 0) return NothingStored("No Data");

    std::array<std::uint8_t, kSlotIndexBytes> index{};
    if (Ending ending = ReadSlotIndex(index); ending.outcome != Outcome::Done) return ending;

    ShowProgress(*kept);
    for (const SlotRead& read : SlotReadingOrder(index, *kept)) {
        // Slot 3 lies at 2048 + 32 * 3 = 2144. The address has 16 bits, which holds slots up to
        // 1983.
        const auto address = static_cast<std::uint16_t>(kSlotBase + kSlotStride * read.slot);
        const Reply reply = m_link.Exchange(SlotRequest(kReadMemory, address, 0x20), kSlotBlock);
        const Ending taken =
            TakeRecord(read.record, reply, [&reply]() -> std::optional<RecordTexts> {
                if (!HasLead(reply, kReadMemory)) return std::nullopt;
                // The block's shape waits for 38 bytes, so the 30 bytes from offset 8 are there in
                // a complete reply.
                return DecodeSlotRecord(
                    std::span(reply.bytes).subspan(kSlotPayload, kPayloadBytes));
            });
        if (taken.outcome == Outcome::Cancelled) return taken;
        // Any other failure goes through Interrupted so that the status line says so too; a
        // cancelled one is returned above without a word there.
        if (taken.outcome != Outcome::Done) return Interrupted(reply);
        m_host.SetProgressPos(ids::kPowerProgress, read.record + 1);
    }
    // The bar follows record numbers, and slots may be read out of order, so the last step need
    // not have left it at the end.
    m_host.SetProgressPos(ids::kPowerProgress, *kept);
    return Finished(count, *kept);
}

// The 1800-byte slot index, read once in 60 blocks of 30 bytes.
Ending PowerUpload::ReadSlotIndex(std::span<std::uint8_t> index) {
    m_host.SetText(ids::kPowerStatus, kDataPreparing);
    m_host.ShowControl(ids::kPowerStatus, true);
    // Each pass copies a whole block, so the index size must be a multiple of 30.
    for (std::size_t at = 0; at < index.size(); at += kPayloadBytes) {
        const Reply reply =
            m_link.Exchange(SlotRequest(kReadIndex, static_cast<std::uint16_t>(at), 2), kSlotBlock);
        // Unlike a bad record, a bad index block ends the upload: the reading order, and with it
        // each slot's address, comes from the whole index.
        if (!HasLead(reply, kReadIndex)) return Interrupted(reply);
        std::copy_n(reply.bytes.begin() + kSlotPayload, kPayloadBytes, index.begin() + at);
    }
    m_host.ShowControl(ids::kPowerStatus, false);
    m_host.SetText(ids::kPowerStatus, "");
    return {};
}

// Also reached with a complete reply that has the wrong lead, which ends as BadReply. The flag
// keeps NoteShortfall from writing over the status line; the shortfall is still stored with the
// records.
Ending PowerUpload::Interrupted(const Reply& reply) {
    if (reply.status == ExchangeStatus::Cancelled) return kCancelled;
    m_host.ShowControl(ids::kPowerProgress, false);
    m_host.SetText(ids::kPowerStatus, kDataInterrupted);
    m_host.ShowControl(ids::kPowerStatus, true);
    m_interruptedShown = true;
    if (reply.status == ExchangeStatus::HungUp) return {Outcome::HungUp, kNoMeterMessage};
    return {Outcome::BadReply, kBadReply};
}

// ---- text commands (RQ8A, RQ8C)

Ending PowerUpload::UploadTextRecords() {
    if (!Clear()) return kCancelled;
    m_host.SetProgressPos(ids::kPowerProgress, 0);
    const Reply countReply =
        m_link.Exchange(*frames::TextCommand("get history\n", kTextBuffer), kTextCount);
    if (!countReply.Complete()) return EndingOf(countReply, kBadReply);
    const auto count = DecodeTextCount(wire::ReplyText(countReply.bytes));
    if (!count) return {Outcome::BadReply, kBadReply};
    const auto kept = KeepCount(*count);
    if (!kept) return kCancelled;
    ShowProgress(100);
    const auto& wavelengths = WavelengthsOf(m_link.Device());
    // The meter numbers its records from 1 and the page from 0: "get history[1]" fills record 0. A
    // count of 0 skips the loop and ends as Done.
    for (int i = 1; i <= *kept; ++i) {
        const std::string command = "get history[" + std::to_string(i) + "]\n";
        const Reply reply =
            m_link.Exchange(*frames::TextCommand(command, kTextBuffer), kTextRecord);
        if (Ending taken = TakeRecord(
                i - 1, reply,
                [&] { return DecodeTextRecord(wire::ReplyText(reply.bytes), wavelengths); });
            taken.outcome != Outcome::Done) {
            return taken;
        }
        m_host.SetProgressPos(ids::kPowerProgress, Percent(i, *kept));
    }
    return Finished(*count, *kept);
}

// ---- two-letter frames (RQ8A, RQ8C)

Ending PowerUpload::UploadFrameRecords() {
    if (!Clear()) return kCancelled;
    m_host.SetProgressPos(ids::kPowerProgress, 0);
    const Reply countReply = m_link.Exchange(
        frames::SealedTwoLetterFrame("SN", kFrameRequest, kFrameRequest), kCountFrameShape);
    if (!countReply.Complete()) return EndingOf(countReply, kBadReply);
    if (!wire::StartsWith(countReply.bytes, "SN")) return {Outcome::BadReply, kBadReply};
    const int count = wire::GetU16LE(countReply.bytes, 20);
    const auto kept = KeepCount(count);
    if (!kept) return kCancelled;
    if (count == 0) return NothingStored("No data");
    ShowProgress(100);

    // The pause doubles as a check for a stop: false means the upload was cancelled.
    if (!m_link.Rest(1)) return kCancelled;
    const Reply limitsReply = m_link.Exchange(
        frames::SealedTwoLetterFrame("GN", kFrameRequest, kFrameRequest), kLimitsFrameShape);
    if (!limitsReply.Complete()) return EndingOf(limitsReply, kBadReply);
    if (!wire::StartsWith(limitsReply.bytes, "G")) return {Outcome::BadReply, kBadReply};
    // The limits are read once, ahead of the records, because each record is decoded with them. If
    // they fail after a count of 4, the page is left with "Interrupted after 0 of 4 records."
    const auto limits = DecodeFrameLimits(limitsReply.bytes);
    if (!limits) return {Outcome::BadReply, kBadReply};

    const auto& wavelengths = WavelengthsOf(m_link.Device());
    for (int t = 0; t < *kept; ++t) {
        if (!m_link.Rest(1)) return kCancelled;
        // The request carries no number, so a record's row is simply its turn. An unreadable reply
        // must still take up its row, or the records after it would move up by one.
        const Reply reply = m_link.Exchange(
            frames::SealedTwoLetterFrame("DN", kFrameRequest, kFrameRequest), kRecordFrameShape);
        if (Ending taken = TakeRecord(t, reply,
                                      [&]() -> std::optional<RecordTexts> {
                                          // An empty result marks this record unreadable and lets
                                          // the loop go on.
                                          if (!wire::StartsWith(reply.bytes, "D")) return {};
                                          return DecodeFrameRecord(reply.bytes, *limits,
                                                                   wavelengths);
                                      });
            taken.outcome != Outcome::Done) {
            return taken;
        }
        // After record t the bar shows t of the count (RQ8A's four records end at 75).
        m_host.SetProgressPos(ids::kPowerProgress, Percent(t, *kept));
    }
    return Finished(count, *kept);
}

// ---- "P"/"Q" frames (RV7B)

Ending PowerUpload::UploadQRecords() {
    if (!Clear()) return kCancelled;
    const Reply countReply = m_link.Exchange(frames::AaFrame(kQFrame, 0x50, 0), kPShape);
    if (!countReply.Complete()) return EndingOf(countReply, kBadReply);
    // Judged as a record reply is: without AA first it holds no count.
    if (countReply.bytes[0] != 0xAA) return {Outcome::BadReply, kBadReply};
    // High byte first, unlike the counts of the other binary readers: 01 2C at bytes 5-6 is 300.
    const int count = wire::GetU16BE(countReply.bytes, 5);
    const auto kept = KeepCount(count);
    if (!kept) return kCancelled;
    if (!m_link.Rest(kQPauseMs)) return kCancelled;
    for (int e = 0; e < *kept; ++e) {
        const Reply reply = m_link.Exchange(QRequest(e), kQShape);
        if (Ending taken = TakeRecord(e, reply,
                                      [&reply]() -> std::optional<RecordTexts> {
                                          // Byte 0 can be read without a size test because the
                                          // decoder is called only for complete replies, which
                                          // hold at least 29 bytes.
                                          if (reply.bytes[0] != 0xAA) return std::nullopt;
                                          return DecodeQRecord(reply.bytes);
                                      });
            taken.outcome != Outcome::Done) {
            return taken;
        }
        // The pause follows the last record too, so a stop there cancels an upload whose records
        // are all stored.
        if (!m_link.Rest(kQPauseMs)) return kCancelled;
    }
    return Finished(count, *kept);
}

}  // namespace tarvex::power
