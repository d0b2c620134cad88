// The options panel's operations that the mesh, the tools and the other windows call: the
// enabling of the commands that depend on the mesh, the number fields and the slider buttons.
#pragma once

#include <cstdint>

namespace smudra {

// The two number fields of the panel, each with its slider button.
enum class NumberField { Size, Pressure };

// Recomputes the enabled state of "Tina allt", "Återställ", "Rekonstruera" and the "Egen"
// entry from the current mesh.
void refreshEnabling();
// The mesh's warped state changed: Revert and Reconstruct follow it.
void setRevertEnabled(bool enabled);
void setReconstructEnabled(bool enabled);
// Shows the brush's current value in the field; without `force` nothing happens while that
// field is being edited.
void refreshNumber(NumberField field, bool force);
// Selects "ingen" in the channel list.
void selectNoChannel();
// Closes an open slider popup and redraws its button.
void closeSlider();
// Validates the number field being edited; true when it is valid or none is being edited.
bool commitActiveField();
// commitActiveField, closeSlider and, when valid, the focus back to the main window.
bool commitAndReleaseFocus();
// The flushed update bits (0x80 window created, 0x200 each loop pass).
void onPanelUiUpdate(std::uint32_t bits);

}  // namespace smudra
