// The drop-down list (a combo box that only lists): a field showing the selected item, an arrow
// button, and a popup list below it with a vertical scroll bar when the items do not fit.
//
// Behaviour, list closed (the control has the focus after any press on it):
//
// | Input                               | Effect                                           |
// |-------------------------------------|--------------------------------------------------|
// | left press on the field or arrow    | opens the list (the pointer is captured by it)   |
// | Alt+Down, Alt+Up, F4                | opens the list                                   |
// | Down/Right, Up/Left, Home, End,     | selects the next, previous, first, last item,    |
// | PageDown, PageUp                    | a page on; kComboSelectionChange when it changed |
//
// List open (the selected item starts highlighted):
//
// | Input                               | Effect                                           |
// |-------------------------------------|--------------------------------------------------|
// | pointer over an item                | highlights it                                    |
// | left release on an item             | selects it, closes; kComboSelectionChange        |
// |                                     | (also for the item already selected)             |
// | left press outside the list         | closes without a change; a press on the field    |
// |                                     | only closes                                      |
// | press on the scroll bar arrows or   | scrolls one item or one page                     |
// | track; drag of the thumb            | scrolls with the pointer                         |
// | Down, Up, Home, End, PageDown/Up    | moves the highlight, scrolling it into view      |
// | Enter                               | selects the highlighted item, closes;            |
// |                                     | kComboSelectionChange when it changed            |
// | Escape, Alt+Down/Up, F4             | closes without a change                          |
// | focus or capture lost               | closes without a change                          |
//
// Opening sends kComboDropDown, closing kComboCloseUp. The height the control is created or
// moved with is the height of field and open list together; the control keeps the height of
// its field.
#include "ControlSupport.h"

#include "platform/controls/Controls.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::controls {

