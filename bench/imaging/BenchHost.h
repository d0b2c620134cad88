// The benchmarks' in-memory host: 8-bit planes behind the channel-port procedures, answered by
// the editor's own port code, so what the benchmarks measure is what `smudra` pays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/ChannelPorts.h"
#include "sdk/FilterRecord.h"

namespace bench {

// Channel reads and writes answered so far.
extern long gReads;
extern long gWrites;

struct Plane {
    smudra::editor::Channel channel;  // pixels: what reads see; pending: what writes change
    const std::vector<std::uint8_t>& original() const { return channel.pixels; }
    std::vector<std::uint8_t> output() const { return channel.pending.plane(channel.pixels); }
};

class Host {
public:
    Host(int width, int height, int channels, std::uint8_t (*value)(int channel, int x, int y));
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    // Only the first `count` channels are targeted.
    void target(int count);
    // Every output plane back to the source pixels, as the editor's copy starts for a run: the
    // apply leaves the tiles it does not reach as they are.
    void restart();

    int width, height;
    std::vector<Plane> planes;
    std::vector<std::unique_ptr<ChannelPortRec>> readPorts, writePorts;
    FilterRecord record{};
    DocumentDesc document{};
    ChannelPortProcs procs{};
    std::vector<ChannelDesc> channels;
};

}  // namespace bench
