// The tool registry: tools by command id, the current tool, the pending user-interface update
// bits and the pen pressure the pointer dispatch samples. The dialog and the tools call these;
// the run saves the current tool's id in the settings.
#pragma once

#include <cstdint>

namespace smudra {

class Tool;

// Registers `tool` under `commandId` (its commandId is set), in registration order.
void registerTool(std::int32_t commandId, Tool& tool);

// Command id of the current tool; false when there is none.
bool currentToolId(std::int32_t& id);

// Sends command `commandId` with `argument` to the tool registered under it; false when no tool
// is registered under that id.
bool invokeCommand(std::int32_t commandId, std::int32_t argument);

// Adds `bits` to the pending update bits; flushUiUpdates hands them to every tool's updateUi
// and clears them.
void requestUiUpdate(std::uint32_t bits);
void flushUiUpdates();

// Pen pressure 0-255 read around the pointer event in progress; -1 when no pen value was read.
std::int16_t penPressure();

}  // namespace smudra
