// The stage handlers of the dialog's parts, each in its slot of the fan-out: the display
// palette, the options panel, the tool registry, the tool bar, every brush and command tool,
// the preview view and the popup slider.
#pragma once

namespace smudra {

// Places every handler in its slot (library attach). False when a slot already holds a
// different handler; the others are placed all the same.
bool registerDialogStages();
// Empties the slots that hold these handlers (library detach).
void unregisterDialogStages();

}  // namespace smudra
