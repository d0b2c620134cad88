// Window classes and windows: creation and destruction trees, geometry, z-order, visibility,
// text and values, and the repaint bookkeeping that follows every change on screen.
#include "Core.h"

#include "ModuleInternal.h"
#include "platform/Kernel.h"
#include "platform/Module.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace detail {
namespace {

// Frame and caption sizes that clientInsets uses to place the client area inside the outer bounds.
// getSystemMetric reports these same constants, so changing one value changes both the layout and
// the reported metric.
constexpr int32_t kCaptionHeight = 18;
constexpr int32_t kFixedFrame = 3;
constexpr int32_t kBorder = 1;

// Compares names ignoring case, but only ASCII a–z is folded; every other byte must match exactly.
// A null name never matches. Lengths are checked first, so "Btn" against "Button" fails at once,
// while "button" against "BUTTON" passes.
bool namesEqual(const std::string& a, const char* b)
{
    if (b == nullptr || a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char ca = a[i], cb = b[i];
        if (ca >= 'a' && ca <= 'z')
            ca = char(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = char(cb - 'a' + 'A');
        if (ca != cb)
            return false;
    }
    return true;
}

// Looks in two passes. The first finds a class the given module registered, and only when the
// module is non-null. The second falls back to classes registered with a null module. A module's
// own class therefore shadows a global class of the same name, and a null module sees only global
// classes.
std::shared_ptr<ClassRec> lookupClass(const char* name, ModuleHandle module)
{
    auto& classes = layer().classes;
    for (auto& c : classes)
        if (c->module == module && module != nullptr && namesEqual(c->name, name))
            return c;
    for (auto& c : classes)
        if (c->module == nullptr && namesEqual(c->name, name))
            return c;
    return nullptr;
}

// Runs as the module-gone hook that registerClass installs, and takes the layer lock itself. Only
// the module's classes with no live windows are removed. A class whose windowCount is still above
// zero stays in the list.
void dropClassesOf(ModuleHandle module)
{
    Lock lock = lockLayer();
    auto& classes = layer().classes;
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [module](const std::shared_ptr<ClassRec>& c) {
                                     return c->module == module && c->windowCount == 0;
                                 }),
                  classes.end());
}

// Before a module goes: every window of one of its classes, or whose procedure (subclassed or
// not) lies in its code, is destroyed while that code can still answer the destroy messages.
void destroyWindowsOf(ModuleHandle module)
{
    // Handles are collected under the lock and destroyed after it is released, because
    // destroyWindow takes the lock itself and sends messages. The list can hold both an owner and
    // its owned windows, or a parent and its children. The isWindow check skips entries that an
    // earlier destroy in this loop already removed.
    std::vector<WindowHandle> doomed;
    {
        Lock lock = lockLayer();
        for (auto& entry : layer().windows) {
            WindowRec& w = *entry.second;
            if (w.destroying)
                continue;
            if (w.windowClass->module == module ||
                moduleHoldsCode(module, reinterpret_cast<const void*>(w.procedure)) ||
                moduleHoldsCode(module, reinterpret_cast<const void*>(w.windowClass->procedure)))
                doomed.push_back(w.handle);
        }
    }
    for (WindowHandle window : doomed)
        if (isWindow(window))
            destroyWindow(window);
}

// Returns the z-ordered list that holds the window: its parent's children, or the top-level list
// when it has no parent. Index 0 is the top, as bringToTop inserts there and exposeScreenArea
// walks the list backwards to go bottom to top.
std::vector<WindowHandle>& siblingsOf(WindowRec& window)
{
    if (WindowRec* parent = findWindow(window.parent))
        return parent->children;
    return layer().topLevels;
}

void removeFromList(std::vector<WindowHandle>& list, WindowHandle handle)
{
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

// Moves the window to the front of its sibling list. A top-level window that is not topmost stops
// below the run of topmost windows at the front. For example, [T1*, T2*, A, B] with B raised
// becomes [T1*, T2*, B, A]. Children and topmost windows go to position 0.
void bringToTop(WindowRec& window)
{
    auto& list = siblingsOf(window);
    removeFromList(list, window.handle);
    size_t position = 0;
    if (window.parent == nullptr && (window.exStyle & kExStyleTopmost) == 0)
        while (position < list.size()) {
            WindowRec* other = findWindow(list[position]);
            if (other == nullptr || (other->exStyle & kExStyleTopmost) == 0)
                break;
            ++position;
        }
    list.insert(list.begin() + position, window.handle);
    if (window.parent != nullptr)
        return;
    // Owned windows stay above their owner.
    std::vector<WindowHandle> owned;
    // Owned windows are gathered top first and raised in reverse. Each raise inserts at the front,
    // so they keep their order among themselves and all end above the owner. The recursion also
    // lifts windows owned by them.
    for (WindowHandle h : layer().topLevels)
        if (WindowRec* w = findWindow(h); w != nullptr && w->owner == window.handle)
            owned.push_back(h);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        if (WindowRec* w = findWindow(*it))
            bringToTop(*w);
}

// screenArea is in screen coordinates. The part of it that overlaps the client area is shifted
// into client coordinates, added to the update region and marked for erase. For example, client
// (100,50)-(300,250) with area (0,0)-(150,100) gives hit (100,50)-(150,100), stored as
// (0,0)-(50,50). A window whose own visible bit is clear skips its whole subtree.
void addUpdateTree(WindowRec& window, const Bounds& screenArea)
{
    if ((window.style & kStyleVisible) == 0)
        return;
    Bounds client = clientBoundsInScreen(window);
    Bounds hit = intersect(client, screenArea);
    if (!hit.isEmpty()) {
        window.update.add(offsetBounds(hit, -client.left, -client.top));
        window.eraseNeeded = true;
    }
    for (WindowHandle h : window.children)
        if (WindowRec* child = findWindow(h)) {
            // A child's frame is redrawn at once when its outer bounds touch the area, while its
            // client area is only queued for repaint by the recursive call.
            if (!intersect(outerBoundsInScreen(*child), screenArea).isEmpty())
                drawNonClient(*child);
            addUpdateTree(*child, screenArea);
        }
}

void setVisibleBit(WindowRec& window, bool visible)
{
    if (visible)
        window.style |= kStyleVisible;
    else
        window.style &= ~kStyleVisible;
}

// Moves the focus, capture and activation away from a window that hides or dies.
void leaveWindow(WindowHandle handle, Lock& lock, bool dying)
{
    Layer& l = layer();
    // Capture is cleared without any message when it lies on this window or any of its
    // descendants.
    if (l.capture != nullptr && inSubtree(l.capture, handle))
        l.capture = nullptr;
    if (l.focus != nullptr && inSubtree(l.focus, handle)) {
        WindowHandle old = l.focus;
        l.focus = nullptr;
        // A dying window gets no kill-focus post, because its record is about to go.
        if (!dying)
            if (WindowRec* w = findWindow(old))
                postTo(*w, kMsgKillFocus, 0, 0);
    }
    // Only an exact match counts here: activation is held by a top-level window, not by a
    // descendant of it.
    if (l.active == handle) {
        WindowRec* window = findWindow(handle);
        WindowHandle owner = window != nullptr ? window->owner : nullptr;
        l.active = nullptr;
        // The lock is released while the deactivate message is sent and activation moves to the
        // owner, then taken again before returning. Callers must look their records up again
        // afterwards, as destroyWindow does.
        lock.unlock();
        if (!dying)
            sendTo(handle, kMsgActivate, kActivateInactive, 0);
        // The owner takes the activation back; a hidden or disabled owner refuses it.
        if (owner != nullptr)
            setActiveWindow(owner);
        lock.lock();
    }
}

}  // namespace

