// The dialog's parts at the start and end of a filtering run and when the system colours
// change, each called directly in one fixed order: the display palette, the options panel,
// the tool registry, the tool bar, the tools, the preview view and the popup slider.
#pragma once

struct FilterRecord;

namespace smudra {

// Builds the palette from the host's interface colours (`record` may be null), registers the
// window classes and registers every tool in the registry's fixed order. A failure ends the
// sequence and reaches the caller.
void startDialogParts(const FilterRecord* record);
// Gives back what the run's parts hold, in the same order, and empties the tool registry. A
// failure ends the sequence and reaches the caller.
void endDialogParts();
// Redraws what depends on the system colours: the palette, the panel's button faces, the tool
// bar's faces and the popup slider's pictures.
void refreshDialogColours(const FilterRecord* record);

}  // namespace smudra
