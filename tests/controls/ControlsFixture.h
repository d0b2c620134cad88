// A headless layer with the standard controls, a parent window that records what its controls
// tell it, and helpers that drive the pointer and keyboard through the input driver.
#pragma once

#include "platform/Platform.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/InputDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace controls_test {

using namespace platform;

struct Notification {
    int32_t id;
    uint32_t code;
    WindowHandle control;
    bool operator==(const Notification&) const = default;
};

struct Recorder {
    std::vector<Notification> commands;
    std::vector<DrawItemInfo> drawItems;
    int leftPresses = 0;   // presses that reached the parent itself
};

// The recorder the parent window's procedure writes to.
Recorder& recorder();

// Runs the queued input and every message it causes, then returns (never waits for more).
void pump();
// Queue pointer and key events; positions are client points of `window`.
void queueMove(WindowHandle window, int32_t x, int32_t y);
void queuePress(WindowHandle window, int32_t x, int32_t y);
void queueRelease(WindowHandle window, int32_t x, int32_t y);
void queueClick(WindowHandle window, int32_t x, int32_t y);
void queueKey(uint32_t key);
// Holds `modifier` around a key.
void queueChord(uint32_t modifier, uint32_t key);
std::string textOf(WindowHandle window);
// The notifications the recorder holds from one control.
std::vector<Notification> commandsFrom(WindowHandle control);
// The screen pixel (0x00RRGGBB) at a client point of `window`, or 0xFFFFFFFF off the screen.
// Reads just that pixel; for many pixels take a ClientPixels once.
uint32_t screenPixel(WindowHandle window, int32_t x, int32_t y);

// The screen under a window's client area, copied once, then read at client points.
class ClientPixels {
public:
    explicit ClientPixels(WindowHandle window);
    // 0x00RRGGBB, or 0xFFFFFFFF outside the client area or off the screen.
    uint32_t operator()(int32_t x, int32_t y) const { return shot_.pixel(origin_.x + x, origin_.y + y); }

private:
    static Point originOf(WindowHandle window);
    Point origin_;
    input::ScreenSnapshot shot_;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A visible child of the parent window; position in parent client coordinates.
    WindowHandle makeControl(const char* className, const char* text, uint32_t style, int32_t x,
                             int32_t y, int32_t width, int32_t height, int32_t id);

    WindowHandle parent_ = nullptr;
};

}  // namespace controls_test
