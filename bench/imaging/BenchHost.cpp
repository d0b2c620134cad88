// The benchmarks' in-memory host.
#include "BenchHost.h"

namespace bench {

// Each port procedure below bumps one of these; the benchmarks read them before and after a run
// and divide the difference by the iteration count.
long gReads = 0;
long gWrites = 0;

namespace {

HostResult readPixels(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                      const PixelMemoryDesc* destination, Rect32* wroteRect) {
    ++gReads;
    // Every pointer argument is dereferenced here, so the caller must pass none as null.
    return smudra::editor::readChannel(*port, *scaling, *writeRect, *destination, wroteRect);
}

HostResult writePixels(ChannelWritePort port, const Rect32* rect, const PixelMemoryDesc* source) {
    ++gWrites;
    return smudra::editor::writeChannel(*port, *rect, *source);
}

// The apply is never asked to stop.
std::uint8_t neverAbort() { return 0; }

}  // namespace

Host::Host(int w, int h, int count, std::uint8_t (*value)(int, int, int)) : width(w), height(h), planes(count) {
    // Sized before the loop so that &channels[c + 1] stays valid; descriptors and ports hold
    // addresses into planes and channels, which is why the host cannot be copied.
    channels.resize(count);
    for (int c = 0; c < count; ++c) {
        smudra::editor::Channel& plane = planes[c].channel;
        plane.writable = true;
        plane.pixels.resize(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) plane.pixels[static_cast<std::size_t>(y) * w + x] = value(c, x, y);
        // Each port is held through unique_ptr, so growing readPorts or writePorts never moves a
        // port a descriptor points to.
        readPorts.push_back(std::make_unique<ChannelPortRec>(ChannelPortRec{&plane, w, h, false}));
        writePorts.push_back(std::make_unique<ChannelPortRec>(ChannelPortRec{&plane, w, h, true}));
        ChannelDesc& d = channels[c];
        d = ChannelDesc{};
        d.next = c + 1 < count ? &channels[c + 1] : nullptr;
        d.port = readPorts.back().get();
        d.writePort = writePorts.back().get();
        // Top, left, bottom, right: the whole w × h plane.
        d.bounds = Rect32{0, 0, h, w};
        d.depth = 8;
        d.target = 1;
        // For three planes: red and the two channel types after it.
        d.channelType = static_cast<std::int16_t>(kChannelRed + c);
    }
    document.imageMode = kModeRGBColor;
    document.bounds = Rect32{0, 0, h, w};
    document.targetCompositeChannels = count > 0 ? &channels[0] : nullptr;
    procs.readPixelsProc = readPixels;
    procs.writeBasePixelsProc = writePixels;
    record.channelPortProcs = &procs;
    record.documentInfo = &document;
    record.abortProc = neverAbort;
    record.filterRect = Rect16{0, 0, static_cast<std::int16_t>(h), static_cast<std::int16_t>(w)};
}

void Host::target(int count) {
    // With three channels and count 2, the flags become 1, 1, 0.
    for (int c = 0; c < static_cast<int>(channels.size()); ++c) channels[c].target = c < count ? 1 : 0;
}

void Host::restart() {
    for (Plane& plane : planes) plane.channel.pending = plane.channel.pixels;
}

}  // namespace bench
