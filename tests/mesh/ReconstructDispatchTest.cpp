// Which reconstruction kernel a dab runs for each method index, and the border margin its
// inset window keeps.
#include <random>

#include <gtest/gtest.h>

#include "MeshTestSupport.h"

namespace smudra::meshtest {
namespace {

void fillDistorted(Mesh& mesh, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    for (std::int32_t j = 0; j < mesh.gridHeight; ++j)
        for (std::int32_t i = 0; i < mesh.gridWidth; ++i) {
            node(mesh, i, j)[0] = i == 0 ? 0.0f : value(random);
            node(mesh, i, j)[1] = j == 0 ? 0.0f : value(random);
        }
    node(mesh, 0, 0)[0] = 0.5f;  // keeps the corner node inside the image and off rest
    node(mesh, 0, 0)[1] = 0.5f;
}

// A dab at (2, 2) reaches the grid's corner; the inset of each method keeps its margin of
// outer columns and rows untouched.
TEST(ReconstructDispatchTest, MethodIndexSelectsKernelAndInset) {
    struct Case {
        std::int32_t methodIndex;
        std::int32_t margin;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 0}, {6, 0}, {7, 0}};
    for (const Case& c : cases) {
        ScriptedServices services;
        services.methodIndex = c.methodIndex;
        MeshPtr mesh = makeMesh(services, 120, 100, 64, 60);
        fillDistorted(*mesh, 11);
        mesh->sampleAnchor(30.0, 30.0, 0.0);
        const std::vector<float> before = gridCopy(*mesh);
        mesh->mode = DabMode::Reconstruct;
        EXPECT_FALSE(mesh->applyDab(2, 2, 3, 1).missed);
        bool changedInside = false;
        for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
            for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
                const std::size_t k = 2 * (j * mesh->gridWidth + i);
                const bool same = mesh->grid[k] == before[k] && mesh->grid[k + 1] == before[k + 1];
                if (i < c.margin || j < c.margin)
                    ASSERT_TRUE(same) << "index " << c.methodIndex << " node " << i << "," << j;
                else
                    changedInside = changedInside || !same;
            }
        EXPECT_TRUE(changedInside) << "index " << c.methodIndex;
        EXPECT_EQ(mesh->warped, 0) << "reconstruction leaves the warped flag alone";
    }
}

TEST(ReconstructDispatchTest, UnknownMethodIndexReverts) {
    std::vector<float> reverted;
    for (std::int32_t index : {0, 8, -1, 99}) {
        ScriptedServices services;
        services.methodIndex = index;
        MeshPtr mesh = makeMesh(services, 120, 100, 64, 60);
        fillDistorted(*mesh, 5);
        mesh->mode = DabMode::Reconstruct;
        mesh->applyDab(50, 40, 0, 0);
        if (index == 0)
            reverted = gridCopy(*mesh);
        else
            EXPECT_TRUE(sameBits(gridCopy(*mesh), reverted)) << "index " << index;
    }
}

}  // namespace
}  // namespace smudra::meshtest
