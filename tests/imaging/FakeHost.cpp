// The in-memory host of the imaging tests.
#include "FakeHost.h"

#include <algorithm>
#include <cstring>

// The procedures get a port pointer of this record type and follow its plane pointer to the
// channel's pixels. One record per channel serves as the read port and, when the channel is
// writable, as the write port too.
struct ChannelPortRec {
    fake::Plane* plane;
};

// A handle's storage is a plain byte vector. getProperty allocates one per answer, lockHandle
// hands out its data and disposeHandle deletes it, so the caller owns each handle from getProperty
// until it disposes of it.
struct HostHandleRec {
    std::vector<std::uint8_t> bytes;
};

namespace fake {

// The free procedures below take no host argument, so they reach the test's host through this
// pointer. init sets it and the destructor clears it.
Host* Host::current = nullptr;

// Deriving from ChannelPortRec lets a Port* stand wherever a channel port is expected, while the
// type stays private to Host.
struct Host::Port : ChannelPortRec {};

namespace {

// Nearest-pixel scaling from the source rectangle (channel coordinates) onto the destination
// rectangle; only pixels inside the channel are written.
HostResult readPixels(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                      const PixelMemoryDesc* destination, Rect32* wroteRect) {
    // readCalls records every call, including a failing one, before the failure check. reads also
    // counts failing calls, so once the limit is reached every later read fails too: with
    // readsBeforeFailure 2, calls 1 and 2 succeed and calls 3, 4, … return -1.
    Host* host = Host::current;
    host->readCalls.push_back(ReadCall{*scaling, *writeRect});
    if (host->readsBeforeFailure >= 0 && host->reads >= host->readsBeforeFailure) {
        ++host->reads;
        return -1;
    }
    ++host->reads;
    // Reads take plane.original and never the bytes writePixels has changed, so an apply that
    // reads after writing still sees the input image.
    const Plane& plane = *port->plane;
    const Rect32& src = scaling->sourceRect;
    const Rect32& dst = scaling->destinationRect;
    // The source and destination sizes set the scale. Destination memory is addressed from
    // writeRect's top-left corner, with row and column strides given in bits and divided by 8.
    const std::int64_t srcWidth = src.right - src.left, srcHeight = src.bottom - src.top;
    const std::int64_t dstWidth = dst.right - dst.left, dstHeight = dst.bottom - dst.top;
    Rect32 wrote{0, 0, 0, 0};
    bool any = false;
    auto* base = static_cast<std::uint8_t*>(destination->data);
    const bool unscaled = srcWidth == dstWidth && srcHeight == dstHeight;
    for (std::int32_t y = writeRect->top; y < writeRect->bottom; ++y) {
        // Integer division maps each destination row to a source row: a 100-row source drawn onto
        // 400 destination rows from 0 turns y = 7 into 7 · 100 / 400 = 1, so four destination rows
        // share each source row.
        const std::int64_t sy = src.top + (y - dst.top) * srcHeight / dstHeight;
        if (unscaled) {
            // The apply's reads: copy the part of the row inside the channel at once.
            const std::int64_t shift = src.left - dst.left;
            const std::int64_t left = std::max<std::int64_t>(writeRect->left, plane.bounds.left - shift);
            const std::int64_t right = std::min<std::int64_t>(writeRect->right, plane.bounds.right - shift);
            if (sy < plane.bounds.top || sy >= plane.bounds.bottom || left >= right) continue;
            std::memcpy(base + static_cast<std::ptrdiff_t>(y - writeRect->top) * (destination->rowBits / 8) +
                            (left - writeRect->left),
                        &plane.original[static_cast<std::size_t>(sy - plane.bounds.top) * plane.width() +
                                        static_cast<std::size_t>(left + shift - plane.bounds.left)],
                        static_cast<std::size_t>(right - left));
            // The written rectangle takes its columns from the first row copied and afterwards
            // only grows downward. Rows outside the channel leave it untouched.
            if (!any) wrote = Rect32{y, static_cast<std::int32_t>(left), y + 1, static_cast<std::int32_t>(right)};
            any = true;
            wrote.bottom = y + 1;
            continue;
        }
        // Each pixel is mapped on its own and skipped when it falls outside the channel, which
        // leaves that destination byte as it was.
        for (std::int32_t x = writeRect->left; x < writeRect->right; ++x) {
            const std::int64_t sx = src.left + (x - dst.left) * srcWidth / dstWidth;
            if (sx < plane.bounds.left || sx >= plane.bounds.right || sy < plane.bounds.top ||
                sy >= plane.bounds.bottom)
                continue;
            const std::uint8_t value =
                plane.original[static_cast<std::size_t>(sy - plane.bounds.top) * plane.width() +
                               static_cast<std::size_t>(sx - plane.bounds.left)];
            base[static_cast<std::ptrdiff_t>(y - writeRect->top) * (destination->rowBits / 8) +
                 static_cast<std::ptrdiff_t>(x - writeRect->left) * (destination->colBits / 8)] = value;
            // The written rectangle is the bounding box of all stored pixels; when none is stored
            // it stays all zero.
            if (!any) wrote = Rect32{y, x, y + 1, x + 1};
            any = true;
            wrote.top = std::min(wrote.top, y);
            wrote.left = std::min(wrote.left, x);
            wrote.bottom = std::max(wrote.bottom, y + 1);
            wrote.right = std::max(wrote.right, x + 1);
        }
    }
    // wroteRect is optional; the result is 0 even when nothing was written.
    if (wroteRect != nullptr) *wroteRect = wrote;
    return 0;
}

HostResult writePixels(ChannelWritePort port, const Rect32* writeRect, const PixelMemoryDesc* source) {
    Host* host = Host::current;
    // Writes are counted the same way as reads, but a failing write is not added to writeRects,
    // which holds only the rectangles of accepted writes.
    if (host->writesBeforeFailure >= 0 && host->writes >= host->writesBeforeFailure) {
        ++host->writes;
        return -1;
    }
    ++host->writes;
    host->writeRects.push_back(*writeRect);
    Plane& plane = *port->plane;
    const auto* base = static_cast<const std::uint8_t*>(source->data);
    // Source memory is addressed from writeRect's corner. Pixels outside the channel's bounds are
    // dropped, so a write may overhang the document.
    for (std::int32_t y = writeRect->top; y < writeRect->bottom; ++y)
        for (std::int32_t x = writeRect->left; x < writeRect->right; ++x) {
            if (x < plane.bounds.left || x >= plane.bounds.right || y < plane.bounds.top ||
                y >= plane.bounds.bottom)
                continue;
            plane.pixels[static_cast<std::size_t>(y - plane.bounds.top) * plane.width() +
                         static_cast<std::size_t>(x - plane.bounds.left)] =
                base[static_cast<std::ptrdiff_t>(y - writeRect->top) * (source->rowBits / 8) +
                     static_cast<std::ptrdiff_t>(x - writeRect->left) * (source->colBits / 8)];
        }
    return 0;
}

std::uint8_t testAbort() {
    Host* host = Host::current;
    ++host->abortTests;
    // The counter rises before the test: with abortAfterTests 2, calls 1 and 2 answer 0 and every
    // later call answers 1, while -1 never aborts.
    return host->abortAfterTests >= 0 && host->abortTests > host->abortAfterTests ? 1 : 0;
}

// Every call is logged in order, so tests can check the whole sequence of done/total pairs.
void reportProgress(int32_t done, int32_t total) { Host::current->progress.emplace_back(done, total); }

// A deterministic stand-in for the host's colour conversion: bytes 1, 2, 3 of the output are
// red, green and blue.
SuiteResult convertToDisplay(int32_t space, const uint8_t* source, uint8_t* destination,
                             int32_t count) {
    // This counts calls, not pixels.
    ++Host::current->colourConversions;
    for (int32_t i = 0; i < count; ++i) {
        // Pixels are 4 bytes both in and out, and out[0] is always 0.
        const uint8_t* in = source + 4 * i;
        uint8_t* out = destination + 4 * i;
        out[0] = 0;
        switch (space) {
        case kColorSpaceGray: out[1] = out[2] = out[3] = in[3]; break;
        case kColorSpaceCMYK: {
            // For CMYK input {100, 50, 0, 30} the output is 255 − 100 − 30 = 125, then 175 and
            // 225. Sums above 255 clamp to 0 instead of wrapping.
            const int k = in[3];
            out[1] = static_cast<uint8_t>(std::max(0, 255 - in[0] - k));
            out[2] = static_cast<uint8_t>(std::max(0, 255 - in[1] - k));
            out[3] = static_cast<uint8_t>(std::max(0, 255 - in[2] - k));
            break;
        }
        // Grey takes byte 3 and Lab takes byte 1 for all three components; any other space copies
        // bytes 1 to 3.
        case kColorSpaceLab: out[1] = out[2] = out[3] = in[1]; break;
        default: out[1] = in[1]; out[2] = in[2]; out[3] = in[3]; break;
        }
    }
    return 0;
}

const ColorSpaceSuite kColourSuite{convertToDisplay};

// Only the colour space suite at version 1 is offered, and only while colourSuiteAvailable is set.
// Any other request leaves *suite unchanged and answers kResultSuiteMissing, so tests can drive
// the missing-suite path.
SuiteResult acquireSuite(const char* name, int32_t version, const void** suite) {
    if (std::strcmp(name, SDK_COLOR_SPACE_SUITE) == 0 && version == 1 &&
        Host::current->colourSuiteAvailable) {
        *suite = &kColourSuite;
        return 0;
    }
    return kResultSuiteMissing;
}

// Releasing counts and frees nothing.
SuiteResult releaseSuite(const char*, int32_t) { return 0; }

HostResult getProperty(FourCC signature, FourCC key, int32_t index, intptr_t*,
                       HostHandle* complexValue) {
    // Only the interface-colour property under this signature answers. Other keys, and indices
    // outside interfaceColours, give -1 without allocating, and the simple-value pointer is
    // ignored.
    Host* host = Host::current;
    if (signature != SDK_SIGNATURE || key != SDK_PROP_INTERFACE_COLOURS || index < 0 ||
        index >= static_cast<int32_t>(host->interfaceColours.size()))
        return -1;
    // Two 16-bit little-endian words p, q: red = p >> 8, green = q & 255, blue = q >> 8.
    const std::uint32_t rgb = host->interfaceColours[index];
    // For example, 0x102033 splits into red 0x10, green 0x20 and blue 0x33.
    const std::uint8_t red = rgb >> 16 & 255, green = rgb >> 8 & 255, blue = rgb & 255;
    auto* handle = new HostHandleRec{{0, red, green, blue, 0, 0}};
    *complexValue = handle;
    return 0;
}

void disposeHandle(HostHandle handle) {
    // disposedHandles lets tests check that each handle from getProperty comes back; the palette
    // test expects 14 after 14 reads.
    ++Host::current->disposedHandles;
    delete handle;
}
int32_t handleSize(HostHandle handle) { return static_cast<int32_t>(handle->bytes.size()); }
// The lock flag is ignored, and the pointer stays valid until the handle is disposed; unlocking
// does nothing.
void* lockHandle(HostHandle handle, uint8_t) { return handle->bytes.data(); }
void unlockHandle(HostHandle) {}

}  // namespace

Host::Host() { init(); }

void Host::reset() {
    // Channels, planes and ports are freed together, because descriptors and ports point into each
    // other. The record and procs then go back to zero before init rebuilds every pointer.
    channels_.clear();
    planes_.clear();
    ports_.clear();
    record = FilterRecord{};
    document = DocumentDesc{};
    procs = ChannelPortProcs{};
    // The value -1 turns off each injected failure, as in a fresh host.
    readsBeforeFailure = writesBeforeFailure = abortAfterTests = -1;
    colourSuiteAvailable = true;
    reads = writes = abortTests = colourConversions = disposedHandles = 0;
    writeRects.clear();
    readCalls.clear();
    progress.clear();
    interfaceColours.clear();
    init();
}

void Host::init() {
    // init makes this host current, so the host most recently created or reset serves the
    // procedures.
    current = this;
    procs.version = 1;
    procs.readPixelsProc = readPixels;
    procs.writeBasePixelsProc = writePixels;
    basicSuite.acquireSuite = acquireSuite;
    basicSuite.releaseSuite = releaseSuite;
    propertyProcs_.getPropertyProc = getProperty;
    handleProcs_.disposeProc = disposeHandle;
    handleProcs_.getSizeProc = handleSize;
    handleProcs_.lockProc = lockHandle;
    handleProcs_.unlockProc = unlockHandle;
    record.abortProc = testAbort;
    record.progressProc = reportProgress;
    // The record points at this host's own members, which is why Host cannot be copied: a copy's
    // record would still point into the host it came from.
    record.channelPortProcs = &procs;
    record.documentInfo = &document;
    record.basicSuite = &basicSuite;
    record.propertyProcs = &propertyProcs_;
    record.handleProcs = &handleProcs_;
    record.filterCase = 1;
}

Host::~Host() {
    // Only the current host clears the pointer, so destroying an older host leaves a newer one
    // current.
    if (current == this) current = nullptr;
}

void Host::setDocument(std::int32_t width, std::int32_t height, std::int32_t mode) {
    document.imageMode = mode;
    record.imageMode = static_cast<std::int16_t>(mode);
    document.depth = 8;
    // Rect32 is ordered top, left, bottom, right, so a 100 × 80 document gets {0, 0, 80, 100}. The
    // depth is always 8 bits.
    document.bounds = Rect32{0, 0, height, width};
    // The filter rectangle covers the whole document, with its coordinates narrowed to 16 bits.
    setFilterRect(0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
}

void Host::setFilterRect(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
    // The arguments come as left, top, right, bottom and are stored in the rect's top, left,
    // bottom, right order.
    record.filterRect = Rect16{top, left, bottom, right};
}

// The method walks the next pointers to the tail of the chosen list, so each list keeps channels
// in the order they were added.
void Host::link(List list, ChannelDesc* channel) {
    ChannelDesc** head = nullptr;
    switch (list) {
    case Composite: head = &document.targetCompositeChannels; break;
    case Transparency: head = &document.targetTransparency; break;
    case LayerMask: head = &document.targetLayerMask; break;
    case Alpha: head = &document.alphaChannels; break;
    case Selection: head = &document.selection; break;
    }
    while (*head != nullptr) head = &(*head)->next;
    *head = channel;
}

ChannelDesc* Host::addChannelWithPixels(List list, std::int16_t type,
                                        const std::vector<std::uint8_t>& pixels, bool target,
                                        bool writable) {
    // The plane, the port and the descriptor each live in a unique_ptr held by the host. The raw
    // pointers linking them, and the descriptor returned, therefore stay valid as the vectors
    // grow, until reset or destruction.
    auto plane = std::make_unique<Plane>();
    // Bounds come from document, so setDocument must run first, and pixels must hold width ×
    // height bytes in row-major order.
    plane->bounds = document.bounds;
    // The pixels are copied twice: original feeds reads, and pixels takes writes and is what tests
    // inspect.
    plane->original = pixels;
    plane->pixels = pixels;
    auto port = std::make_unique<Port>();
    port->plane = plane.get();
    auto channel = std::make_unique<ChannelDesc>();
    *channel = ChannelDesc{};
    channel->bounds = document.bounds;
    channel->depth = 8;
    channel->target = target ? 1 : 0;
    channel->channelType = type;
    channel->port = port.get();
    // A read-only channel gets no write port.
    channel->writePort = writable ? port.get() : nullptr;
    ChannelDesc* result = channel.get();
    link(list, result);
    planes_.push_back(std::move(plane));
    ports_.push_back(std::move(port));
    channels_.push_back(std::move(channel));
    return result;
}

ChannelDesc* Host::addChannel(List list, std::int16_t type, std::uint8_t (*value)(int x, int y),
                              bool target, bool writable) {
    // Pixels are filled row-major from (0, 0): for a 100 × 80 document, value(x, y) runs over x 0
    // to 99 and y 0 to 79, and pixel (x, y) lands at index y · 100 + x.
    const std::int32_t width = document.bounds.right - document.bounds.left;
    const std::int32_t height = document.bounds.bottom - document.bounds.top;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = value(x, y);
    return addChannelWithPixels(list, type, pixels, target, writable);
}

// The plane is reached through the read port, which every channel has.
Plane& Host::plane(const ChannelDesc* channel) { return *channel->port->plane; }

}  // namespace fake
