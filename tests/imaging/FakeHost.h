// An in-memory host for the imaging tests: 8-bit planes behind the channel-port procedures,
// with progress, abort, suite access and failure injection. One host is current at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/FilterRecord.h"

namespace fake {

// One channel: pixels in document coordinates over `bounds`. Reads see `original` (the pixels
// before the apply began writing); writes land in `pixels`.
struct Plane {
    Rect32 bounds{};
    std::vector<std::uint8_t> original;
    std::vector<std::uint8_t> pixels;
    std::int32_t width() const { return bounds.right - bounds.left; }
    std::int32_t height() const { return bounds.bottom - bounds.top; }
    std::uint8_t at(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y - bounds.top) * width() + (x - bounds.left)];
    }
};

struct ReadCall {
    ChannelScaling scaling;
    Rect32 writeRect;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    // Back to a fresh host without channels (the record keeps pointing at this host).
    void reset();

    // Adds a channel of the given type over the document bounds (or `bounds`); its pixels come
    // from `value(x, y)`. Returns the descriptor, linked into the list `kind`.
    enum List { Composite, Transparency, LayerMask, Alpha, Selection };
    ChannelDesc* addChannel(List list, std::int16_t type, std::uint8_t (*value)(int x, int y),
                            bool target = true, bool writable = true);
    ChannelDesc* addChannelWithPixels(List list, std::int16_t type,
                                      const std::vector<std::uint8_t>& pixels, bool target = true,
                                      bool writable = true);
    Plane& plane(const ChannelDesc* channel);

    void setDocument(std::int32_t width, std::int32_t height, std::int32_t mode);
    void setFilterRect(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);

    FilterRecord record{};
    DocumentDesc document{};
    ChannelPortProcs procs{};
    BasicSuite basicSuite{};

    // Failure injection and observation.
    int readsBeforeFailure = -1;   // -1: never fail; n: the (n + 1)-th read fails
    int writesBeforeFailure = -1;
    int abortAfterTests = -1;      // abort test answers 1 from the (n + 1)-th call on
    bool colourSuiteAvailable = true;
    int reads = 0;
    int writes = 0;
    int abortTests = 0;
    int colourConversions = 0;
    std::vector<Rect32> writeRects;
    std::vector<ReadCall> readCalls;
    std::vector<std::pair<int32_t, int32_t>> progress;
    // Interface colours answered for the 'iclr' property; fewer than 14 makes index n fail.
    std::vector<std::uint32_t> interfaceColours;
    int disposedHandles = 0;

    static Host* current;

private:
    struct Port;
    std::vector<std::unique_ptr<ChannelDesc>> channels_;
    std::vector<std::unique_ptr<Plane>> planes_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<std::unique_ptr<std::string>> names_;
    PropertyProcs propertyProcs_{};
    HandleProcs handleProcs_{};
    void link(List list, ChannelDesc* channel);
    void init();
};

}  // namespace fake
