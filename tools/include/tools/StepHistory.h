// The dialog's history of steps: the run's MeshHistory, reached by the tools, the panel and the
// keyboard so every change of the mesh or its freeze mask becomes one step, and Ctrl+Z and the
// stepping keys move through them in agreement.
#pragma once

#include "mesh/MeshHistory.h"

namespace smudra {

// The run sets the history of its mesh while the mesh exists, and null after.
void setStepHistory(MeshHistory* history);
MeshHistory* stepHistory();

// After a stroke or whole-mesh command that began with the mesh's beginStroke: one step for
// what it changed. Nothing outside a run.
MeshHistory::Change recordStep();
// Ctrl+Z: the one-level toggle, followed by the history's cursor.
MeshHistory::Change toggleUndo();
// Ctrl+Alt+Z and Ctrl+Shift+Z.
MeshHistory::Change stepBack();
MeshHistory::Change stepForward();

}  // namespace smudra