// Returns nullptr for any handle not in the map. The upward walks in this file stop when a parent
// lookup returns nullptr.
WindowRec* findWindow(WindowHandle handle)
{
    auto& windows = layer().windows;
    auto it = windows.find(handleValue(handle));
    if (it == windows.end())
        return nullptr;
    return it->second.get();
}

void reportInvalidWindow()
{
    setLastError(kErrorInvalidWindow);
}

// Returns frame widths as {left, top, right, bottom}. The caption case needs every bit of
// kStyleCaption, and it wins over a modal frame, which wins over a plain border. A captioned
// window gets {3, 21, 3, 3}, a bordered one {1, 1, 1, 1}, and a window with none of these gets all
// zeros.
Bounds clientInsets(const WindowRec& window)
{
    int32_t frame = 0, caption = 0;
    if ((window.style & kStyleCaption) == kStyleCaption) {
        frame = kFixedFrame;
        caption = kCaptionHeight;
    } else if (window.exStyle & kExStyleModalFrame) {
        frame = kFixedFrame;
    } else if (window.style & kStyleBorder) {
        frame = kBorder;
    }
    return Bounds{frame, frame + caption, frame, frame};
}

// A child's outer bounds are relative to its parent's client area, so the parent's client origin
// is added recursively. For example, a captioned top-level at (100,50) has its origin at (103,71).
// A bordered child at (10,10) inside it then has its origin at (114,82).
Point clientOrigin(const WindowRec& window)
{
    Bounds insets = clientInsets(window);
    Point origin{window.outer.left + insets.left, window.outer.top + insets.top};
    if (WindowRec* parent = findWindow(window.parent)) {
        Point parentOrigin = clientOrigin(*parent);
        origin.x += parentOrigin.x;
        origin.y += parentOrigin.y;
    }
    return origin;
}

Bounds outerBoundsInScreen(const WindowRec& window)
{
    if (WindowRec* parent = findWindow(window.parent)) {
        Point o = clientOrigin(*parent);
        return offsetBounds(window.outer, o.x, o.y);
    }
    return window.outer;
}

// Clamps each edge so a window smaller than its frame gets an empty client area rather than a
// negative one. For example, a captioned window of height 20 at top 0 gives client top 21 and
// bottom 17; the bottom is raised to 21, so the height is 0.
Bounds clientBoundsInScreen(const WindowRec& window)
{
    Bounds outer = outerBoundsInScreen(window);
    Bounds insets = clientInsets(window);
    Bounds client{outer.left + insets.left, outer.top + insets.top, outer.right - insets.right,
                  outer.bottom - insets.bottom};
    if (client.right < client.left)
        client.right = client.left;
    if (client.bottom < client.top)
        client.bottom = client.top;
    return client;
}

// A window counts as visible only if it and every ancestor have the visible bit set and none of
// them is being destroyed.
bool isVisible(const WindowRec& window)
{
    for (const WindowRec* w = &window; w != nullptr; w = findWindow(w->parent))
        if ((w->style & kStyleVisible) == 0 || w->destroying)
            return false;
    return true;
}

bool isEnabledChain(const WindowRec& window)
{
    for (const WindowRec* w = &window; w != nullptr; w = findWindow(w->parent))
        if (w->style & kStyleDisabled)
            return false;
    return true;
}

// Follows parents, not owners. A null input, or a parent handle that no longer resolves, gives
// nullptr.
WindowRec* topLevelOf(WindowRec* window)
{
    while (window != nullptr && window->parent != nullptr)
        window = findWindow(window->parent);
    return window;
}

// True when the window is the root itself or any of its descendants, found by walking up from the
// window.
bool inSubtree(WindowHandle window, WindowHandle root)
{
    for (WindowRec* w = findWindow(window); w != nullptr; w = findWindow(w->parent))
        if (w->handle == root)
            return true;
    return false;
}

namespace {

// Top-level windows that come before this window's own top-level in the list lie above it, so
// their outer bounds (already in screen coordinates) are cut away. If the top-level cannot be
// found, every visible top-level is subtracted.
void subtractUpperWindows(Region& region, const WindowRec& window)
{
    WindowRec* top = topLevelOf(const_cast<WindowRec*>(&window));
    for (WindowHandle h : layer().topLevels) {
        if (top != nullptr && h == top->handle)
            break;
        if (WindowRec* upper = findWindow(h); upper != nullptr && isVisible(*upper))
            region.subtract(upper->outer);
    }
}

Bounds screenBounds()
{
    return Bounds{0, 0, layer().screen.width, layer().screen.height};
}

}  // namespace

