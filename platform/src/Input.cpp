// Input state and routing: key and button state, pointer position, pen pressure, capture,
// focus and activation, and the delivery of driver or device events as queued messages.
#include "Core.h"

#include "platform/InputDriver.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace detail {
namespace {

// A second press of the same button within this many milliseconds becomes a double-click. The test
// in deliverButton subtracts unsigned 32-bit times, so it still holds when now() wraps.
constexpr uint32_t kDoubleClickMs = 500;

// Builds the word parameter of pointer messages from the key table. Callers hold the layer lock
// and update the button state first, so the flags already show the press or release being
// delivered.
uint32_t mouseFlags()
{
    const uint8_t* keys = layer().keys;
    uint32_t flags = 0;
    if (keys[kKeyLeftButton])
        flags |= kMouseLeftFlag;
    if (keys[kKeyRightButton])
        flags |= kMouseRightFlag;
    if (keys[kKeyMiddleButton])
        flags |= kMouseMiddleFlag;
    if (keys[kKeyShift])
        flags |= kMouseShiftFlag;
    if (keys[kKeyControl])
        flags |= kMouseControlFlag;
    return flags;
}

// The window that receives pointer input at a screen point: the capture window, else the
// deepest enabled window there. Null when the window there is disabled.
WindowHandle pointerTarget(Point screen, Lock& lock)
{
    // Capture wins wherever the pointer is, and it skips the enabled check.
    if (WindowRec* capture = findWindow(layer().capture))
        return capture->handle;
    // The lock is released while windowFromPoint runs. The result is looked up again after
    // relocking because the window may have been destroyed meanwhile.
    lock.unlock();
    WindowHandle under = windowFromPoint(screen);
    lock.lock();
    WindowRec* w = findWindow(under);
    if (w == nullptr || !isEnabledChain(*w))
        return nullptr;
    return under;
}

// Returns the hit-test code of the point in the target.
MsgResult sendSetCursor(WindowHandle target, uint32_t message, Point screen)
{
    // The hit test takes screen coordinates. The set-cursor message carries the hit code in the
    // low 16 bits and the triggering message in the high 16 bits.
    MsgResult hit = sendTo(target, kMsgNonClientHitTest, 0, packPoint(screen.x, screen.y));
    sendTo(target, kMsgSetCursor, reinterpret_cast<MsgWord>(target),
           MsgLong(uint32_t(uint16_t(hit)) | (message << 16)));
    return hit;
}

// A capture handle that no longer names a live window counts as no capture.
bool captured()
{
    return findWindow(layer().capture) != nullptr;
}

// Caption and frame belong to the layer: pointer messages there are not client messages.
bool onFrame(MsgResult hit)
{
    return hit == kHitCaption || hit == kHitBorder;
}

// Set and called on the UI thread only.
std::function<void(const input::DeliveredInput&)>& deliveryObserver()
{
    static std::function<void(const input::DeliveredInput&)> observer;
    return observer;
}

// Every deliver function calls this before taking the lock or choosing a target, so the observer
// also sees events that are later dropped.
void tellObserver(input::DeliveredInput::Kind kind, int32_t x, int32_t y, int32_t value,
                  const std::string& text = {})
{
    if (deliveryObserver()) {
        input::DeliveredInput delivered;
        delivered.kind = kind;
        delivered.x = x;
        delivered.y = y;
        delivered.value = value;
        delivered.text = text;
        deliveryObserver()(delivered);
    }
}

// Decodes one UTF-8 sequence starting at i and leaves i after it. The lead byte picks 0 to 3
// continuation bytes, and the mask 0x3F >> extra keeps its payload bits. For example, C3 A9 gives
// extra 1, then 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9. A sequence cut off by the end of the
// string returns the bits gathered so far.
uint32_t decodeUtf8(const std::string& text, size_t& i)
{
    uint8_t c = uint8_t(text[i++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 0; k < extra && i < text.size(); ++k)
        code = (code << 6) | (uint8_t(text[i++]) & 0x3F);
    return code;
}

}  // namespace

void deliverPointerMove(Point screen)
{
    // The pointer position is recorded even when no window receives the move.
    tellObserver(input::DeliveredInput::Kind::Move, screen.x, screen.y, 0);
    Lock lock = lockLayer();
    layer().pointer = screen;
    if (WindowRec* dragged = findWindow(layer().captionDrag)) {
        // Dragging a caption moves its window and nothing else sees the pointer meanwhile.
        WindowHandle handle = dragged->handle;
        Point grab = layer().captionGrab;
        lock.unlock();
        // The window's top-left follows the pointer minus the grab offset. For example, grab (10,
        // 5) and pointer (200, 100) place it at (190, 95). The lock is released first because
        // setWindowPos sends messages.
        setWindowPos(handle, nullptr, screen.x - grab.x, screen.y - grab.y, 0, 0,
                     kPosNoSize | kPosNoZOrder | kPosNoActivate);
        return;
    }
    WindowHandle target = pointerTarget(screen, lock);
    if (target == nullptr)
        return;
    // Read before unlocking, since the hit-test and set-cursor messages run window code that may
    // change the capture.
    bool toCapture = captured();
    lock.unlock();
    MsgResult hit = sendSetCursor(target, kMsgMouseMove, screen);
    lock.lock();
    // The target is found again because it may have been destroyed while the lock was released.
    WindowRec* w = findWindow(target);
    if (w == nullptr || (!toCapture && onFrame(hit)))
        return;
    Point origin = clientOrigin(*w);
    postInput(*w, kMsgMouseMove, mouseFlags(), packPoint(screen.x - origin.x, screen.y - origin.y));
}

void deliverButton(int button, bool down)
{
    // Button numbers 0, 1 and 2 index these tables as left, right and middle.
    static const uint32_t kKeys[] = {kKeyLeftButton, kKeyRightButton, kKeyMiddleButton};
    static const uint32_t kDown[] = {kMsgLeftButtonDown, kMsgRightButtonDown,
                                     kMsgMiddleButtonDown};
    static const uint32_t kUp[] = {kMsgLeftButtonUp, kMsgRightButtonUp, kMsgMiddleButtonUp};
    if (button < 0 || button > 2)
        return;
    tellObserver(down ? input::DeliveredInput::Kind::ButtonDown : input::DeliveredInput::Kind::ButtonUp,
                 0, 0, button);
    Lock lock = lockLayer();
    Layer& l = layer();
    // The key table changes before routing, so mouseFlags and getAsyncKeyState already show this
    // button.
    l.keys[kKeys[button]] = down ? 1 : 0;
    Point screen = l.pointer;
    // The left release is consumed in either case. While the dragged window lives, every other
    // button event is swallowed; once it has died, the drag is cleared and the event goes on as
    // usual.
    if (l.captionDrag != nullptr) {
        // The drag ends with its button; a window that died meanwhile simply ends it too. The
        // window hears of the end, so an application that samples the buttons once per pass
        // of its loop sees them up before the next key arrives.
        if (button == 0 && !down) {
            if (WindowRec* dragged = findWindow(l.captionDrag))
                postTo(*dragged, kMsgExitSizeMove, 0, 0);
            l.captionDrag = nullptr;
        }
        if (findWindow(l.captionDrag) != nullptr)
            return;
        l.captionDrag = nullptr;
        if (button == 0 && !down)
            return;
    }
    WindowHandle target = pointerTarget(screen, lock);
    if (target == nullptr)
        return;
    uint32_t message = down ? kDown[button] : kUp[button];
    if (down) {
        WindowRec* top = topLevelOf(findWindow(target));
        // Activation by click happens only on a press, when the top-level window is not already
        // active and nothing holds the capture. The answer decides separately whether to activate
        // and whether to discard the press.
        if (top != nullptr && l.active != top->handle && l.capture == nullptr) {
            WindowHandle topHandle = top->handle;
            lock.unlock();
            MsgResult answer = sendTo(target, kMsgMouseActivate,
                                      reinterpret_cast<MsgWord>(topHandle),
                                      MsgLong(kHitClient | (message << 16)));
            if (answer == kMouseActivate || answer == kMouseActivateAndEat)
                setActiveWindow(topHandle);
            lock.lock();
            if (answer == kMouseActivateAndEat || answer == kMouseNoActivateAndEat)
                return;
        }
    }
    bool toCapture = captured();
    lock.unlock();
    // A press sends set-cursor, which also hit-tests; a release only hit-tests.
    MsgResult hit = down ? sendSetCursor(target, message, screen)
                         : sendTo(target, kMsgNonClientHitTest, 0, packPoint(screen.x, screen.y));
    lock.lock();
    WindowRec* w = findWindow(target);
    // Only an uncaptured left press on a top-level caption starts a drag. The grab is the
    // pointer's offset from the outer top-left: an outer corner at (100, 50) and a press at (130,
    // 60) give (30, 10).
    if (w != nullptr && !toCapture && down && button == 0 && hit == kHitCaption &&
        w->parent == nullptr) {
        // A press on a top-level window's caption starts moving the window.
        l.captionDrag = w->handle;
        l.captionGrab = Point{screen.x - w->outer.left, screen.y - w->outer.top};
        return;
    }
    if (w == nullptr || (!toCapture && onFrame(hit)))
        return;
    // Only the left and right buttons of classes that ask for double-clicks are paired, and only
    // with the same button. Resetting lastPressMessage after a double makes a third press start a
    // new pair. For example, presses at 1000 and 1400 make a double, and a press at 1600 is single
    // again.
    if (down && button < 2 && (w->windowClass->style & kClassDoubleClicks)) {
        uint32_t time = uint32_t(now());
        if (w->lastPressMessage == message && time - w->lastPressTime <= kDoubleClickMs) {
            message = button == 0 ? kMsgLeftButtonDoubleClick : kMsgRightButtonDoubleClick;
            w->lastPressMessage = 0;
        } else {
            w->lastPressMessage = message;
            w->lastPressTime = time;
        }
    }
    Point origin = clientOrigin(*w);
    postInput(*w, message, mouseFlags(), packPoint(screen.x - origin.x, screen.y - origin.y));
}

void deliverKey(uint32_t virtualKey, bool down)
{
    // Key 0 and keys past the table are ignored.
    if (virtualKey == 0 || virtualKey >= kKeyCount)
        return;
    tellObserver(down ? input::DeliveredInput::Kind::KeyDown : input::DeliveredInput::Kind::KeyUp,
                 0, 0, int32_t(virtualKey));
    Lock lock = lockLayer();
    Layer& l = layer();
    // Read before the update so a repeated press can be told from a first one.
    bool wasDown = l.keys[virtualKey] != 0;
    l.keys[virtualKey] = down ? 1 : 0;
    WindowRec* target = findWindow(l.focus);
    if (target == nullptr)
        target = findWindow(l.active);
    if (target == nullptr || !isEnabledChain(*target))
        return;
    // On the release of Alt itself the table is already cleared, so alt is false; the third clause
    // keeps that release a system key. It is system only if Alt was down before.
    bool alt = l.keys[kKeyAlt] != 0;
    // Alt combinations, Alt itself and F10 are system keys, unless Control is also held.
    bool system = (alt && !l.keys[kKeyControl]) || virtualKey == kKeyF10 ||
                  (virtualKey == kKeyAlt && !down && wasDown);
    uint32_t message = down ? (system ? kMsgSystemKeyDown : kMsgKeyDown)
                            : (system ? kMsgSystemKeyUp : kMsgKeyUp);
    // The previous-state argument is wasDown for a press and always true for a release. The last
    // argument marks a release.
    postInput(*target, message, virtualKey, keyData(1, alt, down ? wasDown : true, !down));
}

void deliverText(const std::string& utf8)
{
    tellObserver(input::DeliveredInput::Kind::Text, 0, 0, 0, utf8);
    Lock lock = lockLayer();
    WindowRec* target = findWindow(layer().focus);
    if (target == nullptr)
        target = findWindow(layer().active);
    if (target == nullptr || !isEnabledChain(*target))
        return;
    // Each code point becomes its own character message, in order.
    for (size_t i = 0; i < utf8.size();) {
        uint32_t code = decodeUtf8(utf8, i);
        postInput(*target, kMsgChar, code, keyData(1, false, false, false));
    }
}

namespace {

void runEvent(ScriptEvent& event)
{
    switch (event.kind) {
    case ScriptEvent::Kind::Move: deliverPointerMove(Point{event.a, event.b}); break;
    case ScriptEvent::Kind::ButtonDown: deliverButton(event.a, true); break;
    case ScriptEvent::Kind::ButtonUp: deliverButton(event.a, false); break;
    case ScriptEvent::Kind::KeyDown: deliverKey(uint32_t(event.a), true); break;
    case ScriptEvent::Kind::KeyUp: deliverKey(uint32_t(event.a), false); break;
    case ScriptEvent::Kind::Text: deliverText(event.text); break;
    case ScriptEvent::Kind::Pen: {
        // The pen value is clamped to -1..32767 so it fits the int16_t field; for example, 40000
        // becomes 32767.
        tellObserver(input::DeliveredInput::Kind::Pen, 0, 0, std::clamp(event.a, -1, 32767));
        Lock lock = lockLayer();
        layer().pen = int16_t(std::clamp(event.a, -1, 32767));
        break;
    }
    case ScriptEvent::Kind::Callback:
        // The callback runs with the layer lock released, since advanceScript unlocks before
        // runEvent.
        if (event.action)
            event.action();
        break;
    }
}

}  // namespace

// Returns true when it ran an event or moved the clock, so the caller can call again. Headless,
// the clock jumps straight to the next due time and timers run before an event due at the same
// time. Otherwise only events already due run, and the clock is never moved. With the script
// empty, headless timers due up to scriptEnd run, and then the clock goes to scriptEnd itself to
// honour a trailing wait. For example, with clock 100, scriptEnd 300 and a timer at 250, calls go
// to 250, then to 300 if the next timer falls after it, then return false.
bool advanceScript(Lock& lock)
{
    Layer& l = layer();
    uint64_t clock = now();
    uint64_t timer = nextTimerDue();
    bool headless = l.backend == Backend::Headless;
    if (!l.script.empty()) {
        uint64_t due = l.script.front().due;
        if (headless && timer <= due) {
            // The max keeps the clock from running backwards when a timer is already overdue.
            advanceClockTo(lock, std::max(clock, timer));
            return true;
        }
        if (!headless && due > clock)
            return false;
        if (headless)
            advanceClockTo(lock, std::max(clock, due));
        // The event is taken off the queue before unlocking, so code run by the event cannot see
        // it again.
        ScriptEvent event = std::move(l.script.front());
        l.script.pop_front();
        lock.unlock();
        runEvent(event);
        lock.lock();
        return true;
    }
    if (!headless)
        return false;
    if (timer <= l.scriptEnd) {
        advanceClockTo(lock, std::max(clock, timer));
        return true;
    }
    if (l.scriptEnd > clock) {
        advanceClockTo(lock, l.scriptEnd);
        return true;
    }
    return false;
}

// The next time at which the script has something to run, or UINT64_MAX.
uint64_t nextScriptDue()
{
    Layer& l = layer();
    // queueEvent stamps due times from scriptEnd, which only grows while events are queued, so the
    // front holds the earliest.
    return l.script.empty() ? UINT64_MAX : l.script.front().due;
}

std::function<void()>& exhaustionObserver()
{
    static std::function<void()> observer;
    return observer;
}

}  // namespace detail

