// The standard controls the platform ships for every module: buttons, static texts, single-line
// edit fields and drop-down lists, with their class names, styles, messages and notifications.
// They are system classes (visible to every module), registered by registerStandardControls.
#pragma once

#include "platform/Graphics.h"
#include "platform/Messages.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Registers every standard class that is not registered yet: safe to call any number of times,
// and again after the layer was shut down and started anew. The message box and dialog calls
// run it themselves; a module that creates controls with createWindow calls it first.
// False when a class could not be registered.
bool registerStandardControls();

// Class names (compared without regard to case).
inline constexpr const char* kButtonClass = "Button";
inline constexpr const char* kStaticClass = "Static";
inline constexpr const char* kEditClass = "Edit";
inline constexpr const char* kComboBoxClass = "ComboBox";
inline constexpr const char* kDropListClass = "ComboDropList";   // a drop-down list's popup
inline constexpr const char* kDialogClass = "Dialog";

// ---- Messages every control understands ---------------------------------------------------
// kMsgSetFont, kMsgGetFont and kMsgGetDialogCode (platform/Messages.h); the latter answers
// these flags.

enum : uint32_t {
    kDialogWantsArrows = 0x0001,
    kDialogWantsAllKeys = 0x0004,   // even Enter, Escape and Tab (an open drop-down list)
    kDialogWantsChars = 0x0080,
    kDialogIsDefaultButton = 0x0010,
    kDialogIsPushButton = 0x0020,
    kDialogIsStatic = 0x0100,
};

// The notification a control sends its parent: kMsgCommand with word = id | code << 16 and
// long = the control's window.
MsgResult notifyParent(WindowHandle control, uint32_t code);

// What kMsgDrawItem carries in its long (an owner-drawn static).
enum : uint32_t { kItemStateDisabled = 0x0004, kItemStateFocus = 0x0010 };
struct DrawItemInfo {
    int32_t controlId;
    WindowHandle control;
    ContextHandle context;   // the control's paint context, clipped to it
    Bounds bounds;           // the control's client rectangle
    uint32_t state;          // kItemState* flags
};

// ---- Button -------------------------------------------------------------------------------

enum : uint32_t {
    kButtonPush = 0x0000,
    kButtonDefaultPush = 0x0001,   // the dialog's Enter button: a heavier frame
    kButtonAutoCheckBox = 0x0003,  // toggles itself on a click
    kButtonGroupBox = 0x0007,      // a framed caption; takes no input
    kButtonTypeMask = 0x000F,
};
enum : uint32_t {
    kButtonGetCheck = 240,   // answer: kUnchecked or kChecked
    kButtonSetCheck = 241,   // word: kUnchecked or kChecked
    kButtonGetState = 242,   // answer: check state | kButtonStatePushed | kButtonStateFocus
    kButtonSetState = 243,   // word: nonzero shows the button pushed in
    kButtonSetStyle = 244,   // word: new button type (push <-> default push); long: repaint
    kButtonClick = 245,      // acts as a full click: toggles a check box and notifies
};
enum : uint32_t { kUnchecked = 0, kChecked = 1 };
enum : uint32_t { kButtonStatePushed = 0x0004, kButtonStateFocus = 0x0008 };
enum : uint32_t { kButtonClicked = 0 };   // notification

// ---- Static -------------------------------------------------------------------------------

// Group boxes, black frames and sunken statics without text are frames (kExStyleTransparent):
// they stay below the controls made after them, and the pointer passes through them.

enum : uint32_t {
    kStaticLeft = 0x0000,
    kStaticCenter = 0x0001,
    kStaticRight = 0x0002,
    kStaticBlackFrame = 0x0007,    // a one-pixel frame in the window-frame colour, no text
    kStaticOwnerDraw = 0x000D,     // the parent draws it on kMsgDrawItem
    kStaticTypeMask = 0x001F,
    kStaticNoPrefix = 0x0080,      // '&' is shown as it stands
    kStaticNotify = 0x0100,        // clicks notify the parent
    kStaticSunken = 0x1000,        // a sunken edge around it
};
enum : uint32_t { kStaticClicked = 0 };   // notification (kStaticNotify only)

// ---- Edit (single line) -------------------------------------------------------------------

enum : uint32_t {
    kEditLeft = 0x0000,
    kEditSunken = 0x0800,          // a sunken client edge inside the control's bounds
};
enum : uint32_t {
    kEditGetSelection = 176,   // answer: start | end << 16 (byte offsets); word, long: uint32_t* or null
    kEditSetSelection = 177,   // word: start; long: end (-1: the end of the text); start -1 clears
    kEditReplaceSelection = 194,  // long: const char* (UTF-8); notifies a change
};
enum : uint32_t {
    kEditSetFocusNote = 0x0100,
    kEditKillFocusNote = 0x0200,
    kEditChange = 0x0300,
};

// ---- Drop-down list (combo box, list only) ------------------------------------------------

enum : uint32_t {
    kComboDropDownList = 0x0003,
    kComboVerticalScroll = 0x0200,   // accepted for the shape of a style; the list always scrolls
    kComboBorder = 0x0400,           // accepted; the field always has a border
};
// Answer of the item messages on failure.
constexpr MsgResult kComboError = -1;
enum : uint32_t {
    kComboAddString = 323,      // long: const char*; answer: index or kComboError
    kComboDeleteString = 324,   // word: index; answer: remaining count or kComboError
    kComboGetCount = 326,
    kComboGetCurrentSelection = 327,   // answer: index or kComboError when none
    kComboGetItemText = 328,    // word: index; long: ComboItemText*; answer: bytes copied
    kComboGetItemTextLength = 329,
    kComboInsertString = 330,   // word: index (-1: at the end); long: const char*
    kComboResetContent = 331,
    kComboSetCurrentSelection = 334,   // word: index (-1 clears); answer: index or kComboError
    kComboShowDropDown = 335,   // word: nonzero opens the list, zero closes it
    kComboGetDroppedState = 343,
};
// Where kComboGetItemText copies an item: at most size-1 bytes, NUL-terminated, never splitting
// a UTF-8 sequence.
struct ComboItemText {
    char* buffer;
    int32_t size;
};
enum : uint32_t {
    kComboSelectionChange = 1,   // notification
    kComboDropDown = 7,
    kComboCloseUp = 8,
};

// ---- Small helpers over the messages above -------------------------------------------------

bool setControlFont(WindowHandle control, FontHandle font, bool redraw = true);
bool isButtonChecked(WindowHandle button);
void checkButton(WindowHandle button, bool checked);
// Item text of a drop-down list into buffer (see ComboItemText); -1 for a bad index.
int getComboItemText(WindowHandle combo, int32_t index, char* buffer, int32_t size);

// ---- Cut texts -----------------------------------------------------------------------------
// A layout or a face whose texts do not fit shows up as ink outside the box a control gives
// its text (its client area minus its edges and margins). While watched, every control notes
// each text it draws that way; a window drawing its own text notes it with noteTextPlacement.

struct CutText {
    std::string text;   // the line as drawn, mnemonics resolved
    Bounds box;         // the room the control gives it, in the control's client pixels
    Bounds ink;         // the pixels the text covers there
};

void watchCutTexts(bool on);
// The texts noted since the last call, each once, in the order first drawn.
std::vector<CutText> takeCutTexts();
// Notes `text` (UTF-8, bytes < 0: to the NUL) drawn with its top-left corner at (x, y) when
// watched and its ink leaves `box`.
void noteTextPlacement(ContextHandle context, const char* text, int32_t bytes, int32_t x,
                       int32_t y, const Bounds& box);

}  // namespace platform
