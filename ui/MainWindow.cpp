// The main window "Tänjverk" (WarpMainClass) and its modal loop on the host's thread.
#include "ui/MainWindow.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/ErrData.h"
#include "imaging/Palette.h"
#include "mesh/Mesh.h"
#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "module/ParamBlock.h"
#include "platform/Graphics.h"
#include "platform/Window.h"
#include "resources/StringIds.h"
#include "sdk/FilterRecord.h"
#include "tools/DialogRoles.h"
#include "tools/KeyState.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/BrushOutline.h"
#include "ui/DialogState.h"
#include "ui/Keyboard.h"
#include "ui/Layout.h"
#include "ui/OptionsPanel.h"
#include "ui/PopupSlider.h"
#include "ui/Text.h"
#include "ui/ToolBar.h"
#include "ui/UiFonts.h"
#include "ui/ViewTool.h"

namespace smudra {
namespace {

// The window class is registered, created and unregistered under this one name, so
// registerMainWindowClass, runMainWindow and unregisterMainWindowClass must all use this constant.
constexpr const char* kMainClassName = "WarpMainClass";
// focusViewWindow compares each child window's class name with this one, ignoring case, to find
// the view.
constexpr const char* kViewClassName = "WarpViewClass";
// The fallback rectangle is inset by this much on each side; for example, a screen at 0,0 of 1920
// by 1080 gives 20,20 with a size of 1880 by 1040.
constexpr std::int32_t kDefaultMargin = 20;
// A saved rectangle is reused only when this much of it (each way) is on the screen.
constexpr std::int32_t kMinimumVisible = 100;
// These are reported in onMinMaxInfo as the smallest size the user can drag the window to.
constexpr std::int32_t kMinTrackWidth = 646, kMinTrackHeight = 581;
constexpr std::uint32_t kInterfaceBackground = 1;  // interface colour behind the controls
// The class name compared by focusViewWindow is read up to this many characters.
constexpr int kClassNameLength = 200;

// The open window's half of the dialog state; null outside runMainWindow.
OpenDialog* openDialog() {
    // The dialog counts as open exactly while host is set: runMainWindow sets it, and LoopEnd
    // resets the whole struct, which clears it.
    OpenDialog& open = dialogState().open;
    return open.host != nullptr ? &open : nullptr;
}

// The host sees the low 16 bits of a failure's code. A failure whose low half is 0 would read
// as OK and have its half-made result applied, so it is reported as bad parameters instead.
std::int16_t failureCode(const ErrData& failure) {
    // Only the low half survives. For example, 0x00020005 becomes 5, while 0x00030000 has a zero
    // low half and turns into kResultBadParameters.
    const auto code = static_cast<std::int16_t>(failure.code & 0xFFFF);
    return code != 0 ? code : static_cast<std::int16_t>(kResultBadParameters);
}

bool keyDown(std::uint32_t virtualKey) {
    // The top bit of the asynchronous state means the key is held at this moment, not at the time
    // a queued message was posted.
    return (platform::getAsyncKeyState(virtualKey) & 0x8000) != 0;
}

KeyState sampleKeys() {
    // runMainWindow stores this snapshot with setKeyState once per loop pass, and LoopEnd resets
    // it to all keys up.
    KeyState keys;
    keys.altDown = keyDown(platform::kKeyAlt);
    keys.shiftDown = keyDown(platform::kKeyShift);
    keys.leftButtonDown = keyDown(platform::kKeyLeftButton);
    return keys;
}

// This is null when no mesh is loaded or the mesh has no view.
ViewTool* currentView() { return gCurrentMesh != nullptr ? gCurrentMesh->view.get() : nullptr; }

// Enables the host window again and destroys the main window; safe to call more than once.
void closeDialog(OpenDialog& dialog) {
    // The host is enabled here because onCreate disabled it. The handle fields are nulled
    // afterwards, and isWindow skips a window the platform has already destroyed, so repeat calls
    // do nothing more.
    if (dialog.hostWindow != nullptr) platform::enableWindow(dialog.hostWindow, true);
    platform::WindowHandle window = dialog.mainWindow;
    if (window != nullptr && platform::isWindow(window)) platform::destroyWindow(window);
    dialog.mainWindow = nullptr;
    dialog.viewWindow = nullptr;
}

// What the tools reach of the main window: the end of the dialog.
class MainDialogRole final : public DialogRole {
public:
    void endDialog(std::int16_t resultCode) override {
        // The code is stored even when no dialog is open. dialogDone makes runMainWindow leave its
        // loop at its next check.
        gModule.resultCode = resultCode;
        OpenDialog* dialog = openDialog();
        if (dialog == nullptr) return;
        dialog->dialogDone = true;
        closeDialog(*dialog);
    }
};
// This is a static instance, because dialogRolesOfMainWindow hands it out by reference for the
// whole life of the module.
MainDialogRole gDialogRole;

// Message boxes are owned by the main window; over a box the pointer is the arrow, and the
// view's tool cursor comes back after it.
class MainMessageOwner final : public MessageOwner {
public:
    platform::WindowHandle ownerWindow() override { return mainWindow(); }
    void showArrow() override { platform::setCursor(platform::loadCursor(nullptr, platform::kCursorArrow)); }
    void restoreCursor() override {
        if (ViewTool* view = currentView()) view->restoreCursor();
    }
};
MainMessageOwner gMessageOwner;

void installRoles() {
    // This is called from onCreate. LoopEnd undoes both installations.
    installDialogRoles(dialogRolesOfMainWindow());
    installMessageOwner(&gMessageOwner);
}

// ---- Message handlers ------------------------------------------------------------------------

platform::MsgResult onCreate(platform::WindowHandle window) {
    // There is no null check here, because mainWindowProcedure has already passed messages on to
    // the default procedure when no dialog is open. mainWindow is set before the panel, toolbar
    // and slider are built, so mainWindow() already returns this window while they are made. The
    // view is created only after adaptLayout has fitted the layout to the real client area.
    OpenDialog& dialog = *openDialog();
    if (dialog.hostWindow != nullptr) platform::enableWindow(dialog.hostWindow, false);
    dialog.mainWindow = window;
    installRoles();
    buildPanel(window);
    buildToolbar(window);
    createSlider(window);
    adaptLayout(window);
    if (gCurrentMesh != nullptr) gCurrentMesh->createView();
    requestUiUpdate(kUpdateWindowCreated);
    flushUiUpdates();
    return 0;
}

platform::MsgResult onDestroy() {
    // The view window is about to go, so its cached handle is dropped and focusViewWindow will
    // search again.
    requestUiUpdate(kUpdateWindowDestroyed);
    flushUiUpdates();
    if (OpenDialog* dialog = openDialog()) dialog->viewWindow = nullptr;
    return 0;
}

platform::MsgResult onMove(platform::WindowHandle window) {
    // The outer bounds, frame included, go into gSettings on every move.
    platform::Bounds outer;
    if (platform::getWindowBounds(window, &outer)) {
        gSettings.windowX = outer.left;
        gSettings.windowY = outer.top;
        gSettings.windowWidth = outer.width();
        gSettings.windowHeight = outer.height();
    }
    return 0;
}

// Everything but the view: the view paints all of its own rectangle.
platform::MsgResult onEraseBackground(platform::WindowHandle window, platform::ContextHandle context) {
    OpenDialog* dialog = openDialog();
    // The flag is set by kMsgSystemColorChange and cleared here, so the host hears about a colour
    // change once, at the next repaint.
    if (dialog != nullptr && dialog->coloursChanged) {
        dialog->coloursChanged = false;
        dialog->host->systemColoursChanged();
    }
    platform::Bounds client;
    platform::getClientBounds(window, &client);
    const Rect& view = dialogState().layout.w[kLayoutView];
    const platform::Color colour = interfaceColour(kInterfaceBackground);
    // For example, with a client area of 0,0,800,600 and the view at 10,20 with size 500 by 400,
    // the bands are 0,0-800,20 above, 0,420-800,600 below, 0,20-10,420 on the left and
    // 510,20-800,420 on the right.
    const std::int32_t viewRight = view.x + view.width, viewBottom = view.y + view.height;
    const platform::Bounds bands[] = {
        {client.left, client.top, client.right, view.y},                 // above
        {client.left, viewBottom, client.right, client.bottom},          // below
        {client.left, view.y, view.x, viewBottom},                       // left
        {viewRight, view.y, client.right, viewBottom},                   // right
    };
    for (const platform::Bounds& band : bands) {
        // Clipping keeps a band inside the client area when the view's rectangle reaches past it.
        const platform::Bounds clipped = platform::intersect(band, client);
        if (!clipped.isEmpty()) platform::fillBounds(context, clipped, colour);
    }
    // A nonzero result tells the platform the background has been erased.
    return 1;
}

platform::MsgResult onMinMaxInfo(platform::MsgLong param) {
    // param carries a pointer to the platform's MinMaxInfo; only the minimum tracking size is
    // changed.
    auto* info = reinterpret_cast<platform::MinMaxInfo*>(param);
    if (info != nullptr) info->minTrackSize = platform::Point{kMinTrackWidth, kMinTrackHeight};
    return 1;
}

platform::MsgResult onKey(std::uint32_t message, platform::MsgWord word, platform::MsgLong param) {
    // Only keys that keyFilter did not consume in pumpMessages arrive here. param is split into
    // its low and high words for dispatchKey.
    dispatchKey(message, static_cast<std::uint32_t>(word), static_cast<std::int32_t>(platform::lowWord(param)),
                platform::highWord(static_cast<platform::MsgWord>(param)));
    return 0;
}

platform::MsgResult onCommand(platform::MsgWord word, platform::MsgLong param) {
    // The panel gets the command first. Otherwise the low word is the command id, and the high
    // word goes to invokeCommand as its second argument.
    if (handlePanelMessage(platform::kMsgCommand, word, param)) return 0;
    const auto id = static_cast<std::int32_t>(platform::lowWord(word));
    // The whole-mesh reconstruction leaves the keyboard with the view, where painting goes on.
    if (id == kCommandReconstructAll) focusViewWindow();
    invokeCommand(id, static_cast<std::int32_t>(platform::highWord(word)));
    return 0;
}

platform::MsgResult onSystemCommand(platform::WindowHandle window, platform::MsgWord word,
                                    platform::MsgLong param) {
    // An open popup slider is closed before any system command, such as a move or minimize, is
    // carried out.
    closeSlider();
    // The low four bits of a system command are masked off because the platform uses them
    // internally.
    if ((word & 0xFFF0) == platform::kSysCommandClose) {
        // The close box is the Cancel button (and Reset while Alt is held).
        platform::sendMessage(window, platform::kMsgCommand, platform::packWords(kCommandCancel, 0), 0);
        return 0;
    }
    return platform::defaultWindowProc(window, platform::kMsgSystemCommand, word, param);
}

platform::MsgResult onMouseMove(platform::MsgWord word, platform::MsgLong param) {
    // The view is told the pointer is outside it, and the panel still gets the move.
    if (ViewTool* view = currentView()) view->enterView(false);
    handlePanelMessage(platform::kMsgMouseMove, word, param);
    return 0;
}

platform::MsgResult toPanel(std::uint32_t message, platform::MsgWord word, platform::MsgLong param) {
    handlePanelMessage(message, word, param);
    return 0;
}

platform::MsgResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                  platform::MsgWord word, platform::MsgLong param) {
    switch (message) {
    case platform::kMsgCreate: return onCreate(window);
    case platform::kMsgDestroy: return onDestroy();
    case platform::kMsgMove: return onMove(window);
    case platform::kMsgActivate: return 0;  // the default would move the focus
    case platform::kMsgEraseBackground:
        return onEraseBackground(window, reinterpret_cast<platform::ContextHandle>(word));
    case platform::kMsgSystemColorChange:
        if (OpenDialog* dialog = openDialog()) dialog->coloursChanged = true;
        return 1;
    case platform::kMsgGetMinMaxInfo: return onMinMaxInfo(param);
    case platform::kMsgKeyDown:
    case platform::kMsgKeyUp:
    case platform::kMsgChar:
    case platform::kMsgSystemKeyDown:
    case platform::kMsgSystemKeyUp: return onKey(message, word, param);
    case platform::kMsgCommand: return onCommand(word, param);
    case platform::kMsgSystemCommand: return onSystemCommand(window, word, param);
    case platform::kMsgMouseMove: return onMouseMove(word, param);
    case platform::kMsgDrawItem:
    case platform::kMsgLeftButtonUp: return toPanel(message, word, param);
    // The result is 1 without any palette being realized.
    case platform::kMsgQueryNewPalette: return 1;
    default: return platform::defaultWindowProc(window, message, word, param);
    }
}

// A failure inside any message ends the dialog with its code; creation fails the window.
platform::MsgResult mainWindowProcedure(platform::WindowHandle window, std::uint32_t message,
                                        platform::MsgWord word, platform::MsgLong param) {
    // The dialog is looked up before the handler runs, so the catch can still mark it done and
    // close it.
    OpenDialog* dialog = openDialog();
    if (dialog == nullptr)  // a window of this class outside runMainWindow: nothing to drive
        return platform::defaultWindowProc(window, message, word, param);
    try {
        return handleMessage(window, message, word, param);
    } catch (const ErrData& failure) {
        gModule.resultCode = failureCode(failure);
        dialog->dialogDone = true;
        if (message == platform::kMsgCreate) return -1;  // the platform destroys the window
        closeDialog(*dialog);
        return platform::defaultWindowProc(window, message, word, param);
    }
}

// Ends the loop's side effects on every way out: outline, keys, roles, window and host.
class LoopEnd {
public:
    // LoopEnd holds a reference to the dialog state and does its cleanup only in its destructor.
    explicit LoopEnd(OpenDialog& dialog) : dialog_(dialog) {}
    LoopEnd(const LoopEnd&) = delete;
    LoopEnd& operator=(const LoopEnd&) = delete;
    ~LoopEnd() {
        // The window is closed while the roles and message owner are still installed, so
        // onDestroy's UI update can still reach them. The dialog is reset last, because
        // closeDialog needs hostWindow and onDestroy needs openDialog() to be non-null.
        stopOutline();
        closeDialog(dialog_);
        setKeyState(KeyState{});
        clearDialogRoles();
        installMessageOwner(nullptr);
        dialog_ = OpenDialog{};
    }

private:
    OpenDialog& dialog_;
};

}  // namespace

