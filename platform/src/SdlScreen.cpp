// The SDL2 backend: shows each top-level window of the layer as its own desktop window (its
// part of the composed screen, scaled by the interface scale) and maps real mouse and keyboard
// input onto the layer's input events.
#include "SdlScreen.h"

#include "Core.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::detail {

// One top-level window of the layer as a window of the desktop.
struct DesktopWindow {
    SDL_Window* window = nullptr;
    uint32_t id = 0;                // SDL's window id, as events name it
    Bounds shown;                   // the part of the layer's screen it shows
    bool visible = false;
    bool stale = true;              // its next frame is due whatever the pixels say
    uint64_t transientFor = 0;      // the X window it was last told to stay above
    std::string title;
    std::vector<uint32_t> pixels;   // what its last frame showed, shown's size, 0x00RRGGBB
};

struct SdlScreen::State {
    // Keyed by layer handle: handles are never reused, so a dead window's entry cannot be
    // mistaken for a new one.
    std::unordered_map<WindowHandle, DesktopWindow> windows;
    // Desktop position of the layer screen's (0, 0) (the usable area's corner, in points),
    // drawable pixels per layer pixel, and desktop points per layer pixel (the scale over the
    // drawable's density: window places, sizes and pointer positions are in points).
    Point origin;
    int32_t scale = 1;
    int32_t points = 1;
    uint64_t desktopOwner = 0;
    Point lastPointer;          // where on the desktop the pointer was last seen
    // One SDL cursor per cursor handle, built on first use: handles are never reused, so an
    // entry stays valid until its cursor is destroyed.
    std::unordered_map<CursorHandle, SDL_Cursor*> cursors;
    CursorHandle shownCursor = nullptr;
    bool cursorShown = true;
    uint64_t lastAlive = 0;     // SDL ticks of keepAlive's last frame
    bool keepingAlive = false;   // inside keepAlive or pump: no nested event taking
    // The layer's screen change count at the last frame.
    uint64_t presentedChanges = 0;
    std::atomic<uint64_t> frames{0};
};

// About one frame of a 60 Hz display: a busy loop shows its progress this often.
constexpr uint64_t kBusyFrameMs = 16;
// Displays this wide or wider are dense enough that one layer pixel per desktop pixel makes
// text too small to read at arm's length; the largest scale keeps a 1366-pixel dialog on an
// 8K display.
constexpr int32_t kDenseDisplayWidth = 2560;
constexpr int32_t kMaxInterfaceScale = 4;
// A plain display's DPI; one of twice that is dense.
constexpr float kPlainDpi = 96.0f;

InterfaceScale chooseInterfaceScale(const ScaleEvidence& evidence)
{
    InterfaceScale chosen;
    if (evidence.windowWidth > 0 && evidence.windowHeight > 0)
        chosen.density = std::clamp(std::min(evidence.drawableWidth / evidence.windowWidth,
                                             evidence.drawableHeight / evidence.windowHeight),
                                    1, kMaxInterfaceScale);
    if (evidence.requested > 0)
        chosen.scale = std::min(evidence.requested, kMaxInterfaceScale);
    else if (evidence.dpi >= 2 * kPlainDpi || evidence.usableWidth >= kDenseDisplayWidth)
        chosen.scale = 2;
    // A dense drawable needs no rule of its own: rounding up to its density gives it at least 2.
    chosen.scale = (chosen.scale + chosen.density - 1) / chosen.density * chosen.density;
    return chosen;
}

uint64_t sdlTicks()
{
    // SDL's clock runs without initialising anything.
    return SDL_GetTicks64();
}

