// Registration of the standard classes as system classes, and the small helpers over the
// control messages.
#include "ControlSupport.h"

#include "platform/controls/Controls.h"

namespace platform {

namespace controls {
MsgResult buttonProc(WindowHandle, uint32_t, MsgWord, MsgLong);
MsgResult staticProc(WindowHandle, uint32_t, MsgWord, MsgLong);
MsgResult editProc(WindowHandle, uint32_t, MsgWord, MsgLong);
MsgResult comboProc(WindowHandle, uint32_t, MsgWord, MsgLong);
MsgResult dropListProc(WindowHandle, uint32_t, MsgWord, MsgLong);
MsgResult dialogClassProc(WindowHandle, uint32_t, MsgWord, MsgLong);
}  // namespace controls

// Registers the six standard classes, skipping any whose name is already registered, so a second
// call after a successful one registers nothing and returns true. Returns false when at least one
// registration failed, though it still tries every remaining entry.
bool registerStandardControls()
{
    struct Entry {
        const char* name;
        WindowProc procedure;
        uint32_t style;
        Color background;
    };
    // Only the dialog class gets a painted background, the face colour; every control class has
    // kNoBackground.
    const Entry entries[] = {
        {kButtonClass, controls::buttonProc, 0, kNoBackground},
        {kStaticClass, controls::staticProc, 0, kNoBackground},
        {kEditClass, controls::editProc, 0, kNoBackground},
        {kComboBoxClass, controls::comboProc, 0, kNoBackground},
        {kDropListClass, controls::dropListProc, 0, kNoBackground},
        {kDialogClass, controls::dialogClassProc, 0, systemColorBackground(kColorFace)},
    };
    bool ok = true;
    for (const Entry& entry : entries) {
        WindowClass existing;
        // Checked by lookup rather than a flag: a shut-down layer forgets every class.
        if (findClass(entry.name, nullptr, &existing))
            continue;
        WindowClass windowClass;
        windowClass.name = entry.name;
        windowClass.style = entry.style;
        windowClass.procedure = entry.procedure;
        // Every class reserves one pointer's worth of extra bytes per window.
        windowClass.windowExtraBytes = int32_t(sizeof(void*));
        windowClass.module = nullptr;
        windowClass.cursor = loadCursor(nullptr, kCursorArrow);
        windowClass.background = entry.background;
        // registerClass is called before the && so that a failure does not skip it for later
        // entries; once any call fails, ok stays false.
        ok = registerClass(windowClass) && ok;
    }
    return ok;
}

// Sends kMsgCommand with the control's id and the notification code packed into the word and the
// control's handle as param. A window without a parent reports to its owner instead, and 0 comes
// back when it has neither.
MsgResult notifyParent(WindowHandle control, uint32_t code)
{
    WindowHandle parent = getParent(control);
    if (parent == nullptr)
        parent = getOwner(control);
    if (parent == nullptr)
        return 0;
    return sendMessage(parent, kMsgCommand, packWords(uint32_t(getWindowId(control)), code),
                       reinterpret_cast<MsgLong>(control));
}

// False only when the control is not a live window; the control's answer to kMsgSetFont is
// ignored.
bool setControlFont(WindowHandle control, FontHandle font, bool redraw)
{
    if (!isWindow(control))
        return false;
    sendMessage(control, kMsgSetFont, reinterpret_cast<MsgWord>(font), redraw ? 1 : 0);
    return true;
}

bool isButtonChecked(WindowHandle button)
{
    return sendMessage(button, kButtonGetCheck, 0, 0) == kChecked;
}

void checkButton(WindowHandle button, bool checked)
{
    sendMessage(button, kButtonSetCheck, checked ? kChecked : kUnchecked, 0);
}

// Returns the number of characters copied, or -1 when the buffer is null, the size is zero or
// negative, or the combo answers with a negative count. In that last case the buffer is emptied
// first. The index goes through intptr_t so that a negative index keeps its sign in the word.
int getComboItemText(WindowHandle combo, int32_t index, char* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return -1;
    ComboItemText request{buffer, size};
    MsgResult copied = sendMessage(combo, kComboGetItemText, MsgWord(intptr_t(index)),
                                   reinterpret_cast<MsgLong>(&request));
    if (copied < 0) {
        buffer[0] = '\0';
        return -1;
    }
    return int(copied);
}

}  // namespace platform
