// The whole-mesh form of each reconstruction method: how many passes the command runs, how
// many relaxation iterations one pass makes and how far from the grid border it stays.
#pragma once

#include <cstdint>

#include "core/Rect.h"

namespace smudra::reconstruct {

struct WholeMeshMethod {
    std::int32_t passes = 0;      // passes per command; 0 when the method has no whole form
    std::int32_t iterations = 0;  // in-place sweeps per pass
    std::int32_t margin = 0;      // nodes left out along every border of the grid
};

// For a reconstruction code: revert, rigid, stiff, smooth and loose have a whole-mesh form;
// the anchored codes and unknown codes answer passes 0.
WholeMeshMethod wholeMeshMethod(std::int32_t code);

// The nodes a pass visits on a grid of the given size (empty when no node is far enough from
// the border).
Rect wholeMeshRange(const WholeMeshMethod& method, std::int32_t gridWidth,
                    std::int32_t gridHeight);

}  // namespace smudra::reconstruct