using namespace detail;

int16_t getAsyncKeyState(uint32_t virtualKey)
{
    if (virtualKey >= kKeyCount)
        return 0;
    ensureStarted();
    keepScreenAlive();
    Lock lock = lockLayer();
    // The high bit marks a held key, so the result reads as negative; setActiveWindow relies on
    // this with its < 0 test.
    return layer().keys[virtualKey] ? int16_t(0x8000) : int16_t(0);
}

int16_t getKeyState(uint32_t virtualKey)
{
    // No separate queue-time snapshot is kept: this reports the same live state.
    return getAsyncKeyState(virtualKey);
}

Point getPointerPosition()
{
    return withLayer([&]() -> Point {
        return layer().pointer;
    });
}

int16_t penPressure()
{
    return withLayer([&]() -> int16_t {
        return layer().pen;
    });
}

WindowHandle setCapture(WindowHandle window)
{
    return withLayer([&](Lock& lock) -> WindowHandle {
        WindowRec* w = findWindow(window);
        WindowHandle previous = layer().capture;
        // An unknown or disabled window leaves the capture unchanged and returns the current
        // holder.
        if (w == nullptr || !isEnabledChain(*w))
            return previous;
        layer().capture = window;
        // The old holder is told of the new one after unlocking; setting the same window again
        // sends nothing.
        if (previous != nullptr && previous != window) {
            lock.unlock();
            sendTo(previous, kMsgCaptureChanged, 0, reinterpret_cast<MsgLong>(window));
        }
        return previous;
    });
}

