// Random strokes of every dab mode keep every node valid: no NaN, and every displaced position
// inside the image.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "MeshTestSupport.h"
#include "mesh/StrokeStep.h"

namespace smudra::meshtest {
namespace {

// A node maps inside the image. A node that itself lies outside the picture (the last column
// or row when the size is a multiple of 4) may also sit between the edge pixel and its rest
// position: the guard never pulls a node inward past its rest position.
void expectValidGrid(const Mesh& mesh, const char* where) {
    // Node (i, j) rests at pixel (4i, 4j). Its two floats at grid[2·(j·gridWidth + i)] hold the x
    // and y offsets from that rest point.
    const float w = static_cast<float>(mesh.imageRect.width);
    const float h = static_cast<float>(mesh.imageRect.height);
    for (std::int32_t j = 0; j < mesh.gridHeight; ++j)
        for (std::int32_t i = 0; i < mesh.gridWidth; ++i) {
            const float* n = mesh.grid + 2 * (j * mesh.gridWidth + i);
            // A failed ASSERT here returns only from this helper. The test checks HasFatalFailure
            // afterwards to stop.
            ASSERT_FALSE(std::isnan(n[0]) || std::isnan(n[1])) << where << " node " << i << "," << j;
            const float x = static_cast<float>(4 * i) + n[0];
            const float y = static_cast<float>(4 * j) + n[1];
            // For a 64-wide picture the last node rests at x = 64, one pixel past the edge pixel
            // 63. So its limit is 64 rather than 63. Nodes that rest inside the picture keep the
            // limit w − 1.
            const float maxX = std::max(w - 1.0f, static_cast<float>(4 * i));
            const float maxY = std::max(h - 1.0f, static_cast<float>(4 * j));
            ASSERT_GE(x, 0.0f) << where << " node " << i << "," << j;
            ASSERT_LE(x, maxX) << where << " node " << i << "," << j;
            ASSERT_GE(y, 0.0f) << where << " node " << i << "," << j;
            ASSERT_LE(y, maxY) << where << " node " << i << "," << j;
        }
}

TEST(DabInvariantTest, RandomStrokesOfEveryModeKeepNodesInsideTheImage) {
    const std::int32_t modes[] = {DabMode::Warp,   DabMode::Reconstruct,
                                  DabMode::Pucker, DabMode::Bloat,
                                  DabMode::Freeze, DabMode::Thaw,
                                  DabMode::TwirlCounterClockwise, DabMode::TwirlClockwise,
                                  DabMode::Reflect, DabMode::ShiftPixels};
    struct Picture {
        std::int32_t width, height;
    };
    // The sizes mix odd dimensions, multiples of 4 (last grid column and row outside the picture),
    // a tall narrow picture and a tiny one.
    const Picture pictures[] = {{97, 61}, {64, 48}, {30, 150}, {7, 5}};
    for (const Picture& picture : pictures)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            // Mixing in the width gives each picture its own reproducible sequence for each seed,
            // and the failure message reports that seed.
            std::mt19937 random(seed * 7919u + static_cast<unsigned>(picture.width));
            ScriptedServices services;
            MeshPtr mesh = makeMesh(services, picture.width, picture.height, 64, 100);
            const auto coordinate = [&](std::int32_t extent) {
                // Points may lie up to 20 pixels outside either edge, so dabs and moves start and
                // end beyond the picture.
                return std::uniform_real_distribution<double>(-20.0, extent + 20.0)(random);
            };
            for (int stroke = 0; stroke < 60; ++stroke) {
                mesh->mode = modes[random() % std::size(modes)];
                services.methodIndex = static_cast<std::int32_t>(random() % 9);  // 8: out of range
                services.alt = random() % 3 == 0;
                // Pen values run from −20 to 279, so negative pressure is drawn too.
                services.pen = static_cast<std::int16_t>(static_cast<int>(random() % 300) - 20);
                mesh->usePenPressure = random() % 2;
                mesh->brush->setSize(1 + static_cast<std::int32_t>(random() % 150));
                mesh->brush->setPressure(1 + static_cast<std::int32_t>(random() % 100));
                mesh->beginStroke();
                StrokePoint last{coordinate(picture.width), coordinate(picture.height), 0.0};
                // Reconstruct strokes sample an anchor at the first point before any step.
                if (mesh->mode == DabMode::Reconstruct) mesh->sampleAnchor(last.x, last.y, 0.0);
                // A zero-length step from the start point to itself lays the stroke's first dab.
                strokeStep(*mesh, last, last);
                for (int move = 0; move < 4; ++move) {
                    const StrokePoint to{coordinate(picture.width), coordinate(picture.height), 0.0};
                    strokeStep(*mesh, last, to);
                }
                // About one stroke in ten ends with swapUndo, so the grid it brings back is
                // checked too.
                if (random() % 10 == 0) mesh->swapUndo();
                expectValidGrid(*mesh, "stroke");
                // This adds the picture, seed, stroke and mode to the failure. The return then
                // ends the whole test at the first bad grid.
                if (::testing::Test::HasFatalFailure()) {
                    ADD_FAILURE() << picture.width << "x" << picture.height << " seed " << seed
                                  << " stroke " << stroke << " mode " << mesh->mode;
                    return;
                }
            }
        }
}

}  // namespace
}  // namespace smudra::meshtest
