#include "meter/writereport.h"

#include <array>
#include <utility>

namespace tarvex {
namespace {

constexpr std::array<std::pair<WriteTarget, const char*>, 3> kTargetNames{{
    {WriteTarget::Thresholds, "thresholds"},
    {WriteTarget::Factors, "factors"},
    {WriteTarget::FactorReset, "factor reset"},
}};

constexpr std::array<std::pair<WriteEnding, const char*>, 6> kEndingNames{{
    {WriteEnding::Done, "done"},
    {WriteEnding::Refused, "refused"},
    {WriteEnding::Stopped, "stopped"},
    {WriteEnding::Unplugged, "unplugged"},
    {WriteEnding::NoAnswer, "no answer"},
    {WriteEnding::BadAnswer, "bad answer"},
}};

template <typename Value, std::size_t N>
const char* NameIn(const std::array<std::pair<Value, const char*>, N>& names, Value value) {
    for (const auto& [known, name] : names) {
        if (known == value) return name;
    }
    return "";
}

template <typename Value, std::size_t N>
std::optional<Value> ValueIn(const std::array<std::pair<Value, const char*>, N>& names,
                             std::string_view name) {
    for (const auto& [value, known] : names) {
        if (known == name) return value;
    }
    return std::nullopt;
}

}  // namespace

const char* WriteTargetName(WriteTarget target) { return NameIn(kTargetNames, target); }
std::optional<WriteTarget> WriteTargetNamed(std::string_view name) {
    return ValueIn(kTargetNames, name);
}

std::string WriteTitle(WriteTarget target) {
    const std::string name = WriteTargetName(target);
    return target == WriteTarget::FactorReset ? name : name + " set";
}

const char* WriteEndingName(WriteEnding ending) { return NameIn(kEndingNames, ending); }
std::optional<WriteEnding> WriteEndingNamed(std::string_view name) {
    return ValueIn(kEndingNames, name);
}

WriteEnding WriteEndingOf(Outcome outcome, bool refused) {
    switch (outcome) {
        case Outcome::Done:
        case Outcome::Incomplete:
            return refused ? WriteEnding::Refused : WriteEnding::Done;
        case Outcome::Stopped:
        case Outcome::Cancelled:
            return WriteEnding::Stopped;
        case Outcome::BadReply:
            return WriteEnding::BadAnswer;
        case Outcome::NoReply:
            return WriteEnding::NoAnswer;
        case Outcome::HungUp:
        case Outcome::NoMeter:
            return WriteEnding::Unplugged;
    }
    return WriteEnding::BadAnswer;
}

WriteReport WriteAbout(WriteTarget target, std::vector<WriteChange> changes) {
    WriteReport report;
    report.target = target;
    report.changes = std::move(changes);
    return report;
}

bool WriteWhole(WriteEnding ending, std::optional<bool> heldAsSent) {
    return ending == WriteEnding::Done && heldAsSent.value_or(true);
}

std::string WriteStateText(WriteEnding ending, std::optional<bool> heldAsSent) {
    const std::string name = WriteEndingName(ending);
    return heldAsSent == false ? name + ", read back otherwise" : name;
}

std::string ReadBackText(const WriteReport& write) {
    return write.readBack.empty() ? "not read back" : write.readBack;
}

std::string BeforeText(const WriteChange& change) { return change.before.value_or("not known"); }

std::string ChangeLine(const WriteChange& change) {
    return change.item + ": " + BeforeText(change) + " -> " + change.after;
}

}  // namespace tarvex