namespace {

uint32_t virtualKeyOf(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return uint32_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return uint32_t('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return kKeyF1 + uint32_t(key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE: return kKeyBackspace;
    case SDLK_TAB: return kKeyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kKeyEnter;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kKeyShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kKeyControl;
    case SDLK_LALT:
    case SDLK_RALT: return kKeyAlt;
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_SPACE: return kKeySpace;
    case SDLK_PAGEUP: return kKeyPageUp;
    case SDLK_PAGEDOWN: return kKeyPageDown;
    case SDLK_END: return kKeyEnd;
    case SDLK_HOME: return kKeyHome;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_UP: return kKeyUp;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_INSERT: return kKeyInsert;
    case SDLK_DELETE: return kKeyDelete;
    case SDLK_SEMICOLON: return kKeySemicolon;
    case SDLK_EQUALS: return kKeyPlus;
    case SDLK_COMMA: return kKeyComma;
    case SDLK_MINUS: return kKeyMinus;
    case SDLK_PERIOD: return kKeyPeriod;
    case SDLK_SLASH: return kKeySlash;
    case SDLK_LEFTBRACKET: return kKeyOpenBracket;
    case SDLK_BACKSLASH: return kKeyBackslash;
    case SDLK_RIGHTBRACKET: return kKeyCloseBracket;
    case SDLK_QUOTE: return kKeyQuote;
    default: return 0;
    }
}

int buttonOf(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Floor division, so points left of or above the layer's screen stay outside it.
int32_t floorDiv(int32_t value, int32_t divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// Popups that never activate become the desktop's popup windows, so a window manager neither
// frames nor focuses them: a topmost one without a tool frame is a tool tip, any other (a
// drop-down list, the popup slider) a popup menu.
uint32_t desktopKindOf(const WindowRec& window)
{
    if ((window.exStyle & kExStyleNoActivate) == 0)
        return 0;
    if ((window.exStyle & kExStyleTopmost) != 0 && (window.exStyle & kExStyleToolWindow) == 0)
        return SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR;
    return SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The X window behind an SDL window, 0 when SDL does not run on X11.
uint64_t x11WindowOf(SDL_Window* window, Display** display)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return 0;
    if (display != nullptr)
        *display = info.info.x11.display;
    return uint64_t(info.info.x11.window);
}
#endif

// Tells the window manager that `window` belongs to the X window `owner` (stays above it,
// is minimised with it, gets no task bar entry of its own).
void setTransientFor(SDL_Window* window, uint64_t owner)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    uint64_t own = x11WindowOf(window, &display);
    if (own == 0 || display == nullptr)
        return;
    if (owner != 0)
        XSetTransientForHint(display, Window(own), Window(owner));
    else
        XDeleteProperty(display, Window(own), XA_WM_TRANSIENT_FOR);
    XFlush(display);
#else
    (void)window;
    (void)owner;
#endif
}

// Writes `pixels` (width × height, 0x00RRGGBB) into `surface`, each pixel as a scale × scale
// block: nearest neighbour, so lines and text stay crisp.
void drawScaled(SDL_Surface* surface, const std::vector<uint32_t>& pixels, int32_t width,
                int32_t height, int32_t scale)
{
    int32_t outWidth = std::min(surface->w, width * scale);
    int32_t outHeight = std::min(surface->h, height * scale);
    if (outWidth <= 0 || outHeight <= 0)
        return;
    std::vector<uint32_t> row(static_cast<size_t>(outWidth));
    bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    for (int32_t y = 0; y < outHeight; y += scale) {
        const uint32_t* source = pixels.data() + size_t(y / scale) * size_t(width);
        for (int32_t x = 0; x < outWidth; ++x)
            row[size_t(x)] = source[x / scale] | 0xFF000000u;
        for (int32_t copy = y; copy < std::min(outHeight, y + scale); ++copy)
            SDL_ConvertPixels(outWidth, 1, SDL_PIXELFORMAT_ARGB8888, row.data(), outWidth * 4,
                              surface->format->format,
                              static_cast<uint8_t*>(surface->pixels) + size_t(copy) * surface->pitch,
                              surface->pitch);
    }
    if (locked)
        SDL_UnlockSurface(surface);
}

}  // namespace

void SdlScreen::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEMOTION: {
        State& s = *state_;
        bool dragging = false;
        {
            Lock lock = lockLayer();
            dragging = layer().captionDrag != nullptr;
        }
        Point desktop;
        if (dragging) {
            // The pointer's place on the desktop, not the event's: the window moved by its
            // caption is on its way to where the layer put it, so a point relative to it lags.
            SDL_GetGlobalMouseState(&desktop.x, &desktop.y);
        } else {
            Point screen;
            if (!screenPoint(event.motion.windowID, 0, 0, &screen))
                break;   // a window that is gone
            desktop = Point{s.origin.x + screen.x * s.points + event.motion.x,
                            s.origin.y + screen.y * s.points + event.motion.y};
        }
        // A window that appears under the resting pointer reports it as motion: the pointer
        // did not move, and a session playing meanwhile must not see it jump there.
        if (desktop == s.lastPointer)
            break;
        s.lastPointer = desktop;
        deliverPointerMove(Point{floorDiv(desktop.x - s.origin.x, s.points),
                                 floorDiv(desktop.y - s.origin.y, s.points)});
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Point screen;
        if (screenPoint(event.button.windowID, event.button.x, event.button.y, &screen))
            deliverPointerMove(screen);
        deliverButton(buttonOf(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        deliverKey(virtualKeyOf(event.key.keysym.sym), event.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT: {
        // Key translation types the ASCII characters; letters beyond it (å, ä, ö) come from
        // the text SDL composes.
        std::string wide;
        for (const char* c = event.text.text; *c != '\0'; ++c)
            if (static_cast<unsigned char>(*c) >= 0x80)
                wide += *c;
        if (!wide.empty())
            deliverText(wide);
        break;
    }
    case SDL_QUIT: {
        // Asked to quit (a signal): the active window closes, as its close box would.
        WindowHandle active = getActiveWindow();
        if (active != nullptr)
            postMessage(active, kMsgSystemCommand, kSysCommandClose, 0);
        else
            postQuitMessage(0);
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            // The desktop's close command on one window (a window manager's key or menu): that
            // window closes as by its own close box; a window a modal dialog disabled passes
            // it to the active window, the dialog, as a press on its disabled frame would.
            WindowHandle target = nullptr;
            for (const auto& [handle, desktop] : state_->windows)
                if (desktop.id == event.window.windowID)
                    target = handle;
            if (target != nullptr && !isWindowEnabled(target))
                target = getActiveWindow();
            if (target != nullptr)
                postMessage(target, kMsgSystemCommand, kSysCommandClose, 0);
        }
        break;
    default:
        break;
    }
}

bool SdlScreen::screenPoint(uint32_t windowId, int32_t x, int32_t y, Point* screen) const
{
    const State& s = *state_;
    for (const auto& entry : s.windows) {
        const DesktopWindow& desktop = entry.second;
        if (desktop.id != windowId)
            continue;
        *screen = Point{desktop.shown.left + floorDiv(x, s.points), desktop.shown.top + floorDiv(y, s.points)};
        return true;
    }
    return false;
}

std::unique_ptr<SdlScreen> SdlScreen::open(PlatformConfig& config, std::string* whyNot)
{
    // The screen is composed in memory: a plain software framebuffer shows it, with no GL
    // driver loaded behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Closing one desktop window is that window's close command, never a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        if (whyNot != nullptr)
            *whyNot = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlScreen> screen(new SdlScreen);
    screen->state_ = std::make_unique<State>();
    State& s = *screen->state_;
    // The usable area leaves the desktop's panels out, so a window that fits the layer's
    // screen is never under one.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        if (whyNot != nullptr)
            *whyNot = std::string("cannot learn the display's size: ") + SDL_GetError();
        return nullptr;   // the destructor quits SDL
    }
    ScaleEvidence evidence;
    evidence.requested = config.interfaceScale;
    evidence.usableWidth = usable.w;
    // A hidden window that allows a dense drawable shows how many pixels the display gives a
    // point; X11 always gives one.
    if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 64, 64,
                                             SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI)) {
        SDL_GetWindowSize(probe, &evidence.windowWidth, &evidence.windowHeight);
        SDL_GetWindowSizeInPixels(probe, &evidence.drawableWidth, &evidence.drawableHeight);
        SDL_DestroyWindow(probe);
    }
    if (SDL_GetDisplayDPI(0, nullptr, &evidence.dpi, nullptr) != 0)
        evidence.dpi = 0;
    const InterfaceScale chosen = chooseInterfaceScale(evidence);
    s.scale = chosen.scale;
    s.points = chosen.scale / chosen.density;
    s.origin = Point{usable.x, usable.y};
    SDL_GetGlobalMouseState(&s.lastPointer.x, &s.lastPointer.y);
    s.desktopOwner = config.desktopOwner;
    config.interfaceScale = s.scale;
    config.screenWidth = std::clamp(usable.w / s.points, 1, 16384);
    config.screenHeight = std::clamp(usable.h / s.points, 1, 16384);
    return screen;
}