bool releaseCapture()
{
    return withLayer([&](Lock& lock) {
        WindowHandle previous = layer().capture;
        layer().capture = nullptr;
        // Returns true even when nothing held the capture; the old holder gets a capture-changed
        // message with 0.
        if (previous != nullptr) {
            lock.unlock();
            sendTo(previous, kMsgCaptureChanged, 0, 0);
        }
        return true;
    });
}

WindowHandle getCapture()
{
    return withLayer([&]() -> WindowHandle {
        // A stale handle is reported as null.
        return findWindow(layer().capture) != nullptr ? layer().capture : nullptr;
    });
}

WindowHandle setFocus(WindowHandle window)
{
    return withLayer([&](Lock& lock) -> WindowHandle {
        Layer& l = layer();
        WindowHandle previous = l.focus;
        // Null clears the focus and only tells the old holder.
        if (window == nullptr) {
            l.focus = nullptr;
            if (WindowRec* old = findWindow(previous))
                postTo(*old, kMsgKillFocus, 0, 0);
            return previous;
        }
        WindowRec* w = findWindow(window);
        if (w == nullptr || w->destroying || !isVisible(*w) || !isEnabledChain(*w)) {
            setLastError(w == nullptr ? kErrorInvalidWindow : kErrorInvalidParameter);
            return nullptr;
        }
        // The top-level window is activated first unless it is marked no-activate. Afterwards the
        // window is found again and previous is read again, because activation may have moved the
        // focus or destroyed the window.
        WindowRec* top = topLevelOf(w);
        if (top != nullptr && l.active != top->handle &&
            (top->exStyle & kExStyleNoActivate) == 0) {
            WindowHandle topHandle = top->handle;
            lock.unlock();
            setActiveWindow(topHandle);
            lock.lock();
            if ((w = findWindow(window)) == nullptr)
                return nullptr;
            previous = l.focus;
        }
        // Focusing the focused window sends no messages.
        if (previous == window)
            return previous;
        l.focus = window;
        // The kill-focus message names the new window, and set-focus names the old one.
        if (WindowRec* old = findWindow(previous))
            postTo(*old, kMsgKillFocus, reinterpret_cast<MsgWord>(window), 0);
        postTo(*w, kMsgSetFocus, reinterpret_cast<MsgWord>(previous), 0);
        return previous;
    });
}

