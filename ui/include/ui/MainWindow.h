// The filter's main window, "Tänjverk" ("WarpMainClass"): the modal dialog of a filtering run.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "platform/ModuleAbi.h"
#include "platform/Types.h"
#include "tools/DialogRoles.h"

namespace smudra {

// What the main window asks of the run that opened it.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    // The system colours changed: the module's system-colour stage runs (palettes and the
    // bitmaps of the panel, tool bar and slider are rebuilt).
    virtual void systemColoursChanged() = 0;
};

// Shows the main window over the disabled host window and runs its modal loop until OK,
// Cancel, a failure or a quit message; leaves the answer in the module's result code
// (0 = OK, -128 = Cancel). Throws ErrData when the window cannot be created or the loop fails.
// On every way out the window is gone and the host window enabled again.
void runMainWindow(MainWindowHost& host);

// Empties the message queue: each message goes to the keyboard filter, then the popup slider,
// and is dispatched when neither took it. True when a quit message was taken.
bool pumpMessages();

// Registered at library attach, unregistered before unload.
void registerMainWindowClass(ModuleHandle module);
void unregisterMainWindowClass(ModuleHandle module);

// The main window while the dialog is open; null otherwise.
platform::WindowHandle mainWindow();
// Gives the keyboard focus to the preview view.
void focusViewWindow();

// The dialog's roles as the main window installs them while it exists: the options panel, the
// tool bar, the preview view, the brush outline and the main window's end of the dialog.
DialogRoles dialogRolesOfMainWindow();

// Where the window opens: the saved rectangle when at least 100 × 100 pixels of it lie on
// `screen`, else 20 pixels in from every edge of the screen. Screen pixels.
Rect mainWindowRect(bool haveSaved, const Rect& saved, const Rect& screen);

// Fits the layout table to the main window's real client size: the controls right of the view
// keep their distance from the right edge, the view takes the extra room.
void adaptLayout(platform::WindowHandle window);

}  // namespace smudra
