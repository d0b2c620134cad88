// The tool bar ("WarpToolbarClass"): ten picture buttons in four framed groups at the left of
// the main window, one per brush tool. A click sends the tool's id to the tools; the tools set
// each button's enabled and down state on every pass of the loop.
//
// Pointer behaviour (press depth: presses not yet released):
//
// | Input                         | Effect                                                   |
// |-------------------------------|----------------------------------------------------------|
// | left press                    | the panel's number field is committed first; invalid:    |
// |                               | nothing. Capture; an enabled button that is up goes down |
// |                               | and becomes the pressed button                           |
// | move while pressed            | the pressed button is down exactly while the pointer is  |
// |                               | over it                                                  |
// | left release, last press      | capture released; over the pressed button: its command   |
// |                               | is sent (a push button pops up); elsewhere it goes back  |
// |                               | up and nothing is sent                                   |
// | any pointer message, timer    | fed to the tip logic (ToolTip.cpp)                       |
#include "ui/ToolBar.h"

#include "module/ModuleState.h"
#include "module/Stages.h"
#include "platform/Graphics.h"
#include "platform/Window.h"
#include "imaging/Palette.h"
#include "resources/StringIds.h"
#include "sdk/FilterRecord.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/OptionsPanel.h"
#include "ToolbarState.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace toolbar {

// A function-local static, so all the functions here share one bar.
ToolbarState& state() {
    static ToolbarState instance;
    return instance;
}

}  // namespace toolbar

