/*
 * Works out, from byte counts and fixed waits, the least milliseconds that exchanges and
 * port-search probes can take. Line time comes from LineMs throughout; ProbesMs sums ProbeMs over
 * a request log, taking each reply from the brain.
 */
#include "floors.h"

#include <algorithm>

namespace tarvex::bench {
namespace {

constexpr int kBitsPerByte = 11;
constexpr double kReplyWaitMs = 500;
constexpr double kAfterFoundMs = 100;

// What the port search reads a probe's reply into, and the second read's delay, by the probe's
// length: AA40, AA79, the two-letter TN frame, the text "*idn".
struct ProbeShape {
    std::size_t capacity;
    double secondReadDelayMs;
};

// Length alone picks the shape, so any other length gets the text probe's 50 bytes and 150 ms.
ProbeShape ShapeOf(const sim::Bytes& probe) {
    switch (probe.size()) {
        case 40:
            return {40, 150};
        case 79:
            return {79, 150};
        case 6:
            return {50, 500};
        default:
            return {50, 150};
    }
}

}  // namespace

double LineMs(std::size_t bytes, unsigned baud) {
    return 1000.0 * static_cast<double>(bytes * kBitsPerByte) / baud;
}

double FastExchangeMs(std::size_t requestBytes, std::size_t replyBytes, unsigned baud,
                      bool guarded) {
    // At 9600 baud 6 request bytes take 6.9 ms, so the 8 ms turn-around counts; from 7 bytes on,
    // the line time does.
    return std::max(LineMs(requestBytes, baud), kMeterResponseMs) + LineMs(replyBytes, baud) +
           (guarded ? LineMs(kGuardBytes, baud) : 0);
}

double ProbeMs(const sim::ReceivedRequest& probe, const std::optional<sim::Bytes>& reply,
               unsigned baud, bool paced) {
    const ProbeShape shape = ShapeOf(probe.bytes);
    // Tested before the pacing, so silence costs both the same: 1000 ms for a 6-byte probe.
    if (!reply) return kReplyWaitMs + shape.secondReadDelayMs;
    if (paced) return kReplyWaitMs + kAfterFoundMs;
    const double requestMs = std::max(LineMs(probe.bytes.size(), baud), kMeterResponseMs);
    // A reply that fills the buffer, such as 40 bytes to a 40-byte probe, adds no closing silence.
    const bool shorter = reply->size() < shape.capacity;
    return requestMs + LineMs(reply->size(), baud) + (shorter ? kReplyEndedMs : 0);
}

double ProbesMs(const std::vector<sim::ReceivedRequest>& requests, sim::MeterBrain& brain,
                unsigned baud, bool paced) {
    double ms = 0;
    for (const sim::ReceivedRequest& request : requests) {
        if (request.kind == "probe")
            ms += ProbeMs(request, brain.Respond(request.bytes).reply, baud, paced);
    }
    return ms;
}

}  // namespace tarvex::bench
