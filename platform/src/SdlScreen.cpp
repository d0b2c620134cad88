// The SDL2 backend: shows the composed screen in a window and maps real mouse and keyboard
// input onto the layer's input events.
#include "SdlScreen.h"

#include "Core.h"

#include <SDL.h>

#include <atomic>
#include <string>
#include <unordered_map>

namespace platform::detail {

struct SdlScreen::State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // One SDL cursor per cursor handle, built on first use: handles are never reused, so an
    // entry stays valid until its cursor is destroyed.
    std::unordered_map<CursorHandle, SDL_Cursor*> cursors;
    CursorHandle shownCursor = nullptr;
    bool cursorShown = true;
    uint64_t lastAlive = 0;     // SDL ticks of keepAlive's last frame
    bool keepingAlive = false;   // inside keepAlive or pump: no nested event taking
    // The layer's screen change count at the last frame, and whether the window needs a
    // frame whatever the count (it opened, was exposed or resized).
    uint64_t presentedChanges = 0;
    bool stale = true;
    std::atomic<uint64_t> frames{0};
};

// About one frame of a 60 Hz display: a busy loop shows its progress this often.
constexpr uint64_t kBusyFrameMs = 16;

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

void handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEMOTION:
        deliverPointerMove(Point{event.motion.x, event.motion.y});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        deliverPointerMove(Point{event.button.x, event.button.y});
        deliverButton(buttonOf(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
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
        // Closing the SDL window asks the active window to close, as its close box would.
        WindowHandle active = getActiveWindow();
        if (active != nullptr)
            postMessage(active, kMsgSystemCommand, kSysCommandClose, 0);
        else
            postQuitMessage(0);
        break;
    }
    case SDL_WINDOWEVENT:
        break;
    default:
        break;
    }
}

}  // namespace

std::unique_ptr<SdlScreen> SdlScreen::open(const PlatformConfig& config, std::string* whyNot)
{
    // The screen is composed in memory: a plain software framebuffer shows it, with no GL
    // driver loaded behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        if (whyNot != nullptr)
            *whyNot = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlScreen> screen(new SdlScreen);
    screen->state_ = std::make_unique<State>();
    State& s = *screen->state_;
    s.window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, config.screenWidth,
                                config.screenHeight, 0);
    if (s.window != nullptr)
        s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (s.renderer != nullptr)
        s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, config.screenWidth,
                                      config.screenHeight);
    if (s.texture == nullptr) {
        if (whyNot != nullptr)
            *whyNot = SDL_GetError();
        return nullptr;   // the destructor releases what was made
    }
    return screen;
}

SdlScreen::~SdlScreen()
{
    if (state_ == nullptr)
        return;
    for (auto& entry : state_->cursors)
        SDL_FreeCursor(entry.second);
    if (state_->texture != nullptr)
        SDL_DestroyTexture(state_->texture);
    if (state_->renderer != nullptr)
        SDL_DestroyRenderer(state_->renderer);
    if (state_->window != nullptr)
        SDL_DestroyWindow(state_->window);
    // The layer owns SDL in this process; a full quit also closes SDL's session-bus link.
    SDL_Quit();
}

void SdlScreen::present()
{
    State& s = *state_;
    {
        Lock lock = lockLayer();
        // An idle dialog pumps many times a second; a frame each time would keep the
        // display busy redrawing the same picture.
        if (!s.stale && layer().screenChanges == s.presentedChanges)
            return;
        const Surface& screen = layer().screen;
        SDL_UpdateTexture(s.texture, nullptr, screen.bits, int(screen.stride));
        s.presentedChanges = layer().screenChanges;
        s.stale = false;
    }
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    ++s.frames;
}

uint64_t SdlScreen::presentedFrames() const
{
    return state_->frames.load();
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
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, info.width, info.height, 32,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (image == nullptr)
        return nullptr;
    for (int32_t y = 0; y < info.height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->pixels) +
                                                 y * image->pitch);
        for (int32_t x = 0; x < info.width; ++x) {
            // Inverting pixels show as black: SDL colour cursors cannot invert.
            static const uint32_t kColors[] = {0x00000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000};
            line[x] = kColors[info.pixels[size_t(y * info.width + x)] & 3];
        }
    }
    SDL_Cursor* made = SDL_CreateColorCursor(image, info.hotX, info.hotY);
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
        state_->stale = true;
        break;
    default:
        break;
    }
}

}  // namespace platform::detail
