// Modal dialogs built from a DIALOG template resource (UTF-8 text, one statement a line) with a
// dialog procedure, and the template parser on its own so a module can check its resources.
#pragma once

#include "platform/Messages.h"
#include "platform/ModuleAbi.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Answers nonzero when it handled the message. kMsgInitDialog carries the window that will get
// the focus in its word and the caller's parameter in its long; answering nonzero accepts that
// focus.
using DialogProc = MsgResult (*)(WindowHandle dialog, uint32_t message, MsgWord word,
                                 MsgLong param);

enum : uint32_t {
    kIdOk = 1,
    kIdCancel = 2,
    kIdYes = 6,
    kIdNo = 7,
};

// One CONTROL statement. Positions are dialog units.
struct DialogControlTemplate {
    std::string className;   // "STATIC", "BUTTON", "EDIT" or "COMBOBOX"
    int32_t id = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t style = 0;      // the control style bits the flags name
    std::string text;        // escapes resolved
};

struct DialogTemplate {
    int32_t x = 0, y = 0, width = 0, height = 0;   // dialog units
    uint32_t style = 0;      // window style bits (kStyle*)
    uint32_t exStyle = 0;    // kExStyleModalFrame for "modalframe"
    int32_t fontPoints = 0;  // 0: no FONT statement, the system font
    std::string fontFace;
    std::string caption;
    std::vector<DialogControlTemplate> controls;
};

// Reads a template. Unknown statements, classes or flags, bad numbers, sizes out of range,
// unterminated strings and a missing DIALOG statement fail with a reason naming the line.
bool parseDialogTemplate(const char* text, size_t size, DialogTemplate* out,
                         std::string* whyNot = nullptr);

// Runs a modal dialog from DIALOG resource `id` of `module`, owned by `owner` (may be null),
// and returns the value given to endDialog; -1 when the resource is missing or malformed or the
// window cannot be made. The owner is disabled while the dialog is open and enabled again
// (when it was enabled before) before the dialog window is destroyed. A quit message ends the
// dialog with 0 and is posted again for the caller's loop.
MsgResult dialogBox(ModuleHandle module, uint32_t id, WindowHandle owner, DialogProc procedure,
                    MsgLong initParam = 0);
MsgResult dialogBoxFromTemplate(const DialogTemplate& dialogTemplate, ModuleHandle module,
                                WindowHandle owner, DialogProc procedure, MsgLong initParam = 0);
// Ends the dialog's loop with `result` once the current message has been handled.
bool endDialog(WindowHandle dialog, MsgResult result);

// Dialog units to pixels for the dialog's font: x × average character width / 4 and
// y × font height / 8 (integer, truncated).
Point dialogUnitsToPixels(WindowHandle dialog, int32_t x, int32_t y);

// Moves `window` (keeping its size, z-order and activation) so that its centre is the centre of
// `reference`'s outer rectangle, or of the screen when reference is null. Halves truncate.
bool centreWindow(WindowHandle window, WindowHandle reference);

// Dialog items: a child by id.
WindowHandle getDialogItem(WindowHandle dialog, int32_t id);
bool setDialogItemText(WindowHandle dialog, int32_t id, const char* text);
int getDialogItemText(WindowHandle dialog, int32_t id, char* buffer, int size);

// The dialog keyboard for a message taken from the queue: Tab and Shift+Tab move the focus over
// enabled, visible tab-stop controls; Enter sends the command of the focused push button, or of
// the default push button (kIdOk when there is none); Escape sends kIdCancel. True when the
// message was consumed.
bool isDialogMessage(WindowHandle dialog, const Message* message);

}  // namespace platform
