// The serial port on the Win32 serial API: overlapped input and output, and a watcher that waits
// for the port's comm events.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <optional>

#include "meter/diagnostics.h"
#include "meter/pause.h"
#include "meter/vantrelcomm.h"
#include "meter/widetext_win32.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvex::PortEvent;

constexpr DWORD kInputQueueBytes = 1000;
constexpr DWORD kOutputQueueBytes = 1024;
constexpr int kWriteLimitMs = 10000;  // longest wait for one write to complete
constexpr int kWatcherEventWaitMs = 10000;
constexpr DWORD kHoldRecheckMs = 100;  // safety net; holds normally end by a wake
constexpr DWORD kSliceMs = 20;         // how often a pending wait looks at the port and the clock
constexpr DWORD kRearmRestMs = 5;      // rest before re-arming a wait the driver ended idle
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr DWORD kPurgeInput = PURGE_RXABORT | PURGE_RXCLEAR;

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t AsValue(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// An event object for one overlapped operation or wait, closed with its scope.
class OwnedEvent {
  public:
    explicit OwnedEvent(BOOL manualReset)
        : m_handle(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
    ~OwnedEvent() {
        if (m_handle != nullptr) CloseHandle(m_handle);
    }
    OwnedEvent(const OwnedEvent&) = delete;
    OwnedEvent& operator=(const OwnedEvent&) = delete;

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

  private:
    HANDLE m_handle;
};

// COM5 becomes \\.\COM5; a name that already is a device path is used as it stands.
std::wstring DevicePath(const std::string& portName) {
    const std::wstring name = tarvex::win32::Wide(portName);
    return name.rfind(L"\\\\", 0) == 0 ? name : L"\\\\.\\" + name;
}

// One name per port, whatever its spelling (com5, COM5, \\.\COM5); object names hold no '\'.
std::wstring ClaimName(const std::string& portName) {
    std::wstring name = DevicePath(portName).substr(4);
    for (wchar_t& c : name) c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towupper(c));
    return L"Local\\Tarvex.SerialPort." + name;
}

// The driver's exclusive open keeps other programs out; this claim also holds where the serial
// layer ignores exclusive opens. Null when another holder has the port.
HANDLE ClaimPort(const std::string& portName) {
    SetLastError(ERROR_SUCCESS);
    HANDLE claim = CreateMutexW(nullptr, FALSE, ClaimName(portName).c_str());
    if (claim != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(claim);
        return nullptr;
    }
    return claim;
}

// Raw 8-bit line: binary frames carry every byte value, so no byte may be taken for software flow
// control, replaced or dropped. Many drivers refuse 1.5 stop bits with 8 data bits; the port then
// gets 2, the nearest setting, rather than failing to open.
bool ApplyLineSettings(HANDLE port, unsigned baudRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) return false;
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    for (const BYTE stopBits : {BYTE{ONE5STOPBITS}, BYTE{TWOSTOPBITS}}) {
        dcb.StopBits = stopBits;
        if (SetCommState(port, &dcb)) return true;
    }
    return false;
}

void ApplyTimeouts(HANDLE port) {
    COMMTIMEOUTS timeouts{};
    GetCommTimeouts(port, &timeouts);
    timeouts.ReadIntervalTimeout = 1000;
    timeouts.ReadTotalTimeoutMultiplier = 100;
    timeouts.ReadTotalTimeoutConstant = 2000;
    timeouts.WriteTotalTimeoutMultiplier = 100;
    timeouts.WriteTotalTimeoutConstant = 2000;
    SetCommTimeouts(port, &timeouts);  // a port that keeps its own time-outs still works
}

// Bytes waiting in the driver's input queue; -1 when the port no longer answers (unplugged).
// Clears the port's error state, as every query of it does.
int QueuedBytes(HANDLE port, DWORD* errors = nullptr) {
    DWORD pending = 0;
    COMSTAT status{};
    if (!ClearCommError(port, &pending, &status)) return -1;
    if (errors != nullptr) *errors = pending;
    return static_cast<int>(status.cbInQue);
}

// Stops an overlapped operation and waits until the system no longer uses `op`.
DWORD Abandon(HANDLE port, OVERLAPPED& op) {
    CancelIoEx(port, &op);
    DWORD done = 0;
    GetOverlappedResult(port, &op, &done, TRUE);
    return done;
}

