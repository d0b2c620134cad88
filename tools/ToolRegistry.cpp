// The tool registry's operations, until the registry itself lands.
#include "tools/ToolRegistry.h"

namespace smudra {

// FIXME: do-nothing until the tool registry replaces it: no tool is kept.
void registerTool(std::int32_t /*commandId*/, Tool& /*tool*/) {}

// FIXME: until the tool registry replaces it there is no current tool, so the settings keep the
// tool they started the run with.
bool currentToolId(std::int32_t& /*id*/) { return false; }

// FIXME: until the tool registry replaces it no tool is registered under any id.
bool invokeCommand(std::int32_t /*commandId*/, std::int32_t /*argument*/) { return false; }

// FIXME: do-nothing until the tool registry replaces it.
void requestUiUpdate(std::uint32_t /*bits*/) {}
void flushUiUpdates() {}

// FIXME: until the registry's pointer dispatch samples the pen there is no pen value.
std::int16_t penPressure() { return -1; }

}  // namespace smudra
