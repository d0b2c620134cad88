// Window classes, windows, the per-thread message queue, painting, input state, capture, focus,
// activation, timers and cursors.
#pragma once

#include "platform/Messages.h"
#include "platform/ModuleAbi.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

namespace platform {

using WindowProc = MsgResult (*)(WindowHandle window, uint32_t message, MsgWord word,
                                 MsgLong param);

// ---- Classes -------------------------------------------------------------------------------

enum : uint32_t {
    kClassRedrawHorizontal = 0x0001,   // repaint all on a width change
    kClassRedrawVertical = 0x0002,     // repaint all on a height change
    kClassDoubleClicks = 0x0008,       // a second press within 500 ms gives a double click
};

constexpr Color kNoBackground = 0xFFFFFFFFu;

struct WindowClass {
    const char* name = nullptr;        // compared without regard to ASCII case
    uint32_t style = 0;                // kClass* flags
    WindowProc procedure = nullptr;
    int32_t windowExtraBytes = 0;      // per-window bytes read with getWindowValue(offset >= 0)
    ModuleHandle module = nullptr;     // owner; null registers a system class seen by every module
    CursorHandle cursor = nullptr;     // class cursor; null keeps whatever cursor is set
    Color background = kNoBackground;  // default erase colour (or a system colour, see below)
};

// False (last error kErrorClassExists) when the module already has a class of that name.
bool registerClass(const WindowClass& windowClass);
// False when the class does not exist or windows of it still exist.
bool unregisterClass(const char* name, ModuleHandle module);
// The module's own class first, then the system class of that name.
bool findClass(const char* name, ModuleHandle module, WindowClass* out);
// A colour meaning "system colour index": class background systemColorBackground(kColorFace).
constexpr Color systemColorBackground(uint32_t index) { return 0x02000000u | index; }

// ---- Windows -------------------------------------------------------------------------------

enum : uint32_t {
    kStylePopup = 0x80000000,
    kStyleChild = 0x40000000,
    kStyleVisible = 0x10000000,
    kStyleDisabled = 0x08000000,
    kStyleCaption = 0x00C00000,        // title bar; implies a fixed one-pixel-plus frame
    kStyleBorder = 0x00800000,
    kStyleSystemMenu = 0x00080000,
    kStyleGroup = 0x00020000,
    kStyleTabStop = 0x00010000,
    kStyleControlMask = 0x0000FFFF,    // left to the window class (control styles)
};
enum : uint32_t {
    kExStyleModalFrame = 0x00000001,   // dialog frame (the fixed frame of a caption window)
    kExStyleTopmost = 0x00000008,
    // A frame around its siblings (group box, frame static): it stays below the siblings
    // created after it, and the pointer passes through it to whatever lies below.
    kExStyleTransparent = 0x00000020,
    kExStyleToolWindow = 0x00000080,
    kExStyleNoActivate = 0x08000000,   // never becomes the active window
};

// What kMsgCreate and kMsgNonClientCreate carry in their long.
struct CreateInfo {
    void* createParam;
    ModuleHandle module;
    WindowHandle parent;   // parent for a child, owner for a popup
    int32_t id;            // control id of a child
    int32_t x, y, width, height;
    uint32_t style, exStyle;
    const char* title;
    const char* className;
};

// Position and size are in parent client coordinates for a child and screen coordinates
// otherwise; they give the outer rectangle (frame included). `parent` is the parent of a
// child window and the owner of a top-level one. Sends kMsgGetMinMaxInfo (top-level windows
// only; the limits are reported, not enforced), kMsgNonClientCreate, kMsgCreate, kMsgSize,
// kMsgMove; then shows the window when kStyleVisible was given.
// Null when the class is unknown or kMsgCreate answers -1 (the window is then destroyed).
WindowHandle createWindow(uint32_t exStyle, const char* className, const char* title,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle parent, int32_t id, ModuleHandle module,
                          void* createParam);

// Destroys owned windows first, then sends kMsgDestroy to the window and, top down, to its
// children, then kMsgNonClientDestroy children first; each handle dies with its message.
bool destroyWindow(WindowHandle window);
bool isWindow(WindowHandle window);
// Visible when it and all its ancestors have kStyleVisible.
bool isWindowVisible(WindowHandle window);
bool isWindowEnabled(WindowHandle window);
// Returns whether the window was disabled before. Disabling drops its focus and capture.
bool enableWindow(WindowHandle window, bool enable);

enum class Show { Hide, Normal, NoActivate };
// Returns whether the window was visible before.
bool showWindow(WindowHandle window, Show how);

// Outer rectangle in parent client (child) or screen (top-level) coordinates.
bool moveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                bool repaint = true);
enum : uint32_t {
    kPosNoSize = 0x0001,
    kPosNoMove = 0x0002,
    kPosNoZOrder = 0x0004,
    kPosNoActivate = 0x0010,
    kPosShow = 0x0040,
    kPosHide = 0x0080,
};
// Place markers for setWindowPos's insertAfter.
inline const WindowHandle kPlaceTop = reinterpret_cast<WindowHandle>(uintptr_t(0));
inline const WindowHandle kPlaceBottom = reinterpret_cast<WindowHandle>(uintptr_t(1));
bool setWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y,
                  int32_t width, int32_t height, uint32_t flags);

