// The tool registry's run-wide answers.
#include "tools/ToolRegistry.h"

namespace smudra {

// FIXME: temporary until the tool registry lands: there is no current tool, so the settings
// keep the tool they started the run with.
bool currentToolId(std::int32_t& /*id*/) { return false; }

}  // namespace smudra
