// The SDL2 backend: one desktop window per shown top-level window of the layer, each showing
// its part of the composed screen, and real input turned into the layer's input events.
#pragma once

#include "platform/Backend.h"
#include "platform/Types.h"

#include <memory>
#include <string>

struct SDL_Cursor;
union SDL_Event;

namespace platform::detail {

// What the interface scale is chosen from.
struct ScaleEvidence {
    int32_t requested = 0;                       // the scale asked for; 0 when none was
    int32_t usableWidth = 0;                     // the display's usable width, desktop points
    int32_t windowWidth = 0, windowHeight = 0;   // a desktop window's size in points
    int32_t drawableWidth = 0, drawableHeight = 0;   // and in drawable pixels
    float dpi = 0;                               // the display's horizontal DPI; 0 unknown
};

struct InterfaceScale {
    int32_t scale = 1;     // drawable pixels per layer pixel, each way
    int32_t density = 1;   // drawable pixels per desktop point, each way; divides scale
};

// The asked-for scale (at most 4) wins; else 2 on a dense display: a drawable at least twice
// its window's size, a DPI of 192 or more (twice a plain display's 96), or a usable area
// 2560 points wide or wider; else 1. The scale is rounded up to a multiple of the density, so
// that a layer pixel is a whole number of points and pointer positions map back exactly.
InterfaceScale chooseInterfaceScale(const ScaleEvidence& evidence);

class SdlScreen {
public:
    // Null with a reason when SDL cannot start its video (no display, no video driver). On
    // success the configuration's screen size becomes the display's usable area in layer
    // pixels (its points over the points per layer pixel), which the layer's screen must then
    // have.
    static std::unique_ptr<SdlScreen> open(PlatformConfig& config, std::string* whyNot);
    ~SdlScreen();

    // Shows the screen when it changed and delivers the pending events, waiting up to
    // timeoutMs for the first. Called on the UI thread without the layer lock.
    void pump(uint32_t timeoutMs);
    // Brings the desktop windows in line with the layer's shown top-level windows, then shows
    // each one whose pixels changed since its last frame, or whose frame the display lost
    // (exposed, resized). UI thread, without the layer lock.
    void present();
    // Frames shown so far, counted per desktop window.
    uint64_t presentedFrames() const;
    // Drawable pixels of the desktop per layer pixel, each way.
    int32_t scale() const;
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
    void handle(const SDL_Event& event);
    // Layer screen position of an event's window-relative point; false for a window that is
    // not (or no longer) one of ours.
    bool screenPoint(uint32_t windowId, int32_t x, int32_t y, platform::Point* screen) const;
    void syncWindows();
    SDL_Cursor* sdlCursorOf(platform::CursorHandle cursor);
    struct State;
    std::unique_ptr<State> state_;
};

// Milliseconds of SDL's real clock.
uint64_t sdlTicks();

}  // namespace platform::detail
