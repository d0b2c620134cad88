// Building the mesh for an image and the operations on the whole mesh: undo snapshot and swap,
// clearing, and the freeze mask commands.
#include "mesh/Mesh.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "core/ErrData.h"
#include "sdk/FilterRecord.h"

namespace smudra {

// A null services pointer falls back to the shared do-nothing services, so services_ is never
// null.
Mesh::Mesh(MeshServices* services, const MeshSettings& settings)
    : transparencyLocked(settings.filterCase == 6 || settings.filterCase == 7 ? 1 : 0),
      usePenPressure(settings.usePenPressure),
      services_(services != nullptr ? services : &MeshServices::none()),
      startBrushSize_(settings.brushSize),
      startBrushPressure_(settings.brushPressure) {}

Mesh::~Mesh() { releaseAll(); }

// Members are reset one by one, so this works after a partial build and runs again from the
// destructor.
void Mesh::releaseAll() {
    // Every step tolerates a member that was never built: a failed build ends here too.
    sourcePic.reset();
    displayPic.reset();
    proxyPic.reset();
    grid.reset();
    undoGrid.reset();
    brush.reset();
    baseMask.reset();
    freezeMask.reset();
    undoMask.reset();
    // Emptied before the view ends, so nothing the view's end reaches finds it still held.
    view.reset();
}

// The order matters: the proxy must exist before the pictures and geometry, the render runs before
// proxyPic is dropped, and the brush comes last from the start settings. A failed buildProxy
// throws before anything is built.
void Mesh::initForImage() {
    services_->refreshPaletteDisplay();
    ProxyGeometry proxy;
    if (!services_->buildProxy(*this, proxy)) throw ErrData{kResultHostServiceMissing};
    services_->buildPictures(*this);
    setupGeometry(proxy);
    services_->renderAll(*this, false);
    imageRect = proxy.imageRect;
    proxyPic.reset();
    createBrush(startBrushSize_, startBrushPressure_);
}

void Mesh::setupGeometry(const ProxyGeometry& proxy) {
    // The proxy layout makes every proxy at least 1 × 1; an empty one would put the node mask
    // reads at pixel -1.
    assert(proxy.width >= 1 && proxy.height >= 1 && "the proxy is at least one pixel each way");
    proxyWidth = std::max(proxy.width, 0);
    proxyHeight = std::max(proxy.height, 0);
    imageRect = proxy.imageRect;
    // One node per kSpacing pixels plus one, so a proxy narrower than kSpacing still gets a single
    // node column.
    gridWidth = proxyWidth / kSpacing + 1;
    gridHeight = proxyHeight / kSpacing + 1;

    // Each node holds two floats, its x and y displacement.
    const std::size_t gridFloats =
        2 * static_cast<std::size_t>(gridWidth) * static_cast<std::size_t>(gridHeight);
    grid.reset();
    undoGrid.reset();
    grid = BlockArray<float>(gridFloats);
    undoGrid = BlockArray<float>(gridFloats);

    baseMask.reset();
    freezeMask.reset();
    undoMask.reset();
    // All three masks share one size, so swapMask can exchange whole blocks.
    baseMask.reset(new Mask(proxyWidth, proxyHeight, imageRect, proxy.scaleFactor, proxy.magnified));
    freezeMask.reset(new Mask(proxyWidth, proxyHeight, imageRect, proxy.scaleFactor, proxy.magnified));
    undoMask.reset(new Mask(proxyWidth, proxyHeight, imageRect, proxy.scaleFactor, proxy.magnified));
    baseMask->fromSelection(services_->channels());
    freezeMask->copyMask(*baseMask);
    undoMask->copyMask(*baseMask);

    // clearGrid marks every node dirty, so the following beginStroke copies the whole fresh grid
    // into the new undoGrid.
    clearGrid();
    beginStroke();
    resetFreeze();
}

void Mesh::createBrush(std::int32_t size, std::int32_t pressure) {
    brush.reset();
    brush.reset(new Brush(*services_, size, pressure));
}

void Mesh::createView() {
    // A view is created only once; later calls keep the existing one.
    if (view == nullptr) view = holdView(services_->createView(*this));
}

void Mesh::setWarped(bool flag) {
    services_->setRevertEnabled(flag);
    services_->setReconstructEnabled(flag);
    warped = flag ? 1 : 0;
}

void Mesh::clearGrid() {
    std::fill_n(grid.get(), 2 * static_cast<std::size_t>(gridWidth) * gridHeight, 0.0f);
    setWarped(false);
    dirtyNodes = Rect{0, 0, gridWidth, gridHeight};
}

// Copies only the dirty node rows into undoGrid, then clears the dirty rectangle. The freeze mask
// is copied to the undo mask on every call.
void Mesh::beginStroke() {
    if (dirtyNodes.width > 0 && dirtyNodes.height > 0) {
        // Only what changed since the last snapshot differs between grid and undo copy.
        const std::int32_t x0 = std::max(dirtyNodes.x, 0);
        const std::int32_t y0 = std::max(dirtyNodes.y, 0);
        const std::int32_t x1 = std::min(dirtyNodes.right(), gridWidth);
        const std::int32_t y1 = std::min(dirtyNodes.bottom(), gridHeight);
        // The x0 < x1 test skips the loop when clamping empties the column range.
        for (std::int32_t j = y0; j < y1 && x0 < x1; ++j) {
            const std::size_t first = 2 * (static_cast<std::size_t>(j) * gridWidth + x0);
            std::memcpy(undoGrid + first, grid + first, sizeof(float) * 2 * (x1 - x0));
        }
        dirtyNodes = Rect{};
    }
    undoMask->copyMask(*freezeMask);
}

void Mesh::swapUndo() {
    // Exchanging the blocks exchanges every node.
    std::swap(grid, undoGrid);
    const std::size_t count = 2 * static_cast<std::size_t>(gridWidth) * gridHeight;
    // warped is recomputed from the swapped-in grid: it is set if any displacement is non-zero.
    warped = std::any_of(grid.get(), grid.get() + count, [](float v) { return v != 0.0f; }) ? 1 : 0;
    freezeMask->swapMask(*undoMask);
    services_->renderAll(*this, false);
}

void Mesh::resetFreeze() { freezeMask->copyMask(*baseMask); }

// Snapshots first, so the thaw itself can be undone.
void Mesh::thawAll() {
    beginStroke();
    resetFreeze();
    services_->refreshEnabling();
    services_->renderAll(*this, false);
}

// Clamping after the inversion keeps every byte at or below the base, so anything frozen by the
// base stays frozen.
void Mesh::invertFreeze() {
    beginStroke();
    freezeMask->invertMask();
    freezeMask->modified = 1;
    freezeMask->clampToBase(*baseMask);
    services_->refreshEnabling();
    services_->renderAll(*this, false);
}

void Mesh::loadFreezeFromChannel(const ChannelDesc* channel) {
    beginStroke();
    if (channel != nullptr) {
        const bool alt = services_->isAltDown();
        const bool shift = services_->isShiftDown();
        // Alt with Shift intersects, Alt alone subtracts, Shift alone adds; a plain load replaces
        // and clears modified.
        std::int32_t mode = Mask::Replace;
        if (alt && shift)
            mode = Mask::Intersect;
        else if (alt)
            mode = Mask::Subtract;
        else if (shift)
            mode = Mask::Add;
        else
            freezeMask->modified = 0;
        freezeMask->combineChannel(services_->channels(), *channel, mode);
    } else {
        resetFreeze();
    }
    freezeMask->clampToBase(*baseMask);
    // clampToBase only notices bytes below the base, so sameAsBase is settled here by a full byte
    // comparison.
    freezeMask->sameAsBase = freezeMask->equalsMask(*baseMask) ? 1 : 0;
}

void Mesh::alignToNodes(Rect& rect) {
    // Floor and ceiling to multiples of 4 that also hold for negative values.
    const auto floor4 = [](std::int32_t v) { return v >= 0 ? v / 4 * 4 : -((-v + 3) / 4 * 4); };
    const auto ceil4 = [&](std::int32_t v) { return -floor4(-v); };
    rect.x = floor4(rect.x);
    rect.y = floor4(rect.y);
    rect.width = ceil4(rect.width);
    rect.height = ceil4(rect.height);
}

std::int32_t Mesh::reconstructionCode(std::int32_t methodIndex) {
    static constexpr std::int32_t kCodes[8] = {
        ReconstructionCode::Revert, ReconstructionCode::Rigid,    ReconstructionCode::Stiff,
        ReconstructionCode::Smooth, ReconstructionCode::Loose,    ReconstructionCode::Displace,
        ReconstructionCode::Amplitwist, ReconstructionCode::Affine,
    };
    // Indices outside 0 to 7 fall back to Revert.
    if (methodIndex < 0 || methodIndex > 7) return ReconstructionCode::Revert;
    return kCodes[methodIndex];
}

}  // namespace smudra
