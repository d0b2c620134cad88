// The brush tool class behind the ten tools of the tool bar: what each one writes into the
// mesh's mode, the cursor it shows, and how it turns pointer events into a stroke walk.
#pragma once

#include <cstdint>

#include "mesh/StrokeStep.h"
#include "tools/Tool.h"

namespace smudra {

// How a tool turns pointer events into steps of the stroke walk.
enum class StrokeVariant {
    Moving,     // steps only when the pointer moved: warp, shift pixels, reflection
    Repeating,  // steps on every move and timer tick: pucker, bloat, the twirls
    Anchored,   // reconstruct: samples the anchor frame on press, snaps to the pointer
    Mask,       // freeze and thaw: the panel's enabling follows the mask on release
};

// What distinguishes one brush tool from another.
struct BrushToolSpec {
    std::int32_t mode;       // DabMode written into the mesh
    std::int32_t cursorId;   // cursor resource shown in the view
    StrokeVariant variant;
    std::int32_t altMode;    // mode while Alt is held; 0 for tools without a partner
    std::int32_t altCursorId;
};

class BrushTool : public Tool {
public:
    explicit BrushTool(const BrushToolSpec& spec) : spec_(spec) {}

    void invoke(std::int32_t id, std::int32_t argument) override;
    void activate(bool on) override;
    void pointerEvent(std::uint32_t message, const ToolPoint& point,
                      std::uint32_t keyState) override;
    void keyEvent(std::uint32_t message, std::uint32_t keyCode, std::int32_t repeatCount,
                  std::uint32_t highWord) override;
    void updateUi(std::uint32_t bits) override;

    const BrushToolSpec& spec() const { return spec_; }

    StrokePoint lastPoint;      // where the stroke walk stands, proxy pixels
    bool strokeActive = false;  // the button went down in this tool and has not come up

private:
    void step(const ToolPoint& point);
    // Sets the mesh's mode and the view's cursor to the tool's own or its Alt partner's.
    void useMode(std::int32_t mode, std::int32_t cursorId);

    BrushToolSpec spec_;
};

}  // namespace smudra
