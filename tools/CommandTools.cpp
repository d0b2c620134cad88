// The command tools, until they land.
#include "tools/CommandTools.h"

namespace smudra {

// FIXME: until the fifteen command tools replace it no id names a command tool.
Tool* commandTool(std::int32_t /*commandId*/) { return nullptr; }

// FIXME: do-nothing until the command tools land with the reset.
void resetToDefaults() {}

}  // namespace smudra
