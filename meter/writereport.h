#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meter/outcome.h"

// A write into the meter (a threshold Set, a factor Set, a factor Reset) as the history keeps
// it: what it was to change, what the meter acknowledged, what the read-back found and how it
// ended. Made only once the operator said yes, so a kept write is one that sent something or
// tried to.
namespace tarvex {

enum class WriteTarget { Thresholds, Factors, FactorReset };

// "thresholds", "factors", "factor reset".
const char* WriteTargetName(WriteTarget target);
// What the write was, as the lists name it: "thresholds set", "factors set", "factor reset".
std::string WriteTitle(WriteTarget target);
std::optional<WriteTarget> WriteTargetNamed(std::string_view name);

// One cell, name or factor the write was to change, as the question before it showed it.
struct WriteChange {
    std::string item;                   // "No. 3 1310nm PASS", "No. 1 Name", "1310nm CW"
    std::optional<std::string> before;  // what the meter held; nothing when it was not read
    std::string after;                  // what was sent

    bool operator==(const WriteChange&) const = default;
};

enum class WriteEnding {
    Done,       // every row or factor taken
    Refused,    // answered, but some rows were not taken
    Stopped,    // stopped by the operator (or the program closing) between rows
    Unplugged,  // the line hung up midway
    NoAnswer,   // the meter stopped answering
    BadAnswer,  // an answer failed its check
};

// "done", "refused", "stopped", "unplugged", "no answer", "bad answer".
const char* WriteEndingName(WriteEnding ending);
std::optional<WriteEnding> WriteEndingNamed(std::string_view name);

// The ending of a write whose exchanges ended with `outcome`; `refused`: the meter declined
// some of what it was sent.
WriteEnding WriteEndingOf(Outcome outcome, bool refused);

struct WriteReport {
    WriteTarget target = WriteTarget::Thresholds;
    std::vector<WriteChange> changes;
    WriteEnding ending = WriteEnding::Done;
    // What was written, maybe written and not written, as the meter's answers told it
    // ("Written: No. 1-4. Not written: No. 5-10.").
    std::string acknowledged;
    // What reading the meter back found ("Holds every value sent.", the cells it holds
    // otherwise, or why it could not be read); empty when it was not read back.
    std::string readBack;
    // Whether the read-back found every value as sent; nothing when it was not read back.
    std::optional<bool> heldAsSent;

    bool operator==(const WriteReport&) const = default;
};

// Whether the write is whole: it ended done, and a read-back (when made) found what was sent.
bool WriteWhole(WriteEnding ending, std::optional<bool> heldAsSent);
// "done", "refused", ...; ", read back otherwise" added when the read-back found the meter
// holding something else.
std::string WriteStateText(WriteEnding ending, std::optional<bool> heldAsSent);
// The read-back's finding as the lists show it: "not read back" when none was made.
std::string ReadBackText(const WriteReport& write);

// A write about to go out: what it changes; how it ends and what it found are filled in as it
// runs.
WriteReport WriteAbout(WriteTarget target, std::vector<WriteChange> changes);

// What the meter held before the change: "not known" when its value was not read.
std::string BeforeText(const WriteChange& change);
// The change list's line for `change`: "No. 3 1310nm PASS: -20.00 -> -21.00", "not known" for a
// value the meter's last read did not give.
std::string ChangeLine(const WriteChange& change);

}  // namespace tarvex