namespace {

using toolbar::ButtonEntry;
using toolbar::state;
using toolbar::ToolbarState;

constexpr const char* kToolbarClassName = "WarpToolbarClass";
// The tip logic gets a timer tick once a second, even with no pointer movement.
constexpr std::uint32_t kTipTimerId = 4661;
constexpr std::uint32_t kTipTimerPeriod = 1000;  // ms
// One face cell is 24 × 20 in the faces bitmap. Buttons sit 21 pixels apart, which leaves a
// one-pixel row between cells for paintGroup's grid lines.
constexpr std::int32_t kCellWidth = 24;
constexpr std::int32_t kCellHeight = 20;
constexpr std::int32_t kButtonX = 2;
constexpr std::int32_t kButtonStep = 21;

// The module's button table; the bar works on a copy.
constexpr ButtonEntry kButtonTable[toolbar::kEntryCount] = {
    {1, kToolWarp, toolbar::kToolButton, kTipWarp, 1, 0},
    {0, 0, toolbar::kSeparator, 0, 1, 0},
    {2, kToolTwirlClockwise, toolbar::kToolButton, kTipTwirlClockwise, 1, 0},
    {3, kToolTwirlCounterClockwise, toolbar::kToolButton, kTipTwirlCounterClockwise, 1, 0},
    {4, kToolPucker, toolbar::kToolButton, kTipPucker, 1, 0},
    {5, kToolBloat, toolbar::kToolButton, kTipBloat, 1, 0},
    {6, kToolShiftPixels, toolbar::kToolButton, kTipShiftPixels, 1, 0},
    {7, kToolReflect, toolbar::kToolButton, kTipReflect, 1, 0},
    {0, 0, toolbar::kSeparator, 0, 1, 0},
    {8, kToolReconstruct, toolbar::kToolButton, kTipReconstruct, 1, 0},
    {0, 0, toolbar::kSeparator, 0, 1, 0},
    {9, kToolFreeze, toolbar::kToolButton, kTipFreeze, 1, 0},
    {10, kToolThaw, toolbar::kToolButton, kTipThaw, 1, 0},
    {0, 0, toolbar::kSeparator, 0, 1, 0},
};

// Separators are neither hit-tested nor painted as buttons.
bool isButton(const ButtonEntry& entry) {
    return entry.kind == toolbar::kPushButton || entry.kind == toolbar::kToolButton;
}

// Buttons 21 pixels apart in groups; a separator closes the group with its frame.
void layOut(ToolbarState& bar) {
    // Worked example: Warp is placed at y 2 and moves y to 23. The separator that follows closes
    // group {0, 0, width, 24} and sets groupTop to 23 + 1 + 2 = 26, so the next button starts at
    // 28. A wide separator adds 155 instead of 2.
    std::int32_t y = 2, groupTop = 0;
    bar.groupCount = 0;
    for (int k = 0; k < toolbar::kEntryCount; ++k) {
        const ButtonEntry& entry = bar.entries[k];
        // Separators keep an empty rectangle, so no point can fall inside them.
        bar.buttons[k] = Rect{};
        if (entry.kind == toolbar::kSeparator || entry.kind == toolbar::kWideSeparator) {
            bar.groups[bar.groupCount++] = Rect{0, groupTop, toolbar::kBarWidth, y - groupTop + 1};
            groupTop = y + 1 + (entry.kind == toolbar::kWideSeparator ? 155 : 2);
            y = groupTop + 2;
        } else {
            bar.buttons[k] = Rect{kButtonX, y, kCellWidth, kCellHeight};
            y += kButtonStep;
        }
    }
    // The bar's height is the y after the last entry; buildToolbar uses it as the window height.
    bar.height = y;
}

void invalidateButton(int index) {
    const ToolbarState& bar = state();
    // Nothing is invalidated before the window exists or for index -1. The erase flag is false
    // because the face covers the whole cell.
    if (bar.window == nullptr || index < 0) return;
    const Rect& r = bar.buttons[index];
    const platform::Bounds bounds{r.x, r.y, r.right(), r.bottom()};
    platform::invalidateBounds(bar.window, &bounds, false);
}

void setDown(int index, bool down) {
    ButtonEntry& entry = state().entries[index];
    // The button is repainted only when its state really changes.
    if ((entry.down != 0) == down) return;
    entry.down = down ? 1 : 0;
    invalidateButton(index);
}

// Draws an outer frame in interface colour 2 with colour-8 lines along its right and bottom edges.
// Inside that it draws a colour-11 frame, a middle vertical line, and a line every 21 pixels
// between rows. Example: the six-button group is 129 high, its inner height 127 gives 6 rows, and
// lines fall at inner.y + 21 through + 105.
void paintGroup(platform::ContextHandle context, const Rect& g) {
    using platform::Point;
    const auto colour = [](int k) { return interfaceColour(k); };
    platform::frameBounds(context, platform::Bounds{g.x, g.y, g.right(), g.bottom()}, colour(2));
    platform::drawLine(context, Point{g.right() - 1, g.y}, Point{g.right() - 1, g.bottom()}, colour(8));
    platform::drawLine(context, Point{g.x, g.bottom() - 1}, Point{g.right(), g.bottom() - 1}, colour(8));
    const Rect inner{g.x + 1, g.y + 1, g.width - 2, g.height - 2};
    platform::frameBounds(context, platform::Bounds{inner.x, inner.y, inner.right(), inner.bottom()}, colour(11));
    const std::int32_t middle = inner.x + inner.width / 2;
    platform::drawLine(context, Point{middle, inner.y}, Point{middle, inner.bottom()}, colour(11));
    const std::int32_t rows = inner.height / 20;
    for (std::int32_t k = 1; k < rows; ++k)
        platform::drawLine(context, Point{inner.x, inner.y + 21 * k}, Point{inner.right(), inner.y + 21 * k},
                           colour(11));
}

void onPaint(platform::WindowHandle window) {
    ToolbarState& bar = state();
    platform::PaintInfo info;
    platform::ContextHandle context = platform::beginPaint(window, &info);
    if (context == nullptr) return;
    for (int g = 0; g < bar.groupCount; ++g) paintGroup(context, bar.groups[g]);
    if (bar.faces != nullptr) {
        for (int k = 0; k < toolbar::kEntryCount; ++k) {
            const ButtonEntry& entry = bar.entries[k];
            if (!isButton(entry)) continue;
            // Disabled wins over down: the source column is 48 for disabled, 24 for down and 0 for
            // up, and the row is image × 20. Example: image 3 down is copied from (24, 60).
            // Without faces, only the group frames are painted.
            const std::int32_t column = entry.enabled == 0 ? 2 * kCellWidth : entry.down != 0 ? kCellWidth : 0;
            bar.faces->blitTo(Rect{column, entry.image * kCellHeight, kCellWidth, kCellHeight}, bar.buttons[k],
                              context);
        }
    }
    platform::endPaint(window, &info);
}

// The halves are read as signed, so positions left of or above the bar stay negative while it
// holds the capture.
platform::Point pointOf(platform::MsgLong param) {
    return platform::Point{platform::lowSigned(param), platform::highSigned(param)};
}

void onMouseMove(platform::Point point) {
    ToolbarState& bar = state();
    toolbar::feedTipLogic(platform::kMsgMouseMove, point);
    // While a press is held, the pressed button is drawn down exactly when hitTest finds it under
    // the pointer.
    if (bar.pressDepth > 0 && bar.pressed >= 0) setDown(bar.pressed, toolbar::hitTest(point) == bar.pressed);
}

void onLeftButtonDown(platform::WindowHandle window, platform::Point point) {
    ToolbarState& bar = state();
    // A number field that does not validate keeps the user there; its message was shown.
    if (!commitAndReleaseFocus()) return;
    toolbar::feedTipLogic(platform::kMsgLeftButtonDown, point);
    // The capture is taken only on the first press; pressDepth counts presses not yet released.
    if (bar.pressDepth == 0) platform::setCapture(window);
    ++bar.pressDepth;
    const int hit = toolbar::hitTest(point);
    // A button that is already down is not made the pressed button, so clicking it sends nothing.
    if (hit >= 0 && bar.entries[hit].enabled != 0 && bar.entries[hit].down == 0) {
        bar.pressed = hit;
        setDown(hit, true);
    }
}

void onLeftButtonUp(platform::WindowHandle window, platform::Point point) {
    ToolbarState& bar = state();
    toolbar::feedTipLogic(platform::kMsgLeftButtonUp, point);
    // Releases are ignored unless this bar holds the capture and a press is counted; only the
    // release that brings the depth from 1 to 0 acts.
    if (platform::getCapture() != window || bar.pressDepth <= 0) return;
    if (bar.pressDepth == 1) {
        platform::releaseCapture();
        const int pressed = bar.pressed;
        bar.pressed = -1;
        if (pressed >= 0) {
            // The number field is committed again before sending. When it is invalid, control
            // takes the else branch and the button goes back up without a command.
            if (toolbar::hitTest(point) == pressed && commitAndReleaseFocus()) {
                const ButtonEntry entry = bar.entries[pressed];
                // A tool button is left down after its command; only a push button is raised.
                if (entry.kind == toolbar::kPushButton) setDown(pressed, false);
                invokeCommand(entry.commandId, 0);
            } else {
                // Released off the button: it goes back up, whatever the last move said.
                setDown(pressed, false);
            }
        }
    }
    --bar.pressDepth;
}

void onTimer(platform::WindowHandle window) {
    // The timer message carries no position, so the last message's screen point is converted to
    // bar coordinates.
    platform::Point point = platform::lastMessagePoint();
    platform::screenToClient(window, &point);
    toolbar::feedTipLogic(platform::kMsgTimer, point);
}

void onDestroy(platform::WindowHandle window) {
    ToolbarState& bar = state();
    platform::killTimer(window, kTipTimerId);
    // State is cleared only when the destroyed window is the bar's own.
    if (bar.window == window) {
        // The tip goes with its bar, whatever the platform makes of an owner that is a child.
        if (bar.tipWindow != nullptr && platform::isWindow(bar.tipWindow)) platform::destroyWindow(bar.tipWindow);
        bar.window = nullptr;
        bar.tipWindow = nullptr;
        bar.pressDepth = 0;
        bar.pressed = -1;
    }
}

platform::MsgResult toolbarProcedure(platform::WindowHandle window, std::uint32_t message, platform::MsgWord word,
                                     platform::MsgLong param) {
    switch (message) {
    case platform::kMsgPaint: onPaint(window); return 0;
    case platform::kMsgMouseMove: onMouseMove(pointOf(param)); return 0;
    case platform::kMsgLeftButtonDown: onLeftButtonDown(window, pointOf(param)); return 0;
    case platform::kMsgLeftButtonUp: onLeftButtonUp(window, pointOf(param)); return 0;
    case platform::kMsgRightButtonDown:
    // Right-button messages only feed the tip logic; they press no button.
    case platform::kMsgRightButtonUp: toolbar::feedTipLogic(message, pointOf(param)); return 0;
    case platform::kMsgTimer:
        if (word == kTipTimerId) onTimer(window);
        return 0;
    case platform::kMsgCommand:
        // The command's word splits into the command id in its low half and a second value in its
        // high half.
        invokeCommand(static_cast<std::int32_t>(platform::lowWord(word)),
                      static_cast<std::int32_t>(platform::highWord(word)));
        return 0;
    case platform::kMsgDestroy: onDestroy(window); return 0;
    default: return platform::defaultWindowProc(window, message, word, param);
    }
}

void loadFaces(ToolbarState& bar) {
    bar.faces.reset(new Pic(isPaletteDisplay()));
    // A nonzero load result drops the faces, and onPaint then skips the buttons.
    if (bar.faces->loadBmpResource(gModule.instance, "TOOLCAPS", "BMP") != 0) bar.faces.reset();
}

// The host's "tltp" answer, when it gives one, says whether tips are shown.
void askHostForTips() {
    const FilterRecord* record = gModule.filterRecord;
    // Each step of the property path is checked for null before the call.
    if (record == nullptr || record->propertyProcs == nullptr || record->propertyProcs->getPropertyProc == nullptr)
        return;
    intptr_t value = 0;
    HostHandle complex = nullptr;
    const HostResult result =
        record->propertyProcs->getPropertyProc(SDK_SIGNATURE, SDK_PROP_TOOL_TIPS, 1, &value, &complex);
    // A complex handle the host returns is disposed whatever the result. tipsEnabled changes only
    // on a successful answer.
    if (complex != nullptr && record->handleProcs != nullptr && record->handleProcs->disposeProc != nullptr)
        record->handleProcs->disposeProc(complex);
    if (result == kResultNoError) dialogState().tipsEnabled = value != 0;
}

bool registerToolbarClasses() {
    platform::WindowClass barClass;
    barClass.name = kToolbarClassName;
    barClass.style = platform::kClassRedrawHorizontal | platform::kClassRedrawVertical;
    barClass.procedure = toolbarProcedure;
    barClass.module = gModule.instance;
    barClass.cursor = platform::loadCursor(nullptr, platform::kCursorArrow);
    barClass.background = platform::systemColorBackground(platform::kColorFace);
    // Both classes are registered even when the first fails; the result is true only when both
    // succeed.
    const bool registered = platform::registerClass(barClass);
    const bool tipRegistered = toolbar::registerTipClass();
    ToolbarState& bar = state();
    bar.pressDepth = 0;
    bar.pressed = -1;
    return registered && tipRegistered;
}

void releaseToolbar() {
    ToolbarState& bar = state();
    // The window is destroyed before its class is unregistered, and the state is reset to defaults
    // last.
    if (bar.window != nullptr) platform::destroyWindow(bar.window);
    platform::unregisterClass(kToolbarClassName, gModule.instance);
    toolbar::unregisterTipClass();
    bar = ToolbarState{};
}

}  // namespace

