// Steps captured as the differences between two states, packed with zlib where that pays, and
// the history that steps back and forward through them within its budget.
#include "mesh/History.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace smudra {
namespace {

constexpr std::size_t kNodeBytes = 2 * sizeof(float);

// Gathers the rows of `rect` from a row-major array of `rowLength` elements of `elementBytes`.
std::vector<std::uint8_t> gather(const std::uint8_t* base, std::int32_t rowLength, const Rect& rect,
                                 std::size_t elementBytes) {
    // The output holds the rectangle's rows back to back, with no stride: a 3 × 2 node rectangle
    // with 8-byte elements gives 48 bytes, row j starting at j × 24.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rect.width) * rect.height * elementBytes);
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * elementBytes;
    for (std::int32_t j = 0; j < rect.height; ++j)
        std::memcpy(out.data() + j * rowBytes,
                    base + (static_cast<std::size_t>(rect.y + j) * rowLength + rect.x) * elementBytes, rowBytes);
    return out;
}

// The inverse of gather: `from` must hold the rectangle's rows back to back, at least width ×
// height × elementBytes bytes, which callers ensure by sizing it from area().
void scatter(std::uint8_t* base, std::int32_t rowLength, const Rect& rect, std::size_t elementBytes,
             const std::vector<std::uint8_t>& from) {
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * elementBytes;
    for (std::int32_t j = 0; j < rect.height; ++j)
        std::memcpy(base + (static_cast<std::size_t>(rect.y + j) * rowLength + rect.x) * elementBytes,
                    from.data() + j * rowBytes, rowBytes);
}

// The bounding rectangle of the elements that differ between two row-major arrays, over
// `within`; empty when none does.
Rect differingBounds(const std::uint8_t* a, const std::uint8_t* b, std::int32_t rowLength, const Rect& within,
                     std::size_t elementBytes) {
    // left starts at the right edge and right at the left edge so that the first differing row
    // replaces both; a top of -1 means no row has differed yet.
    std::int32_t left = within.right(), right = within.x, top = -1, bottom = -1;
    for (std::int32_t y = within.y; y < within.bottom(); ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * rowLength;
        const std::uint8_t* ra = a + row * elementBytes;
        const std::uint8_t* rb = b + row * elementBytes;
        const std::size_t from = static_cast<std::size_t>(within.x) * elementBytes;
        const std::size_t length = static_cast<std::size_t>(within.width) * elementBytes;
        // Most rows of a mask are untouched: one comparison clears them.
        if (std::memcmp(ra + from, rb + from, length) == 0) continue;
        // Both scans stop inside the row, because the whole-row comparison has already found a
        // difference there. For example, with within.x = 2, width 5 and differing elements at 3
        // and 5, first is 3, last is 5 and right becomes 6.
        std::int32_t first = within.x;
        while (std::memcmp(ra + first * elementBytes, rb + first * elementBytes, elementBytes) == 0) ++first;
        std::int32_t last = within.right() - 1;
        while (std::memcmp(ra + last * elementBytes, rb + last * elementBytes, elementBytes) == 0) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        if (top < 0) top = y;
        bottom = y + 1;
    }
    // An empty `within` runs no rows and lands here too.
    if (top < 0) return Rect{};
    return Rect{left, top, right - left, bottom - top};
}

// Keeps the rectangle inside width × height, so a dirty rectangle reaching past the grid cannot
// make differingBounds read outside it; no overlap gives the empty rectangle.
Rect clipped(const Rect& rect, std::int32_t width, std::int32_t height) {
    const std::int32_t x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const std::int32_t x1 = std::min(rect.right(), width), y1 = std::min(rect.bottom(), height);
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Little-endian writing and checked reading of the serialized step.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Byte k holds bits 8k to 8k+7, whatever the host's byte order.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

void putRect(std::vector<std::uint8_t>& out, const Rect& rect) {
    // Negative fields go through as two's complement, and Reader::i32 casts them back.
    for (std::int32_t v : {rect.x, rect.y, rect.width, rect.height}) putU32(out, static_cast<std::uint32_t>(v));
}

void putFlags(std::vector<std::uint8_t>& out, const MaskFlags& flags) {
    // Four bytes in this order; Reader::flags reads the same order and rejects any byte above 1.
    out.insert(out.end(), {flags.allFree, flags.allFrozen, flags.sameAsBase, flags.modified});
}

// Each primitive read checks the bytes left before touching them and advances only on success, so
// at_ never passes the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool u8(std::uint8_t& value) {
        // Cannot underflow, since at_ never exceeds the size.
        if (bytes_.size() - at_ < 1) return false;
        value = bytes_[at_++];
        return true;
    }
    bool u32(std::uint32_t& value) {
        if (bytes_.size() - at_ < 4) return false;
        value = 0;
        for (int k = 0; k < 4; ++k) value |= static_cast<std::uint32_t>(bytes_[at_ + k]) << (8 * k);
        at_ += 4;
        return true;
    }
    bool i32(std::int32_t& value) {
        std::uint32_t raw = 0;
        if (!u32(raw)) return false;
        value = static_cast<std::int32_t>(raw);
        return true;
    }
    bool rect(Rect& value) { return i32(value.x) && i32(value.y) && i32(value.width) && i32(value.height); }
    bool flags(MaskFlags& value) {
        for (std::uint8_t* flag : {&value.allFree, &value.allFrozen, &value.sameAsBase, &value.modified})
            if (!u8(*flag) || *flag > 1) return false;
        return true;
    }
    // readFrom moves at_ past the part only when it succeeds.
    bool packed(PackedBytes& value, std::uint64_t expectedRaw) {
        std::optional<PackedBytes> read = PackedBytes::readFrom(bytes_, at_, expectedRaw);
        if (!read) return false;
        value = std::move(*read);
        return true;
    }
    // parse uses this to reject bytes left over after the last part.
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// A rectangle as stored: all zero when empty, else wholly inside width × height.
bool validRect(const Rect& rect, std::int32_t width, std::int32_t height) {
    // Comparing x with width - rect.width rather than x + rect.width with width keeps large parsed
    // values from overflowing. With width 10, x 7 and w 3 gives 7 ≤ 7 and passes; x 8 fails.
    if (rect == Rect{}) return true;
    return rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 && rect.x <= width - rect.width &&
           rect.y <= height - rect.height;
}

// Sixty-four bits, so width × height of a parsed rectangle cannot wrap; an empty rectangle counts
// as zero.
std::uint64_t area(const Rect& rect) {
    return rect.empty() ? 0 : static_cast<std::uint64_t>(rect.width) * static_cast<std::uint64_t>(rect.height);
}

// Byte k of value v goes to lane k, position v; bytes past the last whole value stay at the end.
std::vector<std::uint8_t> toLanes(std::span<const std::uint8_t> raw, std::size_t laneBytes) {
    // With laneBytes 4 and 10 raw bytes there are two values: lanes become v0b0, v1b0, v0b1, v1b1,
    // v0b2, v1b2, v0b3, v1b3, and the last two bytes stay at positions 8 and 9.
    if (laneBytes <= 1) return std::vector<std::uint8_t>(raw.begin(), raw.end());
    std::vector<std::uint8_t> lanes(raw.size());
    const std::size_t values = raw.size() / laneBytes;
    for (std::size_t v = 0; v < values; ++v)
        for (std::size_t k = 0; k < laneBytes; ++k) lanes[k * values + v] = raw[v * laneBytes + k];
    std::copy(raw.begin() + static_cast<std::ptrdiff_t>(values * laneBytes), raw.end(),
              lanes.begin() + static_cast<std::ptrdiff_t>(values * laneBytes));
    return lanes;
}

// The inverse of toLanes; lanes and raw must be the same size and laneBytes must match the one
// used to pack.
void fromLanes(std::span<const std::uint8_t> lanes, std::span<std::uint8_t> raw, std::size_t laneBytes) {
    if (laneBytes <= 1) {
        std::copy(lanes.begin(), lanes.end(), raw.begin());
        return;
    }
    const std::size_t values = raw.size() / laneBytes;
    for (std::size_t v = 0; v < values; ++v)
        for (std::size_t k = 0; k < laneBytes; ++k) raw[v * laneBytes + k] = lanes[k * values + v];
    std::copy(lanes.begin() + static_cast<std::ptrdiff_t>(values * laneBytes), lanes.end(),
              raw.begin() + static_cast<std::ptrdiff_t>(values * laneBytes));
}

}  // namespace

