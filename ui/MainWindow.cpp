// The main window's modal run.
#include "ui/MainWindow.h"

namespace smudra {

// FIXME: temporary until the main window and its modal loop land (WarpMainClass). No window is
// shown and the result code is left as it is, so a start call goes on as after OK: only a mesh
// loaded from the temporary file (Shift held) changes pixels.
void runMainWindow(MainWindowHost& /*host*/) {}
void registerMainWindowClass(ModuleHandle /*module*/) {}
void unregisterMainWindowClass(ModuleHandle /*module*/) {}
platform::WindowHandle mainWindow() { return nullptr; }
void focusViewWindow() {}
platform::Point lastMessagePosition() { return {}; }

}  // namespace smudra