SdlScreen::~SdlScreen()
{
    if (state_ == nullptr)
        return;
    for (auto& entry : state_->cursors)
        SDL_FreeCursor(entry.second);
    for (auto& entry : state_->windows)
        SDL_DestroyWindow(entry.second.window);
    // The layer owns SDL in this process; a full quit also closes SDL's session-bus link.
    SDL_Quit();
}

void SdlScreen::syncWindows()
{
    State& s = *state_;
    Lock lock = lockLayer();
    Layer& l = layer();
    for (auto entry = s.windows.begin(); entry != s.windows.end();) {
        if (findWindow(entry->first) != nullptr) {
            ++entry;
            continue;
        }
        SDL_DestroyWindow(entry->second.window);
        entry = s.windows.erase(entry);
    }
    const Bounds screenArea{0, 0, l.screen.width, l.screen.height};
    // Bottom of the z-order first: owners come before the windows they own, and a window
    // shown later lies above those shown before, as in the layer.
    for (auto top = l.topLevels.rbegin(); top != l.topLevels.rend(); ++top) {
        WindowRec* window = findWindow(*top);
        if (window == nullptr)
            continue;
        // Only the part on the layer's screen has pixels to show.
        const Bounds area = intersect(outerBoundsInScreen(*window), screenArea);
        const bool show = isVisible(*window) && !area.isEmpty();
        auto found = s.windows.find(window->handle);
        if (!show) {
            if (found != s.windows.end() && found->second.visible) {
                SDL_HideWindow(found->second.window);
                found->second.visible = false;
            }
            continue;
        }
        const int32_t n = s.points;
        if (found == s.windows.end()) {
            DesktopWindow made;
            made.window = SDL_CreateWindow(window->title.c_str(), s.origin.x + area.left * n,
                                           s.origin.y + area.top * n, area.width() * n,
                                           area.height() * n,
                                           SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI |
                                               desktopKindOf(*window));
            if (made.window == nullptr)
                continue;   // tried again on the next frame
            made.id = SDL_GetWindowID(made.window);
            made.shown = area;
            made.title = window->title;
            found = s.windows.emplace(window->handle, std::move(made)).first;
        }
        DesktopWindow& desktop = found->second;
        if (area != desktop.shown) {
            if (area.width() != desktop.shown.width() || area.height() != desktop.shown.height())
                SDL_SetWindowSize(desktop.window, area.width() * n, area.height() * n);
            if (area.left != desktop.shown.left || area.top != desktop.shown.top)
                SDL_SetWindowPosition(desktop.window, s.origin.x + area.left * n, s.origin.y + area.top * n);
            desktop.shown = area;
            desktop.stale = true;
        }
        if (window->title != desktop.title) {
            SDL_SetWindowTitle(desktop.window, window->title.c_str());
            desktop.title = window->title;
        }
        // The owner's desktop window, else the other program's window the layer was given.
        uint64_t owner = s.desktopOwner;
        if (auto ownerWindow = s.windows.find(window->owner);
            window->owner != nullptr && ownerWindow != s.windows.end() && ownerWindow->second.visible) {
#if defined(SDL_VIDEO_DRIVER_X11)
            owner = x11WindowOf(ownerWindow->second.window, nullptr);
#endif
        }
        if (owner != desktop.transientFor) {
            setTransientFor(desktop.window, owner);
            desktop.transientFor = owner;
        }
        if (!desktop.visible) {
            SDL_ShowWindow(desktop.window);
            desktop.visible = true;
            desktop.stale = true;
        }
    }
}

