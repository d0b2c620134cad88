// Small meshes built through the geometry set-up, services that script the input state and
// count the hooks, and a host channel served from a byte plane.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/Mesh.h"
#include "sdk/FilterRecord.h"

namespace smudra::meshtest {

// Test double for the mesh's services: the input getters return public fields that a test sets
// beforehand, and each output hook records its arguments in a vector or counter that the test
// inspects afterwards.
class ScriptedServices : public MeshServices {
public:
    bool isAltDown() const override { return alt; }
    bool isShiftDown() const override { return shift; }
    std::int16_t penPressure() const override { return pen; }
    std::int32_t reconstructionIndex() const override { return methodIndex; }
    // Rebuilds the reader from `record` on every call, so a record assigned after construction is
    // used. The returned reference is the member `reader` and lives as long as these services.
    ChannelReader& channels() override {
        reader = RecordChannelReader(record);
        return reader;
    }
    void renderCells(Mesh&, const Rect& cells) override { renderedCells.push_back(cells); }
    void renderAll(Mesh&, bool) override { ++renderAllCalls; }
    void invalidateView(const Rect& pixels) override { invalidated.push_back(pixels); }
    void setRevertEnabled(bool enabled) override { revertEnabled = enabled; }
    void outlineSizeChanged(std::int32_t tableSize) override { outlineSizes.push_back(tableSize); }
    void storeBrushSize(std::int32_t size) override { storedSize = size; }
    void storeBrushPressure(std::int32_t pressure) override { storedPressure = pressure; }

