// A fast in-memory host for the benchmarks: 8-bit planes behind the channel-port procedures,
// unscaled reads and writes copied row by row.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/FilterRecord.h"

namespace bench {

// Channel reads answered so far.
extern long gReads;

struct Plane {
    std::vector<std::uint8_t> original;  // what reads see
    std::vector<std::uint8_t> output;    // what writes change
};

class Host {
public:
    Host(int width, int height, int channels, std::uint8_t (*value)(int channel, int x, int y));
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    // Only the first `count` channels are targeted.
    void target(int count);

    int width, height;
    std::vector<Plane> planes;
    FilterRecord record{};
    DocumentDesc document{};
    ChannelPortProcs procs{};
    std::vector<ChannelDesc> channels;
};

}  // namespace bench
