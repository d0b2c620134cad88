// What the dialog keeps: one object, owned by the main window's part of the module. The fonts
// and the layout live for one filtering run (the proxy is sized from the layout before the
// window opens); the window half lives for one runMainWindow, so nothing of one dialog leaks
// into the next.
#pragma once

#include <cstdint>
#include <map>

#include "ui/Messages.h"
#include "platform/Types.h"
#include "ui/Layout.h"
#include "ui/UiFonts.h"

namespace smudra {

class MainWindowHost;

// The fields of one open main window; emptied when runMainWindow starts and when it ends.
struct OpenDialog {
    MainWindowHost* host = nullptr;              // the run that opened the dialog; null when closed
    platform::WindowHandle mainWindow = nullptr;  // the WarpMainClass window; null once destroyed
    platform::WindowHandle hostWindow = nullptr;  // the host's main window, disabled meanwhile
    platform::WindowHandle viewWindow = nullptr;  // the preview view, once focusViewWindow found it
    bool dialogDone = false;                      // OK, Cancel or a failure closed the window
    bool coloursChanged = false;                  // consumed by the next background erase
};

struct DialogState {
    UiFonts fonts;                                // createUiFonts .. deleteUiFonts
    LayoutTable layout{};                         // loadLayout, then adaptLayout at creation
    ShortcutTable shortcuts = kDefaultShortcuts;  // tool letters replaced by loadLayout
    OpenDialog open;                              // while runMainWindow runs

    // The tool bar's tips: whether the host wants them (asked when the bar is built; a host
    // that does not answer keeps the last answer) and the text of the tip on screen.
    bool tipsEnabled = true;
    char tipText[kTextBufferSize] = "";
    // The preview view's window while one exists, and the module cursors loaded for the view
    // by resource id (freed when the view goes and at the run's end).
    platform::WindowHandle previewWindow = nullptr;
    std::map<std::int32_t, platform::CursorHandle> viewCursors;
};

// The module's one dialog state; every window of the dialog reads its fonts and layout here.
DialogState& dialogState();

}  // namespace smudra
