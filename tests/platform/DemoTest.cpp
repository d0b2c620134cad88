// The demo program runs headless to its last frame, and that frame is the one we stored:
// same script, same pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Checksum of the demo's last headless frame (320 × 240), reviewed by eye when it was stored.
constexpr const char* kDemoChecksum = "72974bcd946dcbac";

std::string runDemo(const std::string& arguments, int* status)
{
    std::string command = std::string("'") + PLATFORM_DEMO_PATH + "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    *status = pclose(pipe);
    return output;
}

TEST(PlatformDemo, HeadlessFrameMatchesTheStoredChecksum)
{
    int status = -1;
    std::string first = runDemo("--backend headless --checksum", &status);
    ASSERT_EQ(status, 0) << first;
    EXPECT_EQ(first, std::string(kDemoChecksum) + "\nheadless backend, 10 ticks\n");
    std::string second = runDemo("--backend headless --checksum", &status);
    EXPECT_EQ(second, first);
}

TEST(PlatformDemo, RefusesBadArguments)
{
    for (const char* arguments : {"--backend nowhere", "--ticks 0", "--unknown"}) {
        int status = 0;
        runDemo(std::string(arguments) + " 2>/dev/null", &status);
        EXPECT_NE(status, 0) << arguments;
    }
}

}  // namespace