// Returns the client area clipped to the screen and to every ancestor's client area, minus the
// visible top-level windows above. A window that is not visible gets an empty region.
Region visibleClientRegion(const WindowRec& window)
{
    if (!isVisible(window))
        return Region{};
    Bounds area = intersect(clientBoundsInScreen(window), screenBounds());
    for (WindowRec* p = findWindow(window.parent); p != nullptr; p = findWindow(p->parent))
        area = intersect(area, clientBoundsInScreen(*p));
    Region region(area);
    subtractUpperWindows(region, window);
    return region;
}

// Paints the frame straight to the screen; it is not queued. A window without insets has no frame
// and returns at once. The region is the outer bounds clipped to the screen and the ancestors'
// client areas, minus the window's own client area and the windows above it.
void drawNonClient(WindowRec& window)
{
    Bounds insets = clientInsets(window);
    if (insets.left == 0 && insets.top == 0)
        return;
    if (!isVisible(window))
        return;
    Bounds outer = outerBoundsInScreen(window);
    Region region(intersect(outer, screenBounds()));
    for (WindowRec* p = findWindow(window.parent); p != nullptr; p = findWindow(p->parent))
        region.intersect(clientBoundsInScreen(*p));
    region.subtract(clientBoundsInScreen(window));
    subtractUpperWindows(region, window);
    if (region.isEmpty())
        return;
    Layer& l = layer();
    Region frameLine = region;
    // The whole frame is first filled with the frame colour. A fixed frame then has the area
    // inside its outermost pixel refilled with the face colour, so a one-pixel outline remains.
    fillScreen(frameLine, resolveColor(getSystemColor(kColorWindowFrame), nullptr));
    if (insets.left > kBorder) {
        Region inner = region;
        inner.intersect(Bounds{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1});
        fillScreen(inner, resolveColor(getSystemColor(kColorFace), nullptr));
    }
    // Only the caption case makes the top inset larger than the left. For outer
    // (100,50)-(300,250), the caption is (103,53)-(297,70) against a client top of 71. The title
    // is drawn at (107,55), on the active colour when this window holds activation.
    if (insets.top > insets.left) {
        bool active = l.active == window.handle;
        Bounds caption{outer.left + insets.left, outer.top + insets.left, outer.right - insets.right,
                       outer.top + insets.top - 1};
        Region captionRegion = region;
        captionRegion.intersect(caption);
        fillScreen(captionRegion, resolveColor(getSystemColor(active ? kColorActiveCaption
                                                                     : kColorInactiveCaption),
                                               nullptr));
        drawTextOnScreen(captionRegion, caption.left + 4, caption.top + 2, window.title,
                         resolveColor(getSystemColor(kColorCaptionText), nullptr), true);
    }
}

// Repaints a screen area after something on it changed. The area is clipped to the screen first.
// Each visible top-level that overlaps it gets its frame redrawn and its client tree queued for
// repaint, and its outer bounds are cut from the desktop region.
void exposeScreenArea(const Bounds& area)
{
    Layer& l = layer();
    Bounds clipped = intersect(area, screenBounds());
    if (clipped.isEmpty())
        return;
    Region desktop(clipped);
    // Bottom to top, so a frame drawn lower down never covers an upper window's frame.
    for (auto it = l.topLevels.rbegin(); it != l.topLevels.rend(); ++it) {
        WindowRec* w = findWindow(*it);
        if (w == nullptr || !isVisible(*w))
            continue;
        if (!intersect(w->outer, clipped).isEmpty()) {
            drawNonClient(*w);
            addUpdateTree(*w, clipped);
        }
        desktop.subtract(w->outer);
    }
    // Whatever no top-level window covers is filled with the desktop colour immediately, while
    // client areas only wait in their update regions.
    fillScreen(desktop, resolveColor(getSystemColor(kColorDesktop), nullptr));
}

}  // namespace detail

using namespace detail;

// ---- Classes ---------------------------------------------------------------------------------

bool registerClass(const WindowClass& windowClass)
{
    // Rejects a missing or empty name, a missing procedure, and extra bytes outside 0..4096, each
    // with an invalid-parameter error.
    ensureStarted();
    if (windowClass.name == nullptr || windowClass.name[0] == '\0' ||
        windowClass.procedure == nullptr || windowClass.windowExtraBytes < 0 ||
        windowClass.windowExtraBytes > 4096) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    static bool hooked = false;
    Lock lock = lockLayer();
    // The two module hooks are installed once, under the layer lock, on the first call that passes
    // validation.
    if (!hooked) {
        addModuleLeavingHook(destroyWindowsOf);
        addModuleGoneHook(dropClassesOf);
        hooked = true;
    }
    // Duplicates are checked only within the same module, where a null module is its own group.
    // The same name may exist both globally and in a module, and lookupClass then prefers the
    // module's class.
    for (auto& c : layer().classes)
        if (c->module == windowClass.module && namesEqual(c->name, windowClass.name)) {
            setLastError(kErrorClassExists);
            return false;
        }
    auto record = std::make_shared<ClassRec>();
    // The name is copied into a std::string, so the caller's buffer need not outlive the call.
    record->name = windowClass.name;
    record->style = windowClass.style;
    record->procedure = windowClass.procedure;
    record->extraBytes = windowClass.windowExtraBytes;
    record->module = windowClass.module;
    record->cursor = windowClass.cursor;
    record->background = windowClass.background;
    layer().classes.push_back(std::move(record));
    return true;
}

