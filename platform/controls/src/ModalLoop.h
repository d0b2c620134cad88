// The dialog window class's state and the modal loop shared by dialogs and message boxes.
#pragma once

#include "platform/Window.h"
#include "platform/controls/Dialog.h"

namespace platform::controls {

// What a modal loop waits for.
struct ModalRun {
    bool ended = false;
    MsgResult result = 0;
};

struct DialogState {
    DialogProc procedure = nullptr;
    ModalRun* run = nullptr;
    FontHandle font = nullptr;     // the dialog's font
    bool ownsFont = false;
    int32_t charWidth = 4;         // dialog unit bases in pixels
    int32_t charHeight = 8;
    WindowHandle lastFocus = nullptr;   // the control to focus again when the dialog activates
};

// What createWindow passes to a dialog window in CreateInfo::createParam.
struct DialogCreation {
    DialogProc procedure;
    ModalRun* run;
};

DialogState* dialogState(WindowHandle dialog);

// The top-level window that owns a modal window asked to be owned by `window` (a child's
// top-level ancestor); null for null or a dead handle.
WindowHandle modalOwner(WindowHandle window);

// Makes a dialog window (hidden) with the given client size in pixels. Null on failure.
WindowHandle createDialogWindow(const char* caption, uint32_t style, uint32_t exStyle,
                                Point position, Size client, WindowHandle owner,
                                ModuleHandle module, DialogProc procedure, ModalRun* run);

// Sends kMsgInitDialog, applies the focus rule, disables the owner, shows the dialog and pumps
// messages until endDialog or the dialog's destruction, then enables the owner (when it was
// enabled before) and destroys the dialog. A quit message ends the loop with 0 and is posted
// again.
MsgResult runModal(WindowHandle dialog, WindowHandle owner, MsgLong initParam);

}  // namespace platform::controls
