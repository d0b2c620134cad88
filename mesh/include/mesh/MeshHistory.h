// The history of steps kept beside a mesh, in agreement with its one-level Ctrl+Z toggle.
//
// Every change is made between a `beginStroke` and the end of the change, so the mesh's undo
// copies hold the state before it and its dirty rectangle bounds it: `recordChange` takes the
// step from there. Stepping back or forward is itself such a change (undo copies taken, step
// applied, its nodes marked dirty), so Ctrl+Z after a step toggles over that step. Ctrl+Z moves
// the history's cursor over the step it toggles, so stepping back or forward after it starts
// from the state on the screen:
//
//   last change          Ctrl+Z shows               history
//   a new step s         the state before s         cursor back over s
//   forward over s       the state before s         cursor back over s
//   back over s          the state after s          cursor forward over s
//   Ctrl+Z (any above)   the other side again       cursor moved the other way
//   nothing, or a step the history could not keep   the toggled state, recorded as a new step
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/History.h"

namespace smudra {

class Mesh;

class MeshHistory {
public:
    // What a call did to the history, for the journal: a new step (see lastStep), or the cursor
    // moved back or forward.
    enum class Change { None, NewStep, Back, Forward };

    explicit MeshHistory(std::size_t budgetBytes = History::kDefaultBudget) : history_(budgetBytes) {}

    // After a stroke or whole-mesh command that began with the mesh's beginStroke: records what
    // changed since as one step. NewStep, or None when nothing changed.
    Change recordChange(Mesh& mesh);
    // Ctrl+Z: the mesh's undo swap, then the cursor follows it (table above).
    Change toggle(Mesh& mesh);
    // Ctrl+Alt+Z and Ctrl+Shift+Z: one step back or forward, rendered; None at either end.
    Change back(Mesh& mesh);
    Change forward(Mesh& mesh);

    // The step a NewStep result recorded.
    const Step* lastStep() const { return lastStep_; }
    History& history() { return history_; }
    const History& history() const { return history_; }

private:
    enum class Last { None, Done, Undone };  // the change Ctrl+Z would toggle
    Change move(Mesh& mesh, bool backward);

    History history_;
    Last last_ = Last::None;
    const Step* lastStep_ = nullptr;
};

}  // namespace smudra
