// Test helpers: a headless layer per test and a window class that records what it receives.
#pragma once

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

struct Received {
    platform::WindowHandle window;
    uint32_t message;
    platform::MsgWord word;
    platform::MsgLong param;
};

// Every message a recording window receives, in order.
std::vector<Received>& received();
// Messages of interest only (the ids in `ids`), as "name:message" strings for readable
// comparisons; names are the windows' titles.
std::vector<std::string> trace(const std::vector<uint32_t>& ids);
// A recording window class; its procedure logs and then does the default handling.
constexpr const char* kRecorderClass = "TestRecorder";

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::WindowHandle makeTopLevel(const char* title, platform::Bounds outer,
                                        uint32_t style = platform::kStylePopup |
                                                         platform::kStyleVisible,
                                        uint32_t exStyle = 0,
                                        platform::WindowHandle owner = nullptr);
    platform::WindowHandle makeChild(platform::WindowHandle parent, const char* title,
                                     platform::Bounds outer, int32_t id = 0);
    // Takes and dispatches every message available now; returns how many.
    int pumpAll();
    // The messages a getMessage loop takes until the quit message.
    std::vector<platform::Message> runUntilQuit();
};

}  // namespace testing_support
