// The moments at which the dialog's parts start, end and redraw for new system colours; the run
// calls each part with them in one fixed order (host/DialogParts).
#pragma once

#include <cstdint>

namespace smudra {

enum Stage : std::int32_t {
    kStageRunStart = 1,
    kStageRunEnd = 2,         // also after a failed run
    kStageSystemColours = 5,  // raised by the main window at its next background erase
};

}  // namespace smudra
