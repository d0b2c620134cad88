// The SDL2 backend: a window that shows the composed screen and turns real input into the
// layer's input events.
#pragma once

#include "platform/Backend.h"
#include "platform/Types.h"

#include <memory>
#include <string>

struct SDL_Cursor;
union SDL_Event;

namespace platform::detail {

class SdlScreen {
public:
    // Null with a reason when SDL cannot open a window (no display, no video driver).
    static std::unique_ptr<SdlScreen> open(const PlatformConfig& config, std::string* whyNot);
    ~SdlScreen();

    // Shows the screen when it changed and delivers the pending events, waiting up to
    // timeoutMs for the first. Called on the UI thread without the layer lock.
    void pump(uint32_t timeoutMs);
    // Shows the current screen contents when they changed since the last frame, or when the
    // display lost what it showed (exposed, resized).
    void present();
    // Frames shown so far.
    uint64_t presentedFrames() const;
    // For loops that paint and poll the keyboard without waiting for messages: at most once a
    // frame, shows the screen and takes the pending key events, so the loop's passes are seen
    // and its keys (Space, Escape) reach the key state. UI thread, without the layer lock.
    void keepAlive();
    // Follows the layer's current cursor; a null cursor hides it.
    void updateCursor();
    // Frees the SDL cursor built for a cursor that is being destroyed.
    void forgetCursor(platform::CursorHandle cursor);

private:
    SdlScreen() = default;
    void noteWindowEvent(const SDL_Event& event);
    SDL_Cursor* sdlCursorOf(platform::CursorHandle cursor);
    struct State;
    std::unique_ptr<State> state_;
};

// Milliseconds of SDL's real clock.
uint64_t sdlTicks();

}  // namespace platform::detail
