// The layer's shared state: one recursive lock guards windows, queues, timers, input state and
// the screen. The lock is never held while a window procedure or a script callback runs.
#pragma once

#include "platform/Backend.h"
#include "platform/Graphics.h"
#include "platform/Window.h"

#include "Region.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform::detail {

using Lock = std::unique_lock<std::recursive_mutex>;

// A pixel surface: the screen, or the memory of a bitmap.
struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitCount = 32;       // 1, 8 or 32
    uint32_t stride = 0;
    uint8_t* bits = nullptr;
    bool topDown = true;
    std::vector<uint8_t> storage;   // owned memory (all but caller-visible sections use it)
    std::vector<uint32_t> colorTable;  // 0x00RRGGBB; 256 entries for 8 bits, 2 for 1 bit

    uint8_t* row(int32_t y) const
    {
        return bits + size_t(topDown ? y : height - 1 - y) * stride;
    }
    void allocate(int32_t w, int32_t h, uint32_t bitCount);
    // 0x00RRGGBB of a pixel.
    uint32_t read(int32_t x, int32_t y) const;
    // Stores the nearest representable colour.
    void write(int32_t x, int32_t y, uint32_t rgbColor);
    uint8_t nearestIndex(uint32_t rgbColor) const;
};

struct ClassRec {
    std::string name;
    uint32_t style = 0;
    WindowProc procedure = nullptr;
    int32_t extraBytes = 0;
    ModuleHandle module = nullptr;
    CursorHandle cursor = nullptr;
    Color background = kNoBackground;
    int32_t windowCount = 0;
};

struct WindowRec {
    WindowHandle handle = nullptr;
    std::shared_ptr<ClassRec> windowClass;
    WindowProc procedure = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    std::string title;
    WindowHandle parent = nullptr;   // children only
    WindowHandle owner = nullptr;    // top-level only
    int32_t id = 0;
    ModuleHandle module = nullptr;
    Bounds outer;                    // parent client coordinates (child) or screen
    std::vector<WindowHandle> children;   // top of the z-order first
    std::vector<intptr_t> extra;
    intptr_t userData = 0;
    Region update;                   // client coordinates
    bool eraseNeeded = false;
    bool destroying = false;
    std::thread::id thread;
    // Double-click detection.
    uint32_t lastPressMessage = 0;
    uint32_t lastPressTime = 0;
};

struct Timer {
    WindowHandle window;
    uint32_t id;
    uint32_t period;
    uint64_t due;
};

struct SentMessage {
    WindowHandle window;
    uint32_t message;
    MsgWord word;
    MsgLong param;
    MsgResult result = 0;
    bool done = false;
};

struct ThreadQueue {
    std::deque<Message> posted;
    std::deque<Message> input;
    std::deque<SentMessage*> sent;
    bool quit = false;
    int32_t exitCode = 0;
    std::condition_variable_any wake;
    Point lastPoint;
    uint32_t lastTime = 0;
};

struct ScriptEvent {
    enum class Kind { Move, ButtonDown, ButtonUp, KeyDown, KeyUp, Text, Pen, Callback };
    Kind kind;
    uint64_t due;          // clock time at which it runs
    int32_t a = 0;
    int32_t b = 0;
    std::string text;
    std::function<void()> action;
};

struct CursorRec {
    int32_t width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint8_t> pixels;
    bool system = false;
};

struct GraphicsRec;
struct ContextRec;
struct FontData;
class SdlScreen;

struct Layer {
    std::recursive_mutex mutex;
    bool initialised = false;
    Backend backend = Backend::Headless;
    PlatformConfig config;
    std::thread::id uiThread;
    uint64_t clockBase = 0;        // real clock at start (SDL)
    uint64_t virtualNow = 0;       // headless clock, ms

    Surface screen;
    // Counts drawing onto the screen, so a display shows a frame only when it changed.
    uint64_t screenChanges = 0;
    std::vector<PaletteEntry> systemPalette;   // 8-bit screens

    uintptr_t nextHandle = 16;     // shared by every handle kind, never reused
    std::unordered_map<uintptr_t, std::unique_ptr<WindowRec>> windows;
    std::vector<WindowHandle> topLevels;       // top of the z-order first
    std::vector<std::shared_ptr<ClassRec>> classes;
    std::vector<Timer> timers;
    std::unordered_map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;

