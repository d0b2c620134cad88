// The step store: what a step keeps of two states, that each side restores its state bit for
// bit, the cursor's moves, the budget, and the serialized form refusing what it cannot hold.
#include "mesh/History.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace smudra {
namespace {

// A 16 × 12 proxy: a 5 × 4 grid (node (i, j) at pixel (4i, 4j)) and a 16 × 12 mask.
constexpr std::int32_t kGridWidth = 5, kGridHeight = 4, kMaskWidth = 16, kMaskHeight = 12;

// One complete proxy state: two floats per node, all at rest, a mask of all 255 and default flags.
struct State {
    std::vector<float> nodes = std::vector<float>(2 * kGridWidth * kGridHeight, 0.0f);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(kMaskWidth * kMaskHeight, 255);
    MaskFlags flags;

    // Both views point into this State's own vectors. They stay valid only while the State lives
    // and its vectors keep their size.
    GridView grid() { return GridView{nodes.data(), kGridWidth, kGridHeight}; }
    MaskState maskView() { return MaskState{mask.data(), kMaskWidth, kMaskHeight, &flags}; }
    // Row-major layout: [0] is the node's x displacement and [1] its y.
    float* node(std::int32_t i, std::int32_t j) { return &nodes[2 * (j * kGridWidth + i)]; }
    // Bit for bit, so -0 against 0 and NaNs count.
    bool sameAs(const State& other) const {
        return std::memcmp(nodes.data(), other.nodes.data(), nodes.size() * sizeof(float)) == 0 &&
               mask == other.mask && flags == other.flags;
    }
};

// Nodes are compared only inside `dirty`, while the mask views cover the whole mask. This is why
// the mask-only cases below find their changes with an empty dirty rectangle.
Step captureStep(State& before, State& after, const Rect& dirty) {
    return Step::capture(before.grid(), after.grid(), dirty, before.maskView(), after.maskView());
}

struct CaptureCase {
    const char* name;
    std::function<void(State&)> change;
    Rect dirtyNodes;
    Rect expectedNodes;
    Rect expectedMask;
    bool expectedEmpty;
};

std::ostream& operator<<(std::ostream& out, const CaptureCase& c) { return out << c.name; }

class StepCapture : public ::testing::TestWithParam<CaptureCase> {};

// Expected rectangles are the bounding box of the real changes. For example, changes at (0, 1) and
// (4, 3) under an oversized dirty rectangle give {0, 1, 5, 3}. Flags alone make a non-empty step
// with both rectangles empty.
const CaptureCase kCaptureCases[] = {
    {"top_left_node", [](State& s) { s.node(0, 0)[0] = 1.5f; }, {0, 0, 1, 1}, {0, 0, 1, 1}, {}, false},
    {"bottom_right_node", [](State& s) { s.node(4, 3)[1] = -2.0f; }, {4, 3, 1, 1}, {4, 3, 1, 1}, {}, false},
    {"dirty_rectangle_beyond_every_edge",
     [](State& s) {
         s.node(0, 1)[0] = 3.0f;
         s.node(4, 3)[1] = 1.0f;
     },
     {-3, -2, 20, 20}, {0, 1, 5, 3}, {}, false},
    {"dirty_rectangle_wider_than_the_change", [](State& s) { s.node(2, 2)[0] = 0.25f; }, {0, 0, 5, 4}, {2, 2, 1, 1}, {},
     false},
    {"negative_zero_is_a_change", [](State& s) { s.node(1, 1)[0] = -0.0f; }, {1, 1, 1, 1}, {1, 1, 1, 1}, {}, false},
    {"touched_but_unchanged", [](State&) {}, {0, 0, 5, 4}, {}, {}, true},
    {"empty_dirty_rectangle", [](State&) {}, {}, {}, {}, true},
    {"dirty_rectangle_outside_the_grid", [](State&) {}, {7, 9, 3, 3}, {}, {}, true},
    {"mask_only_corners",
     [](State& s) {
         s.mask[0] = 0;
         s.mask[kMaskWidth * kMaskHeight - 1] = 17;
         s.flags.allFree = 0;
     },
     {}, {}, {0, 0, 16, 12}, false},
    {"mask_only_last_row",
     [](State& s) {
         s.mask[11 * kMaskWidth + 3] = 100;
         s.mask[11 * kMaskWidth + 9] = 0;
     },
     {}, {}, {3, 11, 7, 1}, false},
    {"mask_flags_only", [](State& s) { s.flags.modified = 1; }, {}, {}, {}, false},
    {"nodes_and_mask",
     [](State& s) {
         s.node(3, 0)[0] = 9.0f;
         s.mask[5 * kMaskWidth + 15] = 1;
     },
     {2, 0, 3, 2}, {3, 0, 1, 1}, {15, 5, 1, 1}, false},
};

// The case name becomes the test name, so names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StepCapture, ::testing::ValuesIn(kCaptureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(StepCapture, KeepsOnlyTheDifferenceAndEachSideRestoresItsState) {
    const CaptureCase& c = GetParam();
    State before;
    // A displaced, partly frozen start, so restoring "before" is not restoring rest.
    for (std::size_t k = 0; k < before.nodes.size(); ++k) before.nodes[k] = 0.5f * static_cast<float>(k % 7);
    before.mask[20] = 40;
    before.flags.allFree = 0;
    State after = before;
    c.change(after);

