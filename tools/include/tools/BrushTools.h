// The ten brush tools of the tool bar: static objects, one per command id.
#pragma once

#include <cstdint>

#include "tools/Tool.h"

namespace smudra {

// The brush tool with `commandId`; null for an id that is not a brush tool's.
Tool* brushTool(std::int32_t commandId);

}  // namespace smudra
