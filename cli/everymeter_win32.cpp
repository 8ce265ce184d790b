// The Windows build runs one meter at a time.
#include "cli/everymeter.h"
#include "cli/output.h"

namespace tarvex::cli {

int RunOnEveryMeter(StopSignals&, int, char**, const MeterChoice&, const MeterOptions&,
                    const std::string&, const CommandShape&, bool) {
    Tell("several meters at once are run by the Linux build only: name one --port.");
    return kExitUsage;
}

}  // namespace tarvex::cli
