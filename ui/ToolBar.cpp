// The tool bar's button state, until the tool bar lands.
#include "ui/ToolBar.h"

namespace smudra {

// FIXME: do-nothing until the tool bar window (WarpToolbarClass) replaces them; no button
// exists yet, so none is enabled.
bool isButtonEnabled(std::int32_t /*commandId*/) { return false; }
void setButtonEnabled(std::int32_t /*commandId*/, bool /*enabled*/) {}
void setButtonDown(std::int32_t /*commandId*/, bool /*down*/) {}

}  // namespace smudra