bool unregisterClass(const char* name, ModuleHandle module)
{
    // Matches the module exactly, so a null module can only remove global classes. A class still
    // in use fails with a has-windows error and stays registered.
    return withLayer([&]() {
        auto& classes = layer().classes;
        for (auto it = classes.begin(); it != classes.end(); ++it)
            if ((*it)->module == module && namesEqual((*it)->name, name)) {
                if ((*it)->windowCount > 0) {
                    setLastError(kErrorClassHasWindows);
                    return false;
                }
                classes.erase(it);
                return true;
            }
        setLastError(kErrorClassNotFound);
        return false;
    });
}

bool findClass(const char* name, ModuleHandle module, WindowClass* out)
{
    return withLayer([&]() {
        // Uses the same lookup as createWindow, so a module-local class is reported in place of a
        // global one. A null out pointer turns the call into an existence check.
        auto record = lookupClass(name, module);
        if (record == nullptr)
            return false;
        if (out != nullptr) {
            out->name = record->name.c_str();   // valid while the class is registered
            out->style = record->style;
            out->procedure = record->procedure;
            out->windowExtraBytes = record->extraBytes;
            out->module = record->module;
            out->cursor = record->cursor;
            out->background = record->background;
        }
        return true;
    });
}

// ---- Creation and destruction ----------------------------------------------------------------

WindowHandle createWindow(uint32_t exStyle, const char* className, const char* title,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle parent, int32_t id, ModuleHandle module,
                          void* createParam)
{
    return withLayer([&](Lock& lock) -> WindowHandle {
        auto windowClass = lookupClass(className, module);
        if (windowClass == nullptr) {
            setLastError(kErrorClassNotFound);
            return nullptr;
        }
        // A child needs a live parent. A window that is not a child may pass a null parent, or a
        // live one that then becomes its owner; a stale handle fails in both cases.
        bool child = (style & kStyleChild) != 0;
        WindowRec* parentRecord = findWindow(parent);
        if (child && parentRecord == nullptr) {
            setLastError(kErrorInvalidWindow);
            return nullptr;
        }
        if (!child && parent != nullptr && parentRecord == nullptr) {
            setLastError(kErrorInvalidWindow);
            return nullptr;
        }
        auto record = std::make_unique<WindowRec>();
        WindowHandle handle = makeHandle<WindowHandle>(newHandleValue());
        record->handle = handle;
        record->windowClass = windowClass;
        record->procedure = windowClass->procedure;
        // The visible bit is cleared here and set later by showWindow, so the window does not
        // appear before it has handled its create messages.
        record->style = style & ~kStyleVisible;
        record->exStyle = exStyle;
        record->title = title != nullptr ? title : "";
        record->id = id;
        record->module = module;
        // A negative width or height is clamped to zero. For example, x=10 with width=-5 gives
        // left and right both 10.
        record->outer = Bounds{x, y, x + std::max(0, width), y + std::max(0, height)};
        // Extra bytes are rounded up to whole intptr_t slots. With 8-byte slots, 12 bytes gives
        // (12+7)/8 = 2 slots and 0 bytes gives none. setWindowValue and getWindowValue index these
        // slots.
        record->extra.assign((size_t(windowClass->extraBytes) + sizeof(intptr_t) - 1) /
                                 sizeof(intptr_t),
                             0);
        record->thread = std::this_thread::get_id();
        // New children are placed at the end (the bottom), then moved back past any transparent
        // children there. For example, [A, B, F1t, F2t] with a new opaque C becomes [A, B, C, F1t,
        // F2t]. A new transparent child goes to the very end.
        if (child) {
            record->parent = parent;
            // New children go to the bottom, yet above the frames at the bottom, which stay
            // below whatever they surround.
            auto& siblings = parentRecord->children;
            auto position = siblings.end();
            if ((exStyle & kExStyleTransparent) == 0)
                while (position != siblings.begin()) {
                    WindowRec* below = findWindow(*(position - 1));
                    if (below == nullptr || (below->exStyle & kExStyleTransparent) == 0)
                        break;
                    --position;
                }
            siblings.insert(position, handle);
        } else {
            // The owner is always a top-level window.
            record->owner = parentRecord != nullptr ? topLevelOf(parentRecord)->handle : nullptr;
            // The front insertion is only provisional: bringToTop below moves the window beneath
            // any topmost windows unless it is topmost itself.
            layer().topLevels.insert(layer().topLevels.begin(), handle);
        }
        // The count keeps the class from being unregistered or dropped while windows of it live;
        // destroyWindow decrements it.
        ++windowClass->windowCount;
        // The reference stays valid after the move into the map, because the unique_ptr owns a
        // heap record that the move does not relocate.
        WindowRec& w = *record;
        layer().windows.emplace(handleValue(handle), std::move(record));
        if (!child)
            bringToTop(w);
        queueFor(w.thread);
        CreateInfo info{createParam, module, parent, id, x, y, width, height, style, exStyle,
                        title, className};
        // The lock is released before any message, since window procedures run during these sends.
        lock.unlock();

        if (!child) {
            // Top-level windows hear their size limits first; the layer only reports them.
            int32_t screenWidth = layer().screen.width, screenHeight = layer().screen.height;
            MinMaxInfo limits{Point{screenWidth, screenHeight}, Point{0, 0}, Point{1, 1},
                              Point{screenWidth, screenHeight}};
            sendTo(handle, kMsgGetMinMaxInfo, 0, reinterpret_cast<MsgLong>(&limits));
        }
        // A zero reply to non-client-create, or -1 from create, fails the creation. The window is
        // then destroyed with its destroy messages and nullptr is returned. If non-client-create
        // fails, create is never sent.
        if (sendTo(handle, kMsgNonClientCreate, 0, reinterpret_cast<MsgLong>(&info)) == 0 ||
            sendTo(handle, kMsgCreate, 0, reinterpret_cast<MsgLong>(&info)) == -1) {
            destroyWindow(handle);
            return nullptr;
        }
        lock.lock();
        // The record is looked up again, because the create handling may already have destroyed
        // the window.
        WindowRec* created = findWindow(handle);
        if (created == nullptr)
            return nullptr;   // destroyed by its own create handling
        Bounds client = clientBoundsInScreen(*created);
        Bounds insets = clientInsets(*created);
        // The move message carries the client origin in the parent's client coordinates, or in
        // screen coordinates for a top-level. A captioned top-level at (100,50) reports (103,71).
        Point position{created->outer.left + insets.left, created->outer.top + insets.top};
        lock.unlock();
        sendTo(handle, kMsgSize, kSizeRestored, packPoint(client.width(), client.height()));
        sendTo(handle, kMsgMove, 0, packPoint(position.x, position.y));
        // A window created with the visible style is shown now. Children and no-activate windows
        // are shown without activation.
        if (style & kStyleVisible)
            showWindow(handle, child || (exStyle & kExStyleNoActivate) ? Show::NoActivate
                                                                       : Show::Normal);
        // The handle is returned only if the window survived being shown.
        return isWindow(handle) ? handle : nullptr;
    });
}

