// The popup slider ("WarpPSlideClass") under the size and pressure fields: a groove with a
// triangular marker that the user drags, or moves with the arrow keys, while the brush value
// follows live. It holds the capture while open and sees every message of the loop first.
//
// While open (slider coordinates; scale area y 8-18; capture area the window grown by 2048 on
// every side, or only the window while Alt is held):
//
// | Input                      | Effect                                                       |
// |----------------------------|--------------------------------------------------------------|
// | Enter / Escape             | closes, keeping the value / restoring the start value        |
// | Up, Right / Left, Down     | value +1 / -1, or 10 with Shift, clamped to the range        |
// | move, button up            | the first move into the scale area marks it entered          |
// | move, button down          | starts a drag once in the scale area; while dragging the     |
// |                            | value follows x inside the capture area, the start value     |
// |                            | comes back outside it                                        |
// | press on the slider button | closes, keeping the value                                    |
// | press inside the window    | value from x; drag starts                                    |
// | press elsewhere            | closes, keeping the value; the press goes on to its window   |
// | release after a drag       | falloff rebuilt; when the press that opened the slider was   |
// |                            | still held on entering: closes, keeping the value inside the |
// |                            | capture area and restoring it outside                        |
#include "ui/PopupSlider.h"

#include <algorithm>
#include <cmath>

#include "imaging/Pic.h"
#include "mesh/Mesh.h"
#include "module/ModuleState.h"
#include "module/Stages.h"
#include "platform/Graphics.h"
#include "platform/Window.h"
#include "tools/KeyState.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/OptionsPanel.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace {

constexpr const char* kSliderClassName = "WarpPSlideClass";
constexpr std::int32_t kWidth = 116;
constexpr std::int32_t kHeight = 19;
constexpr std::int32_t kScaleTop = 8;
constexpr std::int32_t kCaptureMargin = 2048;
constexpr std::int32_t kFirstX = 8;   // pointer x of the scale's first value
constexpr std::int32_t kLastX = 107;  // and of its last
constexpr std::int32_t kMarkerWidth = 11;
constexpr std::int32_t kMarkerHeight = 6;
constexpr std::int32_t kMarkerTop = 9;

// Palette entries (154 + interface colour).
constexpr std::uint8_t kLight = 156;
constexpr std::uint8_t kGroove = 159;
constexpr std::uint8_t kShadow = 162;
constexpr std::uint8_t kDark = 169;

struct SliderState {
    platform::WindowHandle window = nullptr;
    bool open = false;
    NumberField which = NumberField::Size;
    std::int32_t value = 0;
    std::int32_t startSize = 0;
    std::int32_t startPressure = 0;
    std::int32_t lastX = 0;  // 0-99 on the scale
    bool dragging = false;
    bool entered = false;
    bool enteredPressed = false;
    ObjPtr<Pic> background;
    ObjPtr<Pic> marker;
    ObjPtr<Pic> composition;
};

SliderState& state() {
    static SliderState instance;
    return instance;
}

std::int32_t maximumOf(NumberField which) { return which == NumberField::Size ? Brush::kMaxSize : Brush::kMaxPressure; }

std::int32_t brushValue() {
    const Brush* brush = currentBrush();
    if (brush == nullptr) return 1;
    return state().which == NumberField::Size ? brush->size : brush->pressure;
}

// Sizes are only stored while the slider moves; the falloff follows when the drag ends.
void setBrushValue(std::int32_t value) {
    Brush* brush = currentBrush();
    if (brush == nullptr) return;
    if (state().which == NumberField::Size) {
        Brush::clampSize(&value);
        brush->storeSize(value);
    } else {
        Brush::clampPressure(&value);
        brush->setPressure(value);
    }
}

void repaint() {
    if (state().window != nullptr) platform::invalidateBounds(state().window, nullptr, false);
}

void showValue() {
    SliderState& slider = state();
    refreshNumber(slider.which, true);
    slider.value = brushValue();
    repaint();
}

void setValueFromX(std::int32_t x) {
    SliderState& slider = state();
    const std::int32_t s = std::clamp(x, kFirstX, kLastX) - kFirstX;
    std::int32_t value;
    // A one-pixel move is one step, so no value is skipped where the scale is coarser.
    if (s == slider.lastX + 1)
        value = slider.value + 1;
    else if (s == slider.lastX - 1)
        value = slider.value - 1;
    else
        value = static_cast<std::int32_t>(std::trunc(s * (1.0 / 99.0) * maximumOf(slider.which) + 0.5));
    if (value < 1) value = 1;
    setBrushValue(value);
    slider.lastX = s;
    showValue();
}

void restoreStart() {
    SliderState& slider = state();
    setBrushValue(slider.which == NumberField::Size ? slider.startSize : slider.startPressure);
    showValue();
}

void stepValue(std::int32_t delta) {
    if (currentKeyState().shiftDown) delta *= 10;
    setBrushValue(state().value + delta);
    showValue();
}

