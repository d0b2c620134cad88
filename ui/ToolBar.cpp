// The tool bar's operations, until the tool bar lands.
#include "ui/ToolBar.h"

namespace smudra {

// FIXME: do-nothing until the tool bar window (WarpToolbarClass) replaces them; no button
// exists yet, so none is enabled.
void buildToolbar(platform::WindowHandle /*mainWindow*/) {}
void toolBarStage(std::int32_t /*stage*/) {}
bool isButtonEnabled(std::int32_t /*commandId*/) { return false; }
void setButtonEnabled(std::int32_t /*commandId*/, bool /*enabled*/) {}
void setButtonDown(std::int32_t /*commandId*/, bool /*down*/) {}

namespace {

// The buttons as the tools reach them.
class ToolBarButtons final : public ToolBarRole {
public:
    bool isButtonEnabled(std::int32_t commandId) const override { return smudra::isButtonEnabled(commandId); }
    void setButtonEnabled(std::int32_t commandId, bool enabled) override {
        smudra::setButtonEnabled(commandId, enabled);
    }
    void setButtonDown(std::int32_t commandId, bool down) override { smudra::setButtonDown(commandId, down); }
};

ToolBarButtons gRole;

}  // namespace

ToolBarRole& toolBarButtonsRole() { return gRole; }

}  // namespace smudra
