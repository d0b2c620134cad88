// Texts and message boxes over the module's string resources, and the busy cursor.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace smudra {

// Size of the shared text buffer: every text the module reads fits in 127 bytes.
inline constexpr int kTextBufferSize = 128;

// Ids up to 32766 come from the string table, larger ids from the message tables (the
// module's, then the system's); an id neither knows gives "MSG%08X". Returns the one shared
// buffer, overwritten by the next call.
const char* loadText(std::uint32_t id);

// Message box types (icon and buttons) and answers.
enum : std::uint32_t { kMessageOk = 0x00, kMessageIconError = 0x10 };
enum : int { kAnswerOk = 1, kAnswerCancel = 2 };

// Shows text `id` formatted printf-style with the arguments (string-table ids) or with the
// arguments ignored (message-table ids), captioned with text 592, owned by the main window.
// Returns the button the user pressed.
int showMessage(std::uint32_t type, std::uint32_t id, ...);

// On: the system wait cursor. Off: the preview view shows the current tool's cursor again.
void setBusyCursor(bool on);

// What a message box needs of the dialog: the window that owns it, and the preview's cursor,
// which becomes the arrow over the box and comes back after it (also how setBusyCursor(false)
// gives the tool's cursor back). The dialog installs its own while its main window exists;
// outside a dialog a box has no owner and the cursor is left as it is.
class MessageOwner {
public:
    virtual ~MessageOwner() = default;
    virtual platform::WindowHandle ownerWindow() { return nullptr; }
    virtual void showArrow() {}
    virtual void restoreCursor() {}
};
// Null puts the do-nothing owner back.
void installMessageOwner(MessageOwner* owner);
MessageOwner& messageOwner();

// The text showMessage built last (its formatted form, cut to 255 bytes).
const char* lastMessageText();

}  // namespace smudra
