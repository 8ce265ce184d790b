// One exchange of every shape against whatever the meter sends: the reply never overruns its
// buffer, and a reply called complete has its end.
#include <algorithm>

#include "meter/frames.h"
#include "meter/meterlink.h"
#include "scriptedmeter.h"

namespace {

using namespace tarvex;
using tarvex::fuzz::Bytes;

// The two-letter probe's answer, so the link connects and the exchanges begin.
const Bytes kProbeAnswer{'T', 'N', 0x03, 0x00, 0xA5};

// Turns the leading input bytes into a shape. KeepLinkSeeds writes its seeds in this reading
// order, so a change here must be made there too. Capacity runs from 1 to 120, settling up to 1020
// ms and the read limit up to 510 ms.
ExchangeShape ShapeFrom(fuzz::FuzzInput& input) {
    const std::size_t capacity = 1 + input.Byte() % 120;
    const int settleMs = input.Byte() * 4;
    const int readLimitMs = input.Byte() * 2;
    const std::uint8_t form = input.Byte();
    // The remainder keeps the awaited count between 1 and the capacity, so a read of full capacity
    // can reach it.
    ReplyEnd end = (form & 1) != 0 ? ReplyEnd::LineFeed()
                                   : ReplyEnd::FirstBytes(1 + input.Byte() % capacity);
    // Wraps whichever end was chosen: form 3 is an acknowledgement around a line feed, with a lead
    // of 1 or 2 bytes.
    if ((form & 2) != 0) end = ReplyEnd::Acknowledgement(end, 1 + input.Byte() % 2);
    const std::size_t replyBuffer = (form & 4) != 0 ? capacity + 20 : 0;
    return {settleMs, capacity, readLimitMs, end, replyBuffer};
}

// Only the first `count` bytes are searched for the line feed, since the rest of the buffer did
// not come from the meter.
bool EndIn(const Reply& reply, const ReplyEnd& end) {
    const auto arrived = reply.bytes.begin() + static_cast<std::ptrdiff_t>(reply.count);
    if (end.kind == ReplyEnd::Kind::LineFeed) {
        return std::find(reply.bytes.begin(), arrived, '\n') != arrived;
    }
    return reply.count >= end.bytes;
}

void CheckReply(const Reply& reply, const ExchangeShape& shape) {
    fuzz::Require(reply.bytes.size() == std::max(shape.capacity, shape.replyBuffer),
                  "the reply buffer keeps its size");
    // Tested before `count` serves as an offset into the buffer below.
    fuzz::Require(reply.count <= shape.capacity, "no read beyond the capacity");
    fuzz::Require(std::all_of(reply.bytes.begin() + static_cast<std::ptrdiff_t>(reply.count),
                              reply.bytes.end(), [](std::uint8_t b) { return b == 0; }),
                  "the buffer past what arrived stays zero");
    if (reply.Complete()) {
        // An acknowledgement may complete a reply by its lead alone: with a lead of 2 and an end
        // at 36 bytes, 2 bytes can be complete.
        const bool judgedByLead = shape.end.lead > 0 && reply.count >= shape.end.lead;
        fuzz::Require(judgedByLead || EndIn(reply, shape.end), "a complete reply has its end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::UseFastLink();
    // Declared before the meter, whose callback refers to it, so it is destroyed after the meter.
    fuzz::FuzzInput input(data, size);
    const ExchangeShape shape = ShapeFrom(input);
    const int exchanges = 1 + input.Byte() % 4;
    // From here on the input belongs to the meter's thread.
    fuzz::ScriptedMeter meter([&input](const Bytes& request) -> std::optional<Bytes> {
        // The probe's answer takes nothing from the input, which leaves the remaining bytes for
        // the exchanges; once they run out, the meter stays silent.
        if (request.size() >= 2 && request[0] == 'T' && request[1] == 'N') return kProbeAnswer;
        if (input.Empty()) return std::nullopt;
        return input.Piece();
    });
    const fuzz::OnlyPort port(meter.PortPath());
    CMeterLink link(DeviceType::RQ8C, PageKind::AdjustValue, fuzz::OnlyPort::SysfsRoot());
    const auto inUse = link.Use();
    if (!link.ConnectMeter()) return 0;
    const Bytes command = *frames::TextCommand("get wave[1310cw]\n", 50);
    for (int i = 0; i < exchanges && link.IsOpen(); ++i) {
        CheckReply(link.Exchange(command, shape), shape);
    }
    return 0;
}
