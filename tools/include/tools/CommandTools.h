// The fifteen command tools behind the dialog's buttons, check boxes and keys, and the reset of
// the settings that "Avbryt" with Alt runs.
#pragma once

#include <cstdint>

#include "tools/Tool.h"

namespace smudra {

// The command tool with `commandId`; null for an id that is not a command tool's.
Tool* commandTool(std::int32_t commandId);

// The settings back to their defaults, pushed into the brush, the panel, the current tool and
// the mesh's display flags; the distortion itself is left to the caller.
void resetToDefaults();

}  // namespace smudra
