// A small program on the platform layer: a captioned window whose child surface shows a
// picture drawn into a bitmap section, a bar that moves on a timer and the dots of scripted
// (headless) or real (SDL) clicks. It closes itself after a number of ticks.
//
//   platform_demo [--backend headless|sdl] [--ticks N] [--screenshot FILE] [--checksum]
#include "platform/Platform.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace platform;

// One tick every 50 ms, so the default 10 ticks take about 500 ms.
constexpr uint32_t kTickTimer = 1;
constexpr uint32_t kTickMs = 50;
// Both the child surface and the picture bitmap have this size, so the picture fills the surface
// one to one.
constexpr int32_t kSurfaceWidth = 256;
constexpr int32_t kSurfaceHeight = 160;

// Shared by both window procedures and main; there is a single global instance.
struct DemoState {
    int ticks = 0;
    int maxTicks = 10;
    BitmapHandle picture = nullptr;
    FontHandle font = nullptr;
    WindowHandle surface = nullptr;
};
DemoState gDemo;

// Fills a 32-bit top-down section with a gradient. Red is x (0 to 255 fits because the width is
// 256) and green is y*255/160. Blue forms a checkerboard of 16-pixel squares. For example, x=20,
// y=40 gives red 20, green 63 and blue 160, since (1+2)%2 is 1. On failure the picture stays null,
// which main checks.
void buildPicture()
{
    BitmapInfo info{};
    info.header.width = kSurfaceWidth;
    // The negative height makes row 0 the top row, so pixel (x, y) sits at index y*256+x.
    info.header.height = -kSurfaceHeight;   // top down
    info.header.bitCount = 32;
    void* bits = nullptr;
    gDemo.picture = createBitmapSection(nullptr, &info, ColorUsage::Rgb, &bits);
    if (gDemo.picture == nullptr)
        return;
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int32_t y = 0; y < kSurfaceHeight; ++y)
        for (int32_t x = 0; x < kSurfaceWidth; ++x) {
            uint32_t red = uint32_t(x), green = uint32_t(y * 255 / kSurfaceHeight);
            uint32_t blue = uint32_t(((x / 16) + (y / 16)) % 2 ? 160 : 60);
            pixels[y * kSurfaceWidth + x] = (red << 16) | (green << 8) | blue;
        }
}

