// The tool bar ("WarpToolbarClass") and its tool tips ("WarpTipClass"): the ten brush buttons
// at w1. The tools set the button state on every flush of the update bits: each brush tool
// enables its own button and shows it down exactly while it is the current tool.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "tools/DialogRoles.h"

namespace smudra {

// Loads the button picture, builds the bar as a child of `mainWindow` at w1, asks the host
// whether tips are on, shows it.
void buildToolbar(platform::WindowHandle mainWindow);
// Module stages: 1 registers the classes; 2 unregisters them and frees the bar; 5 reloads the
// button picture.
void toolBarStage(std::int32_t stage);

// The entry of the button that sends `commandId`; -1 when none does or the bar is not built.
int findButton(std::int32_t commandId);
// Whether the button of `commandId` is enabled; false when no button has that id.
bool isButtonEnabled(std::int32_t commandId);
// Store the flag and redraw the button when it changes.
void setButtonEnabled(std::int32_t commandId, bool enabled);
void setButtonDown(std::int32_t commandId, bool down);

// The tool bar as the tools see it.
ToolBarRole& toolBarButtonsRole();

}  // namespace smudra
