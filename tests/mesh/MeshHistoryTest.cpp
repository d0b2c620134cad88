// The history beside a real mesh: strokes, whole-mesh commands, stepping back and forward and
// the Ctrl+Z toggle in every order that matters, each judged on the mesh's grid, mask and flags
// against the same strokes painted on a fresh mesh.
#include "mesh/MeshHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeshTestSupport.h"

namespace smudra::meshtest {
namespace {

constexpr std::int32_t kWidth = 64, kHeight = 48;

// Stroke k (1, 2, ...): a short drag of its own; stroke 2 freezes instead of warping, so the
// mask and its flags take part too.
void paintStroke(Mesh& mesh, int k) {
    mesh.mode = k == 2 ? DabMode::Freeze : DabMode::Warp;
    mesh.beginStroke();
    const std::int32_t x = 12 + 9 * k, y = 10 + 5 * (k % 4);
    for (std::int32_t step = 0; step < 6; ++step) mesh.dabAt(x + 3 * step, y + step, 3.0f, 1.0f);
}

struct Snapshot {
    std::vector<float> grid;
    std::vector<std::uint8_t> mask;
    MaskFlags flags;
    std::uint8_t warped = 0;

    static Snapshot of(const Mesh& mesh) {
        const Mask& m = *mesh.freezeMask;
        return Snapshot{gridCopy(mesh), maskCopy(m), MaskFlags{m.allFree, m.allFrozen, m.sameAsBase, m.modified},
                        mesh.warped};
    }
    bool operator==(const Snapshot& other) const {
        return sameBits(grid, other.grid) && mask == other.mask && flags == other.flags && warped == other.warped;
    }
};

// The state after painting `strokes` ("13": stroke 1, then stroke 3; "-": none) on a fresh mesh.
Snapshot expectedAfter(const std::string& strokes) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, kWidth, kHeight, 22, 100);
    for (char c : strokes)
        if (c != '-') paintStroke(*mesh, c - '0');
    return Snapshot::of(*mesh);
}

struct ToggleCase {
    const char* name;
    // S a new stroke (numbered 1, 2, ... as they come), Z Ctrl+Z, B step back, F step forward.
    const char* keys;
    // After each key, the strokes the mesh must show, space-separated.
    const char* shows;
};

std::ostream& operator<<(std::ostream& out, const ToggleCase& c) { return out << c.name; }

const ToggleCase kToggleCases[] = {
    {"toggle_then_back", "SSZB", "1 12 1 -"},
    {"toggle_twice_then_back", "SSZZB", "1 12 1 12 1"},
    {"back_then_toggle", "SSBZ", "1 12 1 12"},
    {"back_then_toggle_twice", "SSBZZ", "1 12 1 12 1"},
    {"toggle_then_forward", "SSZF", "1 12 1 12"},
    {"back_twice_then_toggle", "SSBBZ", "1 12 1 - 1"},
    {"back_three_then_toggle", "SSSBBBZ", "1 12 123 12 1 - 1"},
    {"toggle_then_new_stroke_then_back", "SSZSBB", "1 12 1 13 1 -"},
    {"new_stroke_after_back_drops_forward", "SSBSF", "1 12 1 13 13"},
    {"toggle_thrice_then_back_at_the_start", "SZZZB", "1 - 1 - -"},
    {"back_and_forward_all_the_way", "SSSSBBBBFFFF", "1 12 123 1234 123 12 1 - 1 12 123 1234"},
    {"toggle_back_forward", "SSZBF", "1 12 1 - 1"},
    {"forward_with_nothing_ahead", "SF", "1 1"},
};

// The table tells states apart only if the strokes do: each changes what came before, and
// stroke 2 changes the mask alone.
TEST(MeshHistoryFixture, StrokesGiveDistinctStates) {
    const std::vector<std::string> states = {"-", "1", "12", "123", "1234", "13"};
    for (std::size_t a = 0; a < states.size(); ++a)
        for (std::size_t b = a + 1; b < states.size(); ++b)
            EXPECT_FALSE(expectedAfter(states[a]) == expectedAfter(states[b])) << states[a] << " vs " << states[b];
    const Snapshot one = expectedAfter("1"), two = expectedAfter("12");
    EXPECT_TRUE(sameBits(one.grid, two.grid));
    EXPECT_NE(one.mask, two.mask);
}

