#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "meter/outcome.h"

// What a meter operation, running on its worker thread, may do to its page. The page implements
// it by running each call on the user-interface thread; tests implement it with a recorder.
// Texts are UTF-8. Once the page is closing, every call returns at once without effect and
// reports the cancellation (Cancel, nothing, false); the operation then ends without sending
// anything more.
namespace tarvex {

// SetDiscardCancel: the window's question before it closes with edits not set; its Set answers
// Ok, its Discard answers Discard.
enum class MessageButtons { Ok, OkCancel, SetDiscardCancel };
enum class MessageIcon { None, Exclamation };
enum class MessageAnswer { Ok, Cancel, Discard };

inline constexpr const char* kMessageCaption = "Tarvex";

// How far an operation has come with the meter: `done` of `total` `items` ("rows", "records",
// "factors") read or written.
struct MeterStep {
    enum class Kind { Reading, Writing };
    Kind kind = Kind::Reading;
    int done = 0;
    int total = 0;
    const char* items = "";
};

class IPageHost {
  public:
    virtual ~IPageHost() = default;

    // A modal message box; its answer (Ok for a plain message, Cancel when the page closes).
    virtual MessageAnswer ShowMessage(const std::string& text,
                                      MessageButtons buttons = MessageButtons::Ok,
                                      MessageIcon icon = MessageIcon::None) = 0;
    // A plain message with details the operator may unfold (which ports were tried and why).
    // A host without room for details shows the text alone.
    virtual void ShowDetailedMessage(const std::string& text, const std::string& /*details*/) {
        ShowMessage(text);
    }

    // Enables or disables the buttons `ids` in one step on the page.
    virtual void EnableButtons(std::span<const int> ids, bool enabled) = 0;
    // The operation has ended: enables its buttons `ids` and marks the page idle, in one step,
    // so a click can start the next operation only once this one no longer uses the link.
    virtual void EndOperation(std::span<const int> ids) = 0;

    // An edit's text; nothing when the page is closing.
    virtual std::optional<std::string> EditText(int id) = 0;
    // The text of an edit or a static text.
    virtual void SetText(int id, const std::string& text) = 0;
    virtual void ShowControl(int id, bool visible) = 0;
    virtual void SetProgressRange(int id, int lower, int upper) = 0;
    virtual void SetProgressPos(int id, int position) = 0;

    // Runs `call` on the page's user-interface thread and waits for it: how a worker hands
    // decoded values to the tables that the page paints from. False when the page is closing
    // (then `call` does not run).
    virtual bool RunOnPage(std::function<void()> call) = 0;

    // The operation has its meter: on `port`, with `identity` (meter/portidentity.h: "none" for a
    // port that tells none). A host without a status line lets it pass.
    virtual void MeterConnected(const std::string& /*port*/, const std::string& /*identity*/) {}
    // How far the operation has come, for a status line.
    virtual void ShowStep(const MeterStep& /*step*/) {}
    // The meter on the operation's port needed the described pacing: the port keeps it until the
    // program ends. Said once, with the operation's message; a status line keeps saying it.
    virtual void PortKeepsPacing() {}

    // How the operation ended, told after its buttons and its message. A page has nothing to do
    // with it (the message says it all); a console turns it into its exit status.
    virtual void OperationEnded(Outcome outcome) { static_cast<void>(outcome); }
};

}  // namespace tarvex
