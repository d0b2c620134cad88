// Modal message boxes: a caption, a text with line breaks, an icon and a row of buttons.
#pragma once

#include "platform/Types.h"
#include "platform/controls/Dialog.h"

#include <cstdint>

namespace platform {

// Box types: the low four bits pick the buttons, the next four the icon.
enum : uint32_t {
    kBoxOk = 0x00,
    kBoxOkCancel = 0x01,
    kBoxYesNo = 0x04,
    kBoxButtonMask = 0x0F,
    kBoxIconError = 0x10,
    kBoxIconQuestion = 0x20,
    kBoxIconWarning = 0x30,
    kBoxIconInformation = 0x40,
    kBoxIconMask = 0xF0,
};

// Shows the box owned by `owner` (may be null), centred on the owner or the screen, and waits
// for an answer in its own message loop: kIdOk, kIdCancel, kIdYes or kIdNo. Enter presses the
// focused button (the first one at the start), Escape answers kIdCancel when the box has a
// Cancel button and kIdOk for a lone OK; a box without either ignores it. The owner is disabled
// while the box is open. 0 when the box could not be shown or a quit message ended it (the quit
// is posted again for the caller's loop). An unknown button type shows OK.
int32_t messageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type);

}  // namespace platform
