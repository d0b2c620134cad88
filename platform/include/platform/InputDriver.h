// The headless input driver: a timed script of input events that the layer consults whenever
// the application waits with an empty queue, and access to the screen's pixels.
//
// Events run in the order they were queued. A wait advances the script's time; every other
// event happens at the script time reached so far. When the application waits, the layer
// advances the virtual clock to the earlier of the next event and the next timer. When the
// script is used up and the queue is empty, the layer posts a quit message to the waiting
// thread (and counts it, see scriptExhaustedCount), so a modal loop can never hang. Threads
// that sleep through sleepFor wake on the same clock in lockstep (see Kernel.h).
//
// On the SDL backend the same events are applied in real time next to the real input.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::input {

enum class Button { Left, Right, Middle };

void pointerMove(int32_t screenX, int32_t screenY);
void buttonDown(Button button);
void buttonUp(Button button);
// Virtual-key codes of Messages.h.
void keyDown(uint32_t virtualKey);
void keyUp(uint32_t virtualKey);
// UTF-8 text typed as character messages to the focus window, one per code point.
void typeText(const std::string& text);
// 0-32767, or -1 for no pen.
void penPressure(int32_t pressure);
void wait(uint32_t ms);
// Runs on the waiting thread when the script reaches it (to save the screen, to look up a
// window's position, or to queue more events).
void callback(std::function<void()> action);

// Every input the layer hands to its windows, from the device or from the script, as it is
// delivered: what a recorder needs to write a session that plays back the same input.
struct DeliveredInput {
    enum class Kind { Move, ButtonDown, ButtonUp, KeyDown, KeyUp, Text, Pen } kind = Kind::Move;
    int32_t x = 0, y = 0;      // Move: screen position
    int32_t value = 0;         // ButtonDown/Up: 0 left, 1 right, 2 middle; KeyDown/Up: virtual
                               // key; Pen: 0-32767 or -1
    std::string text;          // Text: UTF-8
};
// Called on the UI thread before each delivery, with no layer lock held; an empty function
// stops observing. One observer at a time.
void observeDelivery(std::function<void(const DeliveredInput&)> observer);

// Called on the waiting thread when a wait finds the script used up, just before the layer
// ends that waiting loop, with no layer lock held: the windows then open are what the script's
// input left waiting. An empty function stops observing. One observer at a time.
void observeExhaustion(std::function<void()> observer);

// Events not yet run.
size_t pendingEvents();
void clearEvents();
// How many times the layer found the script used up while the application waited.
uint32_t scriptExhaustedCount();

// ---- Screen --------------------------------------------------------------------------------

Size screenSize();
int32_t screenBitsPerPixel();
// The composed screen as 0x00RRGGBB words, row-major top down (width × height).
std::vector<uint32_t> readScreen();

// A copy of one rectangle of the screen taken at one moment, then read pixel by pixel. Take one
// per check and read it as often as needed: copying the screen per pixel read costs a full
// screen of memory traffic each time.
class ScreenSnapshot {
public:
    // What a point outside the copied rectangle (or off the screen) reads as.
    static constexpr uint32_t kOutside = 0xFFFFFFFFu;

    // The whole screen.
    ScreenSnapshot();
    // The part of `area` (screen coordinates) that lies on the screen.
    explicit ScreenSnapshot(const Bounds& area);

    // 0x00RRGGBB at a screen point, or kOutside.
    uint32_t pixel(int32_t screenX, int32_t screenY) const;
    // The copied rectangle, clipped to the screen.
    const Bounds& area() const { return area_; }
    // Row-major over area(), top down.
    const std::vector<uint32_t>& pixels() const { return pixels_; }

private:
    Bounds area_;
    std::vector<uint32_t> pixels_;
};
// Writes the screen as an 8-bit RGB PNG, atomically (a temporary file beside it, renamed).
bool saveScreenPng(const std::string& path, std::string* whyNot = nullptr);
// FNV-1a over the screen's 0x00RRGGBB words (little-endian bytes), for stored checksums.
uint64_t screenChecksum();
// Frames the SDL backend has shown on the display so far (0 on the headless backend): the
// display gets a frame only when the screen changed or the window lost what it showed.
uint64_t presentedFrames();

}  // namespace platform::input
