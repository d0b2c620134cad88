// The common interface of every tool: the brush tools, the command tools and the preview view's
// tool. The registry routes commands, pointer and key events and the pending user-interface
// update bits to tools by command id; the operations here do nothing, each tool overrides what
// it reacts to.
#pragma once

#include <cstdint>

#include "core/Memory.h"

namespace smudra {

// A pointer position in proxy pixels, y down; z is always 0.
struct ToolPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class Tool : public BlockAllocated {
public:
    Tool() = default;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // Runs the destructor and, when bit 0 of `flags` is set, frees the object (static tools
    // are destroyed at library unload without being freed).
    virtual void destroy(int flags) {
        if ((flags & 1) != 0)
            delete this;
        else
            this->~Tool();
    }
    // Command `id` with its argument: a control's notification code, else 0.
    virtual void invoke(std::int32_t /*id*/, std::int32_t /*argument*/) {}
    // Becomes (on) or stops being (off) the tool that receives pointer and key events.
    virtual void activate(bool /*on*/) {}
    // A pointer message at `point` with the message's key-state word.
    virtual void pointerEvent(std::uint32_t /*message*/, const ToolPoint& /*point*/,
                              std::uint32_t /*keyState*/) {}
    // A key message: key code, repeat count and the high half of the message parameter.
    virtual void keyEvent(std::uint32_t /*message*/, std::uint32_t /*keyCode*/,
                          std::int32_t /*repeatCount*/, std::uint32_t /*highWord*/) {}
    // The update bits of a flush (flushUiUpdates).
    virtual void updateUi(std::uint32_t /*bits*/) {}
    // Never called; kept so every tool has the same seven operations.
    virtual void idle() {}

    std::int32_t commandId = 0;  // written when the tool is registered

protected:
    virtual ~Tool() = default;
};

}  // namespace smudra
