// Where every control of the main window sits (LayoutTable, w0-w36) and which key selects
// which tool (ShortcutTable), both read from the string resources at the start of a run into
// the dialog state.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "module/CommandIds.h"

namespace smudra {

// The entries w0-w36 by what they place. The numbers are the settings lines' own (line 741 + n);
// never renumber. The spare entries are read like the others but place nothing.
enum LayoutEntry : int {
    kLayoutClientArea = 0,  // the design client area; adaptLayout makes it the real one
    kLayoutToolBar = 1,     // the tool bar's top-left corner
    kLayoutView = 2,        // the preview view
    kLayoutOk = 3,          // the first entry right of the view
    kLayoutCancel = 4,
    kLayoutRevert = 5,
    kLayoutToolGroup = 6,
    kLayoutSizeLabel = 7,
    kLayoutPressureLabel = 8,
    kLayoutSizeField = 9,
    kLayoutPressureField = 10,
    kLayoutSizeSliderButton = 11,
    kLayoutPressureSliderButton = 12,
    kLayoutSpare13 = 13,
    kLayoutReconstructionGroup = 14,  // also where the popup slider keeps to the panel's left edge
    kLayoutMethodList = 15,
    kLayoutInvert = 16,
    kLayoutThawAll = 17,
    kLayoutReconstruct = 18,
    kLayoutMethodLabel = 19,
    kLayoutSpare20 = 20,
    kLayoutSpare21 = 21,
    kLayoutSpare22 = 22,
    kLayoutStylus = 23,
    kLayoutFreezeGroup = 24,
    kLayoutDisplayGroup = 25,
    kLayoutShowFrozen = 26,
    kLayoutShowImage = 27,
    kLayoutShowMesh = 28,
    kLayoutMeshSizeList = 29,
    kLayoutMeshColourList = 30,
    kLayoutFreezeColourList = 31,
    kLayoutMeshSizeLabel = 32,
    kLayoutMeshColourLabel = 33,
    kLayoutFreezeColourLabel = 34,
    kLayoutChannelLabel = 35,
    kLayoutChannelList = 36,
};
inline constexpr int kLayoutEntries = 37;

// Rectangles in client coordinates of the main window, indexed by LayoutEntry.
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
// Enter → OK, Backspace → Delete (no tool acts on it), then the end.
inline constexpr ShortcutTable kDefaultShortcuts = {{
    {'W', kToolWarp},
    {'R', kToolTwirlClockwise},
    {'L', kToolTwirlCounterClockwise},
    {'P', kToolPucker},
    {'B', kToolBloat},
    {'S', kToolShiftPixels},
    {'M', kToolReflect},
    {'E', kToolReconstruct},
    {'F', kToolFreeze},
    {'T', kToolThaw},
    {27, kCommandCancel},
    {13, kCommandOk},
    {8, kCommandDelete},
    {0, 0},
}};

// Reads lines 741-777 into the dialog state's w0-w36 (from zero, so a second run starts from the design values
// again), widens the two slider buttons one pixel to the left, and takes each tool
// letter from the first character of lines 882-891 (an empty value gives key 0).
void loadLayout();

// The command of the first entry with `key`, looking no further than the first key 0;
// 0 when there is none. The key is compared as given (callers upper-case letters).
std::int32_t findShortcut(std::uint8_t key);

}  // namespace smudra
