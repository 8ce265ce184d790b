#pragma once

#include <string>

// What a meter operation, running on its worker thread, may do to its page. The page implements
// it by running each call on the user-interface thread; tests implement it with a recorder.
// Texts are UTF-8.
namespace tarvex {

enum class MessageButtons { Ok, OkCancel };
enum class MessageIcon { None, Exclamation };
enum class MessageAnswer { Ok, Cancel };

inline constexpr const char* kMessageCaption = "Tarvex";

class IPageHost {
  public:
    virtual ~IPageHost() = default;

    // A modal message box; its answer (Ok for a plain message).
    virtual MessageAnswer ShowMessage(const std::string& text,
                                      MessageButtons buttons = MessageButtons::Ok,
                                      MessageIcon icon = MessageIcon::None) = 0;
    virtual void EnableButton(int id, bool enabled) = 0;
    virtual std::string EditText(int id) = 0;
    virtual void SetEditText(int id, const std::string& text) = 0;
};

}  // namespace tarvex
