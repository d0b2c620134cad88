// The run's history of steps as the tools and the dialog reach it.
#include "tools/StepHistory.h"

#include "mesh/Mesh.h"

namespace smudra {
namespace {

MeshHistory* gHistory = nullptr;

}  // namespace

void setStepHistory(MeshHistory* history) { gHistory = history; }
MeshHistory* stepHistory() { return gHistory; }

MeshHistory::Change recordStep() {
    if (gHistory == nullptr || gCurrentMesh == nullptr) return MeshHistory::Change::None;
    return gHistory->recordChange(*gCurrentMesh);
}

MeshHistory::Change toggleUndo() {
    if (gCurrentMesh == nullptr) return MeshHistory::Change::None;
    // Without a history the toggle still swaps, as it always has.
    if (gHistory == nullptr) {
        gCurrentMesh->swapUndo();
        return MeshHistory::Change::None;
    }
    return gHistory->toggle(*gCurrentMesh);
}

MeshHistory::Change stepBack() {
    if (gHistory == nullptr || gCurrentMesh == nullptr) return MeshHistory::Change::None;
    return gHistory->back(*gCurrentMesh);
}

MeshHistory::Change stepForward() {
    if (gHistory == nullptr || gCurrentMesh == nullptr) return MeshHistory::Change::None;
    return gHistory->forward(*gCurrentMesh);
}

}  // namespace smudra
