// The tool bar's tips ("WarpTipClass"): a small framed popup with the hovered tool's name and
// key, shown after the pointer rests on a button for a second, and the state machine that
// decides when.
//
// Tip states, on a clock of sixtieths of a second (hit: the button under the pointer, -1 none):
//
// | State      | Input                                  | Next state and effect                 |
// |------------|----------------------------------------|---------------------------------------|
// | any        | a button pressed                       | suppressed; tip hidden; no button     |
// | any        | a button released                      | idle; no button                       |
// | idle       | hit on a button other than the last    | waiting on it from now                |
// | waiting    | hit -1                                 | idle; no button                       |
// | waiting    | hit on another button                  | waiting on that one from now          |
// | waiting    | same button for more than 60           | shown from now; tip shown             |
// | shown      | hit -1                                 | leaving from now; tip hidden          |
// | shown      | hit on another button                  | shown for it from now, at once        |
// | shown      | more than 240 since shown              | idle (the button stays the last one)  |
// | leaving    | hit on a button within 60              | shown for it from now, at once        |
// | leaving    | more than 60 since leaving             | idle; no button                       |
#include <cstdio>

#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "platform/Graphics.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "platform/controls/Controls.h"
#include "ToolbarState.h"
#include "ui/DialogState.h"
#include "ui/UiFonts.h"

namespace smudra::toolbar {
namespace {

constexpr const char* kTipClassName = "WarpTipClass";
constexpr std::uint32_t kShowAfter = 60;     // one second
constexpr std::uint32_t kHideAfter = 240;    // four seconds
constexpr std::uint32_t kReturnWithin = 60;  // one second
constexpr std::int32_t kBelowPointer = 14;
constexpr std::int32_t kPaddingX = 4;
constexpr std::int32_t kPaddingY = 2;

// The platform's millisecond clock in sixtieths of a second.
std::uint32_t nowInSixtieths() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(platform::tickCount()) * 60 / 1000);
}

void hideTip() {
    ToolbarState& bar = state();
    if (bar.tipWindow != nullptr) platform::showWindow(bar.tipWindow, platform::Show::Hide);
}

// The tip for the hovered button, 14 pixels below the point (tool bar coordinates).
void showTip(platform::Point point) {
    ToolbarState& bar = state();
    char (&tipText)[kTextBufferSize] = dialogState().tipText;
    if (!dialogState().tipsEnabled || bar.tipWindow == nullptr || bar.hover < 0) return;
    std::snprintf(tipText, sizeof tipText, "%s", loadText(bar.entries[bar.hover].tipTextId));
    platform::Size text{};
    if (platform::ContextHandle context = platform::getContext(bar.tipWindow)) {
        platform::GraphicsObject previous = platform::selectObject(context, dialogState().fonts.small);
        text = platform::measureText(context, tipText);
        if (previous != nullptr) platform::selectObject(context, previous);
        platform::releaseContext(bar.tipWindow, context);
    }
    platform::Point origin{0, 0};
    platform::clientToScreen(bar.window, &origin);
    platform::moveWindow(bar.tipWindow, origin.x + point.x, origin.y + point.y + kBelowPointer,
                         text.width + 2 * kPaddingX, text.height + 2 * kPaddingY, true);
    platform::invalidateBounds(bar.tipWindow, nullptr, true);
    platform::showWindow(bar.tipWindow, platform::Show::NoActivate);
}

void paintTip(platform::WindowHandle window) {
    platform::PaintInfo info;
    platform::ContextHandle context = platform::beginPaint(window, &info);
    if (context == nullptr) return;
    platform::Bounds client;
    platform::getClientBounds(window, &client);
    platform::frameBounds(context, client, platform::getSystemColor(platform::kColorWindowFrame));
    platform::GraphicsObject previous = platform::selectObject(context, dialogState().fonts.small);
    platform::setBackgroundMode(context, platform::BackgroundMode::Transparent);
    platform::setTextColor(context, platform::getSystemColor(platform::kColorInfoText));
    platform::drawTextAt(context, kPaddingX, kPaddingY, dialogState().tipText);
    platform::noteTextPlacement(context, dialogState().tipText, -1, kPaddingX, kPaddingY,
                                platform::Bounds{client.left + kPaddingX, client.top + kPaddingY,
                                                 client.right - kPaddingX, client.bottom - kPaddingY});
    if (previous != nullptr) platform::selectObject(context, previous);
    platform::endPaint(window, &info);
}