void SdlScreen::present()
{
    State& s = *state_;
    syncWindows();
    std::vector<DesktopWindow*> due;
    {
        Lock lock = lockLayer();
        const Surface& screen = layer().screen;
        const bool changed = layer().screenChanges != s.presentedChanges;
        std::vector<uint32_t> pixels;
        for (auto& entry : s.windows) {
            DesktopWindow& desktop = entry.second;
            if (!desktop.visible || (!desktop.stale && !changed))
                continue;
            // An idle dialog pumps many times a second, and a change in one window leaves the
            // others as they were: only a window whose pixels differ gets a frame.
            const Bounds& area = desktop.shown;
            pixels.resize(size_t(area.width()) * size_t(area.height()));
            for (int32_t y = area.top; y < area.bottom; ++y)
                std::memcpy(pixels.data() + size_t(y - area.top) * size_t(area.width()),
                            screen.row(y) + size_t(area.left) * 4, size_t(area.width()) * 4);
            if (!desktop.stale && pixels == desktop.pixels)
                continue;
            desktop.pixels.swap(pixels);
            desktop.stale = false;
            due.push_back(&desktop);
        }
        s.presentedChanges = layer().screenChanges;
    }
    for (DesktopWindow* desktop : due) {
        SDL_Surface* surface = SDL_GetWindowSurface(desktop->window);
        if (surface == nullptr) {
            desktop->stale = true;
            continue;
        }
        drawScaled(surface, desktop->pixels, desktop->shown.width(), desktop->shown.height(), s.scale);
        SDL_UpdateWindowSurface(desktop->window);
        ++s.frames;
    }
}

