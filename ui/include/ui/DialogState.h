// What the dialog keeps while its main window is open: one object, owned by the run of the main
// window, so nothing of one dialog outlives it or leaks into the next.
#pragma once

#include "platform/Types.h"

namespace smudra {

class MainWindowHost;

struct DialogState {
    MainWindowHost* host = nullptr;              // the run that opened the dialog
    platform::WindowHandle mainWindow = nullptr;  // the WarpMainClass window; null once destroyed
    platform::WindowHandle hostWindow = nullptr;  // the host's main window, disabled meanwhile
    platform::WindowHandle viewWindow = nullptr;  // the preview view, once focusViewWindow found it
    platform::Point lastMessagePosition;          // screen position of the last message taken
    bool dialogDone = false;                      // OK, Cancel or a failure closed the window
    bool coloursChanged = false;                  // consumed by the next background erase
};

}  // namespace smudra
