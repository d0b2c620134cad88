// Session files: scripted input, one event a line. The whole file is parsed and checked before
// anything runs, so a malformed line stops the command with its line number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace smudra::editor {

enum class SessionAction {
    Wait, Move, Down, Up, Click, Drag, Key, Type, Pressure, Screenshot,
    Close,      // the system close command to the active top-level window
    SysColors,  // a system-colour change, every window repainted with erase
};
enum class SessionButton { Left, Right };
enum class KeyMotion { Press, Down, Up };

// Where coordinates are measured from. @image positions are the picture's own pixels, placed
// through the filter's preview when the line plays; they are held in thousandths of a pixel
// (kImageUnitsPerPixel) and may carry up to three decimals in the file.
struct SessionTarget {
    enum class Kind { Screen, Control, WindowClass, Image } kind = Kind::Screen;
    int32_t controlId = 0;
    std::string className;
    int32_t classIndex = 0;  // @Class:N: the N-th child of that class (from 1); 0: the first
                             // window of that class, top-level or child
};

struct SessionEvent {
    SessionAction action = SessionAction::Wait;
    int32_t line = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool hasPoint = false;  // click: coordinates given (else the target's centre; for @image
                            // the picture's centre)
    SessionButton button = SessionButton::Left;
    int32_t steps = 10;  // drag
    int32_t ms = 0;      // wait; drag duration
    std::vector<uint32_t> keys;  // key: modifiers first, then the key (virtual-key codes)
    KeyMotion motion = KeyMotion::Press;
    std::string text;      // type: the text; screenshot: the file name
    int32_t pressure = -1;  // 0–255, or −1 for none
    SessionTarget target;
};

struct Session {
    // Key-down lines before the first wait: held before the filter starts.
    std::vector<SessionEvent> beforeStart;
    std::vector<SessionEvent> events;
};

// Limits that keep a session file's numbers and sizes sane.
inline constexpr int32_t kMaxSessionCoordinate = 100000;
inline constexpr int32_t kMaxSessionWaitMs = 3600000;
inline constexpr int32_t kMaxDragSteps = 10000;
inline constexpr size_t kMaxSessionLineBytes = 4096;
inline constexpr size_t kMaxSessionEvents = 200000;

// Parses `text`; false with "line N: what is wrong" in `error`.
bool parseSession(const std::string& text, Session& session, std::string& error);

// Reads and parses a session file (at most a few megabytes).
bool loadSession(const std::string& path, Session& session, std::string& error);

// The virtual-key code of one key name ("Enter", "F4", "Z", …); 0 when unknown.
uint32_t virtualKeyForName(const std::string& name);

// A screenshot name is a plain file name ending in .png: no folders, no leading dot.
bool validScreenshotName(const std::string& name);

}  // namespace smudra::editor
