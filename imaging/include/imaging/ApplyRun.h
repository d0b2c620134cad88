// The full-resolution apply: every targeted, writable channel of the host document is warped
// by the mesh, 256 × 256 pixels at a time, through the host's channel read and write
// procedures. One driver makes every host call on the calling thread and hands the warps to a
// few worker threads, or to none: then the calling thread warps too.
#pragma once

#include <cstdint>

#include "imaging/ApplyTileWarper.h"
#include "imaging/CellGeometry.h"
#include "sdk/FilterRecord.h"

namespace smudra {

// The most threads an apply starts; past this, memory traffic rather than cores limits it.
inline constexpr int kMaxApplyThreads = 16;

// How many threads the apply uses: `count` (clamped to 1 … kMaxApplyThreads), or with 0 (the
// default) the count in the environment variable SMUDRA_THREADS, else the machine's hardware
// threads. The bytes, the writes, progress and abort tests and their order are the same for
// every count; the order of reads is not.
void setApplyThreads(int count);
int applyThreads();

// The apply, then an empty output and mask rectangle for the host. The busy cursor hook, when
// given, is called with true before and false after the channel loop.
//
// The channels are taken a few at a time in the host's order, and within each group the tiles
// row by row. A tile that no displaced cell reaches is neither read nor written (the host keeps
// its pixels, which is what writing them back would give); it still counts for progress and is
// followed by the abort test. A reached tile is read in every channel of the group, warped with
// one plan of its cells, and written channel by channel, each write followed by progress and
// the abort test. `resultCode` is the filtering run's: nothing happens when it is already
// non-zero, and it becomes −128 after an abort (tiles written so far stay written). Throws
// ErrData −30900 when the channel procedures are missing or a write fails, −108 when a read or
// an allocation fails.
void applyGrid(FilterRecord& record, const ApplyGrid& grid, std::int16_t& resultCode,
               void (*setBusyCursor)(bool on) = nullptr);

}  // namespace smudra
