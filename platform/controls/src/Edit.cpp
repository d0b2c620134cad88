// The edit class: a single-line text field with a caret, a selection, typing and editing keys,
// and change and focus notifications to the parent.
//
// Behaviour (offsets are UTF-8 byte offsets on code point boundaries; "Shift" extends the
// selection from its anchor, without Shift the selection collapses to the caret):
//
// | Input                          | Effect                                                 |
// |--------------------------------|--------------------------------------------------------|
// | left press                     | focus; caret to the nearest boundary; Shift extends;   |
// |                                | capture                                                |
// | pointer moves while captured   | caret follows the pointer, the anchor stays            |
// | left release                   | capture released                                       |
// | printable character            | replaces the selection; kEditChange                    |
// | Backspace (character 8)        | deletes the selection, else the code point before the  |
// |                                | caret; kEditChange when something was deleted          |
// | Delete key                     | deletes the selection, else the code point after it    |
// | Left / Right                   | caret one code point; without Shift a selection        |
// |                                | collapses to its left / right end instead              |
// | Home / End                     | caret to the start / end                               |
// | Ctrl+A (character 1)           | selects all                                            |
// | Enter, Tab, Escape, other      | ignored (left to the dialog or the parent)             |
// | control characters             |                                                        |
// | text set (setWindowText)       | replaced, caret at the start, one kEditChange          |
// | focus gained / lost            | kEditSetFocusNote / kEditKillFocusNote; caret and      |
// |                                | selection are shown only while focused                 |
// | disabled                       | no input; grey text on the face colour                 |
#include "ControlSupport.h"

#include "platform/controls/Controls.h"

#include <algorithm>
#include <cstring>

