#pragma once

#include <atomic>
#include <mutex>
#include <cstdint>
#include <span>
#include <string>
#include <thread>

// One serial port to the meter: raw 8-bit line, writes that throw away stale input, reads of what
// has already arrived, and a receive watcher that tells a sender when the meter begins to answer.
//
// Threads: every public call comes from one thread at a time (the page operation's worker or a
// port search). The watcher runs on its own thread, started by SendAndWait; it shares only the
// four atomic flags below with the caller and never reads or writes port data. ClosePort and the
// destructor wake the watcher and join it, so no watcher outlives or touches a closed instance.
class CVantrelComm {
  public:
    static constexpr int kClosed = -1;

    CVantrelComm() = default;
    ~CVantrelComm();
    CVantrelComm(const CVantrelComm&) = delete;
    CVantrelComm& operator=(const CVantrelComm&) = delete;

    // Opens `portName` (a name without '/' is taken under /dev/) exclusively with the meter's line
    // settings at `baudRate`. Returns the descriptor, or -1 when the port cannot be opened.
    int OpenPort(const std::string& portName, unsigned baudRate);
    bool IsOpen() const { return m_hComm != kClosed; }
    void ClosePort();

    // Discards unread input, then writes `bytes`. Returns the count written, 0 on failure.
    int WriteBytes(std::span<const std::uint8_t> bytes);
    // Returns up to buffer.size() bytes that have already arrived; never waits for more. 0 when
    // nothing waits, on a line error or when closed. `timeoutMs` is kept for callers' symmetry:
    // a read of bytes already queued completes at once on this platform.
    int ReadBytes(std::span<std::uint8_t> buffer, int timeoutMs);
    void ClearInput();
    // Sends `command` and waits up to 5000 ms until the meter starts to answer. False when the
    // command could not be written, no reply started, the line failed, or the operation is
    // being cancelled (every wait, the output wait included, ends early then).
    bool SendAndWait(std::span<const std::uint8_t> command);
    // True when the last SendAndWait could not write its whole command.
    bool LastSendIncomplete() const { return m_bSendIncomplete; }
    // True when the open port's line has hung up or failed (the meter was unplugged).
    bool LineHungUp() const;

    // Reply state as the watcher left it: 0 nothing yet, 1 bytes arrived, 2 the watcher's wait
    // timed out, 3 watcher started on a closed port, -1 line error (for example, unplugged).
    int RecvState() const { return m_nRecvState.load(); }

  private:
    enum class PortEvent { Received, LineError, TimedOut, Woken };

    bool StartWatcher();
    void StopWatcher();
    void WakeWatcher() const;
    void WatchProc();
    PortEvent WaitForPortEvent() const;
    void WaitWhileHeld() const;
    int QueuedInput() const;
    void BeginReplyWait();
    bool TimeOutIdleWait(unsigned sendsSeen);

    int m_hComm = kClosed;
    std::atomic<int> m_bWaitRun{1};
    std::atomic<int> m_nRecvState{0};
    std::thread m_pWaitThread;  // the watcher last started; joined before the port closes
    std::atomic<int> m_bHold{0};
    std::atomic<int> m_bWaitThreadStart{0};
    int m_wakeFd = -1;  // eventfd that wakes the watcher from poll(); lives as long as the watcher
    bool m_bSendIncomplete = false;
    // Guards m_sends and the reply state's moves that depend on it: a watcher's idle time-out may
    // mark the state only if no send began since its wait started, or it could overwrite the
    // state of a newer send whose reply has arrived.
    std::mutex m_stateMutex;
    unsigned m_sends = 0;
};
