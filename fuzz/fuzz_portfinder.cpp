// The port search's acceptance of a probe reply: whatever a port answers, the search returns
// that port or nothing.
#include "meter/portfinder.h"
#include "scriptedmeter.h"

namespace {

std::string RunProbe(CPortFinder& finder, std::uint8_t choice) {
    switch (choice % 3) {
        case 0:
            return finder.ProbeAA40();
        case 1:
            return finder.ProbeAA79();
        default:
            return finder.ProbeTN();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvex::fuzz;
    // Has to run before the probe, or each silent reply would cost the full link wait.
    UseFastLink();
    FuzzInput input(data, size);
    const std::uint8_t choice = input.Byte();
    // Each request uses up one piece of the input, whatever was asked. Once the input is empty the
    // meter stays silent, so the search also meets a reply that never comes.
    ScriptedMeter meter([&input](const Bytes&) -> std::optional<Bytes> {
        if (input.Empty()) return std::nullopt;
        return input.Piece();
    });
    // Must exist before the probe and outlive it, since its destructor takes the port away again.
    const OnlyPort port(meter.PortPath());
    CPortFinder finder(OnlyPort::SysfsRoot());
    const std::string found = RunProbe(finder, choice);
    Require(found.empty() || found == meter.PortPath(), "the search names the port it probed");
    Require(!found.empty() || !finder.PortsTried().empty(), "a failed search says why");
    return 0;
}
