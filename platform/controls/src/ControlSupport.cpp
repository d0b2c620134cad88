// Shared pieces of the standard controls: state, fonts, edges and mnemonic text.
#include "ControlSupport.h"

#include <algorithm>
#include <vector>

namespace platform::controls {

// Handles kMsgSetFont and kMsgGetFont for any control: setting stores the handle and repaints when
// param is nonzero, and getting reports fontOf, so the system font when none is usable. It returns
// false, leaving result untouched, for other messages or a null state.
bool handleFontMessage(WindowHandle window, ControlBase* state, uint32_t message, MsgWord word,
                       MsgLong param, MsgResult* result)
{
    if (state == nullptr)
        return false;
    if (message == kMsgSetFont) {
        state->font = reinterpret_cast<FontHandle>(word);
        if (param != 0)
            invalidateBounds(window, nullptr, true);
        *result = 0;
        return true;
    }
    if (message == kMsgGetFont) {
        *result = reinterpret_cast<MsgResult>(fontOf(state));
        return true;
    }
    return false;
}

FontHandle fontOf(const ControlBase* state)
{
    // A stored handle that is no longer a graphics object is ignored, so a deleted font falls back
    // to the system font.
    if (state != nullptr && state->font != nullptr && isGraphicsObject(state->font))
        return state->font;
    return systemFont();
}

uint32_t controlStyle(WindowHandle window)
{
    return uint32_t(getWindowValue(window, kValueStyle));
}

bool hasFocus(WindowHandle window)
{
    return window != nullptr && getFocus() == window;
}

namespace {

// Two nested one-pixel frames: the outer pair of colours first, then the inner pair.
void drawEdgePair(ContextHandle context, const Bounds& b, Color outerTopLeft,
                  Color outerBottomRight, Color innerTopLeft, Color innerBottomRight)
{
    // Draws one pixel on each side, the top and left in topLeft and the bottom and right in
    // bottomRight; an empty box draws nothing.
    auto frame = [context](const Bounds& r, Color topLeft, Color bottomRight) {
        if (r.width() <= 0 || r.height() <= 0)
            return;
        drawLine(context, {r.left, r.bottom - 1}, {r.left, r.top - 1}, topLeft);
        drawLine(context, {r.left, r.top}, {r.right, r.top}, topLeft);
        drawLine(context, {r.left, r.bottom - 1}, {r.right, r.bottom - 1}, bottomRight);
        drawLine(context, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top}, bottomRight);
    };
    frame(b, outerTopLeft, outerBottomRight);
    frame(Bounds{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, innerTopLeft,
          innerBottomRight);
}

}  // namespace

void drawSunkenEdge(ContextHandle context, const Bounds& bounds)
{
    // Sunken: shadow outside and dark shadow inside on the top and left, with highlight and light
    // on the bottom and right.
    drawEdgePair(context, bounds, getSystemColor(kColorShadow),
                 getSystemColor(kColorHighlightEdge), getSystemColor(kColorDarkShadow),
                 getSystemColor(kColorLight));
}

void drawRaisedEdge(ContextHandle context, const Bounds& bounds)
{
    // Raised reverses the sunken colours: the light pair goes on the top and left, the dark pair
    // on the bottom and right.
    drawEdgePair(context, bounds, getSystemColor(kColorHighlightEdge),
                 getSystemColor(kColorDarkShadow), getSystemColor(kColorLight),
                 getSystemColor(kColorShadow));
}

void drawPushedEdge(ContextHandle context, const Bounds& bounds)
{
    // Pushed: dark shadow outside and shadow inside on the top and left, with the light pair on
    // the bottom and right.
    drawEdgePair(context, bounds, getSystemColor(kColorDarkShadow),
                 getSystemColor(kColorHighlightEdge), getSystemColor(kColorShadow),
                 getSystemColor(kColorLight));
}

void drawFocusFrame(ContextHandle context, const Bounds& b)
{
    if (b.width() <= 0 || b.height() <= 0)
        return;
    Color color = getSystemColor(kColorButtonText);
    // A dotted frame, with every second pixel set along each side.
    for (int32_t x = b.left; x < b.right; x += 2) {
        setPixel(context, x, b.top, color);
        setPixel(context, x, b.bottom - 1, color);
    }
    for (int32_t y = b.top; y < b.bottom; y += 2) {
        setPixel(context, b.left, y, color);
        setPixel(context, b.right - 1, y, color);
    }
}

// When prefixes is set, "&&" gives one '&' and the first lone '&' marks the next character, all of
// its UTF-8 bytes, for underlining; later markers are dropped. E.g. "Save &As" gives "Save As"
// with underline start 5 and length 1, and "A&&B" gives "A&B" with no underline.
Label parseMnemonic(std::string_view text, bool prefixes)
{
    Label label;
    label.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A trailing lone '&' prefixes nothing and stays as it is.
        if (prefixes && c == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && label.underlineStart < 0) {
                label.underlineStart = int32_t(label.text.size());
                label.underlineLength = int32_t(nextBoundary(text, i) - i);
            }
        }
        label.text.push_back(text[i]);
    }
    return label;
}