int toolbar::hitTest(platform::Point point) {
    const ToolbarState& bar = state();
    for (int k = 0; k < kEntryCount; ++k) {
        if (!isButton(bar.entries[k])) continue;
        const Rect& r = bar.buttons[k];
        // Rectangles are half-open, so the one-pixel gap between cells hits nothing. Example: y 22
        // lies below Warp's 2–21 and above the next button, giving -1.
        if (point.x >= r.x && point.x < r.right() && point.y >= r.y && point.y < r.bottom()) return k;
    }
    return -1;
}

void buildToolbar(platform::WindowHandle mainWindow) {
    ToolbarState& bar = state();
    loadFaces(bar);
    // Entries are copied fresh from the table on each build, and the layout runs before the window
    // is created because its height is needed.
    for (int k = 0; k < toolbar::kEntryCount; ++k) bar.entries[k] = kButtonTable[k];
    layOut(bar);
    bar.tipState = toolbar::TipState::Idle;
    bar.hover = -1;
    bar.pressDepth = 0;
    bar.pressed = -1;
    const Rect& corner = dialogState().layout.w[kLayoutToolBar];
    bar.window = platform::createWindow(0, kToolbarClassName, "", platform::kStyleChild, corner.x, corner.y,
                                        toolbar::kBarWidth, bar.height, mainWindow, 0, gModule.instance, nullptr);
    // When the window cannot be created, there is no tip window, no timer and no host query.
    if (bar.window == nullptr) return;
    bar.tipWindow = toolbar::createTipWindow(bar.window);
    platform::setTimer(bar.window, kTipTimerId, kTipTimerPeriod);
    askHostForTips();
    platform::showWindow(bar.window, platform::Show::NoActivate);
}

