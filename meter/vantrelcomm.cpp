// The serial port's platform-neutral part: the send with its retries, the wait for the reply's
// first bytes, and the watcher's reply states. The port's input and output live in one file per
// platform.
#include "meter/vantrelcomm.h"

#include <array>
#include <chrono>
#include <system_error>

#include "meter/diagnostics.h"
#include "meter/pause.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplyLimitMs = 5000;
constexpr int kWriteRetryMs = 80;
constexpr int kWriteRetries = 5;
constexpr int kFailedSendPauseMs = 100;
constexpr int kAfterFirstReplyMs = 10;

}  // namespace

CVantrelComm::~CVantrelComm() {
    ClosePort();
    StopWatcher();  // a watcher started on a closed port may still need joining
}

void CVantrelComm::ClearInput() {
    std::array<std::uint8_t, 100> scratch{};
    // Stops when a read brings nothing, so a dead line cannot keep this loop spinning.
    while (IsOpen() && QueuedInput() > 0 && ReadBytes(scratch, 5000) > 0) {
    }
}

bool CVantrelComm::SendAndWait(std::span<const std::uint8_t> command, bool paced) {
    ClearInput();
    BeginReplyWait();
    m_bSendIncomplete = false;
    std::size_t sent = static_cast<std::size_t>(WriteBytes(command));
    for (int retry = 0; sent < command.size() && retry < kWriteRetries; ++retry) {
        if (!tarvex::Pause(kWriteRetryMs)) return false;
        sent += static_cast<std::size_t>(WriteBytes(command.subspan(sent)));
    }
    if (sent < command.size()) {
        m_bSendIncomplete = true;
        tarvex::Pause(kFailedSendPauseMs);
        return false;
    }

    // A reply that arrived since the write must not be lost, so the state is not cleared here.
    m_bHold = 0;
    WakeWatcher();
    if (m_bWaitThreadStart == 0 && !StartWatcher()) return false;

    // The watcher says when the state moves, so the wait ends the moment the reply starts.
    const auto deadline = Clock::now() + tarvex::LinkDuration(kReplyLimitMs);
    {
        std::unique_lock lock(m_stateMutex);
        m_stateChanged.wait_until(lock, tarvex::CurrentCancellation(), deadline,
                                  [this] { return m_nRecvState != 0; });
    }
    if (m_nRecvState != 1) return false;  // no reply began (or a stop came first)
    // A reply that has begun is read whole even when a stop comes now: no exchange is left half
    // read (the read that follows holds the stop too).
    const tarvex::CancellationHeld replyBegun;
    return !paced || tarvex::Pause(kAfterFirstReplyMs);
}

void CVantrelComm::SetRecvState(int state) {
    {
        const std::lock_guard lock(m_stateMutex);
        m_nRecvState = state;
    }
    m_stateChanged.notify_all();
}

void CVantrelComm::BeginReplyWait() {
    const std::lock_guard lock(m_stateMutex);
    ++m_sends;
    m_nRecvState = 0;
}

unsigned CVantrelComm::SendsSoFar() {
    const std::lock_guard lock(m_stateMutex);
    return m_sends;
}

// The watcher's wait for a port event timed out. Ends the watcher with state 2 only if no send
// began meanwhile; otherwise that send owns the state and the watcher goes on watching for it.
bool CVantrelComm::TimeOutIdleWait(unsigned sendsSeen) {
    {
        const std::lock_guard lock(m_stateMutex);
        if (m_sends != sendsSeen) return false;
        m_nRecvState = 2;
        m_bWaitRun = 0;
    }
    m_stateChanged.notify_all();
    return true;
}

bool CVantrelComm::StartWatcher() {
    StopWatcher();  // the previous watcher has ended or is ending; reclaim it
    if (!OpenWake()) {
        tarvex::ShowMessage("error!");
        return false;
    }
    m_bWaitRun = 1;
    m_bWaitThreadStart = 1;
    try {
        m_pWaitThread = std::thread([this] { WatchProc(); });
    } catch (const std::system_error&) {
        // No thread to watch the reply: the send fails as any send without a reply does.
        m_bWaitThreadStart = 0;
        CloseWake();
        return false;
    }
    return true;
}

void CVantrelComm::StopWatcher() {
    WakeWatcher();
    if (m_pWaitThread.joinable()) m_pWaitThread.join();
    CloseWake();
}

void CVantrelComm::ReleaseWatcher() {
    m_bWaitRun = 0;
    m_bHold = 0;
    m_bWaitThreadStart = 0;
    StopWatcher();
}

void CVantrelComm::WatchProc() {
    if (IsOpen()) {
        SetRecvState(0);
        WatchPort();
    } else {
        SetRecvState(3);
    }
    m_bWaitThreadStart = 0;  // or no later send could ever start a watcher again
}

void CVantrelComm::WatchLoop(const std::function<PortEvent()>& waitForPortEvent) {
    while (m_bWaitRun != 0) {
        const unsigned sendsSeen = SendsSoFar();
        if (QueuedInput() > 0) SetRecvState(1);
        switch (waitForPortEvent()) {
            case PortEvent::Received:
                m_bHold = 1;
                SetRecvState(1);
                break;
            case PortEvent::LineError:
                m_bWaitRun = 0;
                SetRecvState(-1);
                break;
            case PortEvent::TimedOut:
                TimeOutIdleWait(sendsSeen);
                break;
            case PortEvent::Woken:
                break;
        }
        // Input stays readable until the sender reads it, so the watcher rests here until the
        // next send (or the close) releases it instead of spinning on a level-triggered wait.
        WaitWhileHeld();
    }
}
