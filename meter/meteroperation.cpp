/*
 * Carries one page operation from connecting to the last report to its host. RunMeterOperation
 * connects, runs the body, then turns the Ending it returns into port, button and message calls. A
 * body can build that Ending with EndingOf and StoppedReading, while RefuseOperation ends an
 * operation without touching the link.
 */
#include "meter/meteroperation.h"

#include "meter/pause.h"

namespace tarvex {

Ending EndingOf(const Reply& reply, const std::string& badReplyMessage) {
    switch (reply.status) {
        case ExchangeStatus::Complete:
            return {Outcome::Done, {}};
        case ExchangeStatus::Short:
        case ExchangeStatus::Damaged:
            return {Outcome::BadReply, badReplyMessage};
        case ExchangeStatus::NoReply:
            return {Outcome::NoReply, {}};
        case ExchangeStatus::HungUp:
            return {Outcome::HungUp, kNoMeterMessage};
        case ExchangeStatus::Cancelled:
            return {Outcome::Cancelled, {}};
    }
    // Reached only by a status value outside the cases above, which then counts as a bad reply.
    return {Outcome::BadReply, badReplyMessage};
}

std::string StoppedReading(int read, int total, const std::string& items) {
    if (total <= 0) return "Stopped: no " + items + " read.";
    return "Stopped: " + std::to_string(read) + " of " + std::to_string(total) + " " + items +
           " read.";
}

void RunMeterOperation(CMeterLink& link, IPageHost& host, std::span<const int> buttons,
                       const std::function<Ending()>& body) {
    const auto inUse = link.Use();
    if (!link.ConnectMeter()) {
        host.EndOperation(buttons);
        // Under a cancellation no message is shown, and the outcome told below is Cancelled
        // instead of NoMeter.
        if (!OperationCancelled()) {
            host.ShowDetailedMessage(kNoMeterMessage, link.ConnectFailureDetails());
        }
        host.OperationEnded(OperationCancelled() ? Outcome::Cancelled : Outcome::NoMeter);
        return;
    }
    host.MeterConnected(link.PortName(), link.MeterIdentity());
    Ending ending = body();
    const bool finished = ending.outcome == Outcome::Done || ending.outcome == Outcome::Incomplete;
    // A stop that arrives once the work is finished changes nothing: Done stays Done, while
    // NoReply becomes Cancelled, which also drops its message and gets the port closed below.
    if (OperationCancelled() && !finished) ending = {Outcome::Cancelled, {}};
    if (ending.outcome == Outcome::HungUp && ending.message.empty()) {
        ending.message = kNoMeterMessage;
    }
    // Said once: from here on the port keeps the described pacing.
    if (link.TakeSlowedDown()) {
        ending.message += (ending.message.empty() ? "" : "\n\n") + std::string(kNeededPacing);
        host.PortKeepsPacing();
    }
    // Closed before EndOperation, because the buttons enabled there let the next operation start.
    if (ending.outcome != Outcome::NoReply) link.ClosePort();
    host.EndOperation(buttons);
    if (ending.outcome != Outcome::Cancelled && !ending.message.empty()) {
        host.ShowMessage(ending.message);
    }
    host.OperationEnded(ending.outcome);
}

void RefuseOperation(IPageHost& host, std::span<const int> buttons, const std::string& message) {
    host.EndOperation(buttons);
    if (!OperationCancelled()) host.ShowMessage(message);
    host.OperationEnded(OperationCancelled() ? Outcome::Cancelled : Outcome::Stopped);
}

}  // namespace tarvex