// The deflated form is kept only when compress2 succeeds and comes out strictly smaller than the
// input; otherwise the bytes are stored as they came.
PackedBytes PackedBytes::pack(std::span<const std::uint8_t> raw, std::size_t laneBytes) {
    PackedBytes packed;
    packed.rawSize = static_cast<std::uint32_t>(raw.size());
    if (!raw.empty()) {
        const std::vector<std::uint8_t> lanes = toLanes(raw, laneBytes);
        // The fastest level: a stroke's nodes are mostly rest or smooth, and stepping must stay
        // quick; the larger levels gain little on them.
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        // The buffer is sized to zlib's bound for this input, then cut to the length compress2
        // reports.
        packed.stored.resize(size);
        if (compress2(packed.stored.data(), &size, lanes.data(), static_cast<uLong>(lanes.size()), Z_BEST_SPEED) ==
                Z_OK &&
            size < raw.size()) {
            packed.stored.resize(size);
            packed.stored.shrink_to_fit();
            packed.deflated = true;
            return packed;
        }
    }
    // The untransposed bytes are stored, because unpack's plain path copies them back without
    // fromLanes.
    packed.stored.assign(raw.begin(), raw.end());
    packed.stored.shrink_to_fit();
    return packed;
}

// Fails without writing raw when the size differs from rawSize, when the plain copy has the wrong
// length, or when inflation errs or yields any other length; inflation goes into a separate buffer
// before fromLanes writes raw.
bool PackedBytes::unpack(std::span<std::uint8_t> raw, std::size_t laneBytes) const {
    if (raw.size() != rawSize) return false;
    if (!deflated) {
        if (stored.size() != raw.size()) return false;
        if (!raw.empty()) std::memcpy(raw.data(), stored.data(), raw.size());
        return true;
    }
    std::vector<std::uint8_t> lanes(raw.size());
    uLongf size = static_cast<uLongf>(lanes.size());
    if (uncompress(lanes.data(), &size, stored.data(), static_cast<uLong>(stored.size())) != Z_OK ||
        size != raw.size())
        return false;
    fromLanes(lanes, raw, laneBytes);
    return true;
}