namespace {

// Width of the field's arrow button and of the list's scroll bar; the button narrows to the
// field's inner width when that is smaller.
constexpr int32_t kScrollBarWidth = 16;

// Per-combo state, reached through comboState; the popup list window is created on the first
// opening, reused after that, and destroyed with the combo.
struct ComboState : ControlBase {
    std::vector<std::string> items;
    // Index into items, or -1 for none; insertItem and deleteItem shift it so that it keeps naming
    // the same string.
    int32_t selection = -1;
    // Read by visibleRows to size the list; set at creation and by fitToField whenever the control
    // is given a height it did not set itself.
    int32_t dropHeight = 0;     // field and list together, as created or moved
    bool open = false;
    WindowHandle list = nullptr;
    // Set around fitToField's own moveWindow so that the size message it causes returns at once
    // instead of resizing again.
    bool resizing = false;
    // Starts at -1 so that the first size the control receives is always taken as its drop height.
    int32_t fieldHeight = -1;   // the height the control last gave itself
};

// State of the popup list window; combo points back to the owning control, which holds the items
// and the selection.
struct ListState {
    WindowHandle combo = nullptr;
    int32_t top = 0;            // first visible item
    // The highlighted row starts at the combo's selection on opening, and closeList commits it
    // only when asked to.
    int32_t highlight = -1;
    bool draggingThumb = false;
    int32_t thumbGrab = 0;      // pointer offset inside the thumb while dragging
};

ComboState* comboState(WindowHandle combo)
{
    return stateOf<ComboState>(combo);
}

// Selects the font into a temporary context to read its line height, then restores the previous
// object; it gives 16 when no context is available, the same as lineHeight's fallback.
int32_t fontLineHeight(WindowHandle window, FontHandle font)
{
    ContextHandle context = getContext(window);
    if (context == nullptr)
        return 16;
    GraphicsObject previous = selectObject(context, font);
    int32_t height = lineHeight(context);
    if (previous != nullptr)
        selectObject(context, previous);
    releaseContext(window, context);
    return height;
}

int32_t itemHeight(WindowHandle combo)
{
    // The 2 extra pixels pad each row; e.g. a 16-pixel font gives 18-pixel rows.
    return fontLineHeight(combo, fontOf(comboState(combo))) + 2;
}

int32_t fieldHeight(WindowHandle combo)
{
    // Room for the two-pixel sunken edge and a one-pixel text inset on each side; e.g. 18-pixel
    // rows give a 24-pixel field.
    return itemHeight(combo) + 6;
}

// Rows the open list shows: what fits in the drop height below the field, at least one.
int32_t visibleRows(WindowHandle combo, const ComboState* state)
{
    int32_t count = int32_t(state->items.size());
    // The 2 is the list's one-pixel frame at top and bottom. E.g. drop height 150, field 24 and
    // rows of 18 give (150 - 24 - 2) / 18 = 6 rows; with only 3 items the list shows 3, and with
    // none it shows 1 blank row.
    int32_t fit = (state->dropHeight - fieldHeight(combo) - 2) / itemHeight(combo);
    return std::max(1, std::min(count, std::max(1, fit)));
}

bool needsScrollBar(WindowHandle combo, const ComboState* state)
{
    return int32_t(state->items.size()) > visibleRows(combo, state);
}

// The largest first-visible index that still fills every row; e.g. 20 items over 6 rows gives 14,
// and it is 0 when all items fit.
int32_t maxTop(WindowHandle combo, const ComboState* state)
{
    return std::max(0, int32_t(state->items.size()) - visibleRows(combo, state));
}

// Keeps the field's own height whatever height the control was given.
void fitToField(WindowHandle combo, ComboState* state)
{
    Bounds outer;
    // Returns during its own move, so the nested kMsgSize cannot loop.
    if (state->resizing || !getWindowBounds(combo, &outer))
        return;
    int32_t height = fieldHeight(combo);
    // A height the control did not give itself is a new drop height (a font change only
    // changes the field).
    if (outer.height() != state->fieldHeight)
        state->dropHeight = outer.height();
    // The old value is compared above before it is replaced, so after a font change the still-old
    // height is not mistaken for a new drop height.
    state->fieldHeight = height;
    if (outer.height() == height)
        return;
    // The bounds come in screen coordinates and moveWindow takes the parent's client coordinates,
    // so the origin is converted when there is a parent.
    Point origin{outer.left, outer.top};
    if (WindowHandle parent = getParent(combo))
        screenToClient(parent, &origin);
    state->resizing = true;
    moveWindow(combo, origin.x, origin.y, outer.width(), height, true);
    state->resizing = false;
}

MsgResult notify(WindowHandle combo, uint32_t code)
{
    return notifyParent(combo, code);
}

void closeList(WindowHandle combo, bool commit);

ListState* listState(WindowHandle list)
{
    return stateOf<ListState>(list);
}

// Moves top only as far as needed: an index above the view becomes the first row, and one below it
// becomes the last. E.g. with 6 rows, top 0 and index 8, top becomes 3; the clamp keeps top within
// 0..maxTop.
void scrollIntoView(WindowHandle combo, ComboState* state, ListState* list, int32_t index)
{
    int32_t rows = visibleRows(combo, state);
    if (index < list->top)
        list->top = index;
    else if (index >= list->top + rows)
        list->top = index - rows + 1;
    list->top = std::clamp(list->top, 0, maxTop(combo, state));
}

// Follows getParent to the outermost window; the popup list is created under this window rather
// than as a child of the combo.
WindowHandle topLevelOf(WindowHandle window)
{
    while (WindowHandle parent = getParent(window))
        window = parent;
    return window;
}

void openList(WindowHandle combo)
{
    ComboState* state = comboState(combo);
    if (state == nullptr || state->open)
        return;
    notify(combo, kComboDropDown);
    if (!isWindow(state->list)) {
        // Created as a non-activating, topmost tool window, so showing it does not activate it.
        state->list = createWindow(kExStyleNoActivate | kExStyleToolWindow | kExStyleTopmost,
                                   kDropListClass, "", kStylePopup, 0, 0, 1, 1,
                                   topLevelOf(combo), 0, nullptr, nullptr);
        if (state->list == nullptr)
            return;
    }
    ListState* list = listState(state->list);
    list->combo = combo;
    list->highlight = state->selection;
    list->draggingThumb = false;
    // Reset to the top first so that scrollIntoView puts a selection beyond the first page on the
    // last row; e.g. selection 8 with 6 rows gives top 3.
    list->top = 0;
    if (state->selection >= 0)
        scrollIntoView(combo, state, list, state->selection);
    Bounds field;
    getWindowBounds(combo, &field);
    // The rows plus the two frame pixels, the same 2 that visibleRows subtracts.
    int32_t height = visibleRows(combo, state) * itemHeight(combo) + 2;
    int32_t y = field.bottom;
    // The list drops below the field unless that would pass the screen's bottom while the space
    // above still fits it. E.g. field 676..700, height 110, screen 768: 810 > 768 and 566 >= 0, so
    // the list opens at 566.
    if (y + height > getSystemMetric(kMetricScreenHeight) && field.top - height >= 0)
        y = field.top - height;
    state->open = true;
    setWindowPos(state->list, kPlaceTop, field.left, y, field.width(), height,
                 kPosNoActivate | kPosShow);
    invalidateBounds(state->list, nullptr, true);
    invalidateBounds(combo, nullptr, false);
    // The capture routes presses outside the list, including presses on the field, to onListPress,
    // which closes the list.
    setCapture(state->list);
}

void closeList(WindowHandle combo, bool commit)
{
    ComboState* state = comboState(combo);
    if (state == nullptr || !state->open)
        return;
    // Cleared first: releaseCapture below makes the list receive kMsgCaptureChanged, and the
    // closeList call that triggers then returns at once.
    state->open = false;
    int32_t chosen = -1;
    if (ListState* list = isWindow(state->list) ? listState(state->list) : nullptr) {
        // The highlight is read before the list is hidden; with no list window, nothing is chosen.
        chosen = list->highlight;
        list->draggingThumb = false;
    }
    if (isWindow(state->list)) {
        if (getCapture() == state->list)
            releaseCapture();
        showWindow(state->list, Show::Hide);
    }
    invalidateBounds(combo, nullptr, false);
    // A highlight of -1 or one outside the items is never committed, and changed is worked out
    // before the selection is overwritten.
    bool changed = commit && chosen >= 0 && chosen < int32_t(state->items.size()) &&
                   chosen != state->selection;
    if (commit && chosen >= 0 && chosen < int32_t(state->items.size()))
        state->selection = chosen;
    // The close notice always comes before the selection notice.
    notify(combo, kComboCloseUp);
    if (changed)
        notify(combo, kComboSelectionChange);
}

// A click on an item notifies even when it was already selected.
void chooseByClick(WindowHandle combo, int32_t index)
{
    ComboState* state = comboState(combo);
    if (state == nullptr)
        return;
    // Compared before closeList, which may change the selection.
    bool same = index == state->selection;
    closeList(combo, true);
    if (same)
        notify(combo, kComboSelectionChange);
}

// Returns the index a navigation key leads to, kept in 0..count-1, or -1 when there are no items;
// a current of -1 counts as before the first item. E.g. with count 20 and page 6, PageDown from 3
// gives 9, PageUp from 3 gives 0, Down from -1 gives 0, and End gives 19.
int32_t stepIndex(uint32_t key, int32_t current, int32_t count, int32_t page)
{
    if (count == 0)
        return -1;
    switch (key) {
    case kKeyDown:
    case kKeyRight: return std::min(count - 1, current + 1);
    case kKeyUp:
    case kKeyLeft: return std::max(0, current < 0 ? 0 : current - 1);
    case kKeyHome: return 0;
    case kKeyEnd: return count - 1;
    case kKeyPageDown: return std::min(count - 1, std::max(0, current) + page);
    case kKeyPageUp: return std::max(0, current - page);
    default: return current;
    }
}

bool isNavigationKey(uint32_t key)
{
    switch (key) {
    case kKeyDown: case kKeyRight: case kKeyUp: case kKeyLeft:
    case kKeyHome: case kKeyEnd: case kKeyPageDown: case kKeyPageUp: return true;
    default: return false;
    }
}

void onKey(WindowHandle combo, ComboState* state, uint32_t key, bool system)
{
    // F4 alone, or Down/Up with Alt (the system flag), opens a closed list and closes an open one.
    bool toggle = (!system && key == kKeyF4) || (system && (key == kKeyDown || key == kKeyUp));
    if (toggle) {
        if (state->open)
            closeList(combo, false);
        else
            openList(combo);
        return;
    }
    if (system)
        return;
    int32_t count = int32_t(state->items.size());
    if (state->open) {
        ListState* list = listState(state->list);
        if (key == kKeyEnter) {
            closeList(combo, true);
        } else if (key == kKeyEscape) {
            closeList(combo, false);
        } else if (list != nullptr && isNavigationKey(key) && key != kKeyLeft &&
                   key != kKeyRight) {
            // A page is the number of visible rows; only the highlight moves here, and the
            // selection waits for Enter.
            list->highlight = stepIndex(key, list->highlight, count, visibleRows(combo, state));
            if (list->highlight >= 0)
                scrollIntoView(combo, state, list, list->highlight);
            invalidateBounds(state->list, nullptr, true);
        }
        return;
    }
    if (!isNavigationKey(key))
        return;
    int32_t next = stepIndex(key, state->selection, count, visibleRows(combo, state));
    // Nothing is sent when the key leads nowhere new, e.g. Down on the last item.
    if (next != state->selection && next >= 0) {
        state->selection = next;
        invalidateBounds(combo, nullptr, false);
        notify(combo, kComboSelectionChange);
    }
}

void paintField(WindowHandle combo, ComboState* state)
{
    paintControl(combo, [&](ContextHandle context, const Bounds& client) {
        bool enabled = isWindowEnabled(combo);
        // The area inside the two-pixel sunken edge.
        Bounds inner{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
        fillBounds(context, inner, getSystemColor(enabled ? kColorWindow : kColorFace));
        drawSunkenEdge(context, client);
        int32_t buttonWidth = std::min(kScrollBarWidth, inner.width());
        Bounds button{inner.right - buttonWidth, inner.top, inner.right, inner.bottom};
        fillBounds(context, button, getSystemColor(kColorFace));
        if (state->open)
            frameBounds(context, button, getSystemColor(kColorShadow));
        else
            drawRaisedEdge(context, button);
        // The arrow: a downward triangle four rows high.
        int32_t shift = state->open ? 1 : 0;
        // While the list is open, shift moves the arrow one pixel down and to the right, for a
        // pressed look.
        int32_t cx = button.left + button.width() / 2 + shift;
        int32_t cy = button.top + button.height() / 2 - 2 + shift;
        Color arrow = getSystemColor(enabled ? kColorButtonText : kColorGrayText);
        for (int32_t row = 0; row < 4; ++row)
            drawLine(context, {cx - 3 + row, cy + row}, {cx + 4 - row, cy + row}, arrow);
        Bounds text{inner.left + 1, inner.top + 1, button.left - 1, inner.bottom - 1};
        // The field shows the highlight only while focused and closed; with the list open, the
        // highlight is in the list.
        bool focused = hasFocus(combo) && !state->open;
        Color textColor = getSystemColor(enabled ? kColorWindowText : kColorGrayText);
        if (focused) {
            fillBounds(context, text, getSystemColor(kColorHighlight));
            textColor = getSystemColor(kColorHighlightText);
        }
        if (state->selection >= 0 && state->selection < int32_t(state->items.size())) {
            GraphicsObject previous = selectObject(context, fontOf(state));
            // Clipped so that a long item cannot paint over the arrow button.
            intersectClip(context, text);
            // An underline start of -1 means no mnemonic is underlined.
            Label label{state->items[size_t(state->selection)], -1, 0};
            drawLabel(context, label, Bounds{text.left + 2, text.top, text.right, text.bottom},
                      Align::Left, false, true, textColor);
            if (previous != nullptr)
                selectObject(context, previous);
        }
        if (focused)
            drawFocusFrame(context, text);
    });
}

// ---- The popup list ------------------------------------------------------------------------

struct ListGeometry {
    Bounds items;        // item rows
    Bounds bar;          // scroll bar (empty when none)
    Bounds upArrow, downArrow, thumb;
    int32_t rowHeight = 1;
    int32_t rows = 1;
};

// Lays out the popup inside its one-pixel frame. Item rows take the full width, less a scroll bar
// on the right when items outnumber rows; the bar holds two arrow boxes with a thumb between them.
// E.g. a 100-pixel track showing 6 of 20 items gives a 30-pixel thumb; with maxTop 14 and top 7,
// the thumb starts 35 pixels below the up arrow.
ListGeometry geometryOf(WindowHandle listWindow, const ListState* list)
{
    ListGeometry g;
    Bounds client;
    getClientBounds(listWindow, &client);
    Bounds inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    g.items = inner;
    ComboState* state = comboState(list->combo);
    if (state == nullptr)
        return g;
    g.rowHeight = itemHeight(list->combo);
    g.rows = visibleRows(list->combo, state);
    if (!needsScrollBar(list->combo, state))
        return g;
    g.items.right = inner.right - kScrollBarWidth;
    g.bar = Bounds{g.items.right, inner.top, inner.right, inner.bottom};
    // Each arrow box is at most kScrollBarWidth tall and shrinks to half the bar when the bar is
    // shorter.
    int32_t arrow = std::min(kScrollBarWidth, g.bar.height() / 2);
    g.upArrow = Bounds{g.bar.left, g.bar.top, g.bar.right, g.bar.top + arrow};
    g.downArrow = Bounds{g.bar.left, g.bar.bottom - arrow, g.bar.right, g.bar.bottom};
    int32_t track = g.downArrow.top - g.upArrow.bottom;
    int32_t count = int32_t(state->items.size());
    // Proportional to the visible share of the items, at least 8 pixels, and never taller than the
    // track.
    int32_t thumbHeight = std::max(8, track * g.rows / std::max(1, count));
    thumbHeight = std::min(thumbHeight, track);
    int32_t range = maxTop(list->combo, state);
    int32_t thumbTop = g.upArrow.bottom +
                       (range == 0 ? 0 : (track - thumbHeight) * list->top / range);
    g.thumb = Bounds{g.bar.left, thumbTop, g.bar.right, thumbTop + thumbHeight};
    return g;
}

void paintArrowBox(ContextHandle context, const Bounds& box, bool up)
{
    fillBounds(context, box, getSystemColor(kColorFace));
    drawRaisedEdge(context, box);
    int32_t cx = box.left + box.width() / 2;
    int32_t cy = box.top + box.height() / 2 - 2;
    Color arrow = getSystemColor(kColorButtonText);
    for (int32_t row = 0; row < 4; ++row) {
        int32_t y = up ? cy + 3 - row : cy + row;
        drawLine(context, {cx - 3 + row, y}, {cx + 4 - row, y}, arrow);
    }
}

void paintList(WindowHandle listWindow, ListState* list)
{
    paintControl(listWindow, [&](ContextHandle context, const Bounds& client) {
        frameBounds(context, client, getSystemColor(kColorWindowFrame));
        ComboState* state = comboState(list->combo);
        if (state == nullptr)
            return;
        ListGeometry g = geometryOf(listWindow, list);
        fillBounds(context, g.items, getSystemColor(kColorWindow));
        GraphicsObject previous = selectObject(context, fontOf(state));
        // Rows past the last item are left blank.
        for (int32_t row = 0; row < g.rows; ++row) {
            int32_t index = list->top + row;
            if (index >= int32_t(state->items.size()))
                break;
            Bounds line{g.items.left, g.items.top + row * g.rowHeight, g.items.right,
                        g.items.top + (row + 1) * g.rowHeight};
            Color color = getSystemColor(kColorWindowText);
            if (index == list->highlight) {
                fillBounds(context, line, getSystemColor(kColorHighlight));
                color = getSystemColor(kColorHighlightText);
            }
            Label label{state->items[size_t(index)], -1, 0};
            drawLabel(context, label, Bounds{line.left + 2, line.top, line.right, line.bottom},
                      Align::Left, false, true, color);
        }
        if (previous != nullptr)
            selectObject(context, previous);
        // The bar is empty when all items fit, so no scroll bar is painted.
        if (!g.bar.isEmpty()) {
            fillBounds(context, g.bar, getSystemColor(kColorLight));
            paintArrowBox(context, g.upArrow, true);
            paintArrowBox(context, g.downArrow, false);
            fillBounds(context, g.thumb, getSystemColor(kColorFace));
            drawRaisedEdge(context, g.thumb);
        }
    });
}

int32_t itemAt(WindowHandle listWindow, const ListState* list, Point p)
{
    ComboState* state = comboState(list->combo);
    ListGeometry g = geometryOf(listWindow, list);
    if (state == nullptr || !g.items.contains(p))
        return -1;
    // The pointer's row in the item area is added to top; a point on a blank row past the last
    // item gives -1.
    int32_t index = list->top + (p.y - g.items.top) / g.rowHeight;
    return index < int32_t(state->items.size()) ? index : -1;
}

void scrollTo(WindowHandle listWindow, ListState* list, int32_t top)
{
    ComboState* state = comboState(list->combo);
    if (state == nullptr)
        return;
    // Clamped to 0..maxTop; the list repaints only when top actually changes.
    top = std::clamp(top, 0, maxTop(list->combo, state));
    if (top != list->top) {
        list->top = top;
        invalidateBounds(listWindow, nullptr, true);
    }
}

void onListPress(WindowHandle listWindow, ListState* list, Point p)
{
    WindowHandle combo = list->combo;
    Bounds client;
    getClientBounds(listWindow, &client);
    // Presses outside the client area arrive here only because the list holds the capture.
    if (!client.contains(p)) {
        // Outside: close. A press on the field closes too and is not handed on, so it does not
        // open the list again at once.
        closeList(combo, false);
        return;
    }
    ListGeometry g = geometryOf(listWindow, list);
    // Presses on the bar never change the highlight.
    if (!g.bar.isEmpty() && g.bar.contains(p)) {
        if (g.upArrow.contains(p))
            scrollTo(listWindow, list, list->top - 1);
        else if (g.downArrow.contains(p))
            scrollTo(listWindow, list, list->top + 1);
        else if (g.thumb.contains(p)) {
            list->draggingThumb = true;
            // thumbGrab keeps the pointer at the same spot on the thumb while it is dragged.
            list->thumbGrab = p.y - g.thumb.top;
        } else if (p.y < g.thumb.top)
            scrollTo(listWindow, list, list->top - g.rows);
        else
            scrollTo(listWindow, list, list->top + g.rows);
        return;
    }
    int32_t index = itemAt(listWindow, list, p);
    // A press only highlights the item; the choice is made on release, in onListRelease.
    if (index >= 0 && index != list->highlight) {
        list->highlight = index;
        invalidateBounds(listWindow, nullptr, true);
    }
}

void onListMove(WindowHandle listWindow, ListState* list, Point p)
{
    if (list->draggingThumb) {
        ComboState* state = comboState(list->combo);
        ListGeometry g = geometryOf(listWindow, list);
        // The distance the thumb's top edge can travel.
        int32_t track = g.downArrow.top - g.upArrow.bottom - g.thumb.height();
        if (state != nullptr && track > 0) {
            int32_t offset = p.y - list->thumbGrab - g.upArrow.bottom;
            int32_t range = maxTop(list->combo, state);
            // Maps the thumb's travel to top with rounding; e.g. travel 70, maxTop 14 and offset
            // 36 give (36 * 14 + 35) / 70 = 7. scrollTo clamps pointer positions past either end.
            scrollTo(listWindow, list, (offset * range + track / 2) / track);
        }
        return;
    }
    int32_t index = itemAt(listWindow, list, p);
    if (index >= 0 && index != list->highlight) {
        list->highlight = index;
        invalidateBounds(listWindow, nullptr, true);
    }
}

void onListRelease(WindowHandle listWindow, ListState* list, Point p)
{
    // The release that ends a thumb drag chooses nothing.
    if (list->draggingThumb) {
        list->draggingThumb = false;
        return;
    }
    int32_t index = itemAt(listWindow, list, p);
    // Releasing over no item leaves the list open.
    if (index >= 0) {
        list->highlight = index;
        chooseByClick(list->combo, index);
    }
}

// A negative index appends the item; a null text or an index past the end fails with kComboError.
// Otherwise it returns the new item's index.
MsgResult insertItem(WindowHandle combo, ComboState* state, intptr_t index, const char* text)
{
    if (text == nullptr)
        return kComboError;
    int32_t count = int32_t(state->items.size());
    if (index < 0)
        index = count;
    if (index > count)
        return kComboError;
    state->items.insert(state->items.begin() + index, text);
    // The selection follows its string; e.g. selection 2 and an insertion at 1 give 3, and an
    // insertion at the selection's own index shifts it too.
    if (state->selection >= index)
        ++state->selection;
    invalidateBounds(combo, nullptr, false);
    if (state->open && isWindow(state->list))
        invalidateBounds(state->list, nullptr, true);
    return MsgResult(index);
}

MsgResult deleteItem(WindowHandle combo, ComboState* state, intptr_t index)
{
    if (index < 0 || index >= intptr_t(state->items.size()))
        return kComboError;
    // The list is closed without commit first, so its highlight cannot refer to a removed row.
    if (state->open)
        closeList(combo, false);
    state->items.erase(state->items.begin() + index);
    if (state->selection == index)
        state->selection = -1;
    else if (state->selection > index)
        --state->selection;
    invalidateBounds(combo, nullptr, false);
    // Returns the number of items left.
    return MsgResult(state->items.size());
}

}  // namespace

MsgResult dropListProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    ListState* list = nullptr;
    // answerCommon answers the shared messages itself; otherwise it fills in list for this window.
    if (auto answer = answerCommon(window, message, word, param, list))
        return *answer;
    Point p{lowSigned(param), highSigned(param)};
    switch (message) {
    case kMsgMouseActivate:
        // The list never activates, so the focus and the keyboard stay with the combo.
        return kMouseNoActivate;
    case kMsgEraseBackground:
        // Painting covers the whole client area, so no separate erase is done.
        return 1;
    case kMsgPaint:
        paintList(window, list);
        return 0;
    case kMsgLeftButtonDown:
    case kMsgLeftButtonDoubleClick:
    case kMsgRightButtonDown:
        // A right press inside the list is ignored; one outside closes the list, as a left press
        // does.
        if (message == kMsgRightButtonDown) {
            Bounds client;
            getClientBounds(window, &client);
            if (!client.contains(p))
                closeList(list->combo, false);
            return 0;
        }
        onListPress(window, list, p);
        return 0;
    case kMsgMouseMove:
        onListMove(window, list, p);
        return 0;
    case kMsgLeftButtonUp:
        onListRelease(window, list, p);
        return 0;
    case kMsgCaptureChanged:
        // param names the window taking the capture; losing the capture to any other window closes
        // the list without commit.
        if (reinterpret_cast<WindowHandle>(param) != window && isWindow(list->combo))
            closeList(list->combo, false);
        return 0;
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

MsgResult comboProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    ComboState* state = nullptr;
    if (auto answer = answerCommon(window, message, word, param, state)) {
        // The field's height follows its font.
        if (message == kMsgSetFont && state != nullptr)
            fitToField(window, state);
        return *answer;
    }
    switch (message) {
    case kMsgCreate: {
        const auto* info = reinterpret_cast<const CreateInfo*>(param);
        // The creation height is the drop height; the following kMsgSize shrinks the window to the
        // field through fitToField.
        if (info != nullptr)
            state->dropHeight = info->height;
        return 0;
    }
    case kMsgSize:
        fitToField(window, state);
        return 0;
    case kMsgDestroy:
        // The list is created under the top-level window rather than as a child of the combo, so
        // it is destroyed here explicitly.
        if (isWindow(state->list))
            destroyWindow(state->list);
        state->list = nullptr;
        state->open = false;
        return 0;
    case kMsgEraseBackground:
        return 1;
    case kMsgPaint:
        paintField(window, state);
        return 0;
    case kMsgSetFocus:
        invalidateBounds(window, nullptr, false);
        return 0;
    case kMsgKillFocus:
        // Losing the focus closes the list without commit.
        closeList(window, false);
        invalidateBounds(window, nullptr, false);
        return 0;
    case kMsgEnable:
        // A word of 0 means the control is being disabled.
        if (word == 0)
            closeList(window, false);
        invalidateBounds(window, nullptr, false);
        return 0;
    case kMsgGetDialogCode:
        // While the list is open, the control asks for every key, so a dialog does not take Enter
        // or Escape.
        return MsgResult(kDialogWantsArrows) | (state->open ? MsgResult(kDialogWantsAllKeys) : 0);
    case kMsgLeftButtonDown:
    case kMsgLeftButtonDoubleClick:
        // The control takes the focus before toggling, so later keys reach onKey.
        setFocus(window);
        if (state->open)
            closeList(window, false);
        else
            openList(window);
        return 0;
    case kMsgKeyDown:
        onKey(window, state, uint32_t(word), false);
        return 0;
    case kMsgSystemKeyDown:
        // Alt+F4 is the window's, not the list's.
        if (word == kKeyDown || word == kKeyUp) {
            onKey(window, state, uint32_t(word), true);
            return 0;
        }
        return defaultWindowProc(window, message, word, param);
    case kComboAddString:
        return insertItem(window, state, -1, reinterpret_cast<const char*>(param));
    case kComboInsertString:
        return insertItem(window, state, intptr_t(word), reinterpret_cast<const char*>(param));
    case kComboDeleteString:
        return deleteItem(window, state, intptr_t(word));
    case kComboGetCount:
        return MsgResult(state->items.size());
    case kComboResetContent:
        closeList(window, false);
        state->items.clear();
        state->selection = -1;
        invalidateBounds(window, nullptr, false);
        return 0;
    case kComboGetCurrentSelection:
        // No selection (-1) is reported as kComboError.
        return state->selection >= 0 ? state->selection : kComboError;
    case kComboSetCurrentSelection: {
        intptr_t index = intptr_t(word);
        // An index of -1 clears the selection and is still answered with kComboError; any other
        // out-of-range index leaves the selection unchanged.
        if (index < -1 || index >= intptr_t(state->items.size()))
            return kComboError;
        state->selection = int32_t(index);
        invalidateBounds(window, nullptr, false);
        return index < 0 ? kComboError : MsgResult(index);
    }
    case kComboGetItemTextLength: {
        intptr_t index = intptr_t(word);
        if (index < 0 || index >= intptr_t(state->items.size()))
            return kComboError;
        return MsgResult(state->items[size_t(index)].size());
    }
    case kComboGetItemText: {
        intptr_t index = intptr_t(word);
        auto* request = reinterpret_cast<ComboItemText*>(param);
        if (index < 0 || index >= intptr_t(state->items.size()) || request == nullptr ||
            request->buffer == nullptr || request->size <= 0)
            return kComboError;
        const std::string& item = state->items[size_t(index)];
        // Copies at most size - 1 bytes, leaving room for the terminator; when that cuts the item
        // short, it steps back over UTF-8 continuation bytes so no character is split. E.g. "aé"
        // (3 bytes) into a 3-byte buffer: count 2 lands on é's second byte, so only "a" is copied
        // and 1 is returned.
        size_t count = std::min(item.size(), size_t(request->size) - 1);
        if (count < item.size())
            while (count > 0 && (uint8_t(item[count]) & 0xC0) == 0x80)
                --count;
        std::memcpy(request->buffer, item.data(), count);
        request->buffer[count] = '\0';
        return MsgResult(count);
    }
    case kComboShowDropDown:
        if (word != 0)
            openList(window);
        else
            closeList(window, false);
        // Always answers 1, whether the list opened or closed.
        return 1;
    case kComboGetDroppedState:
        return state->open ? 1 : 0;
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

}  // namespace platform::controls
