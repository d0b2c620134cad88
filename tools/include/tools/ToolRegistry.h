// The tool registry: tools by command id, the current tool and the event tool, the pointer and
// key dispatch with pen sampling, the pending user-interface update bits and the pen pressure.
// The dialog and the tools call these; the run saves the current tool's id in the settings.
#pragma once

#include <cstdint>

#include "tools/Tool.h"

namespace smudra {

// Registers `tool` under `commandId` (its commandId is set), in registration order.
void registerTool(std::int32_t commandId, Tool& tool);
// Empties the registry (end of a run); the current and event tool stay as they are.
void clearToolRegistry();

// Command id of the current tool; false when there is none.
bool currentToolId(std::int32_t& id);
Tool* currentTool();
Tool* eventTool();

// Sends command `commandId` with `argument` to the first tool registered under it; false when
// no tool is registered under that id.
bool invokeCommand(std::int32_t commandId, std::int32_t argument);

// Makes `tool` the current and event tool (the old one deactivated, the new one activated);
// returns the previous current tool.
Tool* selectTool(Tool* tool);
// selectTool with the first tool registered under `commandId`; nothing when there is none.
void selectToolById(std::int32_t commandId);
// The current tool becomes the event tool again (activated) when it is not.
void restoreEventTool();

// A pointer event from the preview view, in proxy pixels: the pen is sampled around it while
// the left button is down and the host has pressure.
void dispatchPointer(std::uint32_t message, const ToolPoint& point, std::uint32_t keyState);
// A key message of the main window to the event tool.
void dispatchKey(std::uint32_t message, std::uint32_t keyCode, std::int32_t repeatCount,
                 std::uint32_t highWord);
// Every tool's updateUi with `bits`; falls back to the pucker tool when the event tool's button
// is not enabled.
void refreshTools(std::uint32_t bits);

// Adds `bits` to the pending update bits; flushUiUpdates hands them to every tool's updateUi and
// to the options panel, and clears them (with `discard`, clears them only).
void requestUiUpdate(std::uint32_t bits);
void flushUiUpdates(bool discard = false);

// Pen pressure 0-255 read around the pointer event in progress; -1 when no pen value was read.
std::int16_t penPressure();

}  // namespace smudra
