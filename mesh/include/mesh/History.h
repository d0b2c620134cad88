// The history of steps: what each stroke, whole-mesh command or freeze-mask change did, kept as
// the changed nodes and mask bytes before and after it, so the dialog can step back and forward
// through a whole session within a memory budget. Plain memory only: the mesh's arrays are seen
// through small views, and nothing here renders or tells the panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "core/Rect.h"

namespace smudra {

// The four hint flags of a freeze mask, kept with its bytes so a step restores them too.
struct MaskFlags {
    std::uint8_t allFree = 1;
    std::uint8_t allFrozen = 0;
    std::uint8_t sameAsBase = 0;
    std::uint8_t modified = 0;
    friend bool operator==(const MaskFlags&, const MaskFlags&) = default;
};

// A grid as plain memory: gridWidth × gridHeight nodes, row-major, each (dx, dy) floats.
struct GridView {
    float* nodes = nullptr;
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
};

// A freeze mask as plain memory with its flags: width × height bytes, row-major.
struct MaskState {
    std::uint8_t* bytes = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    MaskFlags* flags = nullptr;
};

// Bytes deflated with zlib when that makes them smaller, else kept as they are. Deflated
// bytes are first regrouped by their place in each `laneBytes`-byte value (all first bytes, then
// all second bytes, ...): the sign and exponent bytes of neighbouring floats then repeat, which
// deflate finds and raw float bytes hide from it.
struct PackedBytes {
    std::vector<std::uint8_t> stored;
    std::uint32_t rawSize = 0;
    bool deflated = false;

    static PackedBytes pack(std::span<const std::uint8_t> raw, std::size_t laneBytes = 1);
    // Fills `raw`, which must be rawSize bytes long, with `laneBytes` as packed; false when the
    // stored bytes do not give exactly that many (damaged input).
    bool unpack(std::span<std::uint8_t> raw, std::size_t laneBytes = 1) const;
    std::size_t heapBytes() const { return stored.capacity(); }

    // Appends raw size, deflated flag, stored size and the stored bytes (little-endian).
    void appendTo(std::vector<std::uint8_t>& out) const;
    // Reads that form at `at` (advanced past it), accepting only `expectedRaw` raw bytes and a
    // stored size that fits in `bytes`; nothing on any other input.
    static std::optional<PackedBytes> readFrom(std::span<const std::uint8_t> bytes, std::size_t& at,
                                               std::uint64_t expectedRaw);
};

// One step: the smallest node rectangle and mask rectangle holding every difference between the
// state before and after, with both sides of each, packed.
class Step {
public:
    enum class Side { Before, After };

    // Compares the two states (nodes bit for bit over `dirtyNodes` clipped to the grid, the mask
    // over all of it) and keeps only what differs. Both grids and both masks have one shape.
    // Nodes outside `dirtyNodes` are taken as unchanged, as the mesh's dirty rectangle promises.
    static Step capture(const GridView& before, const GridView& after, const Rect& dirtyNodes,
                        const MaskState& maskBefore, const MaskState& maskAfter);

    // Nothing differs: no node, no mask byte, no mask flag.
    bool empty() const { return nodes_.empty() && maskPixels_.empty() && flagsBefore_ == flagsAfter_; }
    const Rect& nodes() const { return nodes_; }           // node columns and rows
    const Rect& maskPixels() const { return maskPixels_; } // proxy pixels
    bool maskChanged() const { return !maskPixels_.empty() || flagsBefore_ != flagsAfter_; }
    // Memory the step holds, for the budget.
    std::size_t heapBytes() const;

    // Writes one side of the step into the grid and the mask. False, with nothing written, when
    // their shape is not the one captured or a packed part is damaged.
    bool apply(Side side, const GridView& grid, const MaskState& mask) const;

    // Whether the grid and the mask hold this side of the step over its rectangles, flags
    // included: a step read from outside replays only onto the state it was taken from.
    bool matches(Side side, const GridView& grid, const MaskState& mask) const;

    // The step as bytes (little-endian) and back. `parse` checks every size and rectangle against
    // the expected shapes and returns nothing for input that does not describe such a step.
    void serialize(std::vector<std::uint8_t>& out) const;
    static std::optional<Step> parse(std::span<const std::uint8_t> bytes, std::int32_t gridWidth,
                                     std::int32_t gridHeight, std::int32_t maskWidth,
                                     std::int32_t maskHeight);

private:
    std::int32_t gridWidth_ = 0;
    std::int32_t gridHeight_ = 0;
    std::int32_t maskWidth_ = 0;
    std::int32_t maskHeight_ = 0;
    Rect nodes_;
    Rect maskPixels_;
    PackedBytes gridBefore_;
    PackedBytes gridAfter_;
    PackedBytes maskBefore_;
    PackedBytes maskAfter_;
    MaskFlags flagsBefore_;
    MaskFlags flagsAfter_;
};

// The steps of a session with a cursor between the done and the undone ones.
class History {
public:
    static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;  // bytes

    explicit History(std::size_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}

    // Adds a done step: drops the undone steps ahead, then the oldest steps until the budget
    // holds. An empty step changes nothing and is not kept. A step larger than the whole budget
    // cannot be kept, and the older steps cannot be reached past it, so the history is emptied.
    // Returns whether the step was kept.
    bool push(Step step);
    // Restores the state before the last done step and moves the cursor back over it; the step
    // applied, or null when there is none (or it did not fit the views).
    const Step* back(const GridView& grid, const MaskState& mask);
    // Redoes the next undone step; null when there is none.
    const Step* forward(const GridView& grid, const MaskState& mask);

    void setBudget(std::size_t budgetBytes);
    void clear();

    std::size_t budget() const { return budget_; }
    std::size_t heapBytes() const { return heapBytes_; }
    std::size_t stepsBehind() const { return cursor_; }
    std::size_t stepsAhead() const { return steps_.size() - cursor_; }
    // The step `back` would undo; null when there is none.
    const Step* lastDone() const { return cursor_ > 0 ? &steps_[cursor_ - 1] : nullptr; }

private:
    void dropOldestOverBudget();

    std::deque<Step> steps_;
    std::size_t cursor_ = 0;  // steps_[0, cursor_) are done, the rest undone
    std::size_t budget_;
    std::size_t heapBytes_ = 0;
};

}  // namespace smudra