// Text is UTF-8; set and get go through kMsgSetText and kMsgGetText so a class may keep its
// own. getWindowText copies at most size-1 bytes and returns the bytes copied.
bool setWindowText(WindowHandle window, const char* text);
int getWindowText(WindowHandle window, char* buffer, int size);
int getWindowTextLength(WindowHandle window);

// Window values: the class's extra bytes at offsets >= 0 (pointer-sized slots), and these.
enum : int32_t {
    kValueProcedure = -4,
    kValueId = -12,
    kValueStyle = -16,
    kValueExStyle = -20,
    kValueUserData = -21,
};
// Return the previous value; 0 and last error kErrorInvalidIndex for a bad index.
intptr_t setWindowValue(WindowHandle window, int32_t index, intptr_t value);
intptr_t getWindowValue(WindowHandle window, int32_t index);

WindowHandle getParent(WindowHandle window);   // the parent of a child, null otherwise
WindowHandle getOwner(WindowHandle window);
enum class Relation { FirstChild, LastChild, Next, Previous, Owner };
// Children are ordered top of the z-order first; top-level windows too (Next walks down).
WindowHandle getRelated(WindowHandle window, Relation relation);
// The first child (any depth: direct children first) with that id.
WindowHandle getChildById(WindowHandle parent, int32_t id);
int32_t getWindowId(WindowHandle window);
// Copies the class name (at most size-1 bytes); 0 for an unknown window.
int getClassName(WindowHandle window, char* buffer, int size);
// The top-level windows, top of the z-order first; with a class name (or null for any) and
// title (or null for any).
WindowHandle findWindow(const char* className, const char* title);
// The first descendant (breadth first, z-order) of that class, or null.
WindowHandle findChildWindow(WindowHandle parent, const char* className);
ModuleHandle getWindowModule(WindowHandle window);

// The deepest visible window under a screen point; disabled children give way to their parent,
// transparent children (frames) are looked through, and a disabled top-level window is still
// answered (it just receives no input).
WindowHandle windowFromPoint(Point screen);
bool clientToScreen(WindowHandle window, Point* point);
bool screenToClient(WindowHandle window, Point* point);
// Outer rectangle in screen coordinates.
bool getWindowBounds(WindowHandle window, Bounds* bounds);
// (0, 0, client width, client height).
bool getClientBounds(WindowHandle window, Bounds* bounds);
// The outer rectangle needed for a client rectangle with this style.
Bounds adjustBoundsForStyle(const Bounds& client, uint32_t style, uint32_t exStyle);

struct MinMaxInfo {
    Point maxSize;
    Point maxPosition;
    Point minTrackSize;
    Point maxTrackSize;
};

// ---- Messages ------------------------------------------------------------------------------

struct Message {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    MsgWord word = 0;
    MsgLong param = 0;
    uint32_t time = 0;    // the millisecond clock when it was posted
    Point point;          // the pointer's screen position when it was posted
};

// Every thread has its own queue; a window belongs to the thread that created it.
bool postMessage(WindowHandle window, uint32_t message, MsgWord word, MsgLong param);
// Calls the window procedure now (on the window's thread: a send from another thread waits
// until the owner takes it in a peek, get or wait). 0 for an unknown window.
MsgResult sendMessage(WindowHandle window, uint32_t message, MsgWord word, MsgLong param);
void postQuitMessage(int32_t exitCode);

enum : uint32_t { kPeekKeep = 0, kPeekRemove = 1 };
// Takes or looks at the next message for `window` (null: any window of this thread) with an id
// in [first, last] (both 0: any). Posted messages come first, then input, then quit, then
// paint (generated from invalidated regions when nothing else waits), then timers. Never waits.
bool peekMessage(Message* message, WindowHandle window, uint32_t first, uint32_t last,
                 uint32_t flags);
// Waits for a message; false when it is the quit message.
bool getMessage(Message* message, WindowHandle window, uint32_t first, uint32_t last);
// Waits until a message is ready in this thread's queue. On the headless backend this is where
// the input driver and the virtual clock advance. On the SDL backend it also returns, with the
// queue possibly empty, once the input driver has run its last queued event.
void waitMessage();
// Key down: posts the character (kMsgChar) the key types; system key down with Alt: the
// system character (kMsgSystemChar). True when a character was posted.
bool translateMessage(const Message* message);
MsgResult dispatchMessage(const Message* message);
MsgResult callWindowProc(WindowProc procedure, WindowHandle window, uint32_t message,
                         MsgWord word, MsgLong param);