class MeshHistoryToggle : public ::testing::TestWithParam<ToggleCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, MeshHistoryToggle, ::testing::ValuesIn(kToggleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(MeshHistoryToggle, ShowsTheExpectedStateAfterEveryKey) {
    const ToggleCase& c = GetParam();
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, kWidth, kHeight, 22, 100);
    MeshHistory history;
    std::vector<std::string> shows;
    for (std::string rest = c.shows; !rest.empty();) {
        const std::size_t space = rest.find(' ');
        shows.push_back(rest.substr(0, space));
        rest = space == std::string::npos ? "" : rest.substr(space + 1);
    }
    ASSERT_EQ(shows.size(), std::string(c.keys).size());

    int strokes = 0;
    for (std::size_t k = 0; c.keys[k] != '\0'; ++k) {
        switch (c.keys[k]) {
        case 'S':
            paintStroke(*mesh, ++strokes);
            history.recordChange(*mesh);
            break;
        case 'Z': history.toggle(*mesh); break;
        case 'B': history.back(*mesh); break;
        case 'F': history.forward(*mesh); break;
        }
        EXPECT_TRUE(Snapshot::of(*mesh) == expectedAfter(shows[k])) << "after key " << k << " (" << c.keys[k]
                                                                    << "), expected strokes " << shows[k];
    }

    // Whatever came before, the undo copies still hold: a new stroke steps back to the state it
    // started from, and Ctrl+Z toggles over it.
    const Snapshot before = Snapshot::of(*mesh);
    paintStroke(*mesh, 7);
    history.recordChange(*mesh);
    const Snapshot after = Snapshot::of(*mesh);
    history.toggle(*mesh);
    EXPECT_TRUE(Snapshot::of(*mesh) == before);
    history.toggle(*mesh);
    EXPECT_TRUE(Snapshot::of(*mesh) == after);
    history.back(*mesh);
    EXPECT_TRUE(Snapshot::of(*mesh) == before);
}

TEST(MeshHistory, WholeMeshRevertIsOneStepWithItsWarpedFlag) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, kWidth, kHeight, 22, 100);
    MeshHistory history;
    for (int k = 1; k <= 3; ++k) {
        paintStroke(*mesh, k);
        history.recordChange(*mesh);
    }
    const Snapshot painted = Snapshot::of(*mesh);
    ASSERT_EQ(painted.warped, 1);
    // The revert command: the grid and the mask back to the start.
    mesh->beginStroke();
    mesh->clearGrid();
    mesh->resetFreeze();
    EXPECT_EQ(history.recordChange(*mesh), MeshHistory::Change::NewStep);
    ASSERT_NE(history.lastStep(), nullptr);
    EXPECT_TRUE(history.lastStep()->maskChanged());
    const Snapshot reverted = Snapshot::of(*mesh);

    EXPECT_EQ(history.back(*mesh), MeshHistory::Change::Back);
    EXPECT_TRUE(Snapshot::of(*mesh) == painted);
    EXPECT_EQ(history.forward(*mesh), MeshHistory::Change::Forward);
    EXPECT_TRUE(Snapshot::of(*mesh) == reverted);
    EXPECT_EQ(mesh->warped, 0);
}

TEST(MeshHistory, ChangeThatChangesNothingIsNoStepAndToggleStaysHarmless) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, kWidth, kHeight, 22, 100);
    MeshHistory history;
    paintStroke(*mesh, 1);
    history.recordChange(*mesh);
    const Snapshot painted = Snapshot::of(*mesh);
    // A click outside the picture: a stroke began, no node moved.
    mesh->beginStroke();
    mesh->dabAt(-500, -500, 1.0f, 0.0f);
    EXPECT_EQ(history.recordChange(*mesh), MeshHistory::Change::None);
    EXPECT_EQ(history.toggle(*mesh), MeshHistory::Change::None);
    EXPECT_TRUE(Snapshot::of(*mesh) == painted);
    EXPECT_EQ(history.history().stepsBehind(), 1u);
}

// With no room for any step, Ctrl+Z keeps working as the one-level toggle it always was.
TEST(MeshHistory, WithoutRoomForStepsCtrlZStillToggles) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, kWidth, kHeight, 22, 100);
    MeshHistory history(0);
    paintStroke(*mesh, 1);
    const Snapshot painted = Snapshot::of(*mesh);
    EXPECT_EQ(history.recordChange(*mesh), MeshHistory::Change::None);
    history.toggle(*mesh);
    EXPECT_TRUE(Snapshot::of(*mesh) == expectedAfter("-"));
    EXPECT_EQ(history.back(*mesh), MeshHistory::Change::None);
    history.toggle(*mesh);
    EXPECT_TRUE(Snapshot::of(*mesh) == painted);
}

}  // namespace
}  // namespace smudra::meshtest
