// The brush outline's operations, until the outline thread lands.
#include "ui/BrushOutline.h"

namespace smudra {

// FIXME: do-nothing until the brush outline thread replaces them; no outline is drawn.
void startOutline() {}
void stopOutline() {}
bool isOutlineRunning() { return false; }
void setOutlineTarget(platform::WindowHandle /*window*/) {}
void setOutlineSize(std::int32_t /*diameter*/) {}
void hideOutline() {}
void showOutline() {}
void redrawOutline() {}
void eraseOutline() {}
void parkOutline() {}

namespace {

// The outline as the tools reach it.
class BrushOutlineRole final : public OutlineRole {
public:
    void parkOutline() override { smudra::parkOutline(); }
    void eraseOutline() override { smudra::eraseOutline(); }
};

BrushOutlineRole gRole;

}  // namespace

OutlineRole& brushOutlineRole() { return gRole; }

}  // namespace smudra
