// The brush outline drawn by its own thread over the preview view: started and stopped with the
// dialog, resized by the brush, hidden around every paint and parked before long computations.
#pragma once

#include <cstdint>

namespace smudra {

void startOutline();
void stopOutline();
// The brush's footprint diameter in pixels (its table size).
void setOutlineSize(std::int32_t diameter);
// Around every paint of the view: hide erases the outline, show draws it again at the pointer.
void hideOutline();
void showOutline();
// Draws the outline at the pointer if it is over the view and none is drawn.
void redrawOutline();
// Suspends the thread and erases the outline until the next setOutlineSize.
void parkOutline();

}  // namespace smudra
