/*
 * Trace lines go straight to stderr, while operator messages pass through one process-wide hook
 * and fall back to Trace when none is set.
 */
#include "meter/diagnostics.h"

#include <cstdio>
#include <mutex>

namespace tarvex {
namespace {
std::mutex g_hookMutex;  // guards g_hook
MessageHook g_hook;
}  // namespace

void Trace(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void SetMessageHook(MessageHook hook) {
    const std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

void ShowMessage(const std::string& text) {
    MessageHook hook;
    {
        // Copied under the lock but called outside it, so a hook may itself call SetMessageHook
        // without deadlock.
        const std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook) {
        hook(text);
    } else {
        Trace(text);
    }
}

}  // namespace tarvex
