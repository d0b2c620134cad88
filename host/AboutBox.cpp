// The modal about box from dialog resource 104.
#include "host/AboutBox.h"

#include "host/EntryPoint.h"
#include "module/ModuleState.h"
#include "platform/Window.h"
#include "platform/controls/Dialog.h"
#include "resources/StringIds.h"
#include "ui/DialogState.h"

namespace smudra {

// Centres `window` on the bounds of `reference`, or on the screen rectangle kept with the dialog
// fonts when `reference` is null, and moves it without resizing, reordering or activating it. If
// either window's bounds cannot be read, the window stays where it is.
void centreWindow(platform::WindowHandle window, platform::WindowHandle reference) {
    platform::Bounds target{};
    if (reference != nullptr) {
        if (!platform::getWindowBounds(reference, &target)) return;
    } else {
        const Rect& screen = dialogState().fonts.screen;
        target = platform::Bounds{screen.x, screen.y, screen.x + screen.width, screen.y + screen.height};
    }
    platform::Bounds own{};
    if (!platform::getWindowBounds(window, &own)) return;
    // For example, a target from 0 to 1920 across gives a centre of 960, so a 400-wide window gets
    // its left edge at 960 - 200 = 760.
    std::int32_t centreX = target.left + target.width() / 2;
    std::int32_t centreY = target.top + target.height() / 2;
    platform::setWindowPos(window, nullptr, centreX - own.width() / 2, centreY - own.height() / 2, 0, 0,
                           platform::kPosNoSize | platform::kPosNoZOrder | platform::kPosNoActivate);
}

// Returns 1 for the messages it handles and 0 to leave the rest to the dialog manager's default
// handling.
platform::MsgResult aboutDialogProc(platform::WindowHandle dialog, std::uint32_t message,
                                    platform::MsgWord word, platform::MsgLong) {
    switch (message) {
    case platform::kMsgInitDialog:
        smudra::centreWindow(dialog, nullptr);  // ours: the screen of the dialog fonts
        return 1;  // the default focus is accepted
    case platform::kMsgPaint: {
        // The static texts draw themselves.
        platform::PaintInfo paint;
        platform::beginPaint(dialog, &paint);
        platform::endPaint(dialog, &paint);
        return 1;
    }
    case platform::kMsgCommand:
        // Only the OK button closes the box through a command. Every other command id is left
        // unhandled.
        if (platform::lowWord(word) != platform::kIdOk) return 0;
        platform::endDialog(dialog, 1);
        return 1;
    // A click with any of the three mouse buttons closes the box with the same result as OK.
    case platform::kMsgLeftButtonDown:
    case platform::kMsgRightButtonDown:
    case platform::kMsgMiddleButtonDown:
        platform::endDialog(dialog, 1);
        return 1;
    default: return 0;
    }
}

// The owner arrives as an integer and is cast back to a window handle. The modal box runs until
// `endDialog`.
void showAbout(std::intptr_t ownerWindow) {
    platform::dialogBox(gModule.instance, kDialogAbout, reinterpret_cast<platform::WindowHandle>(ownerWindow),
                        &aboutDialogProc);
}

}  // namespace smudra
