// The filter's main window, "Tänjverk" ("WarpMainClass"): the modal dialog of a filtering run.
#pragma once

#include <cstdint>

#include "platform/ModuleAbi.h"
#include "platform/Types.h"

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
void runMainWindow(MainWindowHost& host);

// Registered at library attach, unregistered before unload.
void registerMainWindowClass(ModuleHandle module);
void unregisterMainWindowClass(ModuleHandle module);

// The main window while the dialog is open; null otherwise.
platform::WindowHandle mainWindow();
// Gives the keyboard focus to the preview view.
void focusViewWindow();
// The screen position carried by the last message the loop took from the queue.
platform::Point lastMessagePosition();

}  // namespace smudra
