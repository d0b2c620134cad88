// The mesh's history of steps: each change taken from the mesh's undo copies and dirty
// rectangle, stepping done as a change of its own, and Ctrl+Z's swap followed by the cursor.
#include "mesh/MeshHistory.h"

#include <algorithm>

#include "mesh/Mesh.h"

namespace smudra {
namespace {

GridView gridView(float* nodes, const Mesh& mesh) { return GridView{nodes, mesh.gridWidth, mesh.gridHeight}; }

MaskFlags flagsOf(const Mask& mask) { return MaskFlags{mask.allFree, mask.allFrozen, mask.sameAsBase, mask.modified}; }

void setFlags(Mask& mask, const MaskFlags& flags) {
    mask.allFree = flags.allFree;
    mask.allFrozen = flags.allFrozen;
    mask.sameAsBase = flags.sameAsBase;
    mask.modified = flags.modified;
}

// The mask's flags live in its own fields; a view carries a copy that is written back after.
struct MaskAccess {
    explicit MaskAccess(Mask& mask) : mask_(mask), flags_(flagsOf(mask)) {}
    ~MaskAccess() { setFlags(mask_, flags_); }
    MaskAccess(const MaskAccess&) = delete;
    MaskAccess& operator=(const MaskAccess&) = delete;
    MaskState view() { return MaskState{mask_.data, mask_.width, mask_.height, &flags_}; }

private:
    Mask& mask_;
    MaskFlags flags_;
};

// After the grid changed behind the mesh's back, as swapUndo computes it.
void refreshWarped(Mesh& mesh) {
    const std::size_t count = 2 * static_cast<std::size_t>(mesh.gridWidth) * mesh.gridHeight;
    mesh.warped = std::any_of(mesh.grid.get(), mesh.grid.get() + count, [](float v) { return v != 0.0f; }) ? 1 : 0;
}

}  // namespace

MeshHistory::Change MeshHistory::recordChange(Mesh& mesh) {
    Step step = [&] {
        MaskAccess before(*mesh.undoMask), after(*mesh.freezeMask);
        return Step::capture(gridView(mesh.undoGrid, mesh), gridView(mesh.grid, mesh), mesh.dirtyNodes, before.view(),
                             after.view());
    }();
    lastStep_ = nullptr;
    // Nothing changed, or a step too large for the budget: Ctrl+Z then has no step to follow.
    last_ = Last::None;
    if (!history_.push(std::move(step))) return Change::None;
    last_ = Last::Done;
    lastStep_ = history_.lastDone();
    return Change::NewStep;
}

MeshHistory::Change MeshHistory::toggle(Mesh& mesh) {
    mesh.swapUndo();
    lastStep_ = nullptr;
    {
        // The swap showed one side of the step the cursor stands beside; applying that side
        // again writes the same values and moves the cursor over it.
        MaskAccess mask(*mesh.freezeMask);
        const GridView grid = gridView(mesh.grid, mesh);
        if (last_ == Last::Done && history_.back(grid, mask.view()) != nullptr) {
            last_ = Last::Undone;
            return Change::Back;
        }
        if (last_ == Last::Undone && history_.forward(grid, mask.view()) != nullptr) {
            last_ = Last::Done;
            return Change::Forward;
        }
    }
    // A swap the history has no step for is a change like any other.
    return recordChange(mesh);
}

MeshHistory::Change MeshHistory::back(Mesh& mesh) { return move(mesh, true); }
MeshHistory::Change MeshHistory::forward(Mesh& mesh) { return move(mesh, false); }

MeshHistory::Change MeshHistory::move(Mesh& mesh, bool backward) {
    if (backward ? history_.stepsBehind() == 0 : history_.stepsAhead() == 0) return Change::None;
    // Undo copies of the state on the screen first, so Ctrl+Z toggles over this step.
    mesh.beginStroke();
    const Step* step = nullptr;
    {
        MaskAccess mask(*mesh.freezeMask);
        const GridView grid = gridView(mesh.grid, mesh);
        step = backward ? history_.back(grid, mask.view()) : history_.forward(grid, mask.view());
    }
    if (step == nullptr) return Change::None;
    // The next snapshot must copy what the step wrote.
    mesh.dirtyNodes = step->nodes();
    refreshWarped(mesh);
    mesh.services().renderAll(mesh, false);
    lastStep_ = nullptr;
    last_ = backward ? Last::Undone : Last::Done;
    return backward ? Change::Back : Change::Forward;
}

}  // namespace smudra
