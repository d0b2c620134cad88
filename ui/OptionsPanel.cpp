// The options panel's operations, until the panel lands.
#include "ui/OptionsPanel.h"

namespace smudra {

// FIXME: do-nothing until the options panel replaces them; no panel exists yet, so there is
// nothing to enable, show or commit (a field that does not exist is never invalid).
void refreshEnabling() {}
void setRevertEnabled(bool /*enabled*/) {}
void setReconstructEnabled(bool /*enabled*/) {}
void refreshNumber(NumberField /*field*/, bool /*force*/) {}
void selectNoChannel() {}
void closeSlider() {}
bool commitActiveField() { return true; }
bool commitAndReleaseFocus() { return true; }
void onPanelUiUpdate(std::uint32_t /*bits*/) {}

}  // namespace smudra