// The layout is a 4-byte raw size, a 1-byte deflated flag, a 4-byte stored size, then the stored
// bytes; readFrom's 9-byte header offset depends on it.
void PackedBytes::appendTo(std::vector<std::uint8_t>& out) const {
    putU32(out, rawSize);
    out.push_back(deflated ? 1 : 0);
    putU32(out, static_cast<std::uint32_t>(stored.size()));
    out.insert(out.end(), stored.begin(), stored.end());
}

std::optional<PackedBytes> PackedBytes::readFrom(std::span<const std::uint8_t> bytes, std::size_t& at,
                                                 std::uint64_t expectedRaw) {
    // Checked before subspan, which needs an offset no larger than the span.
    if (at > bytes.size()) return std::nullopt;
    Reader in(bytes.subspan(at));
    std::uint32_t raw = 0, storedSize = 0;
    std::uint8_t flag = 0;
    if (!in.u32(raw) || !in.u8(flag) || !in.u32(storedSize)) return std::nullopt;
    const std::size_t start = at + 9;
    // Comparing against the 64-bit expectedRaw means a rectangle area of 2^32 bytes or more can
    // never match. start is within the span because the header was read, so the subtraction cannot
    // wrap.
    if (raw != expectedRaw || flag > 1 || storedSize > bytes.size() - start) return std::nullopt;
    // Stored bytes are only ever deflated when that made them smaller.
    if (flag == 0 ? storedSize != raw : storedSize >= raw) return std::nullopt;
    PackedBytes packed;
    packed.rawSize = raw;
    packed.deflated = flag != 0;
    packed.stored.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(start + storedSize));
    // at moves only on success, past this part's stored bytes.
    at = start + storedSize;
    return packed;
}