    const Step step = captureStep(before, after, c.dirtyNodes);
    EXPECT_EQ(step.empty(), c.expectedEmpty);
    EXPECT_EQ(step.nodes(), c.expectedNodes);
    EXPECT_EQ(step.maskPixels(), c.expectedMask);

    // Applying the Before side to the changed state must give back the start, and applying After
    // to the start must give the changed state.
    State undone = after;
    ASSERT_TRUE(step.apply(Step::Side::Before, undone.grid(), undone.maskView()));
    EXPECT_TRUE(undone.sameAs(before));
    State redone = before;
    ASSERT_TRUE(step.apply(Step::Side::After, redone.grid(), redone.maskView()));
    EXPECT_TRUE(redone.sameAs(after));
}

// Deterministic strokes: each displaces a rectangle of nodes by values of its own and, every
// third one, freezes a band of the mask.
void stroke(State& s, int n) {
    // Stroke n displaces the 2 × 2 block at (n % 4, (n / 2) % 3), clipped at the grid edge.
    const std::int32_t x = n % 4, y = (n / 2) % 3;
    for (std::int32_t j = y; j < std::min(y + 2, kGridHeight); ++j)
        for (std::int32_t i = x; i < std::min(x + 2, kGridWidth); ++i) {
            s.node(i, j)[0] += 0.75f * static_cast<float>(n + 1);
            s.node(i, j)[1] -= 0.125f * static_cast<float>(i + j + n);
        }
    // Strokes 2, 5, 8, … fill mask row n % 12 with n × 10. memset stores the low byte.
    if (n % 3 == 2) {
        std::memset(&s.mask[(n % kMaskHeight) * kMaskWidth], n * 10, kMaskWidth);
        s.flags.allFree = 0;
        s.flags.modified = 1;
    }
}

class HistoryTest : public ::testing::Test {
protected:
    // Strokes n = first .. first + count - 1 on `current`, each pushed; returns each state after.
    std::vector<State> paint(int first, int count) {
        std::vector<State> states;
        for (int n = first; n < first + count; ++n) {
            State before = current;
            stroke(current, n);
            // Every step is captured over the whole grid, and a stroke always changes something,
            // so each push must be kept.
            EXPECT_TRUE(history.push(captureStep(before, current, Rect{0, 0, kGridWidth, kGridHeight})));
            states.push_back(current);
        }
        return states;
    }
    // back and forward return null when there is no step in that direction.
    bool back() { return history.back(current.grid(), current.maskView()) != nullptr; }
    bool forward() { return history.forward(current.grid(), current.maskView()) != nullptr; }

    History history;
    State current;
};

TEST_F(HistoryTest, StepsBackToEveryEarlierStateAndForwardAgain) {
    const State start = current;
    const std::vector<State> after = paint(0, 8);
    for (int k = 7; k >= 0; --k) {
        ASSERT_TRUE(back());
        EXPECT_TRUE(current.sameAs(k == 0 ? start : after[k - 1])) << "back to before stroke " << k;
    }
    // A ninth back finds no step and must leave the start in place.
    EXPECT_FALSE(back());
    EXPECT_TRUE(current.sameAs(start));
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(forward());
        EXPECT_TRUE(current.sameAs(after[k])) << "forward over stroke " << k;
    }
    EXPECT_FALSE(forward());
    EXPECT_EQ(history.stepsBehind(), 8u);
}

TEST_F(HistoryTest, NewStepAfterSteppingBackDropsTheStepsAhead) {
    const State start = current;
    const std::vector<State> first = paint(0, 5);
    // Three steps back leaves the state after stroke 1.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(back());
    // The new push drops the three steps ahead, so only strokes 0, 1 and the new one remain behind
    // the cursor.
    const std::vector<State> branch = paint(10, 1);
    EXPECT_EQ(history.stepsAhead(), 0u);
    EXPECT_FALSE(forward());
    EXPECT_TRUE(current.sameAs(branch[0]));
    // Back through the new step and the two before it, and no further.
    for (const State* expected : {&first[1], &first[0], &start}) {
        ASSERT_TRUE(back());
        EXPECT_TRUE(current.sameAs(*expected));
    }
    EXPECT_FALSE(back());
}