MsgResult surfaceProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    switch (message) {
    case kMsgPaint: {
        PaintInfo info;
        ContextHandle context = beginPaint(window, &info);
        ContextHandle memory = createCompatibleContext(context);
        selectObject(memory, gDemo.picture);
        // Copies the whole picture through a memory context, because blockTransfer needs a context
        // as its source.
        blockTransfer(context, 0, 0, kSurfaceWidth, kSurfaceHeight, memory, 0, 0, kRopCopy);
        deleteContext(memory);
        // The bar advances 20 pixels per tick and wraps modulo 236, so it always fits inside the
        // 256-pixel width. For example, tick 12 gives 240 % 236 = 4.
        int32_t barX = (gDemo.ticks * 20) % (kSurfaceWidth - 20);
        fillBounds(context, Bounds{barX, 130, barX + 20, 150}, rgb(255, 255, 255));
        frameBounds(context, Bounds{0, 0, kSurfaceWidth, kSurfaceHeight}, rgb(0, 0, 0));
        char text[32];
        std::snprintf(text, sizeof text, "Tick %d", gDemo.ticks);
        selectObject(context, gDemo.font);
        setBackgroundMode(context, BackgroundMode::Transparent);
        setTextColor(context, rgb(255, 255, 0));
        drawTextAt(context, 8, 8, text);
        endPaint(window, &info);
        return 0;
    }
    case kMsgLeftButtonDown: {
        // Clicks leave a dot in the picture itself, so they survive repaints.
        BitmapDesc desc{};
        int32_t x = lowSigned(param), y = highSigned(param);
        // Only clicks at least 2 pixels from every edge paint the 5×5 black dot, so the loop never
        // indexes outside the bitmap. The row stride is taken as kSurfaceWidth pixels, which
        // matches the 256×4-byte rows.
        if (getBitmapDesc(gDemo.picture, &desc) && x >= 2 && y >= 2 &&
            x < kSurfaceWidth - 2 && y < kSurfaceHeight - 2)
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                    static_cast<uint32_t*>(desc.bits)[(y + dy) * kSurfaceWidth + x + dx] = 0;
        // Right and bottom are exclusive, so x-2..x+2 needs x+3.
        Bounds dot{x - 2, y - 2, x + 3, y + 3};
        invalidateBounds(window, &dot, false);
        return 0;
    }
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

MsgResult mainProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    switch (message) {
    case kMsgCreate:
        // Creates the surface as child id 100 at (12, 12). Returning -1 when it could not be made
        // lets createWindow fail in main.
        gDemo.surface = createWindow(0, "DemoSurface", "", kStyleChild | kStyleVisible, 12, 12,
                                     kSurfaceWidth, kSurfaceHeight, window, 100, nullptr,
                                     nullptr);
        setTimer(window, kTickTimer, kTickMs);
        return gDemo.surface != nullptr ? 0 : -1;
    case kMsgTimer:
        // The word carries the timer's id.
        if (word == kTickTimer) {
            ++gDemo.ticks;
            invalidateBounds(gDemo.surface, nullptr, false);
            if (gDemo.ticks >= gDemo.maxTicks) {
                killTimer(window, kTickTimer);
                updateWindow(gDemo.surface);            // the last frame, painted now
                // Closing by a posted message, rather than destroying the window here, lets main's
                // loop see kMsgUser and capture the screen while the window still exists.
                postMessage(window, kMsgUser, 0, 0);   // then close
            }
        }
        return 0;
    case kMsgUser:
        destroyWindow(window);
        return 0;
    case kMsgDestroy:
        // Posting quit makes getMessage in main return false, ending the loop.
        postQuitMessage(0);
        return 0;
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

int usage()
{
    std::fprintf(stderr,
                 "usage: platform_demo [--backend headless|sdl] [--ticks N] "
                 "[--screenshot FILE] [--checksum]\n");
    // Exit status 2 marks a usage error.
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    PlatformConfig config;
    config.screenWidth = 320;
    config.screenHeight = 240;
    config.title = "Smudra platform demo";
    std::string screenshot;
    bool checksum = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // An option that needs a value but comes last fails its i + 1 < argc test and falls
        // through to usage.
        if (option == "--backend" && i + 1 < argc) {
            std::string name = argv[++i];
            if (name == "headless")
                config.backend = Backend::Headless;
            else if (name == "sdl")
                config.backend = Backend::Sdl;
            else
                return usage();
        } else if (option == "--ticks" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which the range check rejects.
            gDemo.maxTicks = std::atoi(argv[++i]);
            if (gDemo.maxTicks < 1 || gDemo.maxTicks > 100000)
                return usage();
        } else if (option == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (option == "--checksum") {
            checksum = true;
        } else {
            return usage();
        }
    }
    std::string why;
    if (!initialise(config, &why)) {
        std::fprintf(stderr, "platform_demo: %s\n", why.c_str());
        return 1;
    }
    // The picture is built after initialise, since createBitmapSection needs the running layer.
    gDemo.font = createFont("DejaVu Sans", 18, kWeightBold);
    buildPicture();
    WindowClass surfaceClass;
    surfaceClass.name = "DemoSurface";
    surfaceClass.procedure = surfaceProc;
    surfaceClass.cursor = loadCursor(nullptr, kCursorArrow);
    WindowClass mainClass;
    mainClass.name = "DemoMain";
    mainClass.procedure = mainProc;
    mainClass.background = systemColorBackground(kColorFace);
    mainClass.cursor = loadCursor(nullptr, kCursorArrow);
    // The picture is checked here because buildPicture only leaves it null on failure.
    if (gDemo.picture == nullptr || !registerClass(surfaceClass) || !registerClass(mainClass)) {
        std::fprintf(stderr, "platform_demo: cannot set up the window classes\n");
        return 1;
    }
    // Grows the 280×184 client area (the surface plus 12 pixels on each side) to the outer size
    // that includes the caption and frame.
    Bounds outer = adjustBoundsForStyle(Bounds{0, 0, kSurfaceWidth + 24, kSurfaceHeight + 24},
                                        kStylePopup | kStyleCaption, 0);
    WindowHandle main = createWindow(kExStyleModalFrame, "DemoMain", "Smudra platform demo",
                                     kStylePopup | kStyleCaption | kStyleVisible, 20, 20,
                                     outer.width(), outer.height(), nullptr, 0, nullptr,
                                     nullptr);
    if (main == nullptr) {
        std::fprintf(stderr, "platform_demo: cannot create the window\n");
        return 1;
    }
    // The clicks are aimed at screen positions inside the surface, found from its client origin.
    // The final wait lasts one tick longer than the timer run, 550 ms at the default 10 ticks.
    if (activeBackend() == Backend::Headless) {
        // Two scripted clicks on the surface; the timer drives the rest.
        Point origin{0, 0};
        clientToScreen(gDemo.surface, &origin);
        for (Point at : {Point{40, 60}, Point{200, 100}}) {
            input::wait(20);
            input::pointerMove(origin.x + at.x, origin.y + at.y);
            input::buttonDown(input::Button::Left);
            input::buttonUp(input::Button::Left);
        }
        input::wait(uint32_t(gDemo.maxTicks) * kTickMs + kTickMs);
    }
    Message message;
    while (getMessage(&message, nullptr, 0, 0)) {
        // The close request follows the last frame: save it before the window goes.
        if (message.message == kMsgUser && message.window == main) {
            if (!screenshot.empty() && !input::saveScreenPng(screenshot, &why)) {
                std::fprintf(stderr, "platform_demo: %s\n", why.c_str());
                return 1;
            }
            if (checksum)
                std::printf("%016" PRIx64 "\n", input::screenChecksum());
        }
        translateMessage(&message);
        dispatchMessage(&message);
    }
    // Reports the backend in use and the ticks counted, which equal maxTicks after a normal run.
    std::printf("%s backend, %d ticks\n", backendName(activeBackend()), gDemo.ticks);
    shutdown();
    return 0;
}
