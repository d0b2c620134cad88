// The tool registry: tools by command id in registration order, the current and the event tool,
// the pointer and key dispatch, the pending update bits and the pen pressure.
#include "tools/ToolRegistry.h"

#include <algorithm>
#include <vector>

#include "core/BlockAllocator.h"
#include "module/ModuleState.h"
#include "sdk/Suites.h"
#include "tools/DialogRoles.h"
#include "tools/KeyState.h"
#include "module/CommandIds.h"

namespace smudra {
namespace {

struct Entry {
    std::int32_t commandId;
    Tool* tool;
};

struct Registry {
    std::vector<Entry, BlockAllocator<Entry>> entries;
    Tool* current = nullptr;
    Tool* event = nullptr;
    std::uint32_t pendingBits = 0;
    std::int16_t pen = -1;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Grows like the module's other growable arrays: by an eighth of the count, 4 to 1024 entries
// at a time, the exact count on the first allocation.
void reserveFor(std::vector<Entry, BlockAllocator<Entry>>& entries, std::size_t count) {
    if (count <= entries.capacity()) return;
    std::size_t capacity = count;
    if (!entries.empty()) {
        const std::size_t step = std::clamp<std::size_t>(entries.size() / 8, 4, 1024);
        capacity = std::max(count, entries.size() + step);
    }
    entries.reserve(capacity);
}

Tool* findTool(std::int32_t commandId) {
    for (const Entry& entry : registry().entries)
        if (entry.commandId == commandId) return entry.tool;
    return nullptr;
}

}  // namespace

void registerTool(std::int32_t commandId, Tool& tool) {
    Registry& r = registry();
    reserveFor(r.entries, r.entries.size() + 1);
    r.entries.push_back(Entry{commandId, &tool});
    tool.commandId = commandId;
}

void clearToolRegistry() {
    Registry& r = registry();
    r.entries.clear();
    r.entries.shrink_to_fit();
}

bool currentToolId(std::int32_t& id) {
    if (registry().current == nullptr) return false;
    id = registry().current->commandId;
    return true;
}

Tool* currentTool() { return registry().current; }
Tool* eventTool() { return registry().event; }

bool invokeCommand(std::int32_t commandId, std::int32_t argument) {
    Tool* tool = findTool(commandId);
    if (tool == nullptr) return false;
    tool->invoke(commandId, argument);
    return true;
}

Tool* selectTool(Tool* tool) {
    Registry& r = registry();
    Tool* previous = r.current;
    if (previous != nullptr) previous->activate(false);
    r.current = tool;
    r.event = tool;
    if (tool != nullptr) tool->activate(true);
    return previous;
}

void selectToolById(std::int32_t commandId) {
    if (Tool* tool = findTool(commandId)) selectTool(tool);
}

void restoreEventTool() {
    Registry& r = registry();
    if (r.current != nullptr && r.current != r.event) {
        r.event = r.current;
        r.event->activate(true);
    }
}

void dispatchPointer(std::uint32_t message, const ToolPoint& point, std::uint32_t keyState) {
    Registry& r = registry();
    if (r.event == nullptr) {
        viewRole().showArrowCursor();
        return;
    }
    const MouseTrackingSuite* suite = gModule.penSuite;
    const bool sample = suite != nullptr && gModule.penPressureAvailable != 0 &&
                        currentKeyState().leftButtonDown;
    if (sample) {
        suite->beginSampling();
        PenState state{};
        // A failed read leaves the last value: the dab then uses the pressure it had.
        if (suite->readState(&state) == 0) r.pen = state.penPressure;
    }
    r.event->pointerEvent(message, point, keyState);
    if (sample) suite->endSampling();
}

void dispatchKey(std::uint32_t message, std::uint32_t keyCode, std::int32_t repeatCount,
                 std::uint32_t highWord) {
    if (Tool* tool = registry().event) tool->keyEvent(message, keyCode, repeatCount, highWord);
}

void refreshTools(std::uint32_t bits) {
    Registry& r = registry();
    restoreEventTool();
    const auto updateAll = [&] {
        // By index: a tool's update may select another tool, never register one.
        for (std::size_t i = 0; i < r.entries.size(); ++i) r.entries[i].tool->updateUi(bits);
    };
    updateAll();
    if (r.event != nullptr && !toolBarRole().isButtonEnabled(r.event->commandId)) {
        selectToolById(kToolPucker);
        updateAll();
    }
}

void requestUiUpdate(std::uint32_t bits) { registry().pendingBits |= bits; }

void flushUiUpdates(bool discard) {
    Registry& r = registry();
    const std::uint32_t bits = r.pendingBits;
    r.pendingBits = 0;
    if (discard) return;
    refreshTools(bits);
    panelRole().onUiUpdate(bits);
}

std::int16_t penPressure() { return registry().pen; }

}  // namespace smudra
