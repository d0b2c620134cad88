// The brush tools, until they land.
#include "tools/BrushTools.h"

namespace smudra {

// FIXME: until the ten brush tools replace it no id names a brush tool, so none registers.
Tool* brushTool(std::int32_t /*commandId*/) { return nullptr; }

}  // namespace smudra