namespace {

// Lists the parent before its children, with the children in z order from top to bottom. A handle
// that no longer resolves is skipped together with its subtree.
void collectPreOrder(WindowHandle handle, std::vector<WindowHandle>& out)
{
    WindowRec* w = findWindow(handle);
    if (w == nullptr)
        return;
    out.push_back(handle);
    for (WindowHandle child : w->children)
        collectPreOrder(child, out);
}

}  // namespace

bool destroyWindow(WindowHandle window)
{
    return withWindow<Missing::ReportDying>(window, false, [&](WindowRec* record, Lock& lock) {
        // Owned windows go first, completely.
        std::vector<WindowHandle> owned;
        for (WindowHandle h : layer().topLevels)
            if (WindowRec* o = findWindow(h); o != nullptr && o->owner == window)
                owned.push_back(h);
        lock.unlock();
        for (WindowHandle h : owned)
            destroyWindow(h);
        lock.lock();
        // The record is looked up again after those destroys. A window already being destroyed,
        // through a re-entrant call from its handlers, returns true without doing the work again.
        // A window that is already gone returns false.
        record = findWindow(window);
        if (record == nullptr || record->destroying)
            return record != nullptr;
        // Visibility and screen area are read before the destroying flags are set, because
        // isVisible returns false once they are.
        bool wasVisible = isVisible(*record);
        Bounds area = outerBoundsInScreen(*record);

        std::vector<WindowHandle> tree;
        collectPreOrder(window, tree);
        // The whole subtree is flagged first, so isVisible, the search by name and
        // destroyWindowsOf ignore these windows during the messages that follow.
        for (WindowHandle h : tree)
            if (WindowRec* w = findWindow(h))
                w->destroying = true;
        // With dying set, focus, capture and activation are moved without kill-focus or deactivate
        // messages.
        leaveWindow(window, lock, true);
        record = findWindow(window);
        if (record == nullptr)
            return true;
        // The bit is cleared before the expose, so the repaint skips this window and uncovers what
        // lay beneath it.
        setVisibleBit(*record, false);
        if (wasVisible)
            exposeScreenArea(area);
        lock.unlock();

        // Destroy messages parent first, while the children still exist; then the final message
        // and the end of each window, children first.
        for (WindowHandle h : tree)
            sendTo(h, kMsgDestroy, 0, 0);
        // The reverse pre-order handles children before parents. A child's parent record therefore
        // still exists when siblingsOf removes the child from the parent's list. Each window gets
        // non-client-destroy, then loses its timers, contexts, layer references and owner links,
        // and finally its record.
        for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
            sendTo(*it, kMsgNonClientDestroy, 0, 0);
            lock.lock();
            if (WindowRec* w = findWindow(*it)) {
                dropTimersOf(*it);
                releaseContextsOfWindow(*it);
                Layer& l = layer();
                if (l.capture == *it)
                    l.capture = nullptr;
                if (l.focus == *it)
                    l.focus = nullptr;
                if (l.active == *it)
                    l.active = nullptr;
                // Any top-level still owned by this window loses the owner link, so no stale owner
                // handle remains.
                for (WindowHandle h : l.topLevels)
                    if (WindowRec* o = findWindow(h); o != nullptr && o->owner == *it)
                        o->owner = nullptr;
                removeFromList(siblingsOf(*w), *it);
                --w->windowClass->windowCount;
                l.windows.erase(handleValue(*it));
            }
            lock.unlock();
        }
        return true;
    });
}

bool isWindow(WindowHandle window)
{
    return withWindow(window, false, [&](WindowRec*) {
        return true;
    });
}

bool isWindowVisible(WindowHandle window)
{
    return withWindow(window, false, [&](WindowRec* w) {
        return isVisible(*w);
    });
}

// Checks only the window's own disabled bit, unlike isEnabledChain, which also checks its
// ancestors.
bool isWindowEnabled(WindowHandle window)
{
    return withWindow(window, false, [&](WindowRec* w) {
        return (w->style & kStyleDisabled) == 0;
    });
}

bool enableWindow(WindowHandle window, bool enable)
{
    return withWindow<Missing::Report>(window, false, [&](WindowRec* w, Lock& lock) {
        // Returns the previous disabled state. A call that changes nothing returns early and sends
        // no enable message; for example, enabling an enabled window returns false.
        bool wasDisabled = (w->style & kStyleDisabled) != 0;
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable) {
            w->style &= ~kStyleDisabled;
        } else {
            w->style |= kStyleDisabled;
            // Disabling also releases capture and focus held anywhere in the subtree. The
            // kill-focus is posted, not sent, while the lock is held.
            if (layer().capture != nullptr && inSubtree(layer().capture, window))
                layer().capture = nullptr;
            if (layer().focus != nullptr && inSubtree(layer().focus, window)) {
                WindowHandle old = layer().focus;
                layer().focus = nullptr;
                if (WindowRec* f = findWindow(old))
                    postTo(*f, kMsgKillFocus, 0, 0);
            }
        }
        lock.unlock();
        sendTo(window, kMsgEnable, enable ? 1 : 0, 0);
        return wasDisabled;
    });
}