TEST_F(HistoryTest, EmptyStepIsNotKeptAndKeepsTheStepsAhead) {
    paint(0, 3);
    ASSERT_TRUE(back());
    State unchanged = current;
    // Capturing a state against itself gives an empty step. It is refused and must not cut off the
    // step ahead.
    EXPECT_FALSE(history.push(captureStep(unchanged, current, Rect{0, 0, kGridWidth, kGridHeight})));
    EXPECT_EQ(history.stepsAhead(), 1u);
    EXPECT_TRUE(forward());
}

TEST_F(HistoryTest, BudgetDropsTheOldestStepsAndStillStepsBackThroughTheRest) {
    const std::vector<State> after = paint(0, 3);
    // The average size per step, since strokes that touch the mask are larger than the others.
    const std::size_t perStep = history.heapBytes() / 3;
    // Room for a little more than four strokes of this size.
    history.setBudget(perStep * 4 + perStep / 2);
    EXPECT_EQ(history.stepsBehind(), 3u);
    const std::vector<State> more = paint(3, 6);
    EXPECT_LE(history.heapBytes(), history.budget());
    const std::size_t kept = history.stepsBehind();
    // Step sizes differ, so only a range is checked. The bounds also keep `dropped` between 1 and
    // 7, and with it the index below inside `after` or `more`.
    ASSERT_GE(kept, 2u);
    ASSERT_LT(kept, 9u);
    for (std::size_t k = 0; k < kept; ++k) ASSERT_TRUE(back());
    EXPECT_FALSE(back());
    // Stopped at the state after the last dropped stroke: the strokes kept are the newest.
    const std::size_t dropped = 9 - kept;
    // There are nine strokes in all: `after` holds strokes 0 .. 2 and `more` holds strokes 3 .. 8.
    // Dropping the `dropped` oldest leaves the state after stroke dropped − 1 as the earliest
    // reachable.
    const State& expected = dropped <= 3 ? after[dropped - 1] : more[dropped - 4];
    EXPECT_TRUE(current.sameAs(expected));
}

TEST_F(HistoryTest, StepLargerThanTheBudgetEmptiesTheHistory) {
    paint(0, 3);
    // A budget the size of one bare Step leaves no room for the steps already kept, so they go at
    // once.
    history.setBudget(sizeof(Step));
    EXPECT_EQ(history.stepsBehind(), 0u);
    State before = current;
    stroke(current, 5);
    EXPECT_FALSE(history.push(captureStep(before, current, Rect{0, 0, kGridWidth, kGridHeight})));
    EXPECT_FALSE(back());
    EXPECT_EQ(history.heapBytes(), 0u);
}

TEST_F(HistoryTest, StepOfAnotherShapeIsRefusedAndChangesNothing) {
    paint(0, 2);
    std::vector<float> otherNodes(2 * 6 * 4, 1.0f);
    const std::vector<float> untouched = otherNodes;
    // A 6 × 4 grid does not match the 5 × 4 steps. back must return null without writing into it
    // or moving the cursor.
    GridView other{otherNodes.data(), 6, 4};
    EXPECT_EQ(history.back(other, current.maskView()), nullptr);
    EXPECT_EQ(otherNodes, untouched);
    EXPECT_EQ(history.stepsBehind(), 2u);
}

// A large step over rest packs far below its raw size; noise, which does not pack, is kept raw
// and still restores exactly.
TEST(StepPacking, PacksWhereItPaysAndRestoresEither) {
    constexpr std::int32_t width = 200, height = 150;
    std::vector<float> rest(2 * width * height, 0.0f), smooth = rest, noise = rest;
    std::uint32_t seed = 12345;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        // In `smooth`, the first 40 columns of every row are displaced by 2. That gives long runs
        // that pack well.
        smooth[k] = (k / 2) % width < 40 ? 2.0f : 0.0f;
        // Every bit random (NaNs included: steps compare and copy bits, never values).
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        std::memcpy(&noise[k], &seed, 4);
    }
    std::vector<std::uint8_t> mask(width * 4, 255);
    MaskFlags flags;
    // Both sides share one unchanged mask, so the steps differ only in their nodes.
    const auto step = [&](std::vector<float>& a, std::vector<float>& b) {
        return Step::capture(GridView{a.data(), width, height}, GridView{b.data(), width, height},
                             Rect{0, 0, width, height}, MaskState{mask.data(), width * 4, 1, &flags},
                             MaskState{mask.data(), width * 4, 1, &flags});
    };
    const std::size_t raw = rest.size() * sizeof(float);
    const Step packed = step(rest, smooth);
    // The raw data is 200 × 150 × 2 floats, which is 240000 bytes, so the packed step must stay
    // under 12000.
    EXPECT_LT(packed.heapBytes(), raw / 20);
    const Step unpacked = step(rest, noise);
    // Noise is kept raw, so its step costs the full raw size plus whatever the step adds.
    EXPECT_GT(unpacked.heapBytes(), raw);
    for (const auto& [step, expected] : {std::pair{&packed, &smooth}, std::pair{&unpacked, &noise}}) {
        std::vector<float> target = rest;
        ASSERT_TRUE(step->apply(Step::Side::After, GridView{target.data(), width, height},
                                MaskState{mask.data(), width * 4, 1, &flags}));
        EXPECT_EQ(std::memcmp(target.data(), expected->data(), raw), 0);
        ASSERT_TRUE(step->apply(Step::Side::Before, GridView{target.data(), width, height},
                                MaskState{mask.data(), width * 4, 1, &flags}));
        EXPECT_EQ(std::memcmp(target.data(), rest.data(), raw), 0);
    }
}

