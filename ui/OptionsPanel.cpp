// The options panel's operations, until the panel lands.
#include "ui/OptionsPanel.h"

namespace smudra {

// FIXME: do-nothing until the options panel replaces them; no panel exists yet, so there is
// nothing to build, enable, show or commit (a field that does not exist is never invalid).
void buildPanel(platform::WindowHandle /*mainWindow*/) {}
void moveControls() {}
bool handlePanelMessage(std::uint32_t /*message*/, platform::MsgWord /*word*/,
                        platform::MsgLong /*param*/) {
    return false;
}
void onPanelUiUpdate(std::uint32_t /*bits*/) {}
void optionsPanelStage(std::int32_t /*stage*/) {}
void refreshEnabling() {}
void setRevertEnabled(bool /*enabled*/) {}
void setReconstructEnabled(bool /*enabled*/) {}
void refreshNumber(NumberField /*field*/, bool /*force*/) {}
void selectNoChannel() {}
void closeSlider() {}
bool commitActiveField() { return true; }
bool commitAndReleaseFocus() { return true; }
void focusMainWindow() {}
void setChecksFromSettings() {}
void selectListsFromSettings() {}
PanelControl panelControlOf(platform::WindowHandle /*window*/) { return PanelControl::None; }
platform::WindowHandle panelControlWindow(PanelControl /*control*/) { return nullptr; }
bool isPanelControlEnabled(PanelControl /*control*/) { return true; }
bool channelsPresent() { return false; }
bool isSliderOpen() { return false; }
bool activeNumberField(NumberField& /*field*/) { return false; }
void clearActiveNumberField() {}
void focusNumberField(NumberField /*field*/) {}
bool isNumberFieldValid(NumberField /*field*/) { return true; }

namespace {

// The panel's operations as the tools reach them.
class OptionsPanelRole final : public PanelRole {
public:
    void refreshEnabling() override { smudra::refreshEnabling(); }
    void selectNoChannel() override { smudra::selectNoChannel(); }
    void closeSlider() override { smudra::closeSlider(); }
    bool commitActiveField() override { return smudra::commitActiveField(); }
    bool commitAndReleaseFocus() override { return smudra::commitAndReleaseFocus(); }
    void focusMainWindow() override { smudra::focusMainWindow(); }
    void refreshNumber(NumberField field, bool force) override { smudra::refreshNumber(field, force); }
    void setChecksFromSettings() override { smudra::setChecksFromSettings(); }
    void selectListsFromSettings() override { smudra::selectListsFromSettings(); }
    void onUiUpdate(std::uint32_t bits) override { onPanelUiUpdate(bits); }
};

OptionsPanelRole gRole;

}  // namespace

PanelRole& optionsPanelRole() { return gRole; }

}  // namespace smudra
