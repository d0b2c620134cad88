// The filter's main window, "Tänjverk": the modal dialog of a filtering run.
#pragma once

namespace smudra {

// Shows the main window over the disabled host window and runs its modal loop until OK,
// Cancel or a failure; leaves the answer in the module's result code (0 = OK, -128 = Cancel).
void runMainWindow();

}  // namespace smudra