    uint8_t keys[kKeyCount] = {};
    Point pointer;
    int16_t pen = -1;
    WindowHandle capture = nullptr;
    // A top-level window being moved by its caption, and where on it the pointer holds it.
    WindowHandle captionDrag = nullptr;
    Point captionGrab;
    WindowHandle focus = nullptr;
    WindowHandle active = nullptr;
    CursorHandle cursor = nullptr;
    std::unordered_map<uintptr_t, std::unique_ptr<CursorRec>> cursors;
    CursorHandle arrowCursor = nullptr;
    CursorHandle waitCursor = nullptr;

    std::unordered_map<uintptr_t, std::unique_ptr<GraphicsRec>> objects;
    std::unordered_map<uintptr_t, std::unique_ptr<ContextRec>> contexts;
    GraphicsObject systemFont = nullptr;

    std::deque<ScriptEvent> script;
    uint64_t scriptEnd = 0;        // time reached by the queued events and waits
    uint32_t exhausted = 0;

    // Lockstep of other threads with the headless clock (see Lockstep.cpp).
    struct Sleeper {
        uint64_t wakeAt;
        bool released = false;
    };
    std::vector<Sleeper*> sleepers;
    int32_t runningPasses = 0;
    std::condition_variable_any lockstep;

    std::unique_ptr<SdlScreen> sdl;
};

Layer& layer();
// Starts the layer with the defaults when nobody did; call before taking the lock.
void ensureStarted();
Lock lockLayer();

