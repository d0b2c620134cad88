// FIXME: stands in for the window system until the platform's windows and input driver are
// built; it refuses sessions, recording and the on-screen dialog with a clear message and
// answers the host's platform questions as a host without a screen would.
#include "editor/Screen.h"

namespace smudra::editor {

namespace {

class NoScreen final : public Screen {
public:
    intptr_t hostWindow() const override { return 0; }
    bool headless() const override { return true; }
    void showDocument(const Document&, const std::string&) override {}
    void holdKeys(const Session&) override {}
    void playSession(const Session&, const std::string&) override {}
    std::vector<std::string> screenshots() const override { return {}; }
    std::vector<std::string> sessionProblems() const override { return {}; }
    bool startRecording(const std::string&, std::string& error) override {
        error = "--record needs the window system, which this build does not have yet";
        return false;
    }
    bool finishRecording(std::string&) override { return true; }
    bool escapePressed() const override { return false; }
    int16_t penPressure() const override { return -1; }
    bool interfaceColour(int32_t, uint8_t[3]) const override { return false; }
    DisplayPixelsProc displayPixels() const override { return nullptr; }
};

}  // namespace

std::unique_ptr<Screen> openScreen(const Options& options, std::string& error) {
    if (!options.session.empty()) {
        error = "--session needs the window system, which this build does not have yet";
        return nullptr;
    }
    return std::make_unique<NoScreen>();
}

}  // namespace smudra::editor
