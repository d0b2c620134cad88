// The restructured sweeps (partials computed a run at a time, stiff wavefront over bands of
// rows) give the plain in-order sweep's results bit for bit, on grids wider than one run and
// taller than one band, with partly frozen masks.
#include <gtest/gtest.h>

#include "tests/reconstruct/MeshFixture.h"
#include "tests/reconstruct/ReferenceSweeps.h"

namespace smudra::testing {
namespace {

struct WholeCase {
    const char* name;
    std::int32_t code;
    std::int32_t iterations;
    void (*plainIteration)(Mesh&);
};

const WholeCase kWholeCases[] = {
    {"stiff", ReconstructionCode::Stiff, 10, plainStiffIteration},
    {"smooth", ReconstructionCode::Smooth, 40, plainSmoothIteration},
    {"loose", ReconstructionCode::Loose, 80, plainLooseIteration},
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

class WholePassIdentity : public ::testing::TestWithParam<WholeCase> {};

// Grid sizes chosen to end runs and bands part way (151 × 27 and 70 × 13 nodes) and to make
// rows shorter than a band is tall (11 × 21 nodes).
TEST_P(WholePassIdentity, MatchesPlainSweepBitForBit) {
    const WholeCase& c = GetParam();
    for (const auto& [width, height] :
         {std::pair{600, 104}, std::pair{276, 48}, std::pair{40, 80}}) {
        MeshServices& services = MeshServices::none();
        MeshPtr fast = makeMesh(services, width, height);
        MeshPtr plain = makeMesh(services, width, height);
        for (Mesh* mesh : {fast.get(), plain.get()}) {
            fillRandom(*mesh, 11);
            freezeRandomly(*mesh, 12);
        }
        const Rect whole{0, 0, fast->gridWidth, fast->gridHeight};

        EXPECT_FALSE(fast->reconstructPass(c.code));
        for (int n = 0; n < c.iterations; ++n) c.plainIteration(*plain);
        plain->sanitizeWindow(whole);

        EXPECT_TRUE(sameBits(gridCopy(*fast), gridCopy(*plain)))
            << c.name << " on " << width << " x " << height;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, WholePassIdentity, ::testing::ValuesIn(kWholeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DabCase {
    const char* name;
    void (Mesh::*kernel)(std::int32_t, const Rect&, float, float, float);
    std::int32_t passes;
    float coefficient;
    float cap;
    StencilFunction stencil;
};

const DabCase kDabCases[] = {
    {"smooth", &Mesh::smoothKernel, 20, 0.2f, 0.092f, reconstruct::smoothStencil},
    {"loose", &Mesh::looseKernel, 100, 0.06f, 0.00292f, reconstruct::looseStencil},
};

void PrintTo(const DabCase& c, std::ostream* os) { *os << c.name; }

class DabIdentity : public ::testing::TestWithParam<DabCase> {};

// A size-150 brush over a 40 × 40 window (the largest a dab makes), at strengths below and
// above the factor cap, so both capped and uncapped nodes occur.
TEST_P(DabIdentity, MatchesPlainSweepBitForBit) {
    const DabCase& c = GetParam();
    for (float s : {0.3f, 1.0f}) {
        MeshServices& services = MeshServices::none();
        MeshPtr fast = makeMesh(services, 200, 200, 150);
        MeshPtr plain = makeMesh(services, 200, 200, 150);
        for (Mesh* mesh : {fast.get(), plain.get()}) {
            fillRandom(*mesh, 21);
            freezeRandomly(*mesh, 22);
        }
        const Rect window{5, 6, 40, 40};
        const std::int32_t cursor = cursorFor(*fast, window, 25, 26);

        ((*fast).*c.kernel)(cursor, window, s, 0.0f, 0.0f);
        for (int n = 0; n < c.passes; ++n)
            plainDabPass(*plain, cursor, window, s, c.coefficient, c.cap, c.stencil);

        EXPECT_TRUE(sameBits(gridCopy(*fast), gridCopy(*plain))) << c.name << " at s = " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, DabIdentity, ::testing::ValuesIn(kDabCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace smudra::testing