WindowHandle getFocus()
{
    return withLayer([&]() -> WindowHandle {
        return findWindow(layer().focus) != nullptr ? layer().focus : nullptr;
    });
}

WindowHandle setActiveWindow(WindowHandle window)
{
    return withWindow(window, WindowHandle{}, [&](WindowRec* w, Lock& lock) -> WindowHandle {
        Layer& l = layer();
        // Only visible, enabled, top-level, activatable windows not being destroyed can become
        // active; the rest return null. An unknown handle returns WindowHandle{}.
        if (w->parent != nullptr || w->destroying || !isVisible(*w) ||
            !isEnabledChain(*w) || (w->exStyle & kExStyleNoActivate)) {
            return nullptr;
        }
        WindowHandle previous = l.active;
        if (previous == window)
            return previous;
        l.active = window;
        // Activation brings the window (and the windows it owns) to the top.
        setWindowPos(window, kPlaceTop, 0, 0, 0, 0, kPosNoMove | kPosNoSize | kPosNoActivate);
        // Both frames are redrawn under the lock once active has changed, so each caption is drawn
        // for its new state.
        WindowRec* old = findWindow(previous);
        if (old != nullptr)
            drawNonClient(*old);
        if ((w = findWindow(window)) != nullptr)
            drawNonClient(*w);
        // Focus inside the new window's subtree stays; focus anywhere else is cleared before the
        // activation messages go out.
        bool focusLeaves = l.focus != nullptr && !inSubtree(l.focus, window);
        WindowHandle oldFocus = l.focus;
        if (focusLeaves)
            l.focus = nullptr;
        lock.unlock();
        // The old window pointer is only tested for null here; previous is used as the message
        // target.
        if (old != nullptr)
            sendTo(previous, kMsgActivate, kActivateInactive, reinterpret_cast<MsgLong>(window));
        if (focusLeaves) {
            // A fresh lock is taken because the old one was released for the deactivate message.
            Lock relock = lockLayer();
            if (WindowRec* f = findWindow(oldFocus))
                postTo(*f, kMsgKillFocus, 0, 0);
        }
        sendTo(window, kMsgActivate, getAsyncKeyState(kKeyLeftButton) < 0 ? kActivateClickActive
                                                                          : kActivateActive,
               reinterpret_cast<MsgLong>(previous));
        // The newly active window may realize its palette now.
        sendTo(window, kMsgQueryNewPalette, 0, 0);
        return previous;
    });
}