DialogRoles dialogRolesOfMainWindow() {
    // The roles are passed in a fixed order, with the dialog-ending role last.
    return DialogRoles{optionsPanelRole(), toolBarButtonsRole(), previewViewRole(), brushOutlineRole(), gDialogRole};
}

Rect mainWindowRect(bool haveSaved, const Rect& saved, const Rect& screen) {
    // The sums are widened to 64 bits so that x + width cannot overflow. For example, a saved
    // rectangle at 1850,50 of size 400 by 300 on a 1920 by 1080 screen gives right = 1920, so only
    // 70 pixels are visible and the default is used.
    if (haveSaved) {
        const std::int32_t left = std::max(saved.x, screen.x);
        const std::int32_t top = std::max(saved.y, screen.y);
        const std::int64_t right = std::min<std::int64_t>(std::int64_t{saved.x} + saved.width,
                                                          std::int64_t{screen.x} + screen.width);
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{saved.y} + saved.height,
                                                           std::int64_t{screen.y} + screen.height);
        if (right - left >= kMinimumVisible && bottom - top >= kMinimumVisible) return saved;
    }
    // This default is also what a first run without a saved rectangle gets.
    return Rect{screen.x + kDefaultMargin, screen.y + kDefaultMargin, screen.width - 2 * kDefaultMargin,
                screen.height - 2 * kDefaultMargin};
}