void toolBarStage(std::int32_t stage) {
    switch (stage) {
    case kStageRunStart: registerToolbarClasses(); break;
    case kStageRunEnd: releaseToolbar(); break;
    case kStageSystemColours:
        if (state().window != nullptr) {
            loadFaces(state());
            // The erase flag is true here, so the background is redrawn in the new face colour
            // along with the reloaded faces.
            platform::invalidateBounds(state().window, nullptr, true);
        }
        break;
    default: break;
    }
}

int findButton(std::int32_t commandId) {
    const ToolbarState& bar = state();
    // Returns -1 while there is no bar window, so the enable and down setters do nothing then.
    if (bar.window == nullptr) return -1;
    for (int k = 0; k < toolbar::kEntryCount; ++k)
        if (isButton(bar.entries[k]) && bar.entries[k].commandId == commandId) return k;
    return -1;
}

bool isButtonEnabled(std::int32_t commandId) {
    const int index = findButton(commandId);
    return index >= 0 && state().entries[index].enabled != 0;
}

void setButtonEnabled(std::int32_t commandId, bool enabled) {
    const int index = findButton(commandId);
    if (index < 0) return;
    ButtonEntry& entry = state().entries[index];
    if ((entry.enabled != 0) == enabled) return;
    entry.enabled = enabled ? 1 : 0;
    invalidateButton(index);
}

void setButtonDown(std::int32_t commandId, bool down) {
    const int index = findButton(commandId);
    // The tip is reset only when the down state really changes.
    if (index < 0 || (state().entries[index].down != 0) == down) return;
    setDown(index, down);
    toolbar::resetTip();
}

namespace {

// The buttons as the tools reach them.
class ToolBarButtons final : public ToolBarRole {
public:
    // The smudra:: qualification is needed: unqualified, the name would find this member itself
    // and recurse.
    bool isButtonEnabled(std::int32_t commandId) const override { return smudra::isButtonEnabled(commandId); }
    void setButtonEnabled(std::int32_t commandId, bool enabled) override {
        smudra::setButtonEnabled(commandId, enabled);
    }
    void setButtonDown(std::int32_t commandId, bool down) override { smudra::setButtonDown(commandId, down); }
};

// One static instance; toolBarButtonsRole hands the same object to every caller.
ToolBarButtons gRole;

}  // namespace

ToolBarRole& toolBarButtonsRole() { return gRole; }

}  // namespace smudra