// Only the clipped dirty rectangle of the grid is compared, but the whole mask is. Nodes are
// packed with float lanes and mask bytes with single-byte lanes, and flags are copied only where
// their pointers are set.
Step Step::capture(const GridView& before, const GridView& after, const Rect& dirtyNodes,
                   const MaskState& maskBefore, const MaskState& maskAfter) {
    assert(before.gridWidth == after.gridWidth && before.gridHeight == after.gridHeight && "grids of one shape");
    assert(maskBefore.width == maskAfter.width && maskBefore.height == maskAfter.height && "masks of one shape");
    Step step;
    step.gridWidth_ = after.gridWidth;
    step.gridHeight_ = after.gridHeight;
    step.maskWidth_ = maskAfter.width;
    step.maskHeight_ = maskAfter.height;

    const auto* gridA = reinterpret_cast<const std::uint8_t*>(before.nodes);
    const auto* gridB = reinterpret_cast<const std::uint8_t*>(after.nodes);
    // Bits, not values: a node that went from 0 to -0 or holds a NaN still counts as it is.
    step.nodes_ = differingBounds(gridA, gridB, after.gridWidth, clipped(dirtyNodes, after.gridWidth, after.gridHeight),
                                  kNodeBytes);
    if (!step.nodes_.empty()) {
        step.gridBefore_ = PackedBytes::pack(gather(gridA, after.gridWidth, step.nodes_, kNodeBytes), sizeof(float));
        step.gridAfter_ = PackedBytes::pack(gather(gridB, after.gridWidth, step.nodes_, kNodeBytes), sizeof(float));
    }

    step.maskPixels_ = differingBounds(maskBefore.bytes, maskAfter.bytes, maskAfter.width,
                                       Rect{0, 0, maskAfter.width, maskAfter.height}, 1);
    if (!step.maskPixels_.empty()) {
        step.maskBefore_ = PackedBytes::pack(gather(maskBefore.bytes, maskAfter.width, step.maskPixels_, 1));
        step.maskAfter_ = PackedBytes::pack(gather(maskAfter.bytes, maskAfter.width, step.maskPixels_, 1));
    }
    if (maskBefore.flags != nullptr) step.flagsBefore_ = *maskBefore.flags;
    if (maskAfter.flags != nullptr) step.flagsAfter_ = *maskAfter.flags;
    return step;
}

// This is the unit History counts against its budget.
std::size_t Step::heapBytes() const {
    return sizeof(Step) + gridBefore_.heapBytes() + gridAfter_.heapBytes() + maskBefore_.heapBytes() +
           maskAfter_.heapBytes();
}

// The target must have the captured shapes. Flags are written only when the mask state carries a
// flags pointer.
bool Step::apply(Side side, const GridView& grid, const MaskState& mask) const {
    if (grid.gridWidth != gridWidth_ || grid.gridHeight != gridHeight_ || mask.width != maskWidth_ ||
        mask.height != maskHeight_)
        return false;
    const bool before = side == Side::Before;
    // Everything is unpacked before anything is written, so a damaged part leaves the state whole.
    std::vector<std::uint8_t> nodes(area(nodes_) * kNodeBytes), maskBytes(area(maskPixels_));
    if (!nodes_.empty() && !(before ? gridBefore_ : gridAfter_).unpack(nodes, sizeof(float))) return false;
    if (!maskPixels_.empty() && !(before ? maskBefore_ : maskAfter_).unpack(maskBytes)) return false;
    if (!nodes_.empty()) scatter(reinterpret_cast<std::uint8_t*>(grid.nodes), gridWidth_, nodes_, kNodeBytes, nodes);
    if (!maskPixels_.empty()) scatter(mask.bytes, maskWidth_, maskPixels_, 1, maskBytes);
    if (mask.flags != nullptr) *mask.flags = before ? flagsBefore_ : flagsAfter_;
    return true;
}

// Checks, without writing, whether the current state equals one side. A missing flags pointer
// compares as default flags, and the cheap flag test runs before any unpacking.
bool Step::matches(Side side, const GridView& grid, const MaskState& mask) const {
    if (grid.gridWidth != gridWidth_ || grid.gridHeight != gridHeight_ || mask.width != maskWidth_ ||
        mask.height != maskHeight_)
        return false;
    const bool before = side == Side::Before;
    const MaskFlags flags = mask.flags != nullptr ? *mask.flags : MaskFlags{};
    if (flags != (before ? flagsBefore_ : flagsAfter_)) return false;
    std::vector<std::uint8_t> nodes(area(nodes_) * kNodeBytes), maskBytes(area(maskPixels_));
    if (!nodes_.empty() && (!(before ? gridBefore_ : gridAfter_).unpack(nodes, sizeof(float)) ||
                            gather(reinterpret_cast<const std::uint8_t*>(grid.nodes), gridWidth_, nodes_,
                                   kNodeBytes) != nodes))
        return false;
    return maskPixels_.empty() || ((before ? maskBefore_ : maskAfter_).unpack(maskBytes) &&
                                   gather(mask.bytes, maskWidth_, maskPixels_, 1) == maskBytes);
}

// Order: four dimensions, the node and mask rectangles, flags before and after, then grid before,
// grid after, mask before and mask after; parse reads the same order.
void Step::serialize(std::vector<std::uint8_t>& out) const {
    for (std::int32_t v : {gridWidth_, gridHeight_, maskWidth_, maskHeight_}) putU32(out, static_cast<std::uint32_t>(v));
    putRect(out, nodes_);
    putRect(out, maskPixels_);
    putFlags(out, flagsBefore_);
    putFlags(out, flagsAfter_);
    for (const PackedBytes* part : {&gridBefore_, &gridAfter_, &maskBefore_, &maskAfter_}) part->appendTo(out);
}