// Waits at most `limitMs` of link time for a pending transfer, in slices so that a cancelled
// operation stops at once. Returns the bytes transferred, those before an abandon included.
int FinishTransfer(HANDLE port, OVERLAPPED& op, int limitMs) {
    const auto deadline = Clock::now() + tarvex::LinkDuration(limitMs);
    while (WaitForSingleObject(op.hEvent, kSliceMs) == WAIT_TIMEOUT) {
        if (Clock::now() >= deadline || tarvex::OperationCancelled()) {
            return static_cast<int>(Abandon(port, op));
        }
    }
    DWORD done = 0;
    GetOverlappedResult(port, &op, &done, FALSE);
    return static_cast<int>(done);
}

std::optional<PortEvent> EventOf(DWORD mask) {
    if (mask & EV_ERR) return PortEvent::LineError;
    if (mask & EV_RXCHAR) return PortEvent::Received;
    return std::nullopt;
}

// What the port says between slices of a pending wait: gone, bytes waiting, or nothing yet.
std::optional<PortEvent> LookAtPort(HANDLE port) {
    const int queued = QueuedBytes(port);
    if (queued < 0) return PortEvent::LineError;
    if (queued > 0) return PortEvent::Received;
    return std::nullopt;
}

// One overlapped comm-event wait. Nothing when the driver ended or refused it without an event.
std::optional<PortEvent> WaitOnce(HANDLE port, HANDLE commEvent, HANDLE wake,
                                  Clock::time_point deadline) {
    OVERLAPPED op{};
    op.hEvent = commEvent;
    ResetEvent(commEvent);
    DWORD mask = 0;
    if (WaitCommEvent(port, &mask, &op)) return EventOf(mask);
    if (GetLastError() != ERROR_IO_PENDING) return LookAtPort(port);
    const HANDLE handles[] = {commEvent, wake};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, kSliceMs);
        if (woke == WAIT_OBJECT_0) {
            DWORD ignored = 0;
            return GetOverlappedResult(port, &op, &ignored, FALSE) ? EventOf(mask)
                                                                   : LookAtPort(port);
        }
        std::optional<PortEvent> ended;
        if (woke == WAIT_OBJECT_0 + 1) {
            ended = PortEvent::Woken;
        } else if (woke != WAIT_TIMEOUT) {
            ended = PortEvent::LineError;
        } else if (const auto seen = LookAtPort(port)) {
            ended = seen;  // a vanished device may never complete the wait
        } else if (Clock::now() >= deadline) {
            ended = PortEvent::TimedOut;
        }
        if (ended) {
            Abandon(port, op);
            return ended;
        }
    }
}

// Waits up to the watcher's 10000 ms for a port event. A driver may end a wait without an event
// or refuse it at once (wine on a pseudo-terminal does both); the wait is then re-armed after a
// short rest, within the same limit.
PortEvent WaitForPortEvent(HANDLE port, HANDLE commEvent, HANDLE wake) {
    const auto deadline = Clock::now() + tarvex::LinkDuration(kWatcherEventWaitMs);
    for (;;) {
        if (const auto event = WaitOnce(port, commEvent, wake, deadline)) return *event;
        if (const auto seen = LookAtPort(port)) return *seen;
        if (Clock::now() >= deadline) return PortEvent::TimedOut;
        if (WaitForSingleObject(wake, kRearmRestMs) == WAIT_OBJECT_0) return PortEvent::Woken;
    }
}

}  // namespace

