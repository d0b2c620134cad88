// The brush outline drawn by its own thread over the preview view: started and stopped with the
// dialog, resized by the brush, hidden around every paint and parked before long computations.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "tools/DialogRoles.h"

namespace smudra {

void startOutline();
void stopOutline();
// Whether the outline thread runs (the host asked for brush-size cursors).
bool isOutlineRunning();
// The window the outline draws over (the preview view, at its creation).
void setOutlineTarget(platform::WindowHandle window);
// The brush's footprint diameter in pixels (its table size).
void setOutlineSize(std::int32_t diameter);
// Around every paint of the view: hide erases the outline, show draws it again at the pointer.
void hideOutline();
void showOutline();
// Draws the outline at the pointer if it is over the view and none is drawn.
void redrawOutline();
// Erases the outline if one is drawn.
void eraseOutline();
// Suspends the thread and erases the outline until the next setOutlineSize.
void parkOutline();

// The outline as the tools see it.
OutlineRole& brushOutlineRole();

}  // namespace smudra
