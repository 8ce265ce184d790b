#pragma once

// The least time the meter's line allows, for the benches: each figure is a wall time over the
// floor of what the program must wait. Fast reads take a reply the moment it has ended, so their
// floor is the line itself and the stand-in's own turn-around; the described pacing's floor adds
// its settle times.
#include <cstddef>
#include <optional>
#include <vector>

#include "sim/meterbrain.h"
#include "sim/metersim.h"

namespace tarvex::bench {

constexpr double kMeterResponseMs = 8;  // the stand-in answers once the request has been quiet 8 ms
constexpr std::size_t kGuardBytes = 4;  // the link's rest before each fast request
constexpr double kReplyEndedMs = 20;    // the silence that ends a reply shorter than its buffer

// How long `bytes` take on the line at `baud` (a start bit, 8 data bits, 2 stop bits).
double LineMs(std::size_t bytes, unsigned baud);

// One fast exchange: the request (or the stand-in's turn-around when longer), the reply, and the
// guard before the request where the exchange has a settle time (`guarded`).
double FastExchangeMs(std::size_t requestBytes, std::size_t replyBytes, unsigned baud,
                      bool guarded = true);

// One probe of the port search on the meter's port: a silent one waits the described window (500
// ms and the second read's delay) in both pacings; an answered one, fast, its line and the
// silence that ends it; paced, 500 ms and the 100 ms after the find.
double ProbeMs(const sim::ReceivedRequest& probe, const std::optional<sim::Bytes>& reply,
               unsigned baud, bool paced);

// The floor of the probes among `requests` (the stand-in's log), as the meter of `brain` answers
// them.
double ProbesMs(const std::vector<sim::ReceivedRequest>& requests, sim::MeterBrain& brain,
                unsigned baud, bool paced);

}  // namespace tarvex::bench
