#pragma once

#include <functional>
#include <span>
#include <string>

#include "meter/meterlink.h"
#include "meter/outcome.h"
#include "meter/pagehost.h"

// The frame every page operation (Upload, Set, Reset) shares: connect, run the page's exchanges,
// and end as their outcome says: the port closed or kept, the buttons enabled in one step, then
// the operator told.
namespace tarvex {

inline constexpr const char* kNoMeterMessage = "Please check USB connection or state of meter!";
// Said after an operation in which a fast read of the meter failed and was asked again at the
// described pacing.
inline constexpr const char* kNeededPacing =
    "The meter needed its described pacing: a read was asked again at that pace, and its port "
    "keeps that pace until the program ends.";

// How the page's exchanges ended, and what the operator is told once the buttons are enabled.
struct Ending {
    Outcome outcome = Outcome::Done;
    std::string message;  // empty: no message (a hang-up gets the no-meter message)
};

// The ending a reply that did not complete leads to.
Ending EndingOf(const Reply& reply, const std::string& badReplyMessage);

// What a page says when its Stop ended a read: "Stopped: 37 of 120 records read.", or
// "Stopped: no records read." before the meter said how many there are (`total` 0).
std::string StoppedReading(int read, int total, const std::string& items);

// Runs `body` on the meter: connects (no meter: the no-meter message), runs it, and ends.
// Holds the link for the whole run. `buttons` are the operation buttons the page disabled. The
// host is told the outcome last. A cancellation ends it as cancelled, unless `body` had finished
// its work by then.
void RunMeterOperation(CMeterLink& link, IPageHost& host, std::span<const int> buttons,
                       const std::function<Ending()>& body);

// Ends an operation before the port search: what the operator gave cannot be sent.
void RefuseOperation(IPageHost& host, std::span<const int> buttons, const std::string& message);

}  // namespace tarvex
