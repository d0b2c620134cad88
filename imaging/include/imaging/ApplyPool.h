// The apply's threads: the tiles of every channel are warped by a small pool of workers, each
// with its own source window, while the calling thread makes every host call. It reads the
// tiles a little ahead of the workers, answers the source reads they hand it, and writes the
// warped tiles in the order a single thread would write them, each followed by progress and
// the abort test as before. So the output, the writes and their order are the same for every
// thread count.
#pragma once

#include <cstdint>

#include "imaging/CellGeometry.h"
#include "sdk/FilterRecord.h"

namespace smudra {

// The most threads an apply starts; past this, memory traffic rather than cores limits it.
inline constexpr int kMaxApplyThreads = 16;

// How many threads the apply uses: `count` (clamped to 1 … kMaxApplyThreads), or with 0 (the
// default) the count in the environment variable SMUDRA_THREADS, else the machine's hardware
// threads. Output is the same for every count; the order of reads a host sees is not.
void setApplyThreads(int count);
int applyThreads();

// The apply of applyGrid on `threads` workers (at least 2; fewer when the picture has fewer
// tiles). Same contract as ApplyRun::run(): throws the ErrData a failed host call or a failed
// allocation raised (in a worker or here), sets `resultCode` to −128 after an abort.
void applyInParallel(FilterRecord& record, const ApplyGrid& grid, std::int16_t& resultCode, int threads);

}  // namespace smudra
