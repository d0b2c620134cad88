// Modal dialogs: the dialog window class, the modal loop, templates turned into windows, the
// dialog keyboard and the centring helper.
#include "ControlSupport.h"
#include "ModalLoop.h"

#include "platform/Module.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"

#include <cstring>

namespace platform {

namespace controls {

// The class name is checked, case-insensitively, before slot 0 is read as a DialogState. A window
// of any other class answers null rather than having its slot misread.
DialogState* dialogState(WindowHandle dialog)
{
    char name[32] = {};
    if (getClassName(dialog, name, int(sizeof name)) == 0 || strcasecmp(name, kDialogClass) != 0)
        return nullptr;
    return stateOf<DialogState>(dialog);
}

// Climbs to the top-level ancestor; a window with no parent is its own answer, and a handle that
// is no window gives null.
WindowHandle modalOwner(WindowHandle window)
{
    if (!isWindow(window))
        return nullptr;
    while (WindowHandle parent = getParent(window))
        window = parent;
    return window;
}

namespace {

// A window counts as its own descendant, so passing the root itself returns true.
bool isDescendant(WindowHandle window, WindowHandle root)
{
    for (WindowHandle w = window; w != nullptr; w = getParent(w))
        if (w == root)
            return true;
    return false;
}

// Judged by the control's own style, so it also answers before the dialog is shown.
bool canTakeFocus(WindowHandle control)
{
    auto style = uint32_t(getWindowValue(control, kValueStyle));
    return (style & kStyleVisible) != 0 && (style & kStyleDisabled) == 0 &&
           (style & kStyleTabStop) != 0;
}

// The next (or previous) tab stop after `from` among the dialog's children, wrapping around.
WindowHandle nextTabStop(WindowHandle dialog, WindowHandle from, bool backward)
{
    // Only direct children are candidates. `from` is matched through isDescendant, so focus inside
    // a grandchild maps to the child that holds it.
    std::vector<WindowHandle> children;
    for (WindowHandle c = getRelated(dialog, Relation::FirstChild); c != nullptr;
         c = getRelated(c, Relation::Next))
        children.push_back(c);
    if (children.empty())
        return nullptr;
    size_t count = children.size();
    // at == count means `from` lies in no child, which includes a null `from`. Forward then starts
    // at index 0 and backward at count-1.
    size_t at = count;
    for (size_t i = 0; i < count; ++i)
        if (isDescendant(from, children[i]))
            at = i;
    for (size_t step = 1; step <= count; ++step) {
        // With 4 children and at = 1, forward tries 2, 3, 0, 1 and backward tries 0, 3, 2, 1. The
        // current child comes last, so it is returned when it is the only tab stop.
        size_t index = at == count ? (backward ? count - step : step - 1)
                                   : (backward ? (at + count - step) % count : (at + step) % count);
        if (canTakeFocus(children[index]))
            return children[index];
    }
    return nullptr;
}

// The first child, in child order, whose dialog code carries the default-button flag; null when
// none does.
WindowHandle findDefaultButton(WindowHandle dialog)
{
    for (WindowHandle c = getRelated(dialog, Relation::FirstChild); c != nullptr;
         c = getRelated(c, Relation::Next))
        if (sendMessage(c, kMsgGetDialogCode, 0, 0) & kDialogIsDefaultButton)
            return c;
    return nullptr;
}

void pressButtonCommand(WindowHandle dialog, int32_t id, WindowHandle control)
{
    // The packed word carries the id with kButtonClicked, and the control goes in param; the
    // control may be null.
    sendMessage(dialog, kMsgCommand, packWords(uint32_t(id), kButtonClicked),
                reinterpret_cast<MsgLong>(control));
}

}  // namespace

// The state is attached before the dialog's procedure sees any message. The DialogCreation is
// copied out because it lives on createDialogWindow's stack only for the length of createWindow.
MsgResult dialogClassProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    if (message == kMsgNonClientCreate) {
        attachState<DialogState>(window);
        const auto* info = reinterpret_cast<const CreateInfo*>(param);
        if (info != nullptr && info->createParam != nullptr) {
            const auto* creation = static_cast<const DialogCreation*>(info->createParam);
            DialogState* state = stateOf<DialogState>(window);
            state->procedure = creation->procedure;
            state->run = creation->run;
        }
        return 1;
    }
    DialogState* state = stateOf<DialogState>(window);
    if (message == kMsgNonClientDestroy) {
        if (state != nullptr) {
            // The font is deleted only when this dialog made it from its template; the shared
            // system font is left alone.
            if (state->ownsFont && state->font != nullptr)
                deleteObject(state->font);
            // The loop learns of a dialog destroyed under it through its run.
            if (state->run != nullptr && !state->run->ended) {
                // A dialog destroyed during the modal loop ends the run with 0; the loop also
                // stops because the window is gone.
                state->run->ended = true;
                state->run->result = 0;
            }
        }
        detachState<DialogState>(window);
        return 0;
    }
    if (state != nullptr && state->procedure != nullptr) {
        // A non-zero answer from the procedure ends the handling. A zero answer falls through to
        // the defaults below, so 0 cannot be returned as a handled answer.
        MsgResult answer = state->procedure(window, message, word, param);
        if (answer != 0)
            return answer;
    }
    switch (message) {
    case kMsgClose:
        // Closing a dialog is the Cancel command, which its procedure decides on.
        pressButtonCommand(window, kIdCancel, getDialogItem(window, kIdCancel));
        return 0;
    case kMsgActivate:
        // The focus leaves with the activation and comes back to the control that had it.
        if (state != nullptr && lowWord(word) == kActivateInactive) {
            WindowHandle focus = getFocus();
            // Only focus strictly inside the dialog is remembered, not the dialog window itself.
            if (focus != nullptr && isDescendant(focus, window) && focus != window)
                state->lastFocus = focus;
            return 0;
        }
        // The remembered control is given focus only while it still exists and is enabled;
        // otherwise the default procedure handles the activation.
        if (state != nullptr && isWindow(state->lastFocus) && isWindowEnabled(state->lastFocus)) {
            setFocus(state->lastFocus);
            return 0;
        }
        return defaultWindowProc(window, message, word, param);
    // Unhandled, both answer 0. For kMsgInitDialog that means runModal does not put the focus on
    // the first tab stop.
    case kMsgInitDialog:
    case kMsgCommand:
        return 0;
    case kMsgGetFont:
        // Falls back to the system font when the state has no font or is missing.
        return reinterpret_cast<MsgResult>(state != nullptr && state->font != nullptr
                                               ? state->font
                                               : systemFont());
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

WindowHandle createDialogWindow(const char* caption, uint32_t style, uint32_t exStyle,
                                Point position, Size client, WindowHandle owner,
                                ModuleHandle module, DialogProc procedure, ModalRun* run)
{
    registerStandardControls();
    // The outer size is grown from the requested client size, so the client area comes out exactly
    // `client`.
    Bounds outer = adjustBoundsForStyle(Bounds{0, 0, client.width, client.height}, style,
                                        exStyle);
    DialogCreation creation{procedure, run};
    // The visible bit is removed so that runModal shows the dialog only after kMsgInitDialog.
    // `creation` is read only while createWindow runs.
    return createWindow(exStyle, kDialogClass, caption != nullptr ? caption : "",
                        style & ~kStyleVisible, position.x, position.y, outer.width(),
                        outer.height(), owner, 0, module, &creation);
}

MsgResult runModal(WindowHandle dialog, WindowHandle owner, MsgLong initParam)
{
    DialogState* state = dialogState(dialog);
    // Answers -1 for a window that is not a dialog, or for a dialog with no run.
    if (state == nullptr || state->run == nullptr)
        return -1;
    ModalRun* run = state->run;
    WindowHandle first = nextTabStop(dialog, nullptr, false);
    // The first tab stop is offered in the word. A non-zero answer asks runModal to focus it; the
    // procedure may instead set the focus itself and answer 0.
    MsgResult acceptFocus =
        sendMessage(dialog, kMsgInitDialog, reinterpret_cast<MsgWord>(first), initParam);
    // The owner is re-enabled later only if it was enabled here, so an owner that was already
    // disabled stays disabled.
    bool ownerWasEnabled = owner != nullptr && isWindowEnabled(owner);
    if (ownerWasEnabled)
        enableWindow(owner, false);
    // kMsgInitDialog may already have ended or destroyed the dialog, in which case it is never
    // shown.
    if (isWindow(dialog) && !run->ended) {
        showWindow(dialog, Show::Normal);
        setActiveWindow(dialog);
        if (acceptFocus != 0 && first != nullptr) {
            state->lastFocus = first;
            setFocus(first);
        }
    }
    while (!run->ended && isWindow(dialog)) {
        Message message;
        // getMessage answers false on a quit; the quit is posted again with its code, and the
        // dialog's result becomes 0.
        if (!getMessage(&message, nullptr, 0, 0)) {
            // The quit belongs to the caller's loop too.
            postQuitMessage(int32_t(message.word));
            run->result = 0;
            break;
        }
        // Keyboard navigation messages consumed by isDialogMessage are neither translated nor
        // dispatched.
        if (isDialogMessage(dialog, &message))
            continue;
        translateMessage(&message);
        dispatchMessage(&message);
    }
    // The result is read before the run pointer is cleared. After the clear, a later endDialog on
    // this dialog returns false.
    MsgResult result = run->result;
    if (DialogState* still = dialogState(dialog))
        still->run = nullptr;
    // The owner is enabled before the dialog goes, so the activation returns to it.
    if (ownerWasEnabled)
        enableWindow(owner, true);
    // The dialog is hidden before it is destroyed, after the owner has been enabled again.
    if (isWindow(dialog)) {
        showWindow(dialog, Show::Hide);
        destroyWindow(dialog);
    }
    if (ownerWasEnabled && isWindow(owner))
        setActiveWindow(owner);
    return result;
}

}  // namespace controls

using namespace controls;

namespace {

// Matching is exact and case-sensitive; any other name gives null, which makes
// dialogBoxFromTemplate fail with -1.
const char* controlClassName(const std::string& templateClass)
{
    if (templateClass == "STATIC") return kStaticClass;
    if (templateClass == "BUTTON") return kButtonClass;
    if (templateClass == "EDIT") return kEditClass;
    if (templateClass == "COMBOBOX") return kComboBoxClass;
    return nullptr;
}

// Points at 96 pixels per inch, rounded.
int32_t pointsToPixels(int32_t points)
{
    // 8 points give (768+36)/72 = 11 pixels, and 9 points give exactly 12.
    return (points * 96 + 36) / 72;
}

}  // namespace

MsgResult dialogBoxFromTemplate(const DialogTemplate& dialogTemplate, ModuleHandle module,
                                WindowHandle owner, DialogProc procedure, MsgLong initParam)
{
    if (!registerStandardControls())
        return -1;
    // The owner is reduced to its top-level window, and that window is the one disabled during the
    // run.
    owner = modalOwner(owner);
    FontHandle font = systemFont();
    bool ownsFont = false;
    // A template font is made only for a positive point size. If creating it fails, the system
    // font is kept and is not owned.
    if (dialogTemplate.fontPoints > 0) {
        FontHandle created = createFont(dialogTemplate.fontFace.c_str(),
                                        pointsToPixels(dialogTemplate.fontPoints), kWeightNormal);
        if (created != nullptr) {
            font = created;
            ownsFont = true;
        }
    }
    TextMetrics metrics{};
    // The font is measured in a screen context, and the font that context had selected is put back
    // afterwards.
    if (ContextHandle screen = getContext(nullptr)) {
        GraphicsObject previous = selectObject(screen, font);
        getTextMetrics(screen, &metrics);
        if (previous != nullptr)
            selectObject(screen, previous);
        releaseContext(nullptr, screen);
    }
    // The fallbacks 4 and 8 make toX and toY return their input unchanged. With charWidth 7, 100
    // horizontal units become 175 pixels; the 64-bit product keeps large units from overflowing.
    int32_t charWidth = metrics.averageCharWidth > 0 ? metrics.averageCharWidth : 4;
    int32_t charHeight = metrics.height > 0 ? metrics.height : 8;
    auto toX = [charWidth](int32_t units) { return int32_t(int64_t(units) * charWidth / 4); };
    auto toY = [charHeight](int32_t units) { return int32_t(int64_t(units) * charHeight / 8); };

    Point position{toX(dialogTemplate.x), toY(dialogTemplate.y)};
    // The template position is relative to the owner's client area and is converted to screen
    // coordinates.
    if (owner != nullptr)
        clientToScreen(owner, &position);
    // The run lives on this stack and outlives runModal, which reads it until the loop ends.
    ModalRun run;
    WindowHandle dialog = createDialogWindow(
        dialogTemplate.caption.c_str(), dialogTemplate.style, dialogTemplate.exStyle, position,
        Size{toX(dialogTemplate.width), toY(dialogTemplate.height)}, owner, module, procedure,
        &run);
    if (dialog == nullptr) {
        if (ownsFont)
            deleteObject(font);
        return -1;
    }
    DialogState* state = dialogState(dialog);
    state->font = font;
    state->ownsFont = ownsFont;
    state->charWidth = charWidth;
    state->charHeight = charHeight;
    for (const DialogControlTemplate& control : dialogTemplate.controls) {
        const char* className = controlClassName(control.className);
        // Every control is made visible and a child, whatever the template style says.
        uint32_t style = kStyleChild | kStyleVisible | control.style;
        // Controls that take input are tab stops unless the template says otherwise.
        bool groupBox = className == kButtonClass &&
                        (control.style & kButtonTypeMask) == kButtonGroupBox;
        if (className != kStaticClass && !groupBox)
            style |= kStyleTabStop;
        // An unknown class name has no window. Destroying the dialog then also deletes a font it
        // owns, because state->ownsFont is already set.
        WindowHandle child = className == nullptr
                                 ? nullptr
                                 : createWindow(0, className, control.text.c_str(), style,
                                                toX(control.x), toY(control.y),
                                                toX(control.width), toY(control.height), dialog,
                                                control.id, module, nullptr);
        if (child == nullptr) {
            destroyWindow(dialog);
            return -1;
        }
        setControlFont(child, font, false);
    }
    // The returned value is the run's result: the value given to endDialog, 0 when the dialog was
    // destroyed or a quit arrived, or -1 from runModal.
    return runModal(dialog, owner, initParam);
}

MsgResult dialogBox(ModuleHandle module, uint32_t id, WindowHandle owner, DialogProc procedure,
                    MsgLong initParam)
{
    // Fails with -1 when the resource is missing or its data does not parse.
    const ResourceEntry* resource = findResource(module, "DIALOG", id);
    if (resource == nullptr || resource->data == nullptr)
        return -1;
    DialogTemplate dialogTemplate;
    if (!parseDialogTemplate(reinterpret_cast<const char*>(resource->data), resource->size,
                             &dialogTemplate))
        return -1;
    return dialogBoxFromTemplate(dialogTemplate, module, owner, procedure, initParam);
}

bool endDialog(WindowHandle dialog, MsgResult result)
{
    DialogState* state = dialogState(dialog);
    if (state == nullptr || state->run == nullptr)
        return false;
    // Only the flags are set; the loop notices them on its next pass, and the dialog is destroyed
    // there.
    state->run->ended = true;
    state->run->result = result;
    // Wakes a loop that is waiting when this runs outside a dispatched message.
    postMessage(dialog, kMsgNull, 0, 0);
    return true;
}

// A window with no dialog state uses 4 and 8, so its units equal pixels. With charWidth 6 and
// charHeight 13, (10,16) gives (15,26).
Point dialogUnitsToPixels(WindowHandle dialog, int32_t x, int32_t y)
{
    DialogState* state = dialogState(dialog);
    int32_t charWidth = state != nullptr ? state->charWidth : 4;
    int32_t charHeight = state != nullptr ? state->charHeight : 8;
    return Point{int32_t(int64_t(x) * charWidth / 4), int32_t(int64_t(y) * charHeight / 8)};
}

bool centreWindow(WindowHandle window, WindowHandle reference)
{
    Bounds outer;
    if (!getWindowBounds(window, &outer))
        return false;
    // With no reference the dialog centres on the whole screen. For a 1920x1080 screen and a
    // 400x300 window, centre (960,540) gives top-left (760,390).
    Bounds target{0, 0, getSystemMetric(kMetricScreenWidth),
                  getSystemMetric(kMetricScreenHeight)};
    if (reference != nullptr && !getWindowBounds(reference, &target))
        return false;
    Point centre{target.left + target.width() / 2, target.top + target.height() / 2};
    Point topLeft{centre.x - outer.width() / 2, centre.y - outer.height() / 2};
    // A child window is positioned in its parent's client coordinates, so the screen point is
    // converted first.
    if (WindowHandle parent = getParent(window))
        screenToClient(parent, &topLeft);
    return setWindowPos(window, nullptr, topLeft.x, topLeft.y, 0, 0,
                        kPosNoSize | kPosNoZOrder | kPosNoActivate);
}

WindowHandle getDialogItem(WindowHandle dialog, int32_t id)
{
    // Only direct children are searched; the first one with a matching id wins.
    for (WindowHandle c = getRelated(dialog, Relation::FirstChild); c != nullptr;
         c = getRelated(c, Relation::Next))
        if (getWindowId(c) == id)
            return c;
    return nullptr;
}

bool setDialogItemText(WindowHandle dialog, int32_t id, const char* text)
{
    WindowHandle item = getDialogItem(dialog, id);
    return item != nullptr && setWindowText(item, text);
}

int getDialogItemText(WindowHandle dialog, int32_t id, char* buffer, int size)
{
    WindowHandle item = getDialogItem(dialog, id);
    if (item == nullptr) {
        // A missing item still leaves an empty, terminated buffer when there is room for one.
        if (buffer != nullptr && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return getWindowText(item, buffer, size);
}

// The dialog keyboard, for key-down messages to the dialog or its controls:
//
// | Key              | Effect                                                             |
// |------------------|--------------------------------------------------------------------|
// | any, while the   | left to the control (an open drop-down list keeps Enter, Escape,  |
// | control wants    | Tab)                                                               |
// | all keys         |                                                                    |
// | Tab / Shift+Tab  | focus to the next / previous enabled, visible tab stop, wrapping; |
// |                  | an edit field entered so has all its text selected                |
// | Enter            | kMsgCommand (clicked) with the focused push button's id, else the |
// |                  | default push button's, else kIdOk; nothing for a disabled button  |
// | Escape           | kMsgCommand (clicked) with kIdCancel                               |
// | anything else    | not consumed                                                       |
bool isDialogMessage(WindowHandle dialog, const Message* message)
{
    // Only key-down messages aimed at the dialog or a window inside it are considered.
    if (message == nullptr || message->message != kMsgKeyDown || !isWindow(dialog) ||
        !isDescendant(message->window, dialog))
        return false;
    WindowHandle focus = message->window;
    auto key = uint32_t(message->word);
    // The focused window is asked with the key and the whole message, so it can claim particular
    // keys.
    MsgResult code = sendMessage(focus, kMsgGetDialogCode, message->word,
                                 reinterpret_cast<MsgLong>(message));
    if (code & kDialogWantsAllKeys)
        return false;
    switch (key) {
    case kKeyTab: {
        // A negative key state means Shift is held down.
        bool backward = getKeyState(kKeyShift) < 0;
        if (WindowHandle next = nextTabStop(dialog, focus, backward)) {
            setFocus(next);
            if (DialogState* state = dialogState(dialog))
                state->lastFocus = next;
            // An edit field entered with Tab has all its text selected.
            if (sendMessage(next, kMsgGetDialogCode, 0, 0) & kDialogWantsChars)
                sendMessage(next, kEditSetSelection, 0, -1);
        }
        // Tab is consumed even when no tab stop is found.
        return true;
    }
    case kKeyEnter: {
        WindowHandle button = nullptr;
        // A focused push button takes Enter; otherwise the dialog's default button does.
        if (focus != dialog && (code & (kDialogIsPushButton | kDialogIsDefaultButton)))
            button = focus;
        else
            button = findDefaultButton(dialog);
        // A disabled button swallows Enter and sends no command.
        if (button != nullptr && !isWindowEnabled(button))
            return true;
        // With no button at all, kIdOk is sent with a null control.
        int32_t id = button != nullptr ? getWindowId(button) : int32_t(kIdOk);
        pressButtonCommand(dialog, id, button);
        return true;
    }
    case kKeyEscape:
        pressButtonCommand(dialog, kIdCancel, getDialogItem(dialog, kIdCancel));
        return true;
    default:
        return false;
    }
}

}  // namespace platform
