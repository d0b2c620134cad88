// Starting and stopping the layer, the clock of the chosen backend, and waiting for messages:
// on the headless backend the wait runs the input script and moves the virtual clock, on the
// SDL backend it waits for real events.
#include "GraphicsInternal.h"

#include "SdlScreen.h"
#include "platform/InputDriver.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace detail {

// The layer lives for the whole process: threads may still touch it during exit.
Layer& layer()
{
    static Layer* instance = new Layer;
    return *instance;
}

Lock lockLayer()
{
    return Lock(layer().mutex);
}

uintptr_t newHandleValue()
{
    return layer().nextHandle++;
}

uint64_t now()
{
    Layer& l = layer();
    if (l.backend == Backend::Headless)
        return l.virtualNow;
    return sdlTicks() - l.clockBase;
}

bool isUiThread()
{
    return std::this_thread::get_id() == layer().uiThread;
}

uint64_t nextScriptDue();
void resetGraphics(const PlatformConfig& config);

namespace {

bool startLocked(const PlatformConfig& requested, std::string* whyNot, bool implicit)
{
    Layer& l = layer();
    if (l.initialised)
        return true;
    PlatformConfig config = requested;
    if (config.screenWidth <= 0 || config.screenHeight <= 0 || config.screenWidth > 16384 ||
        config.screenHeight > 16384 || (config.bitsPerPixel != 32 && config.bitsPerPixel != 8)) {
        if (whyNot != nullptr)
            *whyNot = "screen must be 1-16384 pixels each way and 8 or 32 bits deep";
        return false;
    }
    Backend choice = config.backend;
    bool explicitChoice = choice != Backend::Auto;
    if (choice == Backend::Auto) {
        const char* env = std::getenv("SMUDRA_BACKEND");
        if (env != nullptr && std::strcmp(env, "sdl") == 0)
            choice = Backend::Sdl;
        else if (env != nullptr && std::strcmp(env, "headless") == 0)
            choice = Backend::Headless;
        else if (!implicit && (std::getenv("DISPLAY") != nullptr ||
                               std::getenv("WAYLAND_DISPLAY") != nullptr))
            choice = Backend::Sdl;
        else
            choice = Backend::Headless;
    }
    l.uiThread = std::this_thread::get_id();
    if (choice == Backend::Sdl) {
        // On a desktop the screen is the display's own usable area, so the backend sizes it.
        std::string reason;
        l.backend = Backend::Sdl;
        l.clockBase = sdlTicks();
        PlatformConfig desktop = config;
        l.sdl = SdlScreen::open(desktop, &reason);
        if (l.sdl == nullptr) {
            if (explicitChoice) {
                if (whyNot != nullptr)
                    *whyNot = "cannot start the sdl backend: " + reason;
                return false;
            }
            choice = Backend::Headless;   // no display after all
        } else {
            config = desktop;
        }
    }
    l.config = config;
    resetGraphics(config);
    l.backend = choice;
    l.config.backend = choice;
    l.virtualNow = 0;
    l.scriptEnd = 0;
    l.initialised = true;
    return true;
}

}  // namespace

void ensureStarted()
{
    Layer& l = layer();
    Lock lock(l.mutex);
    if (!l.initialised)
        startLocked(PlatformConfig{}, nullptr, true);
}

}  // namespace detail

using namespace detail;

bool initialise(const PlatformConfig& config, std::string* whyNot)
{
    Lock lock = lockLayer();
    return startLocked(config, whyNot, false);
}

bool isInitialised()
{
    Lock lock = lockLayer();
    return layer().initialised;
}

Backend activeBackend()
{
    return withLayer([&]() -> Backend {
        return layer().backend;
    });
}

int32_t interfaceScale()
{
    return withLayer([&]() -> int32_t {
        const Layer& l = layer();
        return l.sdl != nullptr ? l.sdl->scale() : 1;
    });
}

const char* backendName(Backend backend)
{
    switch (backend) {
    case Backend::Headless: return "headless";
    case Backend::Sdl: return "sdl";
    case Backend::Auto: return "auto";
    }
    return "auto";
}

void shutdown()
{
    {
        Lock lock = lockLayer();
        if (!layer().initialised)
            return;
    }
    for (;;) {
        WindowHandle top = nullptr;
        {
            Lock lock = lockLayer();
            if (!layer().topLevels.empty())
                top = layer().topLevels.front();
        }
        if (top == nullptr)
            break;
        if (!destroyWindow(top)) {
            Lock lock = lockLayer();
            auto& list = layer().topLevels;
            list.erase(std::remove(list.begin(), list.end(), top), list.end());
        }
    }
    Lock lock = lockLayer();
    Layer& l = layer();
    l.windows.clear();
    l.topLevels.clear();
    l.classes.clear();
    l.timers.clear();
    l.queues.clear();
    std::memset(l.keys, 0, sizeof l.keys);
    l.pointer = Point{};
    l.pen = -1;
    l.capture = l.focus = l.active = l.captionDrag = nullptr;
    l.cursor = nullptr;
    l.script.clear();
    l.scriptEnd = 0;
    l.exhausted = 0;
    shutdownGraphics();
    l.cursors.clear();
    l.runningPasses = 0;
    l.lockstep.notify_all();   // sleeping threads wake and go on in real time
    l.arrowCursor = l.waitCursor = nullptr;
    l.sdl.reset();
    l.initialised = false;
}

uint64_t input::presentedFrames()
{
    return withLayer([&]() -> uint64_t {
        const Layer& l = layer();
        return l.sdl != nullptr ? l.sdl->presentedFrames() : 0;
    });
}

void detail::keepScreenAlive()
{
    Layer& l = layer();
    SdlScreen* sdl = nullptr;
    {
        Lock lock = lockLayer();
        if (l.backend != Backend::Sdl || l.sdl == nullptr || !isUiThread())
            return;
        sdl = l.sdl.get();
    }
    sdl->keepAlive();
}

void waitMessage()
{
    withLayer([&](Lock& lock) {
        Layer& l = layer();
        for (;;) {
            if (hasWaitingMessage(lock))
                return;
            bool ui = isUiThread();
            if (l.backend == Backend::Headless) {
                if (ui) {
                    if (advanceScript(lock))
                        continue;
                    // The script is used up: end the waiting loop instead of hanging, after the
                    // observer has seen what was left waiting (it runs unlocked, as it may ask
                    // about windows).
                    if (std::function<void()> observer = exhaustionObserver()) {
                        lock.unlock();
                        observer();
                        lock.lock();
                    }
                    ++l.exhausted;
                    ThreadQueue& queue = currentQueue();
                    queue.quit = true;
                    return;
                }
                currentQueue().wake.wait_for(lock, std::chrono::milliseconds(20));
                continue;
            }
            if (ui && l.sdl != nullptr) {
                if (advanceScript(lock)) {
                    // The script's last event may queue nothing (a callback that only sends): the
                    // wait ends there, so a caller driving the script sees it finish instead of
                    // waiting on real input that may never come. getMessage simply waits again.
                    if (l.script.empty())
                        return;
                    continue;
                }
                uint64_t clock = now();
                uint64_t next = std::min(nextTimerDue(), nextScriptDue());
                uint32_t timeout = next <= clock ? 0 : uint32_t(std::min<uint64_t>(next - clock, 16));
                lock.unlock();
                l.sdl->pump(timeout);
                lock.lock();
                continue;
            }
            currentQueue().wake.wait_for(lock, std::chrono::milliseconds(10));
        }
    });
}

}  // namespace platform