void adaptLayout(platform::WindowHandle window) {
    platform::Bounds client;
    if (!platform::getClientBounds(window, &client)) return;
    LayoutTable& layout = dialogState().layout;
    // dw and dh are the growth since the last fit. For example, a stored width of 800 and a client
    // width of 900 move every entry from kLayoutOk on right by 100 and widen the view by 100.
    const std::int32_t dw = client.width() - layout.w[kLayoutClientArea].width;
    const std::int32_t dh = client.height() - layout.w[kLayoutClientArea].height;
    for (int entry = kLayoutOk; entry < kLayoutEntries; ++entry) layout.w[entry].x += dw;
    layout.w[kLayoutView].width += dw;
    layout.w[kLayoutView].height += dh;
    // Storing the new size makes the next call measure from here, so repeated calls do not shift
    // the controls twice.
    layout.w[kLayoutClientArea] = Rect{0, 0, client.width(), client.height()};
    moveControls();
}

void focusViewWindow() {
    OpenDialog* dialog = openDialog();
    if (dialog == nullptr || dialog->mainWindow == nullptr) return;
    // The cached handle is reused while it is still a window; otherwise the main window's children
    // are scanned in order, and the first with the view's class wins.
    if (dialog->viewWindow == nullptr || !platform::isWindow(dialog->viewWindow)) {
        dialog->viewWindow = nullptr;
        for (platform::WindowHandle child = platform::getRelated(dialog->mainWindow, platform::Relation::FirstChild);
             child != nullptr; child = platform::getRelated(child, platform::Relation::Next)) {
            // The extra character and the zero fill keep the name terminated even when it is cut
            // at kClassNameLength.
            char name[kClassNameLength + 1] = {};
            platform::getClassName(child, name, sizeof name);
            if (strcasecmp(name, kViewClassName) == 0) {
                dialog->viewWindow = child;
                break;
            }
        }
    }
    if (dialog->viewWindow != nullptr) platform::setFocus(dialog->viewWindow);
}

