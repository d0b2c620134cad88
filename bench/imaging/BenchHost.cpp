// The benchmarks' in-memory host.
#include "BenchHost.h"

#include <algorithm>
#include <cstring>

struct ChannelPortRec {
    bench::Plane* plane;
    int width, height;
};

namespace bench {
namespace {

std::vector<ChannelPortRec> gPorts;

}  // namespace

long gReads = 0;

namespace {

HostResult readPixels(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                      const PixelMemoryDesc* destination, Rect32* wroteRect) {
    ++gReads;
    const Rect32& src = scaling->sourceRect;
    const Rect32& dst = scaling->destinationRect;
    if (src.right - src.left != dst.right - dst.left || src.bottom - src.top != dst.bottom - dst.top) return -1;
    // Unscaled: channel pixel (x + src.left - dst.left, y + src.top - dst.top) for destination (x, y).
    const int dx = src.left - dst.left, dy = src.top - dst.top;
    const int left = std::max(writeRect->left, -dx), right = std::min(writeRect->right, port->width - dx);
    const int top = std::max(writeRect->top, -dy), bottom = std::min(writeRect->bottom, port->height - dy);
    auto* base = static_cast<std::uint8_t*>(destination->data);
    const std::ptrdiff_t rowBytes = destination->rowBits / 8;
    for (int y = top; y < bottom; ++y)
        std::memcpy(base + (y - writeRect->top) * rowBytes + (left - writeRect->left),
                    port->plane->original.data() + static_cast<std::size_t>(y + dy) * port->width + (left + dx),
                    static_cast<std::size_t>(std::max(right - left, 0)));
    if (wroteRect != nullptr) *wroteRect = Rect32{top, left, bottom, right};
    return 0;
}

HostResult writePixels(ChannelWritePort port, const Rect32* rect, const PixelMemoryDesc* source) {
    const auto* base = static_cast<const std::uint8_t*>(source->data);
    const std::ptrdiff_t rowBytes = source->rowBits / 8;
    const int left = std::max(rect->left, 0), right = std::min(rect->right, port->width);
    for (int y = std::max(rect->top, 0); y < std::min(rect->bottom, port->height); ++y)
        std::memcpy(port->plane->output.data() + static_cast<std::size_t>(y) * port->width + left,
                    base + (y - rect->top) * rowBytes + (left - rect->left), static_cast<std::size_t>(std::max(right - left, 0)));
    return 0;
}

std::uint8_t neverAbort() { return 0; }

}  // namespace

Host::Host(int w, int h, int count, std::uint8_t (*value)(int, int, int)) : width(w), height(h), planes(count) {
    for (int c = 0; c < count; ++c) {
        planes[c].original.resize(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) planes[c].original[static_cast<std::size_t>(y) * w + x] = value(c, x, y);
        planes[c].output = planes[c].original;
    }
    gPorts.clear();
    gPorts.reserve(count);
    channels.resize(count);
    for (int c = 0; c < count; ++c) {
        gPorts.push_back(ChannelPortRec{&planes[c], w, h});
        ChannelDesc& d = channels[c];
        d = ChannelDesc{};
        d.next = c + 1 < count ? &channels[c + 1] : nullptr;
        d.port = &gPorts[c];
        d.writePort = &gPorts[c];
        d.bounds = Rect32{0, 0, h, w};
        d.depth = 8;
        d.target = 1;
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
    for (int c = 0; c < static_cast<int>(channels.size()); ++c) channels[c].target = c < count ? 1 : 0;
}

}  // namespace bench