uint64_t SdlScreen::presentedFrames() const
{
    return state_->frames.load();
}

int32_t SdlScreen::scale() const
{
    return state_->scale;
}
void SdlScreen::keepAlive()
{
    State& s = *state_;
    if (s.keepingAlive || SDL_GetTicks64() - s.lastAlive < kBusyFrameMs)
        return;
    s.lastAlive = SDL_GetTicks64();
    s.keepingAlive = true;
    present();
    // Only key events are taken: they just update the key state and queue messages. Pointer
    // and window events wait in SDL's queue for the next real wait, since delivering them
    // calls window procedures, which a loop that does not dispatch must not see.
    SDL_PumpEvents();
    SDL_Event events[32];
    int count;
    while ((count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP)) > 0)
        for (int i = 0; i < count; ++i)
            handle(events[i]);
    s.keepingAlive = false;
}

SDL_Cursor* SdlScreen::sdlCursorOf(CursorHandle cursor)
{
    State& s = *state_;
    auto cached = s.cursors.find(cursor);
    if (cached != s.cursors.end())
        return cached->second;
    CursorInfo info{};
    if (!getCursorInfo(cursor, &info))
        return nullptr;
    // Drawn at the interface scale like everything else, each pixel a block.
    const int32_t n = s.scale;
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, info.width * n, info.height * n, 32,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (image == nullptr)
        return nullptr;
    for (int32_t y = 0; y < info.height * n; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->pixels) +
                                                 y * image->pitch);
        for (int32_t x = 0; x < info.width * n; ++x) {
            // Inverting pixels show as black: SDL colour cursors cannot invert.
            static const uint32_t kColors[] = {0x00000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000};
            line[x] = kColors[info.pixels[size_t((y / n) * info.width + x / n)] & 3];
        }
    }
    SDL_Cursor* made = SDL_CreateColorCursor(image, info.hotX * n, info.hotY * n);
    SDL_FreeSurface(image);
    if (made != nullptr)
        s.cursors.emplace(cursor, made);
    return made;
}

void SdlScreen::updateCursor()
{
    State& s = *state_;
    CursorHandle current = layer().cursor;
    if (current == s.shownCursor)
        return;
    SDL_Cursor* cursor = current != nullptr ? sdlCursorOf(current) : nullptr;
    s.shownCursor = current;
    if (cursor == nullptr) {
        if (s.cursorShown)
            SDL_ShowCursor(SDL_DISABLE);
        s.cursorShown = false;
        return;
    }
    SDL_SetCursor(cursor);
    if (!s.cursorShown)
        SDL_ShowCursor(SDL_ENABLE);
    s.cursorShown = true;
}

void SdlScreen::forgetCursor(CursorHandle cursor)
{
    State& s = *state_;
    auto cached = s.cursors.find(cursor);
    if (cached == s.cursors.end())
        return;
    if (s.shownCursor == cursor) {
        // SDL keeps showing the cursor it was last given: hide it before freeing it.
        SDL_ShowCursor(SDL_DISABLE);
        s.cursorShown = false;
        s.shownCursor = nullptr;
    }
    SDL_FreeCursor(cached->second);
    s.cursors.erase(cached);
}

void SdlScreen::pump(uint32_t timeoutMs)
{
    present();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, int(timeoutMs)) == 1) {
        // Delivering an event may ask for the key state; the keys must not overtake the
        // events still waiting here, so keepAlive stays out meanwhile.
        state_->keepingAlive = true;
        do {
            noteWindowEvent(event);
            handle(event);
        } while (SDL_PollEvent(&event) == 1);
        state_->keepingAlive = false;
    }
}

void SdlScreen::noteWindowEvent(const SDL_Event& event)
{
    if (event.type != SDL_WINDOWEVENT)
        return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        // What the window showed is gone: the next pass gives it the frame again.
        for (auto& entry : state_->windows)
            if (entry.second.id == event.window.windowID)
                entry.second.stale = true;
        break;
    default:
        break;
    }
}

}  // namespace platform::detail