namespace platform::controls {

namespace {

// caret and anchor are byte offsets into text, and the selection spans them in either order.
// tracking stays true from a left press until release or loss of capture.
struct EditState : ControlBase {
    std::string text;
    size_t caret = 0;
    size_t anchor = 0;
    int32_t scroll = 0;     // pixels of text hidden on the left
    bool tracking = false;
};

constexpr int32_t kMargin = 2;   // between the edge and the text

// Client area inset by the 2-pixel sunken edge when kEditSunken is set, plus kMargin on the left
// and right. A sunken client of 0,0,100,20 gives 4,2,96,18.
Bounds textArea(WindowHandle window)
{
    Bounds client;
    getClientBounds(window, &client);
    int32_t inset = (controlStyle(window) & kEditSunken) ? 2 : 0;
    return Bounds{client.left + inset + kMargin, client.top + inset,
                  client.right - inset - kMargin, client.bottom - inset};
}

// Measures with the control's font on a short-lived context.
class Measure {
public:
    // Selects the control's font into a fresh context and restores and releases it in the
    // destructor. Copying is deleted so the context is released exactly once. If getContext fails,
    // every width is 0.
    Measure(WindowHandle window, const EditState* state)
        : window_(window), context_(getContext(window))
    {
        if (context_ != nullptr)
            previous_ = selectObject(context_, fontOf(state));
    }
    ~Measure()
    {
        if (context_ == nullptr)
            return;
        if (previous_ != nullptr)
            selectObject(context_, previous_);
        releaseContext(window_, context_);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // Width of the first bytes bytes of text, clamped to the text's length. Zero bytes returns 0
    // without measuring.
    int32_t width(const std::string& text, size_t bytes) const
    {
        if (context_ == nullptr || bytes == 0)
            return 0;
        return measureText(context_, text.data(), int32_t(std::min(bytes, text.size()))).width;
    }

private:
    WindowHandle window_;
    ContextHandle context_;
    GraphicsObject previous_ = nullptr;
};

// Moves scroll just far enough to keep the caret visible. With 99 visible pixels, a caret at x 150
// and scroll 0, scroll becomes 51. It is then clamped to 0..full-visible, so shortening the text
// pulls it back into view.
void scrollToCaret(WindowHandle window, EditState* state)
{
    Measure measure(window, state);
    int32_t caretX = measure.width(state->text, state->caret);
    int32_t visible = std::max(1, textArea(window).width() - 1);
    if (caretX - state->scroll > visible)
        state->scroll = caretX - visible;
    if (caretX < state->scroll)
        state->scroll = caretX;
    int32_t full = measure.width(state->text, state->text.size());
    state->scroll = std::max(0, std::min(state->scroll, std::max(0, full - visible)));
}

// Common tail of every edit, caret move and selection change. It scrolls first so the repaint
// already uses the new offset, and it sends kEditChange only when notify is set.
void changed(WindowHandle window, EditState* state, bool notify)
{
    scrollToCaret(window, state);
    invalidateBounds(window, nullptr, false);
    if (notify)
        notifyParent(window, kEditChange);
}

size_t selectionStart(const EditState* state)
{
    return std::min(state->caret, state->anchor);
}

size_t selectionEnd(const EditState* state)
{
    return std::max(state->caret, state->anchor);
}

// Replaces the selection; answers whether the text changed.
bool replaceSelection(EditState* state, const std::string& insert)
{
    // An empty selection with nothing to insert changes nothing. Otherwise both ends collapse to
    // just after the inserted text.
    size_t start = selectionStart(state), end = selectionEnd(state);
    if (start == end && insert.empty())
        return false;
    state->text.replace(start, end - start, insert);
    state->caret = state->anchor = start + insert.size();
    return true;
}

// Standard UTF-8 encoding of 1 to 4 bytes, so 0xE9 gives C3 A9. Codes of 0x110000 and above
// produce an empty string.
std::string encodeUtf8(uint32_t code)
{
    std::string out;
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x110000) {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
    return out;
}

// The boundary nearest to client x.
size_t offsetAt(WindowHandle window, EditState* state, int32_t x)
{
    // Walks code point boundaries, measuring each prefix, and stops at the first boundary whose
    // midpoint with the next one lies beyond the target. For a glyph spanning x 0 to 10, a target
    // of 4 lands before it and 5 lands after it. An empty text gives 0, and a point past the end
    // gives the text's length.
    Measure measure(window, state);
    int32_t target = x - textArea(window).left + state->scroll;
    size_t best = 0;
    int32_t previousX = 0;
    for (size_t at = 0; at < state->text.size();) {
        size_t next = nextBoundary(state->text, at);
        int32_t nextX = measure.width(state->text, next);
        if (target < (previousX + nextX + 1) / 2)
            return at;
        best = next;
        previousX = nextX;
        at = next;
    }
    return best;
}

void onCharacter(WindowHandle window, EditState* state, uint32_t code)
{
    if (code == 1) {   // Ctrl+A
        state->anchor = 0;
        state->caret = state->text.size();
        changed(window, state, false);
        return;
    }
    // With no selection, the anchor moves back one code point so that replaceSelection deletes
    // exactly that code point. The notification follows whether anything was actually removed.
    if (code == 8) {
        if (selectionStart(state) == selectionEnd(state))
            state->anchor = previousBoundary(state->text, state->caret);
        bool edited = replaceSelection(state, "");
        changed(window, state, edited);
        return;
    }
    // Drops control codes such as Tab 9, Enter 13 and Escape 27, as well as DEL, surrogates and
    // values beyond Unicode. encodeUtf8 therefore only ever receives encodable scalar values.
    if (code < 32 || code == 127 || (code >= 0xD800 && code < 0xE000) || code >= 0x110000)
        return;
    // The inserted text is never empty here, so the text always changes and the notification is
    // unconditional.
    replaceSelection(state, encodeUtf8(code));
    changed(window, state, true);
}

void onKey(WindowHandle window, EditState* state, uint32_t key)
{
    // A negative key state is treated as Shift being held down.
    bool shift = getKeyState(kKeyShift) < 0;
    size_t start = selectionStart(state), end = selectionEnd(state);
    size_t caret = state->caret;
    switch (key) {
    case kKeyLeft:
        // Without Shift, an existing selection collapses to its left end instead of moving the
        // caret a further code point.
        caret = (!shift && start != end) ? start : previousBoundary(state->text, caret);
        break;
    case kKeyRight:
        caret = (!shift && start != end) ? end : nextBoundary(state->text, caret);
        break;
    case kKeyHome: caret = 0; break;
    case kKeyEnd: caret = state->text.size(); break;
    // Mirrors Backspace: with no selection, the anchor moves one code point forward, so the code
    // point after the caret is deleted.
    case kKeyDelete: {
        if (start == end)
            state->anchor = nextBoundary(state->text, state->caret);
        bool edited = replaceSelection(state, "");
        changed(window, state, edited);
        return;
    }
    // Any other key, Enter, Tab and Escape included, returns without repainting.
    default: return;
    }
    state->caret = caret;
    // Without Shift the selection collapses to the new caret. With Shift the anchor stays, so the
    // selection grows or shrinks.
    if (!shift)
        state->anchor = caret;
    changed(window, state, false);
}

// Fills the background, draws the whole text, and then redraws the selected span in highlight
// colours over a highlight fill. The caret is drawn as a one-pixel line, and both selection and
// caret appear only while focused. Clipping to textArea keeps scrolled text out of the margins and
// the edge.
void paint(WindowHandle window, EditState* state)
{
    paintControl(window, [&](ContextHandle context, const Bounds& client) {
        bool enabled = isWindowEnabled(window);
        bool sunken = (controlStyle(window) & kEditSunken) != 0;
        Bounds inner = sunken ? Bounds{client.left + 2, client.top + 2, client.right - 2,
                                       client.bottom - 2}
                              : client;
        // A disabled control uses the face colour, and its text uses the grey text colour.
        fillBounds(context, inner, getSystemColor(enabled ? kColorWindow : kColorFace));
        if (sunken)
            drawSunkenEdge(context, client);
        GraphicsObject previousFont = selectObject(context, fontOf(state));
        Bounds area = textArea(window);
        intersectClip(context, area);
        int32_t height = lineHeight(context);
        int32_t x = area.left - state->scroll;
        // Centres one text line vertically in the text area.
        int32_t y = area.top + (area.height() - height) / 2;
        setBackgroundMode(context, BackgroundMode::Transparent);
        setTextColor(context, getSystemColor(enabled ? kColorWindowText : kColorGrayText));
        drawTextAt(context, x, y, state->text.c_str(), int32_t(state->text.size()));
        noteTextPlacement(context, state->text.c_str(), int32_t(state->text.size()), x, y, area);
        bool focused = hasFocus(window);
        size_t start = selectionStart(state), end = selectionEnd(state);
        // Measures with the same selected font as Measure, so the highlight and caret positions
        // line up with the positions offsetAt reports.
        auto offsetX = [&](size_t bytes) {
            return bytes == 0 ? 0 : measureText(context, state->text.data(), int32_t(bytes)).width;
        };
        if (focused && start != end) {
            int32_t left = x + offsetX(start);
            int32_t right = x + offsetX(end);
            fillBounds(context, Bounds{left, y, right, y + height}, getSystemColor(kColorHighlight));
            setTextColor(context, getSystemColor(kColorHighlightText));
            drawTextAt(context, left, y, state->text.data() + start, int32_t(end - start));
        }
        if (focused) {
            int32_t caretX = x + offsetX(state->caret);
            drawLine(context, {caretX, y}, {caretX, y + height}, getSystemColor(kColorWindowText));
        }
        if (previousFont != nullptr)
            selectObject(context, previousFont);
    });
}

// size is the buffer's capacity including the terminator. At most size-1 bytes are copied, backing
// off continuation bytes so a code point is never split. For "aé" (61 C3 A9) with size 3, the
// count drops from 2 to 1. The result excludes the NUL.
MsgResult copyText(const EditState* state, MsgWord size, MsgLong param)
{
    char* buffer = reinterpret_cast<char*>(param);
    if (buffer == nullptr || size == 0)
        return 0;
    size_t count = std::min(state->text.size(), size_t(size) - 1);
    if (count < state->text.size())
        while (count > 0 && (uint8_t(state->text[count]) & 0xC0) == 0x80)
            --count;
    std::memcpy(buffer, state->text.data(), count);
    buffer[count] = '\0';
    return MsgResult(count);
}

// Clamps a requested offset to the text and moves it back onto a code point boundary.
size_t clampOffset(const std::string& text, intptr_t offset)
{
    // Negative offsets, and offsets past the end, go to the end of the text. Otherwise the offset
    // steps back over continuation bytes to the start of its code point.
    if (offset < 0 || size_t(offset) > text.size())
        return text.size();
    size_t at = size_t(offset);
    while (at > 0 && at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

}  // namespace

MsgResult editProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    EditState* state = nullptr;
    // answerCommon supplies state and may answer shared messages itself, in which case its result
    // is returned directly.
    if (auto answer = answerCommon(window, message, word, param, state))
        return *answer;
    switch (message) {
    case kMsgCreate: {
        const auto* info = reinterpret_cast<const CreateInfo*>(param);
        if (info != nullptr && info->title != nullptr)
            state->text = info->title;
        return 0;
    }
    // Returns nonzero without erasing, because paint fills the whole client itself.
    case kMsgEraseBackground:
        return 1;
    case kMsgPaint:
        paint(window, state);
        return 0;
    case kMsgSetText: {
        const char* text = reinterpret_cast<const char*>(param);
        state->text = text != nullptr ? text : "";
        // Setting text resets the caret, anchor and scroll, and notifies even when the new text
        // equals the old.
        state->caret = state->anchor = 0;
        state->scroll = 0;
        changed(window, state, true);
        return 1;
    }
    case kMsgGetText:
        return copyText(state, word, param);
    case kMsgGetTextLength:
        // The length is in bytes, not code points.
        return MsgResult(state->text.size());
    case kMsgSetFocus:
        invalidateBounds(window, nullptr, false);
        notifyParent(window, kEditSetFocusNote);
        return 0;
    case kMsgKillFocus:
        invalidateBounds(window, nullptr, false);
        notifyParent(window, kEditKillFocusNote);
        return 0;
    case kMsgEnable:
        invalidateBounds(window, nullptr, false);
        return 0;
    case kMsgGetDialogCode:
        return kDialogWantsChars | kDialogWantsArrows;
    case kMsgChar:
        onCharacter(window, state, uint32_t(word));
        return 0;
    case kMsgKeyDown:
        onKey(window, state, uint32_t(word));
        return 0;
    case kMsgLeftButtonDown:
    case kMsgLeftButtonDoubleClick: {
        setFocus(window);
        setCapture(window);
        state->tracking = true;
        // A double click takes the same path as a single press, so it only positions the caret.
        state->caret = offsetAt(window, state, lowSigned(param));
        // When the press's flags include Shift, the anchor is kept, so the selection extends to
        // the clicked point.
        if ((word & kMouseShiftFlag) == 0)
            state->anchor = state->caret;
        changed(window, state, false);
        return 0;
    }
    case kMsgMouseMove:
        if (state->tracking && getCapture() == window) {
            size_t caret = offsetAt(window, state, lowSigned(param));
            if (caret != state->caret) {
                state->caret = caret;
                changed(window, state, false);
            }
        }
        return 0;
    case kMsgLeftButtonUp:
        if (state->tracking) {
            state->tracking = false;
            if (getCapture() == window)
                releaseCapture();
        }
        return 0;
    // Losing capture ends the drag without calling releaseCapture.
    case kMsgCaptureChanged:
        state->tracking = false;
        return 0;
    case kEditGetSelection: {
        // Exact offsets go out through the optional pointers in word and param. The packed result
        // clamps each end to 0xFFFF, so larger offsets are exact only through those pointers.
        auto start = uint32_t(selectionStart(state)), end = uint32_t(selectionEnd(state));
        if (auto* out = reinterpret_cast<uint32_t*>(word))
            *out = start;
        if (auto* out = reinterpret_cast<uint32_t*>(param))
            *out = end;
        return MsgResult(packWords(std::min(start, 0xFFFFu), std::min(end, 0xFFFFu)));
    }
    case kEditSetSelection: {
        auto start = intptr_t(word);
        // A start of -1 collapses the selection at the current caret. Otherwise the anchor comes
        // from word and the caret from param, each clamped, so a start greater than the end gives
        // a reversed selection.
        if (start == -1 || word == MsgWord(-1)) {
            state->anchor = state->caret;
        } else {
            state->anchor = clampOffset(state->text, start);
            state->caret = clampOffset(state->text, param);
        }
        changed(window, state, false);
        return 0;
    }
    case kEditReplaceSelection: {
        const char* text = reinterpret_cast<const char*>(param);
        // A null pointer counts as empty text, so with an empty selection nothing changes and no
        // kEditChange is sent.
        bool edited = replaceSelection(state, text != nullptr ? text : "");
        changed(window, state, edited);
        return 0;
    }
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

}  // namespace platform::controls