// The default handling: close → destroy, system close → kMsgClose, activation → focus, set
// cursor → class cursor, erase background → class background, text, paint validation,
// mouse-activate answer, non-client hit test.
MsgResult defaultWindowProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param);
// The message last taken from this thread's queue: its screen point and time.
Point lastMessagePoint();
uint32_t lastMessageTime();

// ---- Painting ------------------------------------------------------------------------------

// Adds to the update region (null: the whole client area). Erase asks beginPaint to send
// kMsgEraseBackground. Paint messages are generated only when the queue is empty.
bool invalidateBounds(WindowHandle window, const Bounds* bounds, bool erase);
bool validateBounds(WindowHandle window, const Bounds* bounds);
// The update region's bounding box; false when there is nothing to paint.
bool getUpdateBounds(WindowHandle window, Bounds* bounds);
// Sends kMsgPaint now when the update region is not empty.
bool updateWindow(WindowHandle window);

struct PaintInfo {
    ContextHandle context = nullptr;
    bool erase = false;     // still true when the erase message was not answered nonzero
    Bounds paint;           // bounding box of the region being painted, client coordinates
};
// Clips the returned context to the update region, sends the pending erase, and validates.
ContextHandle beginPaint(WindowHandle window, PaintInfo* info);
bool endPaint(WindowHandle window, const PaintInfo* info);

// ---- Input state, capture, focus, activation ------------------------------------------------

// Bit 0x8000 while the key or button is down (virtual-key codes of Messages.h).
int16_t getAsyncKeyState(uint32_t virtualKey);
// The same state as seen by the messages taken so far; on this layer equal to the async state.
int16_t getKeyState(uint32_t virtualKey);
Point getPointerPosition();
// Pen pressure from the input source, 0-32767, or -1 when there is no pen value.
int16_t penPressure();

// Pointer messages go to the capture window wherever the pointer is. Returns the previous.
WindowHandle setCapture(WindowHandle window);
bool releaseCapture();
WindowHandle getCapture();

// Moves the focus at once and posts kMsgKillFocus to the old and kMsgSetFocus to the new window
// (focus changes are posted, so handlers never run inside the caller). Disabled or invisible
// windows cannot take the focus; focusing a window of an inactive top-level window activates
// that one first. Returns the previous focus window.
WindowHandle setFocus(WindowHandle window);
WindowHandle getFocus();
// A top-level window with kExStyleNoActivate never becomes active.
WindowHandle setActiveWindow(WindowHandle window);
WindowHandle getActiveWindow();

// ---- Timers --------------------------------------------------------------------------------

// A kMsgTimer with `id` every `periodMs` milliseconds of the layer clock; setting an existing
// id restarts it. A timer message is generated only when the queue has nothing else, and
// periods that passed unseen are merged into one message.
bool setTimer(WindowHandle window, uint32_t id, uint32_t periodMs);
bool killTimer(WindowHandle window, uint32_t id);

// ---- Cursors -------------------------------------------------------------------------------

enum : uint32_t { kCursorArrow = 32512, kCursorWait = 32514 };
// A module's CURSOR resource by id; with a null module the system cursors above. Cursors from
// a resource belong to the caller (destroyCursor); system cursors are shared and not destroyed.
CursorHandle loadCursor(ModuleHandle module, uint32_t id);
bool destroyCursor(CursorHandle cursor);
// Makes the cursor current (null: none shown); returns the previous.
CursorHandle setCursor(CursorHandle cursor);
CursorHandle getCursor();
// The class cursor of the window's class; returns the previous.
CursorHandle setClassCursor(WindowHandle window, CursorHandle cursor);
struct CursorInfo {
    int32_t width, height, hotX, hotY;
    const uint8_t* pixels;   // width × height, 0 transparent, 1 black, 2 white, 3 invert
};
bool getCursorInfo(CursorHandle cursor, CursorInfo* info);

// ---- System notifications ------------------------------------------------------------------

// Posts kMsgSystemColorChange to every top-level window, as a change of the system colours
// would (the layer's own colours never change; this lets a program or test announce one), and
// invalidates every window with erase.
void notifySystemColorChange();

// ---- System metrics ------------------------------------------------------------------------

enum : uint32_t {
    kMetricScreenWidth = 0,
    kMetricScreenHeight = 1,
    kMetricCaptionHeight = 4,
    kMetricBorderWidth = 5,
    kMetricBorderHeight = 6,
    kMetricFixedFrameWidth = 7,
    kMetricFixedFrameHeight = 8,
    kMetricCursorWidth = 13,
    kMetricCursorHeight = 14,
    kMetricDoubleClickTime = 100,   // our own index: milliseconds between the two presses
};
int32_t getSystemMetric(uint32_t index);

}  // namespace platform