bool pumpMessages() {
    platform::Message message;
    // The loop drains every queued message without blocking. A quit message is removed and ends
    // the loop, which makes the function return true. A message consumed by a filter skips
    // translateMessage, so it yields no character message.
    while (platform::peekMessage(&message, nullptr, 0, 0, platform::kPeekRemove)) {
        if (message.message == platform::kMsgQuit) return true;
        if (keyFilter(message)) continue;
        if (sliderFilter(message)) continue;
        platform::translateMessage(&message);
        platform::dispatchMessage(&message);
    }
    return false;
}

void runMainWindow(MainWindowHost& host) {
    OpenDialog& dialog = dialogState().open;
    // Clearing the state drops anything left from an earlier run before the new host is set.
    dialog = OpenDialog{};
    dialog.host = &host;
    const FilterRecord* record = gModule.filterRecord;
    if (record != nullptr && record->platformData != nullptr) {
        auto hostWindow = reinterpret_cast<platform::WindowHandle>(record->platformData->hostWindow);
        // A handle the window system does not know cannot own or be disabled.
        if (hostWindow != nullptr && platform::isWindow(hostWindow)) dialog.hostWindow = hostWindow;
    }
    // LoopEnd is built before the try block, so its cleanup also runs while the exception rethrown
    // below unwinds.
    LoopEnd end(dialog);
    try {
        startOutline();
        Rect saved;
        const bool haveSaved = savedWindowRect(saved);
        const Rect rect = mainWindowRect(haveSaved, saved, dialogState().fonts.screen);
        Text title;
        formatText(title, "%s", loadText(kTextWindowTitle));
        platform::WindowHandle window = platform::createWindow(
            platform::kExStyleModalFrame, kMainClassName, title.c_str(),
            platform::kStylePopup | platform::kStyleVisible | platform::kStyleCaption, rect.x, rect.y,
            rect.width, rect.height, dialog.hostWindow, 0, gModule.instance, nullptr);
        // A failure inside onCreate has already stored its code, and checking that first keeps the
        // more specific code ahead of the generic one for a null window.
        if (gModule.resultCode != 0) throw ErrData{gModule.resultCode};
        // Without the class (or the window system refusing it) there is no dialog to run.
        if (window == nullptr) throw ErrData{kResultBadParameters};

        // Each pass drains the queue, snapshots the keys, flushes the UI updates and then blocks
        // in waitMessage. dialogDone is checked again after the flush, because an update can end
        // the dialog. The view's cursor is restored once, after the first wait.
        bool firstPass = true;
        while (gModule.resultCode == 0) {
            if (pumpMessages()) break;
            if (dialog.dialogDone) break;
            setKeyState(sampleKeys());
            requestUiUpdate(kUpdateLoopPass);
            flushUiUpdates();
            if (dialog.dialogDone) break;
            platform::waitMessage();
            if (firstPass) {
                firstPass = false;
                if (ViewTool* view = currentView()) view->restoreCursor();
            }
        }
    } catch (const ErrData& failure) {
        // An earlier code is kept. The rethrown failure carries the final result code to the
        // caller.
        if (gModule.resultCode == 0) gModule.resultCode = failureCode(failure);
        throw ErrData{gModule.resultCode};
    }
}

void registerMainWindowClass(ModuleHandle module) {
    platform::WindowClass mainClass;
    mainClass.name = kMainClassName;
    // The window is redrawn whole when its width or height changes.
    mainClass.style = platform::kClassRedrawHorizontal | platform::kClassRedrawVertical;
    mainClass.procedure = &mainWindowProcedure;
    mainClass.windowExtraBytes = 0;
    mainClass.module = module;
    mainClass.cursor = platform::loadCursor(nullptr, platform::kCursorArrow);
    // Having no class background leaves all painting to onEraseBackground and the view.
    mainClass.background = platform::kNoBackground;
    // Not checked: without the class only the dialog fails, and runMainWindow reports that.
    platform::registerClass(mainClass);
}

void unregisterMainWindowClass(ModuleHandle module) { platform::unregisterClass(kMainClassName, module); }

DialogState& dialogState() {
    // The state is a function-local static, created on the first call and shared by every caller.
    static DialogState state;
    return state;
}

platform::WindowHandle mainWindow() {
    // The result is null when no dialog is open and before onCreate has stored the window.
    const OpenDialog* dialog = openDialog();
    return dialog != nullptr ? dialog->mainWindow : nullptr;
}

}  // namespace smudra