int32_t lineHeight(ContextHandle context)
{
    TextMetrics metrics{};
    // Falls back to 16 when the metrics fail or report no height.
    if (!getTextMetrics(context, &metrics) || metrics.height <= 0)
        return 16;
    return metrics.height;
}

namespace {

struct LineSpan {
    size_t start, end;   // byte range of the label's text
};

// Breaks at '\n'; with wrap also at the last space that keeps the line inside `width`.
std::vector<LineSpan> breakLines(ContextHandle context, const std::string& text, int32_t width,
                                 bool wrap)
{
    std::vector<LineSpan> lines;
    size_t start = 0;
    // Empty text still yields one empty line, and a trailing '\n' adds an empty last line: "a\n"
    // gives the spans 0..1 and 2..2.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t lineStart = start;
        while (wrap && lineStart < end &&
               measureText(context, text.data() + lineStart, int32_t(end - lineStart)).width >
                   width) {
            // The longest run of whole words that fits; a single long word stays whole.
            size_t cut = std::string::npos;
            for (size_t space = text.find(' ', lineStart); space != std::string::npos && space < end;
                 space = text.find(' ', space + 1)) {
                if (measureText(context, text.data() + lineStart, int32_t(space - lineStart))
                        .width > width)
                    break;
                cut = space;
            }
            // When no space fits, or the only one is at the line's start, the rest of the line is
            // kept whole instead of looping.
            if (cut == std::string::npos || cut == lineStart)
                break;
            lines.push_back({lineStart, cut});
            // The space at the cut belongs to neither line.
            lineStart = cut + 1;
        }
        lines.push_back({lineStart, end});
        if (end == text.size())
            break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

Size measureLabel(ContextHandle context, const Label& label, int32_t width, bool wrap)
{
    std::vector<LineSpan> lines = breakLines(context, label.text, width, wrap);
    // The height is the line count times the line height, and the width is the widest line.
    Size size{0, lineHeight(context) * int32_t(lines.size())};
    for (const LineSpan& line : lines)
        size.width = std::max(size.width, measureText(context, label.text.data() + line.start,
                                                      int32_t(line.end - line.start))
                                              .width);
    return size;
}

int32_t drawLabel(ContextHandle context, const Label& label, const Bounds& bounds, Align align,
                  bool wrap, bool centreVertically, Color color)
{
    int32_t height = lineHeight(context);
    std::vector<LineSpan> lines = breakLines(context, label.text, bounds.width(), wrap);
    int32_t total = height * int32_t(lines.size());
    int32_t y = bounds.top;
    if (centreVertically) {
        // Overflow splits both ways; e.g. a 30-pixel box with two 16-pixel lines starts one pixel
        // above its top.
        y = bounds.top + (bounds.height() - total) / 2;
        // A line taller than its box is moved, within what the centring allows, so that what
        // it really covers stays inside: the ring of an Å or the tail of a g.
        if (lines.size() == 1) {
            Bounds ink = measureTextInk(context, label.text.data() + lines[0].start,
                                        int32_t(lines[0].end - lines[0].start));
            // The ink offsets are measured from the text origin, so the clamp keeps the drawn
            // pixels inside the box whenever they fit.
            if (!ink.isEmpty() && ink.height() <= bounds.height())
                y = std::clamp(y, bounds.top - ink.top, bounds.bottom - ink.bottom);
        }
    }
    TextMetrics metrics{};
    getTextMetrics(context, &metrics);
    Color previous = setTextColor(context, color);
    BackgroundMode previousMode = setBackgroundMode(context, BackgroundMode::Transparent);
    for (const LineSpan& line : lines) {
        const char* start = label.text.data() + line.start;
        int32_t bytes = int32_t(line.end - line.start);
        int32_t width = measureText(context, start, bytes).width;
        int32_t x = bounds.left;
        if (align == Align::Center)
            x = bounds.left + (bounds.width() - width) / 2;
        else if (align == Align::Right)
            x = bounds.right - width;
        // A first glyph that reaches left of its origin would lose that column at a
        // left-aligned box's edge: start the line that much further in.
        if (align == Align::Left)
            x = std::max(x, bounds.left - measureTextInk(context, start, bytes).left);
        drawTextAt(context, x, y, start, bytes);
        noteTextPlacement(context, start, bytes, x, y, bounds);
        int32_t underline = label.underlineStart;
        // underlineStart is a byte offset into label.text, so it is found on whichever line holds
        // it; -1 never matches.
        if (underline >= int32_t(line.start) && underline < int32_t(line.end)) {
            int32_t before = measureText(context, start, underline - int32_t(line.start)).width;
            int32_t glyph =
                measureText(context, label.text.data() + underline, label.underlineLength).width;
            // The underline sits one pixel below the baseline and spans only the marked character.
            int32_t baseline = y + metrics.ascent + 1;
            drawLine(context, {x + before, baseline}, {x + before + glyph, baseline}, color);
        }
        y += height;
    }
    setTextColor(context, previous);
    setBackgroundMode(context, previousMode);
    // Returns the height of all the lines, even when they overflow the box.
    return total;
}

// Steps back to the start of the UTF-8 character before at, skipping continuation bytes
// (10xxxxxx), and counts a position past the end from the end; e.g. in "aé", 3 gives 1.
size_t previousBoundary(std::string_view text, size_t at)
{
    if (at == 0)
        return 0;
    at = std::min(at, text.size()) - 1;
    while (at > 0 && (uint8_t(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Steps to the start of the next UTF-8 character, e.g. from 1 to 3 in "aé"; at or past the end it
// gives the size.
size_t nextBoundary(std::string_view text, size_t at)
{
    if (at >= text.size())
        return text.size();
    ++at;
    while (at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

}  // namespace platform::controls

namespace platform::controls {

void sinkToBottom(WindowHandle window)
{
    // Only frames below it already (or none): nothing to move, and nothing to repaint. Frames
    // that kept sinking below each other on every paint would each repaint the parent over
    // the others, and every frame but the last would vanish.
    WindowHandle below = getRelated(window, Relation::Next);
    // Transparent siblings below are skipped; any other sibling below means the window still has
    // to move.
    while (below != nullptr && (getWindowValue(below, kValueExStyle) & kExStyleTransparent) != 0)
        below = getRelated(below, Relation::Next);
    if (below == nullptr)
        return;
    // Changes only the z-order, leaving position, size and activation as they are.
    setWindowPos(window, kPlaceBottom, 0, 0, 0, 0,
                 kPosNoMove | kPosNoSize | kPosNoActivate);
}

// Marks the window transparent, then sinks it below its non-transparent siblings.
void becomeFrame(WindowHandle window)
{
    intptr_t exStyle = getWindowValue(window, kValueExStyle);
    setWindowValue(window, kValueExStyle, exStyle | intptr_t(kExStyleTransparent));
    sinkToBottom(window);
}

bool passPointerThrough(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    // Only pointer messages are considered; the others return false for normal handling.
    if (message < kMsgMouseFirst || message > kMsgMouseLast)
        return false;
    Point screen{lowSigned(param), highSigned(param)};
    clientToScreen(window, &screen);
    // Sinking first lets windowFromPoint find what lies beneath rather than this window.
    sinkToBottom(window);
    WindowHandle under = windowFromPoint(screen);
    // Still on top of everything there: the pointer belongs to the parent, as it would with
    // nothing in between.
    if (under == window)
        under = getParent(window);
    // With nothing to forward to, or a disabled target, it returns false so the caller handles the
    // message itself.
    if (under == nullptr || under == window || !isWindowEnabled(under))
        return false;
    Point client = screen;
    screenToClient(under, &client);
    // Forwards the message with the position in the target's client coordinates; true means it was
    // passed on.
    sendMessage(under, message, word, packPoint(client.x, client.y));
    return true;
}

}  // namespace platform::controls
