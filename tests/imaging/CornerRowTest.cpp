// cornerRow against cornerPosition, corner by corner, for reduced and enlarged proxies: the row
// version must give the same bits, special values and edges included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/CellGeometry.h"

namespace smudra {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A small proxy grid, node (column, row) holding (dx, dy).
struct SmallGrid {
    std::int32_t width, height;
    std::vector<float> nodes;
    SmallGrid(std::int32_t w, std::int32_t h) : width(w), height(h), nodes(static_cast<std::size_t>(w) * h * 2, 0.0f) {}
    float* node(int column, int row) { return &nodes[(static_cast<std::size_t>(row) * width + column) * 2]; }
    ApplyGrid view(int scale, bool magnified) const { return ApplyGrid{nodes.data(), width, height, scale, magnified}; }
};

// Uneven ordinary displacements, different in every node and in x and y.
SmallGrid ordinaryGrid() {
    SmallGrid grid(5, 4);
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column) {
            grid.node(column, row)[0] = 0.37f * static_cast<float>(column * 7 - row * 3) - 1.1f;
            grid.node(column, row)[1] = -2.9f * static_cast<float>(row) + 0.013f * static_cast<float>(column * column);
        }
    return grid;
}

// Ordinary nodes with ±0, NaN, ±inf and displacements beyond ±2^20 among them, on the grid's
// corners and edges (which the clamped reads repeat) and inside it.
SmallGrid specialGrid() {
    SmallGrid grid = ordinaryGrid();
    const float specials[][2] = {
        {kNaN, 1.5f}, {0.0f, -0.0f}, {kInf, -kInf}, {-0.0f, -0.0f}, {3.0e6f, -2.5f}, {-kInf, kNaN},
        {0.25f, -4.0e6f}, {kNaN, kNaN}, {kInf, 0.0f}, {-0.0f, 0.0f}, {1.0e30f, -1.0e30f}, {-1.5f, kInf},
    };
    const int places[][2] = {{0, 0}, {4, 0}, {0, 3}, {4, 3}, {2, 0}, {4, 1}, {1, 3}, {0, 2},
                             {2, 1}, {3, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 12; ++k) {
        grid.node(places[k][0], places[k][1])[0] = specials[k][0];
        grid.node(places[k][0], places[k][1])[1] = specials[k][1];
    }
    return grid;
}

// Only zeros of either sign: no node corner is displaced, every blended one is.
SmallGrid zeroGrid() {
    SmallGrid grid(4, 3);
    for (std::size_t k = 0; k < grid.nodes.size(); k += 3) grid.nodes[k] = -0.0f;
    return grid;
}

std::string bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    std::ostringstream text;
    text << value << " (0x" << std::hex << bits << ")";
    return text.str();
}

TEST(CornerRowTest, RowsMatchCornerPositionBitForBit) {
    struct Mesh {
        const char* name;
        SmallGrid grid;
    };
    const Mesh meshes[] = {{"ordinary", ordinaryGrid()}, {"special values", specialGrid()}, {"zeros", zeroGrid()}};
    struct Proxy {
        int scale;
        bool magnified;
    };
    const Proxy proxies[] = {{1, false}, {2, false}, {3, false}, {4, false}, {6, false},
                             {8, false}, {1, true},  {2, true},  {4, true}};
    const float origins[][2] = {{0.0f, 0.0f}, {12.0f, -40.0f}};
    for (const Mesh& mesh : meshes)
        for (const Proxy& proxy : proxies) {
            const ApplyGrid grid = mesh.grid.view(proxy.scale, proxy.magnified);
            const int s = proxy.scale;
            // Image corners per grid step: s for a reduced proxy, 1 / s for an enlarged one.
            const int across = proxy.magnified ? (grid.gridWidth + s - 1) / s : grid.gridWidth * s;
            const int down = proxy.magnified ? (grid.gridHeight + s - 1) / s : grid.gridHeight * s;
            // Rows and rows' starts from two grid steps before the grid to past its far edge,
            // starts in every phase of a grid cell; every row runs past the right edge.
            const int margin = 2 * s + 1;
            for (int b = -margin; b <= down + margin; ++b)
                for (int a0 = -margin; a0 <= s + 1; ++a0) {
                    const int count = across + margin - a0;
                    for (const auto& origin : origins) {
                        std::vector<float> x(count), y(count);
                        std::vector<std::uint8_t> displaced(count, 7);
                        cornerRow(grid, a0, b, count, origin[0], origin[1], x.data(), y.data(), displaced.data());
                        for (int k = 0; k < count; ++k) {
                            const CornerPosition expected = cornerPosition(grid, a0 + k, b);
                            const float expectedX = expected.position.x + origin[0];
                            const float expectedY = expected.position.y + origin[1];
                            const auto where = [&] {
                                std::ostringstream text;
                                text << mesh.name << ", " << (proxy.magnified ? "enlarged " : "reduced ") << s
                                     << "×, row from a0 = " << a0 << ": corner (" << a0 + k << ", " << b
                                     << "), origin (" << origin[0] << ", " << origin[1] << ")";
                                return text.str();
                            };
                            if (std::memcmp(&x[k], &expectedX, 4) != 0)
                                FAIL() << where() << ": x " << bitsOf(x[k]) << " instead of " << bitsOf(expectedX);
                            if (std::memcmp(&y[k], &expectedY, 4) != 0)
                                FAIL() << where() << ": y " << bitsOf(y[k]) << " instead of " << bitsOf(expectedY);
                            if (displaced[k] != (expected.displaced ? 1 : 0))
                                FAIL() << where() << ": displaced " << int{displaced[k]} << " instead of "
                                       << expected.displaced;
                        }
                    }
                }
        }
}

}  // namespace
}  // namespace smudra
