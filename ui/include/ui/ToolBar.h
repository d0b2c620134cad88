// The tool bar's button state, set by the tools on every flush of the update bits: each brush
// tool enables its own button and shows it down exactly while it is the current tool.
#pragma once

#include <cstdint>

namespace smudra {

// Whether the button of `commandId` is enabled; false when no button has that id.
bool isButtonEnabled(std::int32_t commandId);
// Store the flag and redraw the button when it changes.
void setButtonEnabled(std::int32_t commandId, bool enabled);
void setButtonDown(std::int32_t commandId, bool down);

}  // namespace smudra
