#pragma once

#include <functional>
#include <string>
#include <string_view>

// The link's two ways of speaking to people: trace lines for developers (stderr) and the rare
// message for the operator, which the user interface shows as a message box.
namespace tarvex {

// Writes one diagnostic trace line to stderr.
void Trace(std::string_view text);

using MessageHook = std::function<void(const std::string& text)>;

// The user interface installs how operator messages are shown; without a hook they go to stderr.
// May be called from any thread; the hook itself is called on the thread that raises the message.
void SetMessageHook(MessageHook hook);
void ShowMessage(const std::string& text);

}  // namespace tarvex
