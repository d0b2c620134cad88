// One dab: redraw area, strength, node and pixel windows, kernel dispatch and the guard that
// keeps every displaced position valid and inside the image.
#include <algorithm>
#include <cmath>

#include "mesh/Mesh.h"

namespace smudra {

namespace {

// Division rounding toward minus infinity and plus infinity; the footprint corner may be
// negative, where C++ division would round toward zero.
std::int32_t floorDiv(std::int32_t a, std::int32_t b) {
    std::int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int32_t ceilDiv(std::int32_t a, std::int32_t b) { return -floorDiv(-a, b); }

// The smallest rectangle holding both; an empty one adds nothing.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const std::int32_t x = std::min(a.x, b.x);
    const std::int32_t y = std::min(a.y, b.y);
    return Rect{x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

}  // namespace

DabChange Mesh::dabAt(std::int32_t x, std::int32_t y, float vx, float vy) {
    const std::int32_t c = spacing;
    const std::int32_t r = brush->radius();
    const std::int32_t d = brush->tableSize();

    // Pixels the dab can change, with one cell of margin for the cells that share its nodes.
    Rect redraw{x - r - c, y - r - c, d + 2 * c, d + 2 * c};
    if (redraw.x < 0) {
        redraw.width += redraw.x;
        redraw.x = 0;
    }
    if (redraw.y < 0) {
        redraw.height += redraw.y;
        redraw.y = 0;
    }
    if (redraw.x + redraw.width > imageRect.width)
        redraw.width = std::max(imageRect.width - redraw.x, 0);
    if (redraw.y + redraw.height > imageRect.height)
        redraw.height = std::max(imageRect.height - redraw.y, 0);
    if (redraw.width <= 0 || redraw.height <= 0) return DabChange{};

    Rect cells;
    cells.x = redraw.x / c;
    cells.y = redraw.y / c;
    cells.width = (redraw.x + redraw.width + c - 1) / c - cells.x;
    cells.height = (redraw.y + redraw.height + c - 1) / c - cells.y;

    brush->rebuildFalloff();
    const DabChange change = applyDab(x, y, vx, vy);
    services_->renderCells(*this, cells);
    services_->invalidateView(redraw);

    // When the picture's width (height) is a multiple of 4 the redraw rectangle stops one node
    // short of the grid's last column (row), which the push kernel's sweep and border copy do
    // reach; those nodes join the dirty rectangle so the next snapshot copies them too.
    Rect touched = cells;
    if (touched.right() == gridWidth - 1) ++touched.width;
    if (touched.bottom() == gridHeight - 1) ++touched.height;
    if (dirtyNodes.width > 0 && dirtyNodes.height > 0) {
        const std::int32_t nx = std::min(dirtyNodes.x, touched.x);
        const std::int32_t ny = std::min(dirtyNodes.y, touched.y);
        const std::int32_t right = std::max(dirtyNodes.right(), touched.right());
        const std::int32_t bottom = std::max(dirtyNodes.bottom(), touched.bottom());
        dirtyNodes = Rect{nx, ny, right - nx, bottom - ny};
    } else {
        dirtyNodes = touched;
    }
    return change;
}

float Mesh::dabStrength() const {
    const std::int32_t p = services_->penPressure();
    const std::int32_t pressure = brush->pressure;
    float s;
    if (p >= 0 && p <= 255 && usePenPressure != 0)
        s = static_cast<float>(pressure) * static_cast<float>(p) * 0.0001f;
    else
        s = static_cast<float>(pressure) * 0.01f;
    if (s > 1.0f) s = 1.0f;
    return s;
}

DabWindows Mesh::planDab(std::int32_t x, std::int32_t y) const {
    const std::int32_t c = spacing;
    const std::int32_t r = brush->radius();
    const std::int32_t d = brush->tableSize();
    DabWindows plan;

    // Footprint corner; the weight cursors below use it unclipped so that every node and
    // pixel takes the weight of the footprint pixel it lies on.
    const std::int32_t fx = x - r;
    const std::int32_t fy = y - r;

    // Nodes at or after the corner and inside the footprint; never the last column or row.
    Rect& nodes = plan.nodes;
    nodes.x = ceilDiv(fx, c);
    nodes.y = ceilDiv(fy, c);
    nodes.width = floorDiv(fx + d, c) - nodes.x;
    nodes.height = floorDiv(fy + d, c) - nodes.y;
    if (nodes.x < 0) {
        nodes.width += nodes.x;
        nodes.x = 0;
    }
    if (nodes.y < 0) {
        nodes.height += nodes.y;
        nodes.y = 0;
    }
    if (nodes.x + nodes.width >= gridWidth) nodes.width = gridWidth - 1 - nodes.x;
    if (nodes.y + nodes.height >= gridHeight) nodes.height = gridHeight - 1 - nodes.y;

    Rect& pixels = plan.pixels;
    pixels = Rect{fx, fy, d, d};
    std::int32_t offX = 0;
    std::int32_t offY = 0;
    if (fx < 0) {
        offX = -fx;
        pixels.width -= offX;
        pixels.x = 0;
    }
    if (fy < 0) {
        offY = -fy;
        pixels.height -= offY;
        pixels.y = 0;
    }
    if (pixels.x + pixels.width > proxyWidth) pixels.width = proxyWidth - pixels.x;
    if (pixels.y + pixels.height > proxyHeight) pixels.height = proxyHeight - pixels.y;
    plan.missed = pixels.width <= 0 || pixels.height <= 0;

    plan.nodeCursor = (nodes.y * c - fy) * d + (nodes.x * c - fx);
    plan.pixelCursor = offY * d + offX;
    return plan;
}

DabChange Mesh::applyDab(std::int32_t x, std::int32_t y, float vx, float vy) {
    DabChange change;
    const float s = dabStrength();
    DabWindows plan = planDab(x, y);
    if (plan.missed) {
        change.missed = true;
        return change;
    }
    Rect& nodes = plan.nodes;
    const Rect& pixels = plan.pixels;
    std::int32_t& nodeCursor = plan.nodeCursor;
    const std::int32_t pixelCursor = plan.pixelCursor;
    const NodeView grid = nodeView();
    const MaskView mask = maskView();

    // The reconstruction kernels write inside their window, and the edge follow-up writes the
    // grid's last column or row beside it.
    const auto reconstructed = [&](const Rect& window) {
        Rect written = window;
        if (written.empty()) return Rect{};
        if (written.right() == gridWidth - 1) ++written.width;
        if (written.bottom() == gridHeight - 1) ++written.height;
        return written;
    };
    // A brushed byte marks the mask as edited by hand even where the base limit undid it.
    const auto painted = [&](const MaskChange& result) {
        if (result.brushed) freezeMask->modified = 1;
        change.maskChanged = result.changed;
        return result;
    };

    switch (mode) {
        case DabMode::Warp:
            change.nodes = pushKernel(grid, mask, weightsAt(nodeCursor), nodes, s, vx, vy);
            change.warped = true;
            break;
        case DabMode::Reconstruct:
            switch (reconstructionCode(services_->reconstructionIndex())) {
                case ReconstructionCode::Rigid:
                    insetWindow(nodes, 1, nodeCursor);
                    rigidKernel(nodeCursor, nodes, s, vx, vy);
                    break;
                case ReconstructionCode::Stiff:
                    insetWindow(nodes, 1, nodeCursor);
                    stiffKernel(nodeCursor, nodes, s, vx, vy);
                    break;
                case ReconstructionCode::Smooth:
                    insetWindow(nodes, 2, nodeCursor);
                    smoothKernel(nodeCursor, nodes, s, vx, vy);
                    break;
                case ReconstructionCode::Loose:
                    insetWindow(nodes, 4, nodeCursor);
                    looseKernel(nodeCursor, nodes, s, vx, vy);
                    break;
                case ReconstructionCode::Displace:
                    anchorKernel(nodeCursor, nodes, s, vx, vy, AnchorProjection::Displace,
                                 services_->isAltDown());
                    break;
                case ReconstructionCode::Amplitwist:
                    anchorKernel(nodeCursor, nodes, s, vx, vy, AnchorProjection::Amplitwist,
                                 services_->isAltDown());
                    break;
                case ReconstructionCode::Affine:
                    anchorKernel(nodeCursor, nodes, s, vx, vy, AnchorProjection::None,
                                 services_->isAltDown());
                    break;
                default:
                    revertKernel(nodeCursor, nodes, s, vx, vy);
                    break;
            }
            followEdgeNodes(nodeCursor, nodes);
            change.nodes = reconstructed(nodes);
            break;
        case DabMode::Pucker:
        case DabMode::Bloat:
            change.nodes = radialKernel(grid, mask, weightsAt(nodeCursor), nodes, s,
                                        mode == DabMode::Bloat);
            change.warped = true;
            break;
        case DabMode::Freeze: {
            const MaskChange frozen = painted(
                freezeKernel(maskPlane(), baseMaskView(), weightsAt(pixelCursor), pixels, s));
            if (frozen.changed) freezeMask->allFree = 0;
            if (frozen.differsFromBase) freezeMask->sameAsBase = 0;
            break;
        }
        case DabMode::Thaw:
            painted(thawKernel(maskPlane(), baseMaskView(), weightsAt(pixelCursor), pixels, s));
            break;
        case DabMode::TwirlCounterClockwise:
        case DabMode::TwirlClockwise:
            change.nodes = twirlKernel(grid, mask, weightsAt(nodeCursor), nodes, s,
                                       mode == DabMode::TwirlCounterClockwise);
            change.warped = true;
            break;
        case DabMode::Reflect: {
            // Alt reflects along the motion, otherwise across it (to the motion's left).
            const bool alt = services_->isAltDown();
            const float ux = alt ? vx : vy;
            const float uy = alt ? vy : -vx;
            change.nodes = pushKernel(grid, mask, weightsAt(nodeCursor), nodes, -s, ux, uy);
            change.nodes = unite(change.nodes,
                                 pushKernel(grid, mask, weightsAt(nodeCursor), nodes, -s, ux, uy));
            change.warped = true;
            break;
        }
        case DabMode::ShiftPixels: {
            // Content shifts to the motion's left, or to its right with Alt.
            const bool alt = services_->isAltDown();
            const float ux = alt ? -vy : vy;
            const float uy = alt ? vx : -vx;
            change.nodes = pushKernel(grid, mask, weightsAt(nodeCursor), nodes, s, ux, uy);
            change.warped = true;
            break;
        }
        default:
            break;
    }
    if (change.warped) setWarped(true);
    sanitizeWindow(nodes);
    return change;
}

void Mesh::followEdgeNodes(std::int32_t cursor, const Rect& window) {
    if (window.width <= 0 || window.height <= 0) return;
    const bool lastColumn = window.x + window.width == gridWidth - 1;
    const bool lastRow = window.y + window.height == gridHeight - 1;
    if (!lastColumn && !lastRow) return;
    const std::int32_t c = spacing;
    const std::int32_t d = brush->tableSize();
    const float* weights = brush->falloff + cursor;
    // The node takes its inner neighbour's displacement where the brush touched that neighbour
    // and the node itself is free enough for a reconstruction kernel to move it, but only when
    // that brings it no further from rest: beside a bloat the edge rests while its neighbour is
    // still displaced, and copying the half-reverted neighbour would drag the edge away.
    const auto follow = [&](std::int32_t i, std::int32_t j, std::int32_t fromI, std::int32_t fromJ,
                            std::int32_t weightColumn, std::int32_t weightRow) {
        if (weights[weightRow * c * d + weightColumn * c] <= 0.0f) return;
        if (nodeMask(i, j) < kFollowThreshold) return;
        float* to = nodeAt(i, j);
        const float* from = nodeAt(fromI, fromJ);
        if (furtherFromRest(from[0], from[1], to)) return;
        to[0] = from[0];
        to[1] = from[1];
    };
    const std::int32_t lastT = window.width - 1;
    const std::int32_t lastR = window.height - 1;
    if (lastColumn)
        for (std::int32_t r = 0; r < window.height; ++r)
            follow(gridWidth - 1, window.y + r, gridWidth - 2, window.y + r, lastT, r);
    if (lastRow) {
        for (std::int32_t t = 0; t < window.width; ++t)
            follow(window.x + t, gridHeight - 1, window.x + t, gridHeight - 2, t, lastR);
        // The corner follows the last column's node above it, which has just followed its own
        // inner neighbour.
        if (lastColumn)
            follow(gridWidth - 1, gridHeight - 1, gridWidth - 1, gridHeight - 2, lastT, lastR);
    }
}

void Mesh::sanitizeWindow(const Rect& window) {
    const std::int32_t c = spacing;
    const std::int32_t x0 = std::max(0, window.x - 1);
    const std::int32_t x1 = std::min(gridWidth, window.x + window.width + 1);
    const std::int32_t y0 = std::max(0, window.y - 1);
    const std::int32_t y1 = std::min(gridHeight, window.y + window.height + 1);
    // The upper bounds never go below 0: when the picture's width (height) is a multiple of 4
    // the last column (row) of nodes lies at pixel w_img (h_img), one past the picture, and a
    // bound of -1 there would drag every such node inward on each guard run. At rest these nodes
    // sample the edge pixel, because the renderer and the apply clamp their reads to the picture.
    for (std::int32_t j = y0; j < y1; ++j) {
        const float lowY = static_cast<float>(-j * c);
        const float highY = static_cast<float>(std::max(imageRect.height - 1 - j * c, 0));
        float* node = grid + 2 * (static_cast<std::ptrdiff_t>(j) * gridWidth + x0);
        for (std::int32_t i = x0; i < x1; ++i, node += 2) {
            // Selects rather than branches; the lower bound is applied first, then the upper.
            float dx = node[0];
            float dy = node[1];
            dx = std::isnan(dx) ? 0.0f : dx;
            dy = std::isnan(dy) ? 0.0f : dy;
            const float lowX = static_cast<float>(-i * c);
            const float highX = static_cast<float>(std::max(imageRect.width - 1 - i * c, 0));
            dx = dx < lowX ? lowX : dx;
            dx = dx > highX ? highX : dx;
            dy = dy < lowY ? lowY : dy;
            dy = dy > highY ? highY : dy;
            node[0] = dx;
            node[1] = dy;
        }
    }
}

void Mesh::insetWindow(Rect& window, std::int32_t margin, std::int32_t& cursor) const {
    const std::int32_t x = std::max(window.x, margin);
    const std::int32_t right =
        std::min(window.x + window.width, margin + std::max(0, gridWidth - 2 * margin));
    const std::int32_t width = std::max(right - x, 0);
    const std::int32_t y = std::max(window.y, margin);
    const std::int32_t bottom =
        std::min(window.y + window.height, margin + std::max(0, gridHeight - 2 * margin));
    const std::int32_t height = std::max(bottom - y, 0);
    if (width > 0 && height > 0)
        cursor += ((y - window.y) * brush->tableSize() + (x - window.x)) * spacing;
    window = Rect{x, y, width, height};
}

float* Mesh::nodeAt(std::int32_t column, std::int32_t row) {
    column = std::clamp(column, 0, gridWidth - 1);
    row = std::clamp(row, 0, gridHeight - 1);
    return grid + 2 * (static_cast<std::ptrdiff_t>(row) * gridWidth + column);
}

const float* Mesh::nodeAt(std::int32_t column, std::int32_t row) const {
    return const_cast<Mesh*>(this)->nodeAt(column, row);
}

}  // namespace smudra
