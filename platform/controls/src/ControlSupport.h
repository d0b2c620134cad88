// What the standard controls share: their per-window state in the class's extra bytes, the
// font every control draws with, the three-dimensional edges and the text with '&' mnemonics.
#pragma once

#include "platform/Graphics.h"
#include "platform/Window.h"
#include "platform/controls/Controls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::controls {

// Every control keeps one object behind the pointer-sized slot at extra offset 0. It is made
// on kMsgNonClientCreate and deleted on kMsgNonClientDestroy, the first and last messages a
// window receives.
constexpr int32_t kStateSlot = 0;

template <typename State>
State* stateOf(WindowHandle window)
{
    return reinterpret_cast<State*>(getWindowValue(window, kStateSlot));
}

template <typename State>
void attachState(WindowHandle window)
{
    setWindowValue(window, kStateSlot, reinterpret_cast<intptr_t>(new State));
}

template <typename State>
void detachState(WindowHandle window)
{
    delete stateOf<State>(window);
    setWindowValue(window, kStateSlot, 0);
}

// Fields every control state starts with.
struct ControlBase {
    FontHandle font = nullptr;   // null: the system font
};

// kMsgSetFont / kMsgGetFont on a state deriving from ControlBase; false for other messages.
bool handleFontMessage(WindowHandle window, ControlBase* state, uint32_t message, MsgWord word,
                       MsgLong param, MsgResult* result);
FontHandle fontOf(const ControlBase* state);

// The opening every control's procedure shares: the state made on the first message and
// deleted on the last, a message that finds no state left to the default procedure, and the
// font messages answered from a ControlBase state. Gives the answer when the message ends here;
// otherwise `state` is the control's state, never null.
template <typename State>
std::optional<MsgResult> answerCommon(WindowHandle window, uint32_t message, MsgWord word,
                                      MsgLong param, State*& state)
{
    switch (message) {
    case kMsgNonClientCreate:
        attachState<State>(window);
        return 1;
    case kMsgNonClientDestroy:
        detachState<State>(window);
        return 0;
    default:
        break;
    }
    state = stateOf<State>(window);
    if (state == nullptr)
        return defaultWindowProc(window, message, word, param);
    if constexpr (std::is_base_of_v<ControlBase, State>) {
        MsgResult fontAnswer = 0;
        if (handleFontMessage(window, state, message, word, param, &fontAnswer))
            return fontAnswer;
    }
    return std::nullopt;
}

// One paint of a control: `draw` gets the paint's context and the client area, and the paint
// ends after it; nothing is drawn when there is nothing to paint.
template <typename Draw>
void paintControl(WindowHandle window, Draw&& draw)
{
    PaintInfo info;
    ContextHandle context = beginPaint(window, &info);
    if (context == nullptr)
        return;
    Bounds client;
    getClientBounds(window, &client);
    draw(context, static_cast<const Bounds&>(client));
    endPaint(window, &info);
}

uint32_t controlStyle(WindowHandle window);
bool hasFocus(WindowHandle window);

// Edges drawn on the inside of `bounds`.
void drawSunkenEdge(ContextHandle context, const Bounds& bounds);   // two pixels
void drawRaisedEdge(ContextHandle context, const Bounds& bounds);   // two pixels
void drawPushedEdge(ContextHandle context, const Bounds& bounds);   // two pixels, pressed in
// A dotted one-pixel frame (every other pixel), as keyboard focus is shown.
void drawFocusFrame(ContextHandle context, const Bounds& bounds);

// A label's text with '&' mnemonics resolved: "&&" is a literal '&', "&x" underlines x.
struct Label {
    std::string text;
    int32_t underlineStart = -1;   // byte offset of the underlined character in text, or -1
    int32_t underlineLength = 0;   // its UTF-8 length
};
Label parseMnemonic(std::string_view text, bool prefixes);

enum class Align { Left, Center, Right };
// Draws the label in the context's selected font and text colour, broken at '\n' and (with
// wrap) between words to fit the width; lines start at the top of bounds, or are centred
// vertically as one block with centreVertically. Returns the block's height.
int32_t drawLabel(ContextHandle context, const Label& label, const Bounds& bounds, Align align,
                  bool wrap, bool centreVertically, Color color);

// The size the label takes with drawLabel in the given width (wrap breaks between words).
Size measureLabel(ContextHandle context, const Label& label, int32_t width, bool wrap);

// The line height of the context's selected font.
int32_t lineHeight(ContextHandle context);

// Index of the code point boundary before / after byte offset `at` of UTF-8 text.
size_t previousBoundary(std::string_view text, size_t at);
size_t nextBoundary(std::string_view text, size_t at);

}  // namespace platform::controls

namespace platform::controls {

// Statics that do not notify hand a pointer message on to the window under the pointer (after
// moving themselves below their siblings), so the pointer reaches what lies beneath them.
// Answers whether the message was handed on. Frames never get that far: see becomeFrame.
bool passPointerThrough(WindowHandle window, uint32_t message, MsgWord word, MsgLong param);
void sinkToBottom(WindowHandle window);
// Makes a frame of a control (group box, frame static) when it is created: pointer input
// passes through it, and it stays below the siblings created after it, so what it surrounds
// gets the pointer even before the frame has painted once.
void becomeFrame(WindowHandle window);

}  // namespace platform::controls
