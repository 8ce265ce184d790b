// tarvex-meter-sim: a meter stand-in on a pseudo-terminal. Prints the device path, then answers
// like the chosen meter until interrupted. Point Tarvex at it with TARVEX_SERIAL_PORTS.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/metersim.h"

namespace {

using tarvex::sim::Family;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::Model;
using tarvex::sim::SimOptions;

constexpr const char* kUsage =
    "usage: tarvex-meter-sim [--model RQ7A|RQ8A|RV7B|RQ8C] [--family text|frames]\n"
    "                        [--records N] [--seed S] [--no-line-rate] [--log]\n"
    "                        [--fault KIND[:REQUEST][@EXCHANGE[-LAST]]]...\n"
    "KIND: silence wrong-lead no-line-feed truncate slow-drip garbage unplug unplug-mid-reply\n"
    "      unplug-after-reply forget no-number empty-line refuse-row-N cut-N flip-N lose-N\n"
    "      wrong-check-sum pause-mid-MS slow-start-MS rest-MS\n"
    "      (no-number: every number in the reply NaN or \"nan\"; empty-line: a bare line feed;\n"
    "       refuse-row-N: acknowledges writes of threshold row N, 1-10, but keeps the old row;\n"
    "       cut-N: sends only the reply's first N bytes;\n"
    "       flip-N: inverts bit 6 (0x40) of reply byte N, counted from 0;\n"
    "       lose-N: leaves out reply byte N, counted from 0;\n"
    "       wrong-check-sum: a two-letter frame's check sum one too high;\n"
    "       pause-mid-MS: the reply's first half, MS milliseconds of silence, then the rest;\n"
    "       slow-start-MS: the reply's first byte only after MS milliseconds;\n"
    "       rest-MS: a request sooner than MS milliseconds after the last reply goes unheard)\n"
    "REQUEST: probe threshold-get threshold-set name-get name-set count index slot limits\n"
    "         record factor-get factor-set factor-reset (default: every request)\n"
    "EXCHANGE: first exchange (from 0) the fault applies to (default 0); LAST: its last\n"
    "          (default: every exchange from EXCHANGE on)\n"
    "--log: on exit, every request received, a line each, on stderr\n";

// What the command line asks for.
struct CommandLine {
    SimOptions options;
    bool logRequests = false;
};

// A byte's place in a reply, counted from 0: digits only.
std::optional<std::size_t> ByteIndex(const std::string& text) {
    // from_chars takes no leading space or plus sign, and for an unsigned type no minus either.
    // Empty text and a number too large for size_t come back as errors.
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Requiring the scan to stop at the end refuses trailing text: "12x" parses as 12 but stops at
    // the "x".
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::optional<Fault> ParseFault(const std::string& text) {
    static const std::map<std::string, FaultKind> kKinds{
        {"silence", FaultKind::Silence},
        {"wrong-lead", FaultKind::WrongLead},
        {"no-line-feed", FaultKind::NoLineFeed},
        {"truncate", FaultKind::Truncate},
        {"slow-drip", FaultKind::SlowDrip},
        {"garbage", FaultKind::Garbage},
        {"unplug", FaultKind::Unplug},
        {"unplug-mid-reply", FaultKind::UnplugMidReply},
        {"unplug-after-reply", FaultKind::UnplugAfterReply},
        {"forget", FaultKind::Forget},
        {"no-number", FaultKind::NoNumber},
        {"wrong-check-sum", FaultKind::WrongCheckSum},
        {"empty-line", FaultKind::Replace}};
    static const std::map<std::string, FaultKind> kByteFaults{{"flip-", FaultKind::FlipBit},
                                                              {"lose-", FaultKind::LoseByte}};
    Fault fault;
    std::string rest = text;
    if (const auto at = rest.find('@'); at != std::string::npos) {
        fault.fromExchange = std::atoi(rest.c_str() + at + 1);
        if (const auto dash = rest.find('-', at); dash != std::string::npos) {
            fault.lastExchange = std::atoi(rest.c_str() + dash + 1);
        }
        rest.resize(at);
    }
    if (const auto colon = rest.find(':'); colon != std::string::npos) {
        fault.requestKind = rest.substr(colon + 1);
        rest.resize(colon);
    }
    static const std::string kRefuseRow = "refuse-row-";
    if (rest.rfind(kRefuseRow, 0) == 0) {
        fault.kind = FaultKind::RefuseStore;
        fault.row = std::atoi(rest.c_str() + kRefuseRow.size()) - 1;
        return fault.row >= 0 && fault.row < 10 ? std::optional<Fault>(fault) : std::nullopt;
    }
    static const std::string kCut = "cut-";
    if (rest.rfind(kCut, 0) == 0) {
        fault.kind = FaultKind::CutShort;
        const int keep = std::atoi(rest.c_str() + kCut.size());
        fault.keep = static_cast<std::size_t>(keep);
        return keep > 0 ? std::optional<Fault>(fault) : std::nullopt;
    }
    static const std::map<std::string, FaultKind> kTimedFaults{
        {"pause-mid-", FaultKind::PauseMid},
        {"slow-start-", FaultKind::SlowStart},
        {"rest-", FaultKind::Rest}};
    for (const auto& [prefix, kind] : kTimedFaults) {
        if (rest.rfind(prefix, 0) == 0) {
            const auto ms = ByteIndex(rest.substr(prefix.size()));
            if (!ms || *ms > 60'000) return std::nullopt;
            fault.kind = kind;
            fault.pauseMs = static_cast<int>(*ms);
            return fault;
        }
    }
    for (const auto& [prefix, kind] : kByteFaults) {
        if (rest.rfind(prefix, 0) == 0) {
            const auto at = ByteIndex(rest.substr(prefix.size()));
            if (!at) return std::nullopt;
            fault.kind = kind;
            fault.at = *at;
            return fault;
        }
    }
    const auto kind = kKinds.find(rest);
    if (kind == kKinds.end()) return std::nullopt;
    fault.kind = kind->second;
    if (fault.kind == FaultKind::Replace) fault.replacement = {'\n'};  // "empty-line"
    return fault;
}

std::optional<CommandLine> ParseOptions(int argc, char** argv) {
    static const std::map<std::string, Model> kModels{
        {"RQ7A", Model::RQ7A}, {"RQ8A", Model::RQ8A}, {"RV7B", Model::RV7B}, {"RQ8C", Model::RQ8C}};
    CommandLine line;
    SimOptions& options = line.options;
    std::string family = "text";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-line-rate") {
            options.lineRate = false;
        } else if (arg == "--log") {
            line.logRequests = true;
        } else if (arg == "--model" && hasValue && kModels.count(argv[i + 1])) {
            options.model = kModels.at(argv[++i]);
        } else if (arg == "--family" && hasValue) {
            family = argv[++i];
        } else if (arg == "--records" && hasValue) {
            options.records = std::atoi(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--fault" && hasValue) {
            const auto fault = ParseFault(argv[++i]);
            if (!fault) return std::nullopt;
            options.faults.push_back(*fault);
        } else {
            return std::nullopt;
        }
    }
    if (family != "text" && family != "frames") return std::nullopt;
    const bool twoFamilies = options.model == Model::RQ8A || options.model == Model::RQ8C;
    options.family = !twoFamilies       ? Family::AaFrames
                     : family == "text" ? Family::Text
                                        : Family::TwoLetterFrames;
    return line;
}

// One line per request: milliseconds since the first, its kind, its length and its bytes in hex.
void LogRequests(const std::vector<tarvex::sim::ReceivedRequest>& requests) {
    for (const auto& request : requests) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            request.time - requests.front().time);
        std::fprintf(stderr, "%8lld ms %-14s %3zu bytes:", static_cast<long long>(ms.count()),
                     request.kind.c_str(), request.bytes.size());
        for (const std::uint8_t byte : request.bytes) std::fprintf(stderr, " %02X", byte);
        std::fputc('\n', stderr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = ParseOptions(argc, argv);
    if (!line) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before the stand-in's thread starts

    tarvex::sim::MeterSim meter(line->options);
    std::printf("%s\n", meter.PortPath().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (line->logRequests) LogRequests(meter.Requests());
    return 0;
}
