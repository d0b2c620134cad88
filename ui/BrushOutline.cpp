// The brush outline's operations, until the outline thread lands.
#include "ui/BrushOutline.h"

namespace smudra {

// FIXME: do-nothing until the brush outline thread replaces them; no outline is drawn.
void startOutline() {}
void stopOutline() {}
void setOutlineSize(std::int32_t /*diameter*/) {}
void hideOutline() {}
void showOutline() {}
void redrawOutline() {}
void parkOutline() {}

}  // namespace smudra
