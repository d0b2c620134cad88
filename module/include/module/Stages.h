// The numbered module stages every part of the plug-in takes part in through its stage handler.
#pragma once

#include <cstdint>

namespace smudra {

enum Stage : std::int32_t {
    kStageRunStart = 1,
    kStageRunEnd = 2,         // also after a failed run
    kStageLibraryLoad = 3,
    kStageLibraryUnload = 4,
    kStageSystemColours = 5,  // raised by the main window at its next background erase
};

}  // namespace smudra