WindowHandle getActiveWindow()
{
    return withLayer([&]() -> WindowHandle {
        return findWindow(layer().active) != nullptr ? layer().active : nullptr;
    });
}

// ---- The input driver ------------------------------------------------------------------------

namespace input {
namespace {

void queueEvent(ScriptEvent event)
{
    withLayer([&]() {
        Layer& l = layer();
        // Raising scriptEnd to at least now makes an event queued after idle time due now rather
        // than in the past. Each event is due at scriptEnd, after all earlier events and waits.
        // For example, with scriptEnd 900 at time 1000, wait(50) then keyDown makes the key due at
        // 1050.
        l.scriptEnd = std::max(l.scriptEnd, now());
        event.due = l.scriptEnd;
        l.script.push_back(std::move(event));
        // The UI thread is woken so it can run the new event.
        wakeThread(l.uiThread);
    });
}

ScriptEvent makeEvent(ScriptEvent::Kind kind, int32_t a = 0, int32_t b = 0)
{
    ScriptEvent event;
    event.kind = kind;
    // queueEvent overwrites this with the real due time.
    event.due = 0;
    event.a = a;
    event.b = b;
    return event;
}

}  // namespace

void pointerMove(int32_t screenX, int32_t screenY)
{
    queueEvent(makeEvent(ScriptEvent::Kind::Move, screenX, screenY));
}

void buttonDown(Button button)
{
    queueEvent(makeEvent(ScriptEvent::Kind::ButtonDown, int32_t(button)));
}

void buttonUp(Button button)
{
    queueEvent(makeEvent(ScriptEvent::Kind::ButtonUp, int32_t(button)));
}

void keyDown(uint32_t virtualKey)
{
    queueEvent(makeEvent(ScriptEvent::Kind::KeyDown, int32_t(virtualKey)));
}

void keyUp(uint32_t virtualKey)
{
    queueEvent(makeEvent(ScriptEvent::Kind::KeyUp, int32_t(virtualKey)));
}

void typeText(const std::string& text)
{
    ScriptEvent event = makeEvent(ScriptEvent::Kind::Text);
    event.text = text;
    queueEvent(std::move(event));
}

void penPressure(int32_t pressure)
{
    queueEvent(makeEvent(ScriptEvent::Kind::Pen, pressure));
}

void wait(uint32_t ms)
{
    withLayer([&]() {
        Layer& l = layer();
        // Queues nothing: it only delays later events, and headless runs advance the clock to it
        // once the script drains.
        l.scriptEnd = std::max(l.scriptEnd, now()) + ms;
    });
}

void observeDelivery(std::function<void(const DeliveredInput&)> observer)
{
    detail::deliveryObserver() = std::move(observer);
}

void observeExhaustion(std::function<void()> observer)
{
    detail::exhaustionObserver() = std::move(observer);
}

void callback(std::function<void()> action)
{
    ScriptEvent event = makeEvent(ScriptEvent::Kind::Callback);
    event.action = std::move(action);
    queueEvent(std::move(event));
}

size_t pendingEvents()
{
    return withLayer([&]() -> size_t {
        // Counts queued events only; pending waits are not included.
        return layer().script.size();
    });
}

void clearEvents()
{
    withLayer([&]() {
        layer().script.clear();
        // Resetting scriptEnd to now also drops any waits not yet used up.
        layer().scriptEnd = now();
    });
}

uint32_t scriptExhaustedCount()
{
    return withLayer([&]() -> uint32_t {
        return layer().exhausted;
    });
}

}  // namespace input

}  // namespace platform