std::intptr_t CVantrelComm::OpenPort(const std::string& portName, unsigned baudRate) {
    ClosePort();
    StopWatcher();  // no watcher may look at m_hComm while it changes
    HANDLE claim = ClaimPort(portName);
    if (claim == nullptr) return -1;
    HANDLE port = CreateFileW(DevicePath(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        CloseHandle(claim);
        return -1;
    }
    // A port whose line cannot be set up is released: left open, it would pass for a connected
    // meter while speaking at the wrong settings.
    if (!SetupComm(port, kInputQueueBytes, kOutputQueueBytes)) {
        CloseHandle(port);
        CloseHandle(claim);
        return -1;
    }
    ApplyTimeouts(port);
    if (!ApplyLineSettings(port, baudRate)) {
        CloseHandle(port);
        CloseHandle(claim);
        return -1;
    }
    PurgeComm(port, kPurgeAll);
    m_hComm = AsValue(port);
    m_hClaim = AsValue(claim);
    return m_hComm;
}

void CVantrelComm::ClosePort() {
    if (!IsOpen()) return;
    ReleaseWatcher();
    PurgeComm(AsHandle(m_hComm), kPurgeAll);
    CloseHandle(AsHandle(m_hComm));
    m_hComm = kClosed;
    CloseHandle(AsHandle(m_hClaim));
    m_hClaim = -1;
}

int CVantrelComm::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) return 0;
    const HANDLE port = AsHandle(m_hComm);
    QueuedBytes(port);
    // Stale input goes; the output queue stays, since its bytes were already counted as written.
    PurgeComm(port, kPurgeInput);
    const OwnedEvent done(TRUE);
    if (bytes.empty() || !done) return 0;
    OVERLAPPED op{};
    op.hEvent = done.Get();
    DWORD written = 0;
    if (WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &op)) {
        return static_cast<int>(written);
    }
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    const int limitMs =
        static_cast<int>(std::min<std::size_t>(100 * bytes.size() + 2000, kWriteLimitMs));
    return FinishTransfer(port, op, limitMs);
}

int CVantrelComm::ReadBytes(std::span<std::uint8_t> buffer, int timeoutMs) {
    if (!IsOpen()) return 0;
    const HANDLE port = AsHandle(m_hComm);
    DWORD errors = 0;
    const int waiting = QueuedBytes(port, &errors);
    if (errors != 0) {
        PurgeComm(port, kPurgeInput);
        return 0;
    }
    const OwnedEvent done(TRUE);
    if (waiting <= 0 || buffer.empty() || !done) return 0;
    std::fill_n(buffer.begin(), std::min<std::size_t>(4, buffer.size()), std::uint8_t{0});
    const auto want = static_cast<DWORD>(std::min(buffer.size(), static_cast<std::size_t>(waiting)));
    OVERLAPPED op{};
    op.hEvent = done.Get();
    DWORD got = 0;
    if (ReadFile(port, buffer.data(), want, &got, &op)) return static_cast<int>(got);
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    return FinishTransfer(port, op, timeoutMs);
}

// A device that was unplugged no longer answers a query of its line settings.
// The port's comm events belong to the watcher thread (one WaitCommEvent per handle), so the rest
// of a reply is looked for in millisecond steps.
bool CVantrelComm::WaitForInput(Clock::time_point deadline) {
    while (IsOpen() && QueuedInput() == 0) {
        if (Clock::now() >= deadline || !tarvex::Pause(1)) return false;
    }
    return IsOpen();
}

bool CVantrelComm::LineHungUp() const {
    if (!IsOpen()) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    return !GetCommState(AsHandle(m_hComm), &dcb);
}

bool CVantrelComm::OpenWake() {
    const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hWake = wake != nullptr ? AsValue(wake) : -1;
    return wake != nullptr;
}

void CVantrelComm::CloseWake() {
    if (m_hWake != -1) CloseHandle(AsHandle(m_hWake));
    m_hWake = -1;
}

void CVantrelComm::WakeWatcher() const {
    if (m_hWake != -1) SetEvent(AsHandle(m_hWake));
}

void CVantrelComm::WatchPort() {
    const OwnedEvent commEvent(TRUE);
    if (!commEvent) {
        tarvex::ShowMessage("error!");
        return;
    }
    const HANDLE port = AsHandle(m_hComm);
    if (!SetCommMask(port, EV_RXCHAR | EV_ERR)) return;
    const HANDLE wake = AsHandle(m_hWake);
    WatchLoop([&] { return WaitForPortEvent(port, commEvent.Get(), wake); });
}

void CVantrelComm::WaitWhileHeld() const {
    while (m_bHold != 0 && m_bWaitRun != 0) WaitForSingleObject(AsHandle(m_hWake), kHoldRecheckMs);
}

int CVantrelComm::QueuedInput() const { return std::max(QueuedBytes(AsHandle(m_hComm)), 0); }