bool showWindow(WindowHandle window, Show how)
{
    return withWindow<Missing::ReportDying>(window, false, [&](WindowRec* w, Lock& lock) {
        // Returns whether the window's own visible bit was set before the call.
        bool wasVisible = (w->style & kStyleVisible) != 0;
        if (how == Show::Hide) {
            if (!wasVisible)
                return false;
            lock.unlock();
            // The hide message is sent before anything changes, with the lock released. The record
            // is then looked up again; if it is gone, true is still returned.
            sendTo(window, kMsgShowWindow, 0, 0);
            lock.lock();
            if ((w = findWindow(window)) == nullptr)
                return true;
            bool onScreen = isVisible(*w);
            Bounds area = outerBoundsInScreen(*w);
            setVisibleBit(*w, false);
            // Focus, capture and activation leave the subtree with messages, because the window is
            // hiding, not dying. The area is exposed only if the window was actually on screen
            // through its ancestors.
            leaveWindow(window, lock, false);
            if (onScreen)
                exposeScreenArea(area);
            return true;
        }
        if (!wasVisible) {
            lock.unlock();
            sendTo(window, kMsgShowWindow, 1, 0);
            lock.lock();
            if ((w = findWindow(window)) == nullptr)
                return false;
            // After the show message, the bit is set and a top-level window is raised. The area is
            // exposed only when all ancestors are visible too, which redraws the frame and queues
            // the client area.
            setVisibleBit(*w, true);
            if (w->parent == nullptr)
                bringToTop(*w);
            if (isVisible(*w))
                exposeScreenArea(outerBoundsInScreen(*w));
        }
        // Activation is requested for Show::Normal even when the window was already visible, but
        // only for an enabled top-level window without the no-activate style.
        bool activate = how == Show::Normal && w->parent == nullptr &&
                        (w->exStyle & kExStyleNoActivate) == 0 && isEnabledChain(*w);
        lock.unlock();
        if (activate)
            setActiveWindow(window);
        return wasVisible;
    });
}

bool setWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y,
                  int32_t width, int32_t height, uint32_t flags)
{
    return withWindow<Missing::ReportDying>(window, false, [&](WindowRec* w, Lock& lock) {
        // The visibility and old screen area are captured before the bounds change, so the
        // uncovered area can be repainted.
        bool onScreen = isVisible(*w);
        Bounds oldArea = outerBoundsInScreen(*w);
        Bounds old = w->outer;
        Bounds next = old;
        // A move shifts both corners, so the size is kept. For example, (10,10)-(110,60) moved to
        // x=20, y=30 becomes (20,30)-(120,80). A resize then measures from the possibly moved left
        // and top, with negative sizes clamped to 0.
        if ((flags & kPosNoMove) == 0)
            next = offsetBounds(next, x - old.left, y - old.top);
        if ((flags & kPosNoSize) == 0) {
            next.right = next.left + std::max(0, width);
            next.bottom = next.top + std::max(0, height);
        }
        w->outer = next;
        // kPlaceTop goes through bringToTop and its topmost and owner rules, and kPlaceBottom
        // appends. Any other live handle places the window just after it in the same sibling list,
        // or at the end if that handle is not in the list. An unknown handle, or the window
        // itself, leaves the order alone.
        if ((flags & kPosNoZOrder) == 0) {
            auto& list = siblingsOf(*w);
            if (insertAfter == kPlaceTop) {
                bringToTop(*w);
            } else if (insertAfter == kPlaceBottom) {
                removeFromList(list, window);
                list.push_back(window);
            } else if (findWindow(insertAfter) != nullptr && insertAfter != window) {
                removeFromList(list, window);
                auto it = std::find(list.begin(), list.end(), insertAfter);
                list.insert(it == list.end() ? list.end() : it + 1, window);
            }
        }
        bool moved = next.left != old.left || next.top != old.top;
        bool sized = next.width() != old.width() || next.height() != old.height();
        // Both the old and new areas are exposed. A z-order request alone triggers this even when
        // the order did not actually change.
        if (onScreen && (moved || sized || (flags & kPosNoZOrder) == 0)) {
            exposeScreenArea(oldArea);
            exposeScreenArea(outerBoundsInScreen(*w));
        }
        Bounds client = clientBoundsInScreen(*w);
        Bounds insets = clientInsets(*w);
        lock.unlock();
        // Messages go out after the lock is released, in the order position-changed, size, move.
        // The move reports the client origin relative to the parent's client area.
        if (moved || sized)
            sendTo(window, kMsgWindowPosChanged, 0, 0);
        if (sized)
            sendTo(window, kMsgSize, kSizeRestored, packPoint(client.width(), client.height()));
        if (moved)
            sendTo(window, kMsgMove, 0, packPoint(next.left + insets.left, next.top + insets.top));
        // Show and hide requests are handled after the geometry messages; if both flags are set,
        // the window is shown and then hidden.
        if (flags & kPosShow)
            showWindow(window, (flags & kPosNoActivate) ? Show::NoActivate : Show::Normal);
        if (flags & kPosHide)
            showWindow(window, Show::Hide);
        return true;
    });
}

bool moveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                bool repaint)
{
    (void)repaint;   // the layer keeps no copy of window pixels, so a moved window repaints
    // Leaves the z-order and activation untouched and always repaints through setWindowPos.
    return setWindowPos(window, nullptr, x, y, width, height, kPosNoZOrder | kPosNoActivate);
}

// ---- Text and values ---------------------------------------------------------------------------

bool setWindowText(WindowHandle window, const char* text)
{
    if (!isWindow(window))
        return false;
    // The text goes through the window's own message handling rather than being written to the
    // record here. A null text becomes an empty string, and success means the handler returned
    // nonzero.
    return sendTo(window, kMsgSetText, 0, reinterpret_cast<MsgLong>(text != nullptr ? text : ""))
           != 0;
}

