#pragma once

#include <chrono>

// Every wait of the meter link goes through here, so tests can run the documented timings
// scaled down. The program itself always runs at scale 1.
namespace tarvex {

using Millis = std::chrono::milliseconds;

// Sleeps for `ms` milliseconds of link time.
void Pause(int ms);

// `ms` of link time as a real duration, for deadlines and poll() limits.
std::chrono::steady_clock::duration LinkDuration(int ms);

// `ms` of link time in whole real milliseconds (at least 1 when `ms` > 0), for poll().
int LinkTimeoutMs(int ms);

// Test-only: every pause and link time-out is multiplied by `scale` (1.0 restores real time).
void SetPauseScaleForTests(double scale);

}  // namespace tarvex