// Rejects a step whose dimensions differ from the caller's, whose rectangles are neither all zero
// nor inside their planes, whose flags are not 0 or 1, whose parts do not match the rectangle
// areas, or which has trailing bytes.
std::optional<Step> Step::parse(std::span<const std::uint8_t> bytes, std::int32_t gridWidth,
                                std::int32_t gridHeight, std::int32_t maskWidth, std::int32_t maskHeight) {
    Reader in(bytes);
    Step step;
    if (!in.i32(step.gridWidth_) || !in.i32(step.gridHeight_) || !in.i32(step.maskWidth_) ||
        !in.i32(step.maskHeight_))
        return std::nullopt;
    if (step.gridWidth_ != gridWidth || step.gridHeight_ != gridHeight || step.maskWidth_ != maskWidth ||
        step.maskHeight_ != maskHeight)
        return std::nullopt;
    if (!in.rect(step.nodes_) || !in.rect(step.maskPixels_) || !validRect(step.nodes_, gridWidth, gridHeight) ||
        !validRect(step.maskPixels_, maskWidth, maskHeight))
        return std::nullopt;
    if (!in.flags(step.flagsBefore_) || !in.flags(step.flagsAfter_)) return std::nullopt;
    // For an empty rectangle the expected size is 0, so only a plain zero-length part passes
    // readFrom: a deflated one would need a stored size below zero.
    const std::uint64_t nodeBytes = area(step.nodes_) * kNodeBytes, maskBytes = area(step.maskPixels_);
    if (!in.packed(step.gridBefore_, nodeBytes) || !in.packed(step.gridAfter_, nodeBytes) ||
        !in.packed(step.maskBefore_, maskBytes) || !in.packed(step.maskAfter_, maskBytes) || !in.atEnd())
        return std::nullopt;
    return step;
}

// Each redo step is dropped first, with its bytes taken off the total.
bool History::push(Step step) {
    if (step.empty()) return false;
    // Whatever was undone cannot be redone after a new change.
    while (steps_.size() > cursor_) {
        heapBytes_ -= steps_.back().heapBytes();
        steps_.pop_back();
    }
    // A step larger than the whole budget empties the history: the older steps' states would no
    // longer lead to the current one through recorded steps.
    if (step.heapBytes() > budget_) {
        clear();
        return false;
    }
    heapBytes_ += step.heapBytes();
    steps_.push_back(std::move(step));
    cursor_ = steps_.size();
    dropOldestOverBudget();
    return true;
}

// When apply fails on a shape mismatch or damaged data, the cursor stays put and the result is
// nullptr, as it is at the oldest step.
const Step* History::back(const GridView& grid, const MaskState& mask) {
    if (cursor_ == 0) return nullptr;
    const Step& step = steps_[cursor_ - 1];
    if (!step.apply(Step::Side::Before, grid, mask)) return nullptr;
    --cursor_;
    return &step;
}

// Re-applies the after side of the first undone step; on failure nothing moves and nullptr is
// returned.
const Step* History::forward(const GridView& grid, const MaskState& mask) {
    if (cursor_ == steps_.size()) return nullptr;
    const Step& step = steps_[cursor_];
    if (!step.apply(Step::Side::After, grid, mask)) return nullptr;
    ++cursor_;
    return &step;
}

// Lowering the budget trims at once.
void History::setBudget(std::size_t budgetBytes) {
    budget_ = budgetBytes;
    dropOldestOverBudget();
}

void History::clear() {
    steps_.clear();
    cursor_ = 0;
    heapBytes_ = 0;
}

void History::dropOldestOverBudget() {
    // The oldest done step goes first; undone steps ahead are the newest and go last, from the
    // far end, so what stays is always one unbroken run around the cursor.
    while (heapBytes_ > budget_ && !steps_.empty()) {
        // With steps A, B, C and the cursor at 1 (B and C undone), A goes first and the cursor
        // drops to 0, then C, then B, until the total fits.
        if (cursor_ > 0) {
            heapBytes_ -= steps_.front().heapBytes();
            steps_.pop_front();
            --cursor_;
        } else {
            heapBytes_ -= steps_.back().heapBytes();
            steps_.pop_back();
        }
    }
}

}  // namespace smudra
