// Where every control of the main window sits (LayoutTable, w0-w36) and which key selects
// which tool (ShortcutTable), both read from the string resources at the start of a run into
// the dialog state.
#pragma once

#include <cstdint>

#include "core/Rect.h"

namespace smudra {

inline constexpr int kLayoutEntries = 37;

// Rectangles in client coordinates of the main window; w0 is the design client area.
struct LayoutTable {
    Rect w[kLayoutEntries];
};

struct ShortcutEntry {
    std::uint8_t key;  // upper-case letter or control character; 0 ends the table
    std::int32_t commandId;
};
inline constexpr int kShortcutToolLetters = 10;
inline constexpr int kShortcutEntries = 13;  // followed by the terminating entry

struct ShortcutTable {
    ShortcutEntry entries[kShortcutEntries + 1];
};
// Tool letters (replaced from the resources by loadLayout), then Escape → Cancel,
// Enter → OK, Backspace → 106 (no tool acts on it), then the end.
inline constexpr ShortcutTable kDefaultShortcuts = {{
    {'W', 40023}, {'R', 40029}, {'L', 40030}, {'P', 140}, {'B', 1003},
    {'S', 40037}, {'M', 40039}, {'E', 40026}, {'F', 40027}, {'T', 40028},
    {27, 2},      {13, 1},      {8, 106},     {0, 0},
}};

// Reads lines 741-777 into the dialog state's w0-w36 (from zero, so a second run starts from the design values
// again), widens the two slider buttons w11 and w12 one pixel to the left, and takes each tool
// letter from the first character of lines 882-891 (an empty value gives key 0).
void loadLayout();

// The command of the first entry with `key`, looking no further than the first key 0;
// 0 when there is none. The key is compared as given (callers upper-case letters).
std::int32_t findShortcut(std::uint8_t key);

}  // namespace smudra
