// Scaled reads and pending writes over one 8-bit plane.
#include "editor/ChannelPorts.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace smudra::editor {

namespace {

// One source pixel of an axis with its weight in the destination pixel's average.
struct AxisTap {
    int32_t index;
    uint32_t weight;
};

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The source pixels (absolute channel indices, clipped to [0, channelSize)) that make up
// destination pixel `i` (relative to the destination start). Reducing: every source pixel the
// destination pixel's footprint overlaps, weighted by the overlap in units of 1/destinationSize
// of a source pixel. Enlarging: the one source pixel it falls in (replication).
void axisTaps(int64_t i, int64_t sourceStart, int64_t sourceSize, int64_t destinationSize,
              int64_t channelSize, std::vector<AxisTap>& taps) {
    taps.clear();
    if (sourceSize >= destinationSize) {
        const int64_t from = i * sourceSize, to = (i + 1) * sourceSize;
        for (int64_t k = floorDiv(from, destinationSize); k * destinationSize < to; ++k) {
            const int64_t absolute = sourceStart + k;
            if (absolute < 0 || absolute >= channelSize) continue;
            const int64_t overlap = std::min(to, (k + 1) * destinationSize) -
                                    std::max(from, k * destinationSize);
            if (overlap > 0)
                taps.push_back({static_cast<int32_t>(absolute), static_cast<uint32_t>(overlap)});
        }
    } else {
        const int64_t absolute = sourceStart + floorDiv(i * sourceSize, destinationSize);
        if (absolute >= 0 && absolute < channelSize)
            taps.push_back({static_cast<int32_t>(absolute), 1});
    }
}

// sums[x] += weight · row[x] for x < count. The blocks of a fixed width, on pointers that
// cannot overlap, are what the compiler vectorises; the baseline x86-64 instructions have no
// 32-bit multiply across lanes, so an AVX2 copy is built beside it and chosen at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void addWeightedRow(uint32_t* __restrict sums, const uint8_t* __restrict row, uint32_t weight, size_t count) {
    constexpr size_t kBlock = 16;
    size_t x = 0;
    for (; x + kBlock <= count; x += kBlock)
        for (size_t k = 0; k < kBlock; ++k) sums[x + k] += weight * row[x + k];
    for (; x < count; ++x) sums[x] += weight * row[x];
}

bool validRect(const Rect32& rect) {
    return rect.bottom >= rect.top && rect.right >= rect.left &&
           int64_t(rect.bottom) - rect.top <= kMaxPortSide &&
           int64_t(rect.right) - rect.left <= kMaxPortSide;
}

bool validMemory(const PixelMemoryDesc& memory) {
    return memory.data != nullptr && memory.depth == 8 && memory.colBits != 0 &&
           memory.colBits % 8 == 0 && memory.rowBits % 8 == 0 && memory.bitOffset >= 0 &&
           memory.bitOffset % 8 == 0;
}

uint8_t* byteAt(const PixelMemoryDesc& memory, int64_t row, int64_t column) {
    return static_cast<uint8_t*>(memory.data) + memory.bitOffset / 8 + row * (memory.rowBits / 8) +
           column * (memory.colBits / 8);
}

// Unscaled reads are the apply's tiles: rows copied as they stand, clipped to the channel.
void copyUnscaled(const ChannelPortRec& port, int64_t dx, int64_t dy, const Rect32& writeRect,
                  const PixelMemoryDesc& destination, Rect32* wroteRect) {
    // Destination (x, y) shows channel pixel (x + dx, y + dy).
    const int64_t top = std::max<int64_t>(writeRect.top, -dy);
    const int64_t bottom = std::min<int64_t>(writeRect.bottom, port.height - dy);
    const int64_t left = std::max<int64_t>(writeRect.left, -dx);
    const int64_t right = std::min<int64_t>(writeRect.right, port.width - dx);
    if (top >= bottom || left >= right) return;
    const uint8_t* pixels = port.channel->pixels.data();
    const size_t length = static_cast<size_t>(right - left);
    for (int64_t y = top; y < bottom; ++y) {
        const uint8_t* from = pixels + size_t(y + dy) * size_t(port.width) + size_t(left + dx);
        uint8_t* to = byteAt(destination, y - writeRect.top, left - writeRect.left);
        if (destination.colBits == 8) {
            std::memcpy(to, from, length);
        } else {
            const int64_t step = destination.colBits / 8;
            for (size_t x = 0; x < length; ++x, to += step) *to = from[x];
        }
    }
    if (wroteRect != nullptr)
        *wroteRect = Rect32{static_cast<int32_t>(top), static_cast<int32_t>(left),
                            static_cast<int32_t>(bottom), static_cast<int32_t>(right)};
}

}  // namespace