uintptr_t newHandleValue();
WindowRec* findWindow(WindowHandle handle);   // null for unknown or dead
template <typename Handle>
uintptr_t handleValue(Handle handle)
{
    return reinterpret_cast<uintptr_t>(handle);
}
template <typename Handle>
Handle makeHandle(uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

// Every public entry opens the same way: start the layer, hold its lock for the call, find the
// record the handle names, and give the documented failure value when there is none. These
// helpers are that opening, so how a handle is found changes in one place. A body gets the
// record (never null) and, when it asks for it, the held lock, to let go of it before calling
// out (window procedures, scripts).
template <typename Body>
decltype(auto) withLayer(Body&& body)
{
    ensureStarted();
    Lock lock = lockLayer();
    if constexpr (std::is_invocable_v<Body&, Lock&>)
        return body(lock);
    else
        return body();
}

template <typename Body, typename Record>
decltype(auto) callWithRecord(Body& body, Record* record, Lock& lock)
{
    if constexpr (std::is_invocable_v<Body&, Record*, Lock&>)
        return body(record, lock);
    else
        return body(record);
}

// Runs `body` on what `find(handle)` returns, or returns `failure` when that is null.
template <typename Find, typename Handle, typename Failure, typename Body>
decltype(auto) withFound(Find find, Handle handle, Failure failure, Body& body)
{
    ensureStarted();
    Lock lock = lockLayer();
    auto* record = find(handle);
    using Result = decltype(callWithRecord(body, record, lock));
    if (record == nullptr) {
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result(failure);
    }
    return callWithRecord(body, record, lock);
}

// What an entry that returns nothing gives back for a missing record.
struct NoFailure {};

// How a window entry treats a handle that names no window.
enum class Missing : uint8_t {
    Quiet,        // just the failure value
    Report,       // also the last error "invalid window"
    ReportDying,  // as Report, and a window being destroyed counts as missing too
};

void reportInvalidWindow();   // sets the last error; keeps Kernel.h out of this header

template <Missing missing>
WindowRec* findWindowAs(WindowHandle handle)
{
    WindowRec* record = findWindow(handle);
    if constexpr (missing == Missing::ReportDying)
        if (record != nullptr && record->destroying)
            record = nullptr;
    if constexpr (missing != Missing::Quiet)
        if (record == nullptr)
            reportInvalidWindow();
    return record;
}

template <Missing missing = Missing::Quiet, typename Failure, typename Body>
decltype(auto) withWindow(WindowHandle handle, Failure failure, Body&& body)
{
    return withFound(findWindowAs<missing>, handle, failure, body);
}

template <Missing missing = Missing::Quiet, typename Body>
void withWindow(WindowHandle handle, Body&& body)
{
    withFound(findWindowAs<missing>, handle, NoFailure{}, body);
}

// On the SDL backend's UI thread, lets a loop that polls instead of waiting show its frames
// and see its keys (see SdlScreen::keepAlive). Nothing on the headless backend. Call without
// the layer lock.
void keepScreenAlive();

// Clock in milliseconds (virtual on the headless backend).
uint64_t now();
bool isUiThread();

ThreadQueue& queueFor(std::thread::id thread);
ThreadQueue& currentQueue();
void wakeThread(std::thread::id thread);

// Geometry of windows (lock held).
Bounds clientInsets(const WindowRec& window);       // frame sizes: left, top, right, bottom
Bounds clientBoundsInScreen(const WindowRec& window);
Bounds outerBoundsInScreen(const WindowRec& window);
Point clientOrigin(const WindowRec& window);        // screen position of client (0, 0)
bool isVisible(const WindowRec& window);            // with all ancestors
bool isEnabledChain(const WindowRec& window);
WindowRec* topLevelOf(WindowRec* window);
// Screen region a window may draw into: its client area, clipped by its ancestors, minus the
// top-level windows above its own.
Region visibleClientRegion(const WindowRec& window);
// Marks the screen area for repaint in every visible window under it, redraws the frames of
// top-level windows there and fills the uncovered desktop.
void exposeScreenArea(const Bounds& area);
void drawNonClient(WindowRec& window);
bool inSubtree(WindowHandle window, WindowHandle root);

// Messages (lock held for the queue functions).
void postInput(WindowRec& window, uint32_t message, MsgWord word, MsgLong param);
MsgResult sendTo(WindowHandle window, uint32_t message, MsgWord word, MsgLong param);
void postTo(WindowRec& window, uint32_t message, MsgWord word, MsgLong param);
void dropTimersOf(WindowHandle window);

// Input events from a driver or a real device; UI thread, lock not held.
void deliverPointerMove(Point screen);
void deliverButton(int button, bool down);   // 0 left, 1 right, 2 middle
void deliverKey(uint32_t virtualKey, bool down);
void deliverText(const std::string& utf8);
// True when the script ran an event or moved the clock; the lock is not held.
bool advanceScript(Lock& lock);
// Set and called on the UI thread only: told when a wait finds the script used up.
std::function<void()>& exhaustionObserver();

// Headless lockstep. Other threads sleep on the virtual clock; whenever the UI thread moves
// the clock it lets every thread whose sleep has ended run one pass (until its next sleep,
// safe-point stop or end) and waits for those passes, so they happen at fixed virtual times.
// UI thread, lock held once: moves the clock to `target` (never back), waking sleepers on the
// way at their own times.
void advanceClockTo(Lock& lock, uint64_t target);
void waitForPasses(Lock& lock);
uint64_t nextSleeperWake();   // UINT64_MAX when no thread sleeps
// Other threads: a sleep on the virtual clock; false when it does not apply (not headless,
// the UI thread, or no time to sleep unless evenForNoTime: then it waits for the clock's
// next move).
bool virtualSleep(uint32_t ms, bool evenForNoTime);
// Other threads: the pass the UI thread granted begins or ends here.
void beginGrantedPass();
void endPass();
// True on the UI thread of a running headless layer.
bool headlessUiThread();

bool hasWaitingMessage(Lock& lock);
uint64_t nextTimerDue();   // this thread's earliest timer, UINT64_MAX when none
void addInvalidTree(WindowRec& window, const Bounds& clientArea, bool erase);

// Graphics (lock held).
ContextHandle createWindowContext(WindowRec& window, const Region* clientClip);
void releaseContextsOfWindow(WindowHandle window);
uint32_t resolveColor(Color color, PaletteHandle palette);
void fillScreen(const Region& region, uint32_t rgbColor);
void drawTextOnScreen(const Region& clip, int32_t x, int32_t y, const std::string& text,
                      uint32_t rgbColor, bool bold);
void shutdownGraphics();
void shutdownFonts();

}  // namespace platform::detail