int getWindowText(WindowHandle window, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    // The buffer is emptied first, so a dead window leaves an empty string. The returned count is
    // whatever the handler reports.
    buffer[0] = '\0';
    if (!isWindow(window))
        return 0;
    return int(sendTo(window, kMsgGetText, MsgWord(size), reinterpret_cast<MsgLong>(buffer)));
}

int getWindowTextLength(WindowHandle window)
{
    if (!isWindow(window))
        return 0;
    return int(sendTo(window, kMsgGetTextLength, 0, 0));
}

intptr_t setWindowValue(WindowHandle window, int32_t index, intptr_t value)
{
    // Named indexes are handled first and return the previous value. A zero procedure is refused:
    // 0 is returned and nothing changes. Style writes store the word as given, with no repaint or
    // message.
    return withWindow<Missing::Report>(window, 0, [&](WindowRec* w) -> intptr_t {
        intptr_t previous = 0;
        switch (index) {
        case kValueProcedure:
            if (value == 0)
                return 0;
            previous = reinterpret_cast<intptr_t>(w->procedure);
            w->procedure = reinterpret_cast<WindowProc>(value);
            return previous;
        case kValueId:
            previous = w->id;
            w->id = int32_t(value);
            return previous;
        case kValueStyle:
            previous = intptr_t(w->style);
            w->style = uint32_t(value);
            return previous;
        case kValueExStyle:
            previous = intptr_t(w->exStyle);
            w->exStyle = uint32_t(value);
            return previous;
        case kValueUserData:
            previous = w->userData;
            w->userData = value;
            return previous;
        default:
            break;
        }
        // Any other index addresses the extra slots by byte offset. It must be non-negative, a
        // multiple of the slot size, and inside the slots. With 8-byte slots and 12 extra bytes (2
        // slots), index 8 is slot 1, while 4 and 16 fail with an invalid-index error.
        if (index < 0 || index % int32_t(sizeof(intptr_t)) != 0 ||
            size_t(index) / sizeof(intptr_t) >= w->extra.size()) {
            setLastError(kErrorInvalidIndex);
            return 0;
        }
        previous = w->extra[size_t(index) / sizeof(intptr_t)];
        w->extra[size_t(index) / sizeof(intptr_t)] = value;
        return previous;
    });
}

intptr_t getWindowValue(WindowHandle window, int32_t index)
{
    return withWindow<Missing::Report>(window, 0, [&](WindowRec* w) -> intptr_t {
        switch (index) {
        case kValueProcedure: return reinterpret_cast<intptr_t>(w->procedure);
        case kValueId: return w->id;
        case kValueStyle: return intptr_t(w->style);
        case kValueExStyle: return intptr_t(w->exStyle);
        case kValueUserData: return w->userData;
        default: break;
        }
        // Follows the same slot rule as setWindowValue; a rejected index returns 0 with an
        // invalid-index error.
        if (index < 0 || index % int32_t(sizeof(intptr_t)) != 0 ||
            size_t(index) / sizeof(intptr_t) >= w->extra.size()) {
            setLastError(kErrorInvalidIndex);
            return 0;
        }
        return w->extra[size_t(index) / sizeof(intptr_t)];
    });
}

// ---- Relations -------------------------------------------------------------------------------

WindowHandle getParent(WindowHandle window)
{
    // Returns nullptr for a top-level window; its owner is reported separately by getOwner.
    return withWindow(window, nullptr, [&](WindowRec* w) -> WindowHandle {
        return w->parent;
    });
}

WindowHandle getOwner(WindowHandle window)
{
    return withWindow(window, nullptr, [&](WindowRec* w) -> WindowHandle {
        return w->owner;
    });
}

WindowHandle getRelated(WindowHandle window, Relation relation)
{
    return withWindow(window, nullptr, [&](WindowRec* w) -> WindowHandle {
        switch (relation) {
        case Relation::FirstChild: return w->children.empty() ? nullptr : w->children.front();
        case Relation::LastChild: return w->children.empty() ? nullptr : w->children.back();
        case Relation::Owner: return w->owner;
        // Since the front of a sibling list is the top, Next is the sibling one step lower in z
        // order and Previous is one step higher.
        case Relation::Next:
        case Relation::Previous: {
            auto& list = siblingsOf(*w);
            auto it = std::find(list.begin(), list.end(), window);
            if (it == list.end())
                return nullptr;
            if (relation == Relation::Next)
                return it + 1 == list.end() ? nullptr : *(it + 1);
            return it == list.begin() ? nullptr : *(it - 1);
        }
        }
        return nullptr;
    });
}

// Searches all descendants breadth-first, not only direct children. The shallowest match wins, and
// within one level the match highest in z order wins.
WindowHandle getChildById(WindowHandle parent, int32_t id)
{
    return withWindow(parent, nullptr, [&](WindowRec* w) -> WindowHandle {
        std::vector<WindowHandle> level = w->children;
        while (!level.empty()) {
            std::vector<WindowHandle> next;
            for (WindowHandle h : level)
                if (WindowRec* c = findWindow(h)) {
                    if (c->id == id)
                        return h;
                    next.insert(next.end(), c->children.begin(), c->children.end());
                }
            level.swap(next);
        }
        return nullptr;
    });
}

int32_t getWindowId(WindowHandle window)
{
    return withWindow(window, 0, [&](WindowRec* w) -> int32_t {
        return w->id;
    });
}

int getClassName(WindowHandle window, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    // Copies at most size-1 bytes and always terminates the string. For example, "Button" with
    // size 4 gives "But" and returns 3.
    return withWindow(window, 0, [&](WindowRec* w) -> int {
        const std::string& name = w->windowClass->name;
        size_t count = std::min(name.size(), size_t(size) - 1);
        std::memcpy(buffer, name.data(), count);
        buffer[count] = '\0';
        return int(count);
    });
}

WindowHandle findWindow(const char* className, const char* title)
{
    // Searches only top-level windows, from the top, and skips dying ones. A null class or title
    // matches anything. Class names compare without case, while titles must match exactly.
    return withLayer([&]() -> WindowHandle {
        for (WindowHandle h : layer().topLevels) {
            WindowRec* w = detail::findWindow(h);
            if (w == nullptr || w->destroying)
                continue;
            if (className != nullptr && !namesEqual(w->windowClass->name, className))
                continue;
            if (title != nullptr && w->title != title)
                continue;
            return h;
        }
        return nullptr;
    });
}