HostResult readChannel(const ChannelPortRec& port, const ChannelScaling& scaling,
                       const Rect32& writeRect, const PixelMemoryDesc& destination,
                       Rect32* wroteRect) {
    if (wroteRect != nullptr) *wroteRect = Rect32{0, 0, 0, 0};
    if (port.channel == nullptr || !validRect(scaling.sourceRect) ||
        !validRect(scaling.destinationRect) || !validRect(writeRect) || !validMemory(destination))
        return kResultBadParameters;
    const Rect32& source = scaling.sourceRect;
    const Rect32& target = scaling.destinationRect;
    const int64_t sourceWidth = int64_t(source.right) - source.left;
    const int64_t sourceHeight = int64_t(source.bottom) - source.top;
    const int64_t targetWidth = int64_t(target.right) - target.left;
    const int64_t targetHeight = int64_t(target.bottom) - target.top;
    if (sourceWidth == 0 || sourceHeight == 0 || targetWidth == 0 || targetHeight == 0 ||
        writeRect.right == writeRect.left || writeRect.bottom == writeRect.top)
        return kResultNoError;
    const std::vector<uint8_t>& pixels = port.channel->pixels;
    if (pixels.size() != size_t(port.width) * size_t(port.height)) return kResultBadParameters;
    if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
        copyUnscaled(port, int64_t(source.left) - target.left, int64_t(source.top) - target.top,
                     writeRect, destination, wroteRect);
        return kResultNoError;
    }

    // Horizontal taps of every destination column, computed once for all rows and kept while
    // the next read has the same columns: the proxy is read row by row. The scratch lists live
    // on with the thread, so those reads allocate nothing.
    thread_local std::vector<uint32_t> columnStart;
    thread_local std::vector<uint64_t> columnWeight;
    thread_local std::vector<AxisTap> columnTaps, scratch, rowTaps;
    thread_local std::vector<uint32_t> columnSums;
    thread_local std::array<int64_t, 7> columnKey{};
    thread_local bool haveColumns = false;
    thread_local int32_t lowest = 0, highest = -1;
    const int64_t columns = int64_t(writeRect.right) - writeRect.left;
    const std::array<int64_t, 7> key{writeRect.left, writeRect.right, target.left, source.left,
                                     sourceWidth, targetWidth, port.width};
    if (!haveColumns || key != columnKey) {
        haveColumns = false;
        columnStart.assign(static_cast<size_t>(columns) + 1, 0);
        columnWeight.assign(static_cast<size_t>(columns), 0);
        columnTaps.clear();
        lowest = INT32_MAX;
        highest = -1;
        for (int64_t c = 0; c < columns; ++c) {
            axisTaps(writeRect.left + c - target.left, source.left, sourceWidth, targetWidth,
                     port.width, scratch);
            for (const AxisTap& x : scratch) {
                columnWeight[static_cast<size_t>(c)] += x.weight;
                lowest = std::min(lowest, x.index);
                highest = std::max(highest, x.index);
            }
            columnTaps.insert(columnTaps.end(), scratch.begin(), scratch.end());
            columnStart[static_cast<size_t>(c) + 1] = static_cast<uint32_t>(columnTaps.size());
        }
        columnKey = key;
        haveColumns = true;
    }
    // The source columns any destination column reads, lowest to highest.
    const size_t span = highest >= lowest ? static_cast<size_t>(highest - lowest) + 1 : 0;

    int64_t firstRow = -1, lastRow = -1, firstColumn = columns, lastColumn = -1;
    const int64_t columnStep = destination.colBits / 8;
    columnSums.resize(span);
    for (int64_t r = 0; r < int64_t(writeRect.bottom) - writeRect.top; ++r) {
        axisTaps(writeRect.top + r - target.top, source.top, sourceHeight, targetHeight,
                 port.height, rowTaps);
        if (rowTaps.empty()) continue;
        // The source rows are first summed down each column with their vertical weights, in
        // one contiguous pass per row that vectorises, then each destination column weighs
        // its columns' sums: the same integer sum as weighing every tap pair. The vertical
        // weights of one destination row add up to at most the source height (≤ 2^16), so a
        // column's sum stays below 255 · 2^16 and fits 32 bits.
        std::fill(columnSums.begin(), columnSums.end(), 0u);
        uint64_t rowWeight = 0;
        for (const AxisTap& y : rowTaps) {
            rowWeight += y.weight;
            addWeightedRow(columnSums.data(),
                           pixels.data() + size_t(y.index) * size_t(port.width) + size_t(lowest), y.weight,
                           span);
        }
        uint8_t* const out = byteAt(destination, r, 0);
        for (int64_t c = 0; c < columns; ++c) {
            const uint32_t begin = columnStart[static_cast<size_t>(c)];
            const uint32_t end = columnStart[static_cast<size_t>(c) + 1];
            if (begin == end) continue;
            uint64_t sum = 0;
            for (uint32_t t = begin; t < end; ++t)
                sum += uint64_t(columnTaps[t].weight) * columnSums[size_t(columnTaps[t].index - lowest)];
            const uint64_t total = rowWeight * columnWeight[static_cast<size_t>(c)];
            // (sum + total / 2) / total in doubles, several times faster than a 64-bit integer
            // division and the same number: both operands are below 2^53 and convert exactly;
            // with total ≤ 2^32 a quotient that is not whole lies at least 2^-32 below the next
            // integer, and the division, which stays below 256, rounds by at most 2^-45, so
            // truncating it gives the integer quotient.
            const double quotient = static_cast<double>(sum + total / 2) / static_cast<double>(total);
            out[c * columnStep] = static_cast<uint8_t>(quotient);
            firstColumn = std::min(firstColumn, c);
            lastColumn = std::max(lastColumn, c);
        }
        if (firstRow < 0) firstRow = r;
        lastRow = r;
    }
    if (wroteRect != nullptr && firstRow >= 0 && lastColumn >= 0) {
        *wroteRect = Rect32{static_cast<int32_t>(writeRect.top + firstRow),
                            static_cast<int32_t>(writeRect.left + firstColumn),
                            static_cast<int32_t>(writeRect.top + lastRow + 1),
                            static_cast<int32_t>(writeRect.left + lastColumn + 1)};
    }
    return kResultNoError;
}

HostResult writeChannel(ChannelPortRec& port, const Rect32& writeRect, const PixelMemoryDesc& source) {
    if (port.channel == nullptr || !port.forWriting || !port.channel->writable ||
        !validRect(writeRect) || !validMemory(source))
        return kResultBadParameters;
    Channel& channel = *port.channel;
    if (channel.pixels.size() != size_t(port.width) * size_t(port.height)) return kResultBadParameters;
    const int64_t top = std::max<int64_t>(writeRect.top, 0);
    const int64_t left = std::max<int64_t>(writeRect.left, 0);
    const int64_t bottom = std::min<int64_t>(writeRect.bottom, port.height);
    const int64_t right = std::min<int64_t>(writeRect.right, port.width);
    if (top >= bottom || left >= right) return kResultNoError;
    for (int64_t y = top; y < bottom; ++y)
        channel.pending.writeRow(channel.pixels, port.width, port.height, y, left, right - left,
                                 byteAt(source, y - writeRect.top, left - writeRect.left), source.colBits / 8);
    return kResultNoError;
}

}  // namespace smudra::editor