bool inScaleArea(platform::Point p) { return p.x >= 0 && p.x < kWidth && p.y >= kScaleTop && p.y < kHeight; }
bool inWindow(platform::Point p) { return p.x >= 0 && p.x < kWidth && p.y >= 0 && p.y < kHeight; }
bool inCaptureArea(platform::Point p) {
    if (currentKeyState().altDown) return inWindow(p);
    return p.x >= -kCaptureMargin && p.x < kWidth + kCaptureMargin && p.y >= -kCaptureMargin &&
           p.y < kHeight + kCaptureMargin;
}

// A pointer message's position in the coordinates of `window`.
platform::Point pointIn(platform::WindowHandle window, const platform::Message& message) {
    platform::Point p{platform::lowSigned(message.param), platform::highSigned(message.param)};
    platform::clientToScreen(message.window, &p);
    platform::screenToClient(window, &p);
    return p;
}

bool contains(const Rect& r, platform::Point p) { return p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom(); }

void releaseOwnCapture() {
    if (state().window != nullptr && platform::getCapture() == state().window) platform::releaseCapture();
}

// The panel closes the slider with its button; a slider opened without the panel's button
// (no flag there) is hidden here all the same.
void closeFromSlider() {
    closeSlider();
    if (state().open) hideSlider();
}

bool onMouseMove(const platform::Message& message) {
    SliderState& slider = state();
    const platform::Point p = pointIn(slider.window, message);
    const bool leftDown = (message.word & platform::kMouseLeftFlag) != 0;
    if (!slider.entered && inScaleArea(p)) {
        slider.entered = true;
        slider.enteredPressed = leftDown;
    }
    if (!leftDown) return false;
    if (!slider.dragging) {
        if (!inScaleArea(p)) return true;
        slider.dragging = true;
    }
    if (inCaptureArea(p))
        setValueFromX(p.x);
    else
        restoreStart();
    return true;
}

bool onLeftButtonDown(const platform::Message& message) {
    SliderState& slider = state();
    platform::WindowHandle main = platform::getOwner(slider.window);
    if (main != nullptr) {
        const Rect& button = dialogState().layout.w[slider.which == NumberField::Size ? kLayoutSizeSliderButton : kLayoutPressureSliderButton];
        if (contains(button, pointIn(main, message))) {
            closeFromSlider();
            return true;
        }
    }
    const platform::Point p = pointIn(slider.window, message);
    if (inWindow(p)) {
        platform::setCapture(slider.window);
        setValueFromX(p.x);
        slider.dragging = true;
        return true;
    }
    closeFromSlider();
    return false;
}

bool onLeftButtonUp(const platform::Message& message) {
    SliderState& slider = state();
    releaseOwnCapture();
    if (!slider.dragging) return false;
    slider.dragging = false;
    if (Brush* brush = currentBrush()) brush->rebuildFalloff();
    if (slider.enteredPressed) finishSlider(!inCaptureArea(pointIn(slider.window, message)));
    slider.enteredPressed = false;
    return true;
}

bool onKeyDown(std::uint32_t key) {
    switch (key) {
    case platform::kKeyEnter: finishSlider(false); return true;
    case platform::kKeyEscape: finishSlider(true); return true;
    case platform::kKeyUp:
    case platform::kKeyRight: stepValue(1); return true;
    case platform::kKeyLeft:
    case platform::kKeyDown: stepValue(-1); return true;
    default: return false;
    }
}

void drawPictures() {
    SliderState& slider = state();
    slider.background.reset(new Pic(isPaletteDisplay()));
    Pic& back = *slider.background;
    back.createIndexed(Rect{0, 0, kWidth, kHeight});
    back.fillRect(Rect{0, 0, back.width, back.height}, kGroove);
    back.frameRect(Rect{0, 0, 116, 19}, kDark);
    back.frameRect(Rect{1, 1, 114, 17}, kLight);
    back.drawLine(1, 1, 114, 1, kShadow);
    back.drawLine(1, 1, 1, 17, kShadow);
    back.fillRect(Rect{7, 7, 102, 2}, kLight);
    back.drawLine(8, 8, 108, 8, kDark);

    slider.marker.reset(new Pic(isPaletteDisplay()));
    Pic& mark = *slider.marker;
    mark.createIndexed(Rect{0, 0, kMarkerWidth, kMarkerHeight});
    mark.fillRect(Rect{0, 0, mark.width, mark.height}, kGroove);
    mark.drawLine(0, 5, 10, 5, kDark);
    mark.drawLine(0, 5, 5, 0, kDark);
    mark.drawLine(5, 0, 10, 5, kDark);
    mark.drawLine(8, 4, 8, 4, kLight);
}