    bool alt = false;
    bool shift = false;
    // The -1 defaults of `pen`, `storedSize` and `storedPressure` stay in place until a test sets
    // them or the matching store hook runs.
    std::int16_t pen = -1;
    std::int32_t methodIndex = 2;
    const FilterRecord* record = nullptr;
    RecordChannelReader reader;
    std::vector<Rect> renderedCells;
    std::vector<Rect> invalidated;
    std::vector<std::int32_t> outlineSizes;
    int renderAllCalls = 0;
    bool revertEnabled = false;
    std::int32_t storedSize = -1;
    std::int32_t storedPressure = -1;
};

// Meshes are freed through `release()`, not `delete`, so a MeshPtr calls `release()` when it goes
// out of scope.
struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshReleaser>;

// Lays the picture out as one image rectangle at the origin with the full width and height, sets
// up the geometry from it, and only then creates the brush.
inline MeshPtr makeMesh(MeshServices& services, std::int32_t width, std::int32_t height,
                        std::int32_t brushSize = 64, std::int32_t pressure = 100) {
    MeshPtr mesh(new Mesh(&services));
    ProxyGeometry proxy;
    proxy.width = width;
    proxy.height = height;
    proxy.imageRect = Rect{0, 0, width, height};
    mesh->setupGeometry(proxy);
    mesh->createBrush(brushSize, pressure);
    return mesh;
}

// The free kernels over a mesh's own views, the weights from table entry `cursor`.
inline Rect push(Mesh& mesh, std::int32_t cursor, const Rect& window, float strength, float vx,
                 float vy) {
    return pushKernel(mesh.nodeView(), mesh.maskView(), mesh.weightsAt(cursor), window, strength,
                      vx, vy);
}
inline Rect radial(Mesh& mesh, std::int32_t cursor, const Rect& window, float strength,
                   bool outward) {
    return radialKernel(mesh.nodeView(), mesh.maskView(), mesh.weightsAt(cursor), window,
                        strength, outward);
}
inline Rect twirl(Mesh& mesh, std::int32_t cursor, const Rect& window, float strength,
                  bool counterClockwise) {
    return twirlKernel(mesh.nodeView(), mesh.maskView(), mesh.weightsAt(cursor), window,
                       strength, counterClockwise);
}
// Freeze and thaw write into the mask plane and read the base mask view, returning the MaskChange
// the kernel reports rather than a rectangle of nodes.
inline MaskChange freeze(Mesh& mesh, std::int32_t cursor, const Rect& pixels, float strength) {
    return freezeKernel(mesh.maskPlane(), mesh.baseMaskView(), mesh.weightsAt(cursor), pixels,
                        strength);
}
inline MaskChange thaw(Mesh& mesh, std::int32_t cursor, const Rect& pixels, float strength) {
    return thawKernel(mesh.maskPlane(), mesh.baseMaskView(), mesh.weightsAt(cursor), pixels,
                      strength);
}

// The grid stores two floats, x then y displacement, per node, row-major with gridWidth nodes per
// row. For example, with gridWidth 101, node (3, 2) starts at float 2 × (2 × 101 + 3) = 410. The
// index is widened to ptrdiff_t before it is multiplied.
inline float* node(Mesh& mesh, std::int32_t i, std::int32_t j) {
    return mesh.grid + 2 * (static_cast<std::ptrdiff_t>(j) * mesh.gridWidth + i);
}

// Copies both components of every node, 2 × gridWidth × gridHeight floats.
inline std::vector<float> gridCopy(const Mesh& mesh) {
    return std::vector<float>(mesh.grid.get(), mesh.grid.get() + 2 * mesh.gridWidth * mesh.gridHeight);
}

inline std::vector<std::uint8_t> maskCopy(const Mask& mask) {
    return std::vector<std::uint8_t>(mask.data, mask.data + mask.byteCount());
}

// Compares bit patterns, so 0.0 and -0.0 count as different while identical NaNs count as equal.
// Vectors of different lengths are never the same.
inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A host channel: a byte plane of the picture's size. The read procedure copies the asked
// rectangle and reports it as written, or reports nothing when `reportNothing` is set.
struct FakeChannel {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;
    bool reportNothing = false;
    // Counts every call to the read procedure, including the ones answered with `reportNothing`.
    int reads = 0;
};

// The port is the FakeChannel's address, cast back here. The destination holds one byte per pixel
// with rowBits / 8 bytes per row, and it is indexed relative to the rectangle's top-left corner.
// For example, with left 10 and top 5, pixel (12, 7) lands at out[2 × rowBytes + 2].
inline HostResult fakeReadPixels(ChannelReadPort port, const ChannelScaling*,
                                 const Rect32* writeRect, const PixelMemoryDesc* destination,
                                 Rect32* wroteRect) {
    auto* channel = reinterpret_cast<FakeChannel*>(port);
    ++channel->reads;
    if (channel->reportNothing) {
        *wroteRect = Rect32{0, 0, 0, 0};
        // Reports an empty written rectangle and a nonzero result, and copies nothing.
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(destination->data);
    const std::int32_t rowBytes = destination->rowBits / 8;
    for (std::int32_t y = writeRect->top; y < writeRect->bottom; ++y)
        for (std::int32_t x = writeRect->left; x < writeRect->right; ++x)
            out[(y - writeRect->top) * rowBytes + (x - writeRect->left)] =
                channel->bytes[y * channel->width + x];
    *wroteRect = *writeRect;
    return 0;
}

// A filter record with the basic suite, the channel procedures and a document whose
// selection (optional) is served from a FakeChannel.
struct FakeHost {
    // The record points into these members, and the channel descriptors point at `selection` and
    // `channel`. The object must therefore stay at one address, which is why copying is deleted
    // below.
    BasicSuite basicSuite{};
    ChannelPortProcs procs{};
    DocumentDesc document{};
    ChannelDesc selectionDesc{};
    ChannelDesc channelDesc{};
    FilterRecord record{};
    FakeChannel selection;
    FakeChannel channel;

    FakeHost(std::int32_t width, std::int32_t height) {
        procs.readPixelsProc = fakeReadPixels;
        record.basicSuite = &basicSuite;
        record.channelPortProcs = &procs;
        record.documentInfo = &document;
        // filterRect holds 16-bit values, so the width and height are narrowed here.
        record.filterRect = Rect16{0, 0, static_cast<std::int16_t>(height),
                                   static_cast<std::int16_t>(width)};
        for (FakeChannel* c : {&selection, &channel}) {
            c->width = width;
            c->height = height;
            // Both planes start zero-filled and have the picture's size.
            c->bytes.assign(static_cast<std::size_t>(width) * height, 0);
        }
        selectionDesc.port = reinterpret_cast<ChannelReadPort>(&selection);
        selectionDesc.bounds = Rect32{0, 0, height, width};
        channelDesc.port = reinterpret_cast<ChannelReadPort>(&channel);
        channelDesc.bounds = Rect32{0, 0, height, width};
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // The document has no selection until this is called. After that, selection reads are served
    // from the `selection` plane.
    void withSelection() { document.selection = &selectionDesc; }
};

}  // namespace smudra::meshtest
