#pragma once

#include <chrono>
#include <stop_token>

// Every wait of the meter link goes through here, so tests can run the documented timings
// scaled down. The program itself always runs at scale 1.
namespace tarvex {

using Millis = std::chrono::milliseconds;

// Sleeps for `ms` milliseconds of link time. Returns false, early, when the calling thread's
// operation is being cancelled (see PauseCancellation); every waiting loop then gives up.
bool Pause(int ms);

// True when the calling thread's operation is being cancelled.
bool OperationCancelled();

// The calling thread's operation's stop token, for waits that end on it themselves.
std::stop_token CurrentCancellation();

// While an instance lives, the pauses of the thread that made it end as soon as `token` asks to
// stop: a page that closes cancels its running operation between (and inside) its waits.
class PauseCancellation {
  public:
    explicit PauseCancellation(std::stop_token token);
    ~PauseCancellation();
    PauseCancellation(const PauseCancellation&) = delete;
    PauseCancellation& operator=(const PauseCancellation&) = delete;

  private:
    std::stop_token m_token;
    const std::stop_token* m_previous;
};

// While an instance lives, the calling thread's operation is not cancelled: what it does then
// (writing one threshold row) is done whole. A cancellation asked for meanwhile is seen by
// OperationCancelled() once the instance is gone.
class CancellationHeld {
  public:
    CancellationHeld();
    ~CancellationHeld();
    CancellationHeld(const CancellationHeld&) = delete;
    CancellationHeld& operator=(const CancellationHeld&) = delete;

  private:
    const std::stop_token* m_held;
};

// `ms` of link time as a real duration, for deadlines and poll() limits.
std::chrono::steady_clock::duration LinkDuration(int ms);

// `ms` of link time in whole real milliseconds (at least 1 when `ms` > 0), for poll().
int LinkTimeoutMs(int ms);

// Test-only: every pause and link time-out is multiplied by `scale` (1.0 restores real time).
void SetPauseScaleForTests(double scale);

}  // namespace tarvex
