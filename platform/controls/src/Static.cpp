// The static class: left-, centre- and right-aligned texts with '&' mnemonics, sunken and black
// frames, and owner-drawn statics that the parent paints.
//
// Behaviour:
//
// | Input                         | With kStaticNotify                 | Without               |
// |-------------------------------|------------------------------------|-----------------------|
// | left press or double click    | kStaticClicked to the parent       | handed on to what     |
// |                               |                                    | lies under it         |
// | other pointer messages        | ignored                            | handed on             |
// | keys                          | never focused, never receives them | same                  |
// | disabled                      | no input; text in grey             | same                  |
#include "ControlSupport.h"

#include "platform/controls/Controls.h"

namespace platform::controls {

namespace {

struct StaticState : ControlBase {};

uint32_t staticType(WindowHandle window)
{
    return controlStyle(window) & kStaticTypeMask;
}

std::string windowText(WindowHandle window)
{
    int length = getWindowTextLength(window);
    std::string text(size_t(length) + 1, '\0');
    int copied = getWindowText(window, text.data(), length + 1);
    text.resize(size_t(copied));
    return text;
}

void paint(WindowHandle window, StaticState* state)
{
    paintControl(window, [&](ContextHandle context, const Bounds& client) {
        uint32_t style = controlStyle(window);
        uint32_t type = style & kStaticTypeMask;
        Bounds inner = client;
        if (style & kStaticSunken) {
            // A one-pixel sunken border: shadow above and left, highlight below and right.
            Color shadow = getSystemColor(kColorShadow);
            Color light = getSystemColor(kColorHighlightEdge);
            drawLine(context, {client.left, client.top}, {client.right, client.top}, shadow);
            drawLine(context, {client.left, client.top}, {client.left, client.bottom}, shadow);
            drawLine(context, {client.left, client.bottom - 1}, {client.right, client.bottom - 1},
                     light);
            drawLine(context, {client.right - 1, client.top}, {client.right - 1, client.bottom},
                     light);
            inner = Bounds{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
        }
        if (type == kStaticBlackFrame) {
            frameBounds(context, inner, getSystemColor(kColorWindowFrame));
        } else if (type == kStaticOwnerDraw) {
            DrawItemInfo item{getWindowId(window), window, context, client,
                              isWindowEnabled(window) ? 0u : kItemStateDisabled};
            if (WindowHandle parent = getParent(window))
                sendMessage(parent, kMsgDrawItem, MsgWord(uint32_t(item.controlId)),
                            reinterpret_cast<MsgLong>(&item));
        } else {
            fillBounds(context, inner, getSystemColor(kColorFace));
            GraphicsObject previousFont = selectObject(context, fontOf(state));
            Align align = type == kStaticCenter  ? Align::Center
                          : type == kStaticRight ? Align::Right
                                                 : Align::Left;
            Color color = getSystemColor(isWindowEnabled(window) ? kColorWindowText : kColorGrayText);
            drawLabel(context, parseMnemonic(windowText(window), (style & kStaticNoPrefix) == 0),
                      inner, align, true, false, color);
            if (previousFont != nullptr)
                selectObject(context, previousFont);
        }
    });
}

}  // namespace

MsgResult staticProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    StaticState* state = nullptr;
    if (auto answer = answerCommon(window, message, word, param, state))
        return *answer;
    bool notify = (controlStyle(window) & kStaticNotify) != 0;
    if (!notify && passPointerThrough(window, message, word, param))
        return 0;
    switch (message) {
    case kMsgCreate:
        // Frames (a black frame, a sunken edge without text) surround other controls; a
        // static that notifies, shows text or is drawn by its parent keeps its place.
        if (!notify && staticType(window) != kStaticOwnerDraw &&
            (staticType(window) == kStaticBlackFrame ||
             ((controlStyle(window) & kStaticSunken) && getWindowTextLength(window) == 0)))
            becomeFrame(window);
        return 0;
    case kMsgEraseBackground:
        // Text statics fill themselves; frames leave what they surround alone.
        return 1;
    case kMsgPaint:
        paint(window, state);
        return 0;
    case kMsgSetText:
        defaultWindowProc(window, message, word, param);
        invalidateBounds(window, nullptr, false);
        return 1;
    case kMsgEnable:
        invalidateBounds(window, nullptr, false);
        return 0;
    case kMsgGetDialogCode:
        return kDialogIsStatic;
    case kMsgLeftButtonDown:
    case kMsgLeftButtonDoubleClick:
        if (notify)
            notifyParent(window, kStaticClicked);
        return 0;
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

}  // namespace platform::controls
