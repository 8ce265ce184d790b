#pragma once

#include "sim/metersim.h"

namespace tarvex::test {

// Waits until the stand-in's line has been quiet for a while: a slow reply has dripped out and a
// request queued behind it has been answered, so the next operation starts on a clean line.
void WaitForQuietLine(const sim::MeterSim& meter);

}  // namespace tarvex::test
