#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace tarvex {
// What ended one wait of the receive watcher for the port.
enum class PortEvent { Received, LineError, TimedOut, Woken };
}  // namespace tarvex

// One serial port to the meter: raw 8-bit line, writes that throw away stale input, reads of what
// has already arrived, and a receive watcher that tells a sender when the meter begins to answer.
//
// Threads: every public call comes from one thread at a time (the page operation's worker or a
// port search). The watcher runs on its own thread, started by SendAndWait; it shares only the
// four atomic flags below with the caller and never reads or writes port data. ClosePort and the
// destructor wake the watcher and join it, so no watcher outlives or touches a closed instance.
//
// One source file per platform does the port's input and output (vantrelcomm_posix.cpp,
// vantrelcomm_win32.cpp); the send, the reply wait and the watcher's states are shared.
class CVantrelComm {
  public:
    // The closed port: -1 as a descriptor, the invalid handle value (all bits set) on Windows.
    static constexpr std::intptr_t kClosed = -1;

    CVantrelComm() = default;
    ~CVantrelComm();
    CVantrelComm(const CVantrelComm&) = delete;
    CVantrelComm& operator=(const CVantrelComm&) = delete;

    // Opens `portName` exclusively with the meter's line settings at `baudRate`. On POSIX a name
    // without '/' is taken under /dev/; on Windows a name such as COM5 becomes \\.\COM5. Returns
    // the descriptor or handle value, or -1 when the port cannot be opened.
    std::intptr_t OpenPort(const std::string& portName, unsigned baudRate);
    bool IsOpen() const { return m_hComm != kClosed; }
    void ClosePort();

    // Discards unread input, then writes `bytes`. Returns the count written, 0 on failure.
    int WriteBytes(std::span<const std::uint8_t> bytes);
    // Returns up to buffer.size() bytes that have already arrived; never waits for more. 0 when
    // nothing waits, on a line error or when closed. `timeoutMs` bounds a read of queued bytes
    // that the driver does not complete at once (Windows); on POSIX such a read never waits.
    int ReadBytes(std::span<std::uint8_t> buffer, int timeoutMs);
    void ClearInput();
    // Waits until input has arrived, the line fails, `deadline` passes or the operation is being
    // cancelled; true when input waits to be read. Wakes on the port itself, not by polling.
    bool WaitForInput(std::chrono::steady_clock::time_point deadline);
    // Sends `command` and waits up to 5000 ms until the meter starts to answer (then, paced, a
    // further 10 ms). False when the command could not be written, no reply started, the line
    // failed, or the operation was cancelled before the reply started (every wait until then, the
    // output wait included, ends early); a reply that has started is waited for whole.
    bool SendAndWait(std::span<const std::uint8_t> command, bool paced = true);
    // True when the last SendAndWait could not write its whole command.
    bool LastSendIncomplete() const { return m_bSendIncomplete; }
    // True when the open port's line has hung up or failed (the meter was unplugged).
    bool LineHungUp() const;

    // Reply state as the watcher left it: 0 nothing yet, 1 bytes arrived, 2 the watcher's wait
    // timed out, 3 watcher started on a closed port, -1 line error (for example, unplugged).
    int RecvState() const { return m_nRecvState.load(); }

  private:
    using PortEvent = tarvex::PortEvent;

    // Shared by every platform (vantrelcomm.cpp).
    bool StartWatcher();
    void StopWatcher();
    void ReleaseWatcher();  // on close: ends the watcher's loop and joins it
    void WatchProc();
    void WatchLoop(const std::function<PortEvent()>& waitForPortEvent);
    void BeginReplyWait();
    unsigned SendsSoFar();
    bool TimeOutIdleWait(unsigned sendsSeen);
    void SetRecvState(int state);  // and wakes a sender waiting for the reply to start

    // One of each per platform.
    bool OpenWake();
    void CloseWake();
    void WakeWatcher() const;
    void WatchPort();  // sets up the port's event watch, then runs WatchLoop
    void WaitWhileHeld() const;
    int QueuedInput() const;

    std::intptr_t m_hComm = kClosed;
    std::atomic<int> m_bWaitRun{1};
    std::atomic<int> m_nRecvState{0};
    std::thread m_pWaitThread;  // the watcher last started; joined before the port closes
    std::atomic<int> m_bHold{0};
    std::atomic<int> m_bWaitThreadStart{0};
    // Wakes the watcher from its wait (an eventfd on POSIX, an event on Windows); lives as long as
    // the watcher. -1 when there is none.
    std::intptr_t m_hWake = -1;
    // Windows: a named claim on the port held while it is open, because a serial layer that
    // ignores exclusive opens (wine) would let a second holder in. Unused on POSIX, where flock()
    // keeps the port to one holder.
    std::intptr_t m_hClaim = -1;
    bool m_bSendIncomplete = false;
    // Guards m_sends and the reply state's moves that depend on it: a watcher's idle time-out may
    // mark the state only if no send began since its wait started, or it could overwrite the
    // state of a newer send whose reply has arrived.
    std::mutex m_stateMutex;
    std::condition_variable_any m_stateChanged;  // notified at every move of m_nRecvState
    unsigned m_sends = 0;
};