class StepBytes : public ::testing::Test {
protected:
    StepBytes() {
        State before, after;
        // The changes are at two opposite grid corners and in mask rows 3 and 4, so both node and
        // mask data are serialized.
        after.node(4, 3)[0] = 2.0f;
        after.node(0, 0)[1] = 1.0f;
        std::memset(&after.mask[3 * kMaskWidth], 0, 2 * kMaskWidth);
        after.flags.allFree = 0;
        step = captureStep(before, after, Rect{0, 0, kGridWidth, kGridHeight});
        step.serialize(bytes);
        expected = after;
    }
    std::optional<Step> parse(const std::vector<std::uint8_t>& input) const {
        return Step::parse(input, kGridWidth, kGridHeight, kMaskWidth, kMaskHeight);
    }
    Step step;
    std::vector<std::uint8_t> bytes;
    State expected;
};

TEST_F(StepBytes, RoundTripRestoresTheSameState) {
    const std::optional<Step> read = parse(bytes);
    ASSERT_TRUE(read.has_value());
    State state;
    ASSERT_TRUE(read->apply(Step::Side::After, state.grid(), state.maskView()));
    EXPECT_TRUE(state.sameAs(expected));
}

TEST_F(StepBytes, RefusesBytesThatDoNotDescribeAStepOfThisShape) {
    // Offsets: 0 shapes (16 bytes), 16 node rectangle, 32 mask rectangle, 48 flags (8 bytes),
    // 56 the first packed part (raw size, deflated flag, stored size, bytes).
    const auto setU32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        // Writes v little-endian over four bytes starting at `at`.
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    struct Damage {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    const Damage damages[] = {
        {"truncated", [](auto& b) { b.resize(b.size() - 1); }},
        {"trailing_byte", [](auto& b) { b.push_back(0); }},
        {"other_grid_width", [&](auto& b) { setU32(b, 0, kGridWidth + 1); }},
        {"node_rectangle_past_the_grid", [&](auto& b) { setU32(b, 16 + 8, kGridWidth + 1); }},
        {"negative_mask_rectangle", [&](auto& b) { setU32(b, 32, static_cast<std::uint32_t>(-1)); }},
        {"mask_rectangle_overflowing", [&](auto& b) { setU32(b, 32, 0x7fffffff); }},
        {"flag_not_0_or_1", [](auto& b) { b[48] = 2; }},
        {"raw_size_not_the_rectangle's", [&](auto& b) { setU32(b, 56, 8); }},
        {"stored_size_past_the_end", [&](auto& b) { setU32(b, 61, 0xfffffff0u); }},
        {"empty_input", [](auto& b) { b.clear(); }},
    };
    for (const Damage& damage : damages) {
        std::vector<std::uint8_t> damaged = bytes;
        damage.apply(damaged);
        EXPECT_FALSE(parse(damaged).has_value()) << damage.name;
    }
    // Intact bytes are still refused against a 5 × 5 grid, because the stored shape no longer
    // matches.
    EXPECT_FALSE(Step::parse(bytes, kGridWidth, kGridHeight + 1, kMaskWidth, kMaskHeight).has_value());
}

TEST_F(StepBytes, DamagedPackedBytesApplyNothing) {
    // The mask band packs (deflated); spoil its stream's last bytes, keeping every size.
    std::vector<std::uint8_t> damaged = bytes;
    // XOR with 0x5a spoils the last four bytes of the stream while every length field stays
    // intact, so parse still succeeds.
    for (std::size_t k = damaged.size() - 4; k < damaged.size(); ++k) damaged[k] ^= 0x5a;
    const std::optional<Step> read = parse(damaged);
    ASSERT_TRUE(read.has_value());
    State state;
    const State untouched = state;
    // apply must report failure and leave the target state exactly as it was.
    EXPECT_FALSE(read->apply(Step::Side::After, state.grid(), state.maskView()));
    EXPECT_TRUE(state.sameAs(untouched));
}

}  // namespace
}  // namespace smudra
