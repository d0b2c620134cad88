// Session files, with any text.
//   - a refused session says which line ("line N: ...");
//   - an accepted one keeps every number in its documented range (waits 0-3 600 000 ms,
//     coordinates within ±100 000 pixels, drag steps 1-10 000, pressure 0-255 or none), names only
//     known keys (codes 1-255), plain .png screenshot names, and no more events than the limit; line numbers
//     never go backwards.
#include <cstdint>
#include <string>

#include "editor/PreviewGeometry.h"
#include "editor/Session.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

void checkEvent(const smudra::editor::SessionEvent& event, std::int32_t& lastLine) {
    using namespace smudra::editor;
    FUZZ_CHECK(event.line >= lastLine && event.line >= 1, "line numbers go backwards");
    lastLine = event.line;
    // @image positions are kept in thousandths of a pixel; the range is the same in pixels.
    const std::int64_t unit = event.target.kind == SessionTarget::Kind::Image ? kImageUnitsPerPixel : 1;
    const auto coordinate = [unit](std::int32_t value) {
        return value >= -kMaxSessionCoordinate * unit && value <= kMaxSessionCoordinate * unit;
    };
    FUZZ_CHECK(coordinate(event.x1) && coordinate(event.y1) && coordinate(event.x2) && coordinate(event.y2),
               "a coordinate out of range");
    FUZZ_CHECK(event.ms >= 0 && event.ms <= kMaxSessionWaitMs, "a time out of range");
    switch (event.action) {
    case SessionAction::Drag:
        FUZZ_CHECK(event.steps >= 1 && event.steps <= kMaxDragSteps, "drag steps out of range");
        break;
    case SessionAction::Pressure:
        FUZZ_CHECK(event.pressure >= -1 && event.pressure <= 255, "a pressure out of range");
        break;
    case SessionAction::Key:
        FUZZ_CHECK(!event.keys.empty(), "a key line without a key");
        for (std::uint32_t key : event.keys) FUZZ_CHECK(key != 0 && key < 256, "an unknown key code");
        break;
    case SessionAction::Screenshot:
        FUZZ_CHECK(validScreenshotName(event.text), "a screenshot name with a folder or without .png");
        break;
    default: break;
    }
    if (event.target.kind == SessionTarget::Kind::WindowClass)
        FUZZ_CHECK(!event.target.className.empty() && event.target.classIndex >= 0, "an empty window class target");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace smudra::editor;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Session session;
    std::string error;
    if (!parseSession(text, session, error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0, "a refused session does not say where");
        return 0;
    }
    FUZZ_CHECK(session.beforeStart.size() + session.events.size() <= kMaxSessionEvents, "more events than the limit");
    // Each list keeps the file's order; the held keys come from lines before the first wait.
    std::int32_t lastLine = 1;
    for (const SessionEvent& event : session.beforeStart) {
        FUZZ_CHECK(event.action == SessionAction::Key && event.motion == KeyMotion::Down,
                   "something other than a key press is held before the start");
        checkEvent(event, lastLine);
    }
    lastLine = 1;
    for (const SessionEvent& event : session.events) checkEvent(event, lastLine);
    return 0;
}
