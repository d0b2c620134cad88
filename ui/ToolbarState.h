// The tool bar's state, shared by the bar window (ToolBar.cpp) and its tip (ToolTip.cpp).
// Nothing outside the tool bar includes it.
#pragma once

#include <cstdint>

#include "core/ObjPtr.h"
#include "core/Rect.h"
#include "imaging/Pic.h"
#include "platform/Types.h"

namespace smudra::toolbar {

enum ButtonKind : std::int32_t {
    kPushButton = 1,     // pops back up after a click
    kToolButton = 2,     // stays down
    kSeparator = 3,
    kWideSeparator = 4,
};

struct ButtonEntry {
    std::int32_t image;      // row of the button picture
    std::int32_t commandId;
    std::int32_t kind;       // ButtonKind
    std::uint32_t tipTextId;
    std::uint8_t enabled;
    std::uint8_t down;
};

inline constexpr int kEntryCount = 14;
inline constexpr std::int32_t kBarWidth = 28;

enum class TipState : std::uint8_t { Idle, Waiting, Shown, Leaving, Suppressed };

struct ToolbarState {
    platform::WindowHandle window = nullptr;
    platform::WindowHandle tipWindow = nullptr;
    ButtonEntry entries[kEntryCount] = {};
    Rect buttons[kEntryCount] = {};  // tool bar client coordinates; empty for separators
    Rect groups[kEntryCount] = {};
    int groupCount = 0;
    std::int32_t height = 0;
    TipState tipState = TipState::Idle;
    int hover = -1;
    std::uint32_t entered = 0;       // sixtieths of a second
    int pressDepth = 0;
    int pressed = -1;
    ObjPtr<Pic> faces;               // the TOOLCAPS picture
};

ToolbarState& state();

// The entry whose button holds the point (tool bar client coordinates); -1 for none.
int hitTest(platform::Point point);

// ---- Tips (ToolTip.cpp) --------------------------------------------------------------------
bool registerTipClass();
void unregisterTipClass();
platform::WindowHandle createTipWindow(platform::WindowHandle toolbarWindow);
// Feeds a pointer or timer message at a point in tool bar coordinates to the tip logic.
void feedTipLogic(std::uint32_t message, platform::Point point);
// Hides the tip, idle, no button.
void resetTip();

}  // namespace smudra::toolbar