WindowHandle findChildWindow(WindowHandle parent, const char* className)
{
    // Breadth-first by class name, in the same way as getChildById. A null class name finds
    // nothing.
    return withWindow(parent, nullptr, [&](WindowRec* w) -> WindowHandle {
        if (className == nullptr)
            return nullptr;
        std::vector<WindowHandle> level = w->children;
        while (!level.empty()) {
            std::vector<WindowHandle> next;
            for (WindowHandle h : level)
                if (WindowRec* c = detail::findWindow(h)) {
                    if (namesEqual(c->windowClass->name, className))
                        return h;
                    next.insert(next.end(), c->children.begin(), c->children.end());
                }
            level.swap(next);
        }
        return nullptr;
    });
}

ModuleHandle getWindowModule(WindowHandle window)
{
    return withWindow(window, nullptr, [&](WindowRec* w) -> ModuleHandle {
        // Returns the module given at creation, which can differ from the module of the window's
        // class.
        return w->module;
    });
}

// ---- Coordinates -----------------------------------------------------------------------------

namespace {

// Checks children from the top and skips hidden, dying and transparent ones. The point must lie in
// the child's outer bounds and also in this window's client area, so part of a child that sticks
// out past the client area catches nothing. The first child that passes wins.
WindowHandle deepestAt(WindowRec& window, Point screen)
{
    for (WindowHandle h : window.children) {
        WindowRec* child = detail::findWindow(h);
        if (child == nullptr || (child->style & kStyleVisible) == 0 || child->destroying ||
            (child->exStyle & kExStyleTransparent) != 0)
            continue;
        if (!outerBoundsInScreen(*child).contains(screen) ||
            !clientBoundsInScreen(window).contains(screen))
            continue;
        if (child->style & kStyleDisabled)
            return window.handle;   // a disabled child gives way to its parent
        return deepestAt(*child, screen);
    }
    return window.handle;
}

}  // namespace

WindowHandle windowFromPoint(Point screen)
{
    return withLayer([&]() -> WindowHandle {
        // Takes the topmost visible top-level window whose outer bounds hold the point. A point on
        // its frame returns the top-level itself, because children need the point inside the
        // client area.
        for (WindowHandle h : layer().topLevels) {
            WindowRec* w = detail::findWindow(h);
            if (w == nullptr || !isVisible(*w) || !w->outer.contains(screen))
                continue;
            return deepestAt(*w, screen);
        }
        return nullptr;
    });
}

bool clientToScreen(WindowHandle window, Point* point)
{
    return withWindow(window, false, [&](WindowRec* w) {
        if (point == nullptr)
            return false;
        // The origin already includes every ancestor's offset. With origin (103,71), client point
        // (5,5) becomes (108,76); screenToClient reverses this.
        Point origin = clientOrigin(*w);
        point->x += origin.x;
        point->y += origin.y;
        return true;
    });
}

bool screenToClient(WindowHandle window, Point* point)
{
    return withWindow(window, false, [&](WindowRec* w) {
        if (point == nullptr)
            return false;
        Point origin = clientOrigin(*w);
        point->x -= origin.x;
        point->y -= origin.y;
        return true;
    });
}

bool getWindowBounds(WindowHandle window, Bounds* bounds)
{
    return withWindow(window, false, [&](WindowRec* w) {
        if (bounds == nullptr)
            return false;
        *bounds = outerBoundsInScreen(*w);
        return true;
    });
}

bool getClientBounds(WindowHandle window, Bounds* bounds)
{
    return withWindow(window, false, [&](WindowRec* w) {
        if (bounds == nullptr)
            return false;
        Bounds client = clientBoundsInScreen(*w);
        *bounds = Bounds{0, 0, client.width(), client.height()};
        return true;
    });
}

Bounds adjustBoundsForStyle(const Bounds& client, uint32_t style, uint32_t exStyle)
{
    // A probe record carries only the styles, which is enough because clientInsets reads nothing
    // else. For example, client (0,0)-(200,100) with the caption style gives (-3,-21)-(203,103).
    WindowRec probe;
    probe.style = style;
    probe.exStyle = exStyle;
    Bounds insets = clientInsets(probe);
    return Bounds{client.left - insets.left, client.top - insets.top, client.right + insets.right,
                  client.bottom + insets.bottom};
}

void notifySystemColorChange()
{
    withLayer([&]() {
        // Only top-level windows get the colour-change post. Each also has its whole client area
        // invalidated with erase, and the thread recorded at its creation is woken.
        for (WindowHandle h : layer().topLevels)
            if (WindowRec* w = detail::findWindow(h); w != nullptr && !w->destroying) {
                postTo(*w, kMsgSystemColorChange, 0, 0);
                // Every window repaints with erase, so the next erase already uses the new colours.
                Bounds client = clientBoundsInScreen(*w);
                addInvalidTree(*w, Bounds{0, 0, client.width(), client.height()}, true);
                wakeThread(w->thread);
            }
    });
}

int32_t getSystemMetric(uint32_t index)
{
    return withLayer([&]() -> int32_t {
        // The frame and caption metrics return the constants used for layout. Any unknown index
        // gives 0.
        switch (index) {
        case kMetricScreenWidth: return layer().screen.width;
        case kMetricScreenHeight: return layer().screen.height;
        case kMetricCaptionHeight: return kCaptionHeight;
        case kMetricBorderWidth:
        case kMetricBorderHeight: return kBorder;
        case kMetricFixedFrameWidth:
        case kMetricFixedFrameHeight: return kFixedFrame;
        case kMetricCursorWidth:
        case kMetricCursorHeight: return 32;
        case kMetricDoubleClickTime: return 500;
        default: return 0;
        }
    });
}

}  // namespace platform
