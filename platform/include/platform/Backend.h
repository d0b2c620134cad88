// Choosing and starting the backend that stands for the screen, the clock and the input.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class Backend { Auto, Headless, Sdl };

struct PlatformConfig {
    // Auto reads SMUDRA_BACKEND (headless or sdl) and falls back to headless when no display
    // is available or SDL cannot start.
    Backend backend = Backend::Auto;
    int32_t screenWidth = 1280;
    int32_t screenHeight = 800;
    int32_t bitsPerPixel = 32;     // 32, or 8 for a palette display
    int32_t refreshRate = 60;      // Hz, reported by the display capabilities
    std::string title = "Smudra";  // SDL window title
    // SDL only: each window's pixels are shown N times their size on the desktop, and the
    // layer's screen is the display's usable area divided by N. 0 chooses: 2 on displays
    // 2560 pixels wide or more, else 1.
    int32_t interfaceScale = 0;
    // SDL on X11 only: a window of another program (its X window id, 0 none) that the
    // layer's top-level windows without a shown owner of their own stay above, as its
    // dialogs (a host application's image window).
    uint64_t desktopOwner = 0;
};

// Starts the layer once per process; later calls answer whether it is running. Every other
// call starts it with the default configuration when nobody did. The calling thread becomes
// the UI thread (the one whose sleeps advance the headless clock). False with a reason when
// an explicitly requested backend cannot start.
bool initialise(const PlatformConfig& config = {}, std::string* whyNot = nullptr);
// Destroys every window and stops the backend; initialise may run again afterwards.
void shutdown();
bool isInitialised();
Backend activeBackend();
// The interface scale the SDL backend shows windows at; 1 on the headless backend.
int32_t interfaceScale();
// "headless" or "sdl".
const char* backendName(Backend backend);

}  // namespace platform
