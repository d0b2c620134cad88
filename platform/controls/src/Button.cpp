// The button class: push and default push buttons, automatic check boxes and group boxes.
//
// Behaviour (push, default push and check box alike; a group box takes no input and hands the
// pointer on to what lies under it):
//
// | Input                                | Effect                                              |
// |--------------------------------------|-----------------------------------------------------|
// | left press                           | focus, capture, shown pushed                        |
// | pointer moves while captured         | shown pushed exactly while the pointer is inside    |
// | left release inside                  | released, un-pushed; check box toggles; then one    |
// |                                      | kButtonClicked to the parent                        |
// | left release outside                 | released, un-pushed; nothing else                   |
// | capture lost while pressed           | un-pushed; nothing else                             |
// | Space down / up (focused)            | pushed / as a release inside (only after a down)    |
// | kButtonClick                         | as a release inside                                 |
// | kButtonSetCheck                      | sets the state, repaints, sends no notification     |
// | disabled                             | no input; caption drawn in the grey-text colour     |
#include "ControlSupport.h"

#include "platform/controls/Controls.h"

namespace platform::controls {

namespace {

// Per-window state, reached through answerCommon, which may leave it null; every handler below
// checks for that. The mouse press (tracking) and the Space press (spaceDown) are kept apart, so
// that ending one cannot end the other.
struct ButtonState : ControlBase {
    bool checked = false;
    bool pushed = false;       // shown pushed in
    bool tracking = false;     // a left press is in progress
    bool spaceDown = false;
};

uint32_t buttonType(WindowHandle window)
{
    return controlStyle(window) & kButtonTypeMask;
}

bool isCheckBox(uint32_t type)
{
    return type == kButtonAutoCheckBox;
}

// Repaints only when the shown state really changes, so a stream of pointer moves inside a pressed
// button does not invalidate it on every move.
void setPushed(WindowHandle window, ButtonState* state, bool pushed)
{
    if (state->pushed == pushed)
        return;
    state->pushed = pushed;
    invalidateBounds(window, nullptr, false);
}

// A check box flips its state before the parent is told, so a parent that reads the check in its
// kButtonClicked handler sees the new value. Push buttons only notify.
void click(WindowHandle window, ButtonState* state)
{
    if (isCheckBox(buttonType(window))) {
        state->checked = !state->checked;
        invalidateBounds(window, nullptr, false);
    }
    notifyParent(window, kButtonClicked);
}

// The long carries client coordinates as signed low and high halves; while captured, the pointer
// can be left of or above the button, which gives negative values that must not be read as large
// unsigned ones.
bool pointInside(WindowHandle window, MsgLong param)
{
    Bounds client;
    getClientBounds(window, &client);
    return client.contains(Point{lowSigned(param), highSigned(param)});
}

// Reserves one byte more than the length for the terminator, then trims to the count actually
// copied in case it is shorter.
std::string windowText(WindowHandle window)
{
    int length = getWindowTextLength(window);
    std::string text(size_t(length) + 1, '\0');
    int copied = getWindowText(window, text.data(), length + 1);
    text.resize(size_t(copied));
    return text;
}

Color captionColor(WindowHandle window)
{
    return getSystemColor(isWindowEnabled(window) ? kColorButtonText : kColorGrayText);
}

// A default button gets a one-pixel dark outline, and everything else is drawn one pixel further
// in. When pushed, it shows a flat shadow frame instead of the sunken edge of a plain button. The
// caption sits 2 pixels inside the edge and moves down and right by one pixel while pushed; the
// focus frame is 3 pixels inside.
void paintPushButton(WindowHandle window, ButtonState* state, ContextHandle context,
                     const Bounds& client)
{
    fillBounds(context, client, getSystemColor(kColorFace));
    Bounds edge = client;
    bool isDefault = buttonType(window) == kButtonDefaultPush;
    if (isDefault) {
        frameBounds(context, client, getSystemColor(kColorDarkShadow));
        edge = Bounds{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    }
    if (state->pushed) {
        if (isDefault)
            frameBounds(context, edge, getSystemColor(kColorShadow));
        else
            drawPushedEdge(context, edge);
    } else {
        drawRaisedEdge(context, edge);
    }
    Bounds text{edge.left + 2, edge.top + 2, edge.right - 2, edge.bottom - 2};
    if (state->pushed)
        text = offsetBounds(text, 1, 1);
    drawLabel(context, parseMnemonic(windowText(window), true), text, Align::Center, false, true,
              captionColor(window));
    if (hasFocus(window))
        drawFocusFrame(context, Bounds{edge.left + 3, edge.top + 3, edge.right - 3,
                                       edge.bottom - 3});
}

// Side of the square check mark box, in pixels.
constexpr int32_t kCheckBoxSize = 13;

void paintCheckBox(WindowHandle window, ButtonState* state, ContextHandle context,
                   const Bounds& client)
{
    fillBounds(context, client, getSystemColor(kColorFace));
    // Centres the box vertically: for a client 20 pixels high, top is client.top + 3.
    int32_t top = client.top + (client.height() - kCheckBoxSize) / 2;
    Bounds box{client.left, top, client.left + kCheckBoxSize, top + kCheckBoxSize};
    bool enabled = isWindowEnabled(window);
    // The 9 by 9 interior takes the window colour only when enabled and not pushed; a disabled or
    // pressed box shows the face colour.
    Bounds inside{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    fillBounds(context, inside,
               getSystemColor(enabled && !state->pushed ? kColorWindow : kColorFace));
    drawSunkenEdge(context, box);
    if (state->checked) {
        // A tick of three-pixel-thick strokes: down to the right, then up to the right.
        Color mark = getSystemColor(enabled ? kColorWindowText : kColorGrayText);
        int32_t x = inside.left + 1, y = inside.top + 3;
        for (int32_t step = 0; step < 7; ++step) {
            // dy runs 0, 1, 2 and then 1, 0, -1, -2 over the seven columns, so the lowest point of
            // the tick is the third column and the right arm climbs higher than the left arm
            // descends.
            int32_t dy = step < 3 ? step : 4 - step;
            drawLine(context, {x + step, y + dy + 1}, {x + step, y + dy + 4}, mark);
        }
    }
    Bounds text{box.right + 4, client.top, client.right, client.bottom};
    Label label = parseMnemonic(windowText(window), true);
    drawLabel(context, label, text, Align::Left, false, true, captionColor(window));
    // The focus frame surrounds only the caption text, one pixel out and clipped to the client
    // area, and is left out when there is no caption to frame.
    if (hasFocus(window) && !label.text.empty()) {
        Size size = measureText(context, label.text.c_str());
        int32_t textTop = client.top + (client.height() - lineHeight(context)) / 2;
        drawFocusFrame(context, Bounds{text.left - 1, textTop - 1,
                                       std::min(text.left + size.width + 1, client.right),
                                       std::min(textTop + lineHeight(context) + 1, client.bottom)});
    }
}

void paintGroupBox(WindowHandle window, ContextHandle context, const Bounds& client)
{
    Label label = parseMnemonic(windowText(window), true);
    int32_t height = lineHeight(context);
    // The frame's top line runs through the middle of the caption's line height, so the caption
    // sits on it.
    int32_t lineY = client.top + height / 2;
    // An etched frame: a shadow line with a highlight line inside it.
    Bounds outer{client.left, lineY, client.right - 1, client.bottom - 1};
    frameBounds(context, offsetBounds(outer, 1, 1), getSystemColor(kColorHighlightEdge));
    frameBounds(context, outer, getSystemColor(kColorShadow));
    if (label.text.empty())
        return;
    Size size = measureText(context, label.text.c_str());
    Bounds caption{client.left + 8, client.top,
                   std::min(client.left + 8 + size.width, client.right - 8), client.top + height};
    // Filling the caption box with the face colour erases the frame line behind the text; the box
    // is clipped so that it stays 8 pixels clear of the right side.
    fillBounds(context, caption, getSystemColor(kColorFace));
    drawLabel(context, label, caption, Align::Left, false, false, captionColor(window));
}

void paint(WindowHandle window, ButtonState* state)
{
    paintControl(window, [&](ContextHandle context, const Bounds& client) {
        // Draws in the control's own font and puts back the previously selected object afterwards,
        // but only when selection returned one.
        GraphicsObject previousFont = selectObject(context, fontOf(state));
        switch (buttonType(window)) {
        case kButtonAutoCheckBox: paintCheckBox(window, state, context, client); break;
        case kButtonGroupBox: paintGroupBox(window, context, client); break;
        default: paintPushButton(window, state, context, client); break;
        }
        if (previousFont != nullptr)
            selectObject(context, previousFont);
    });
}

// A check box answers no push-button flags, so the dialog keyboard never treats it as the button
// that Enter presses.
MsgResult dialogCode(WindowHandle window)
{
    switch (buttonType(window)) {
    case kButtonDefaultPush: return kDialogIsDefaultButton;
    case kButtonGroupBox: return kDialogIsStatic;
    case kButtonAutoCheckBox: return 0;
    default: return kDialogIsPushButton;
    }
}

}  // namespace

MsgResult buttonProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    ButtonState* state = nullptr;
    // Common control messages are answered first, and that call also supplies state. A group box
    // then passes pointer messages to whatever lies under it.
    if (auto answer = answerCommon(window, message, word, param, state))
        return *answer;
    bool group = buttonType(window) == kButtonGroupBox;
    if (group && passPointerThrough(window, message, word, param))
        return 0;
    switch (message) {
    case kMsgCreate:
        if (group)
            becomeFrame(window);
        return 0;
    case kMsgEraseBackground:
        // Every kind paints its whole face itself, and a group box must not cover what it frames.
        return 1;
    case kMsgPaint:
        if (group)
            becomeFrame(window);
        paint(window, state);
        return 0;
    // The default procedure stores the text; the repaint follows because every kind draws its
    // caption from the window text.
    case kMsgSetText:
        defaultWindowProc(window, message, word, param);
        invalidateBounds(window, nullptr, false);
        return 1;
    case kMsgEnable:
    case kMsgSetFocus:
    case kMsgKillFocus:
        // Losing focus in the middle of a Space press un-pushes the button without a click, as
        // losing capture does for the mouse.
        if (message == kMsgKillFocus && state != nullptr && state->spaceDown) {
            state->spaceDown = false;
            setPushed(window, state, false);
        }
        invalidateBounds(window, nullptr, false);
        return 0;
    case kMsgGetDialogCode:
        return dialogCode(window);
    case kMsgLeftButtonDown:
    // A double click counts as a press, so every click of a fast pair starts its own press and
    // release.
    case kMsgLeftButtonDoubleClick:
        if (group || state == nullptr)
            return 0;
        setFocus(window);
        setCapture(window);
        state->tracking = true;
        setPushed(window, state, true);
        return 0;
    case kMsgMouseMove:
        if (state != nullptr && state->tracking && getCapture() == window)
            setPushed(window, state, pointInside(window, param));
        return 0;
    case kMsgLeftButtonUp: {
        if (state == nullptr || !state->tracking)
            return 0;
        // The hit test and the clearing of tracking come before the capture is released. The
        // kMsgCaptureChanged that release causes then finds no press in progress and does nothing
        // more.
        bool inside = pointInside(window, param);
        state->tracking = false;
        setPushed(window, state, false);
        if (getCapture() == window)
            releaseCapture();
        if (inside)
            click(window, state);
        return 0;
    }
    case kMsgCaptureChanged:
        if (state != nullptr && state->tracking) {
            state->tracking = false;
            setPushed(window, state, false);
        }
        return 0;
    case kMsgKeyDown:
        // Space starts a keyboard press only when no mouse press is running, and never on a group
        // box. The key-up below acts only after this press, so a stray key-up does not click.
        if (state != nullptr && !group && word == kKeySpace && !state->tracking) {
            state->spaceDown = true;
            setPushed(window, state, true);
        }
        return 0;
    case kMsgKeyUp:
        if (state != nullptr && word == kKeySpace && state->spaceDown) {
            state->spaceDown = false;
            setPushed(window, state, false);
            click(window, state);
        }
        return 0;
    case kButtonGetCheck:
        return state != nullptr && state->checked ? kChecked : kUnchecked;
    case kButtonSetCheck:
        // Any word other than kChecked unchecks. Repaints only on a real change and, unlike a
        // click, sends no notification.
        if (state != nullptr && state->checked != (word == kChecked)) {
            state->checked = word == kChecked;
            invalidateBounds(window, nullptr, false);
        }
        return 0;
    case kButtonGetState:
        if (state == nullptr)
            return 0;
        return MsgResult((state->checked ? uint32_t(kChecked) : 0u) |
                         (state->pushed ? uint32_t(kButtonStatePushed) : 0u) |
                         (hasFocus(window) ? uint32_t(kButtonStateFocus) : 0u));
    case kButtonSetState:
        if (state != nullptr)
            setPushed(window, state, word != 0);
        return 0;
    case kButtonSetStyle: {
        uint32_t style = controlStyle(window);
        // Only the type bits are replaced; every other style bit is kept. The long decides whether
        // the button is repainted.
        style = (style & ~kButtonTypeMask) | (uint32_t(word) & kButtonTypeMask);
        setWindowValue(window, kValueStyle, intptr_t(style));
        if (param != 0)
            invalidateBounds(window, nullptr, false);
        return 0;
    }
    case kButtonClick:
        // Unlike a real release, a programmatic click does nothing on a disabled button or a group
        // box.
        if (state != nullptr && isWindowEnabled(window) && !group)
            click(window, state);
        return 0;
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

}  // namespace platform::controls