void onPaint(platform::WindowHandle window) {
    SliderState& slider = state();
    platform::PaintInfo info;
    platform::ContextHandle context = platform::beginPaint(window, &info);
    if (context == nullptr) return;
    if (slider.composition != nullptr && slider.background != nullptr && slider.marker != nullptr) {
        const Rect whole{0, 0, kWidth, kHeight};
        slider.composition->copyRect(*slider.background, whole, whole);
        // The marker's apex sits over the pointer position the value came from.
        const std::int32_t x = 3 + slider.value * 99 / maximumOf(slider.which);
        slider.composition->copyRect(*slider.marker, Rect{0, 0, kMarkerWidth, kMarkerHeight},
                                     Rect{x, kMarkerTop, kMarkerWidth, kMarkerHeight});
        slider.composition->blitTo(whole, whole, context);
    }
    platform::endPaint(window, &info);
}

platform::MsgResult sliderProcedure(platform::WindowHandle window, std::uint32_t message, platform::MsgWord word,
                                    platform::MsgLong param) {
    switch (message) {
    case platform::kMsgCreate: state().window = window; return 0;
    case platform::kMsgPaint: onPaint(window); return 0;
    case platform::kMsgMouseActivate: return platform::kMouseNoActivate;
    case platform::kMsgDestroy:
        if (state().window == window) {
            state().window = nullptr;
            state().open = false;
        }
        return 0;
    default: return platform::defaultWindowProc(window, message, word, param);
    }
}

void releaseSlider() {
    SliderState& slider = state();
    if (slider.window != nullptr) platform::destroyWindow(slider.window);
    slider = SliderState{};
    platform::unregisterClass(kSliderClassName, gModule.instance);
}

}  // namespace

void createSlider(platform::WindowHandle mainWindow) {
    SliderState& slider = state();
    drawPictures();
    slider.open = false;
    slider.window = nullptr;
    platform::createWindow(platform::kExStyleNoActivate, kSliderClassName, "", platform::kStylePopup, 0, 0, 100, 100,
                           mainWindow, 0, gModule.instance, nullptr);
    slider.composition.reset(new Pic(isPaletteDisplay()));
    slider.composition->createIndexed(Rect{0, 0, kWidth, kHeight});
}

void popupSliderStage(std::int32_t stage) {
    switch (stage) {
    case kStageRunStart: {
        platform::WindowClass sliderClass;
        sliderClass.name = kSliderClassName;
        sliderClass.style = platform::kClassRedrawHorizontal | platform::kClassRedrawVertical;
        sliderClass.procedure = sliderProcedure;
        sliderClass.module = gModule.instance;
        sliderClass.cursor = platform::loadCursor(nullptr, platform::kCursorArrow);
        sliderClass.background = platform::kNoBackground;
        platform::registerClass(sliderClass);
        break;
    }
    case kStageRunEnd: releaseSlider(); break;
    case kStageSystemColours:
        drawPictures();
        repaint();
        break;
    default: break;
    }
}

void openSlider(NumberField which) {
    SliderState& slider = state();
    platform::WindowHandle main = slider.window != nullptr ? platform::getOwner(slider.window) : nullptr;
    if (main == nullptr) return;
    slider.which = which;
    slider.lastX = 0;
    const Rect& field = dialogState().layout.w[which == NumberField::Size ? kLayoutSizeField : kLayoutPressureField];
    const Rect& button = dialogState().layout.w[which == NumberField::Size ? kLayoutSizeSliderButton : kLayoutPressureSliderButton];
    const std::int32_t bottom = std::max(field.bottom(), button.bottom());
    if (const Brush* brush = currentBrush()) {
        slider.startSize = brush->size;
        slider.startPressure = brush->pressure;
    }
    slider.value = brushValue();
    platform::setFocus(main);
    // The right edge lines up with the group boxes, the top overlaps the field by two pixels.
    const Rect& groups = dialogState().layout.w[kLayoutReconstructionGroup];
    platform::Point at{groups.right() - kWidth, bottom - 2};
    platform::clientToScreen(main, &at);
    platform::moveWindow(slider.window, at.x, at.y, kWidth, kHeight, true);
    slider.dragging = slider.entered = slider.enteredPressed = false;
    slider.open = true;
    platform::setCapture(slider.window);
    platform::showWindow(slider.window, platform::Show::NoActivate);
    repaint();
}

bool sliderFilter(const platform::Message& message) {
    if (!state().open || state().window == nullptr) return false;
    switch (message.message) {
    case platform::kMsgKeyDown: return onKeyDown(static_cast<std::uint32_t>(message.word));
    case platform::kMsgMouseMove: return onMouseMove(message);
    case platform::kMsgLeftButtonDown: return onLeftButtonDown(message);
    case platform::kMsgLeftButtonUp: return onLeftButtonUp(message);
    default: return false;
    }
}

void finishSlider(bool cancel) {
    if (cancel) restoreStart();
    closeFromSlider();
    // The falloff was left alone while the size moved; it matches the final size now.
    if (Brush* brush = currentBrush()) brush->setSize(brush->size);
}

void hideSlider() {
    SliderState& slider = state();
    if (slider.window != nullptr) platform::showWindow(slider.window, platform::Show::Hide);
    releaseOwnCapture();
    slider.open = false;
    slider.dragging = false;
}

}  // namespace smudra