// The tip opens just below the pointer, so moving down the bar soon passes over it: what the
// pointer does there is the bar's, in the bar's coordinates.
void passToBar(platform::WindowHandle window, std::uint32_t message, platform::MsgWord word,
               platform::MsgLong param) {
    ToolbarState& bar = state();
    if (bar.window == nullptr) return;
    platform::Point point{platform::lowSigned(param), platform::highSigned(param)};
    platform::clientToScreen(window, &point);
    platform::screenToClient(bar.window, &point);
    platform::sendMessage(bar.window, message, word, platform::packPoint(point.x, point.y));
}

platform::MsgResult tipProcedure(platform::WindowHandle window, std::uint32_t message, platform::MsgWord word,
                                 platform::MsgLong param) {
    switch (message) {
    case platform::kMsgPaint: paintTip(window); return 0;
    case platform::kMsgMouseMove:
    case platform::kMsgLeftButtonDown:
    case platform::kMsgLeftButtonUp:
    case platform::kMsgRightButtonDown:
    case platform::kMsgRightButtonUp: passToBar(window, message, word, param); return 0;
    case platform::kMsgMouseActivate: return platform::kMouseNoActivate;
    default: return platform::defaultWindowProc(window, message, word, param);
    }
}

}  // namespace

bool registerTipClass() {
    platform::WindowClass tipClass;
    tipClass.name = kTipClassName;
    tipClass.style = platform::kClassRedrawHorizontal | platform::kClassRedrawVertical;
    tipClass.procedure = tipProcedure;
    tipClass.module = gModule.instance;
    tipClass.cursor = nullptr;
    tipClass.background = platform::systemColorBackground(platform::kColorInfoBackground);
    return platform::registerClass(tipClass);
}

void unregisterTipClass() { platform::unregisterClass(kTipClassName, gModule.instance); }

platform::WindowHandle createTipWindow(platform::WindowHandle toolbarWindow) {
    return platform::createWindow(platform::kExStyleNoActivate | platform::kExStyleTopmost, kTipClassName, "",
                                  platform::kStylePopup, 0, 0, 10, 10, toolbarWindow,
                                  0, gModule.instance, nullptr);
}

void resetTip() {
    ToolbarState& bar = state();
    if (bar.tipState == TipState::Shown) hideTip();
    bar.tipState = TipState::Idle;
    bar.hover = -1;
}

void feedTipLogic(std::uint32_t message, platform::Point point) {
    ToolbarState& bar = state();
    const std::uint32_t now = nowInSixtieths();
    switch (message) {
    case platform::kMsgLeftButtonDown:
    case platform::kMsgRightButtonDown:
        if (bar.tipState == TipState::Shown) hideTip();
        bar.tipState = TipState::Suppressed;
        bar.hover = -1;
        return;
    case platform::kMsgLeftButtonUp:
    case platform::kMsgRightButtonUp:
        bar.tipState = TipState::Idle;
        bar.hover = -1;
        return;
    default: break;
    }
    const int hit = hitTest(point);
    const std::uint32_t since = now - bar.entered;
    switch (bar.tipState) {
    case TipState::Idle:
        if (hit != -1 && hit != bar.hover) {
            bar.hover = hit;
            bar.entered = now;
            bar.tipState = TipState::Waiting;
        }
        break;
    case TipState::Waiting:
        if (hit == -1) {
            bar.hover = -1;
            bar.tipState = TipState::Idle;
        } else if (hit != bar.hover) {
            bar.hover = hit;
            bar.entered = now;
        } else if (since > kShowAfter) {
            bar.tipState = TipState::Shown;
            bar.entered = now;
            showTip(point);
        }
        break;
    case TipState::Shown:
        if (hit == -1 && bar.hover != -1) {
            bar.tipState = TipState::Leaving;
            bar.entered = now;
            bar.hover = -1;
            hideTip();
        } else if (hit != -1 && hit != bar.hover) {
            hideTip();
            bar.hover = hit;
            bar.entered = now;
            showTip(point);
        } else if (since > kHideAfter) {
            hideTip();
            bar.tipState = TipState::Idle;
        }
        break;
    case TipState::Leaving:
        if (since <= kReturnWithin) {
            if (hit != -1) {
                bar.tipState = TipState::Shown;
                bar.entered = now;
                bar.hover = hit;
                showTip(point);
            }
        } else {
            bar.hover = -1;
            bar.tipState = TipState::Idle;
        }
        break;
    case TipState::Suppressed: break;
    }
}

}  // namespace smudra::toolbar
