// Channel reads with scaling and channel writes, as the host answers them: reads always see
// the original pixels (area average when reducing, replication when enlarging), writes go to
// the channel's pending copy.
#pragma once

#include <cstdint>

#include "editor/Document.h"
#include "sdk/FilterRecord.h"

// The port behind a ChannelReadPort / ChannelWritePort handle.
struct ChannelPortRec {
    smudra::editor::Channel* channel = nullptr;
    int32_t width = 0;   // channel size in pixels; the channel's bounds start at (0, 0)
    int32_t height = 0;
    bool forWriting = false;
};

namespace smudra::editor {

// Largest rectangle side a single read or write may name; far beyond any document here, and it
// keeps every index computation inside 64 bits.
inline constexpr int64_t kMaxPortSide = 1 << 16;

// Fills the part of `writeRect` (destination coordinates of `scaling`) whose source lies in the
// channel. Byte (y, x) of the destination is at data + bitOffset/8 + (y − writeRect.top) ×
// rowBits/8 + (x − writeRect.left) × colBits/8. Reports the filled part in `wroteRect` (empty:
// all zero). Returns kResultBadParameters for malformed rectangles or memory descriptions.
HostResult readChannel(const ChannelPortRec& port, const ChannelScaling& scaling,
                       const Rect32& writeRect, const PixelMemoryDesc& destination,
                       Rect32* wroteRect);

// Stores `writeRect` (channel coordinates, clipped to the channel) from `source` into the
// channel's pending copy; source byte (y, x) is addressed as in readChannel.
HostResult writeChannel(ChannelPortRec& port, const Rect32& writeRect, const PixelMemoryDesc& source);

}  // namespace smudra::editor
