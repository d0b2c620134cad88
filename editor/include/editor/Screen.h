// The editor's link to the platform's window system: starting the backend, the host window the
// filter's dialog is owned by, the input a session feeds in, and what the host answers from
// the platform (Escape for abort, pen pressure, system colours, display pixels).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/CommandLine.h"
#include "editor/Document.h"
#include "editor/PreviewGeometry.h"
#include "editor/Session.h"
#include "sdk/FilterRecord.h"

namespace smudra::editor {

class Screen {
public:
    virtual ~Screen() = default;

    // The host window handle placed in the filter record's platform data.
    virtual intptr_t hostWindow() const = 0;
    virtual bool headless() const = 0;
    // Shows the document in the host window (its composite, converted for display, fitted to
    // the window so it shows beside the dialog), painted at once so the window is never black
    // behind the filter's dialog.
    virtual void showDocument(const Document& document, const std::string& title) = 0;
    // Draws the apply's progress as a bar along the bottom of the host window, at once (no
    // messages are handled while the apply runs). `done` of `total` steps.
    virtual void showProgress(int32_t done, int32_t total) = 0;
    // Applies the key-downs a session holds before the filter starts, immediately.
    virtual void holdKeys(const Session& session) = 0;
    // Queues a session's events; screenshots are written into `screenshotFolder`.
    virtual void playSession(const Session& session, const std::string& screenshotFolder) = 0;
    // Screenshots the session wrote, and the events it could not carry out, as messages.
    virtual std::vector<std::string> screenshots() const = 0;
    // Lines of a session the filter closed before (a leftover release, wait or move is not
    // one) come back as problems too.
    virtual std::vector<std::string> sessionProblems() const = 0;
    // The filter's window waited for input that never came: the scripted input (a session's,
    // or none at all headless) ran out while it waited, so the run ended without anyone
    // closing the dialog.
    virtual bool inputRanOut() const = 0;
    // The filter's message box (or other dialog) that was still open when the scripted input
    // ran out, as "caption: text"; "" when none was.
    virtual std::string unansweredMessage() const = 0;
    // Where the picture lies in the filter's preview, for @image lines and for recording
    // strokes over the preview; read when a line plays or an event is recorded, so it may be
    // learned while the filter runs. Null forgets it.
    virtual void followPreview(const PreviewGeometry* geometry) = 0;
    // Starts writing every input event the windows receive to `path` as a session, the moment
    // it is delivered (so the click or key that closes the filter is in it too); false with a
    // reason. Pointer positions over the preview are written as @image positions.
    virtual bool startRecording(const std::string& path, std::string& error) = 0;
    virtual bool finishRecording(std::string& error) = 0;
    virtual bool escapePressed() const = 0;
    virtual int16_t penPressure() const = 0;  // 0–255, −1 none
    virtual bool interfaceColour(int32_t index, uint8_t rgb[3]) const = 0;
    virtual DisplayPixelsProc displayPixels() const = 0;
};

// Starts the platform with the backend the options ask for (headless for a session unless
// --screen). Null with a reason when it cannot start.
std::unique_ptr<Screen> openScreen(const Options& options, std::string& error);

}  // namespace smudra::editor
