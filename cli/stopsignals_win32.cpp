// Ctrl+C, Ctrl+Break and closing the console window on Windows: the console's control handler
// signals an event that the waiting thread watches.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/stopsignals.h"
#include "meter/pause.h"
#include "meter/wire.h"

namespace tarvex::cli {
namespace {

HANDLE g_stopEvent = nullptr;  // auto-reset: each stop request is consumed by one wait

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    SetEvent(g_stopEvent);
    return TRUE;
}

// Waits until `done` is signalled or a stop request comes; true when the stop came first.
bool StopBefore(HANDLE done) {
    const HANDLE handles[] = {g_stopEvent, done};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// An event owned by its scope.
struct EventHandle {
    EventHandle() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~EventHandle() {
        if (handle != nullptr) CloseHandle(handle);
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
    HANDLE handle;
};

}  // namespace

StopSignals::StopSignals() {
    g_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    CloseHandle(g_stopEvent);
    g_stopEvent = nullptr;
}

bool StopSignals::RunCancellable(const std::function<void()>& work) {
    const EventHandle done;
    std::jthread worker([&work, &done](std::stop_token token) {
        {
            const PauseCancellation cancellation(token);
            work();
        }
        SetEvent(done.handle);
    });
    const bool stopped = StopBefore(done.handle);
    if (stopped) worker.request_stop();
    worker.join();
    return stopped;
}

std::optional<bool> StopSignals::AskYesNo(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    // A console read cannot be interrupted; the reader is left behind when a stop comes first,
    // and the tool ends at once after that.
    struct Answer {
        EventHandle ready;
        std::string text;
    };
    const auto answer = std::make_shared<Answer>();
    std::thread([answer] {
        std::getline(std::cin, answer->text);
        SetEvent(answer->ready.handle);
    }).detach();
    if (StopBefore(answer->ready.handle)) {
        std::fprintf(stderr, "\n");
        return std::nullopt;
    }
    std::string lower;
    for (const char c : answer->text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view trimmed = wire::Trimmed(lower);
    return trimmed == "y" || trimmed == "yes";
}

}  // namespace tarvex::cli
