// The plug-in's pending writes kept by block: every write lands as on a whole copy of the
// plane, a write that changes nothing costs no block, and the commit blends by coverage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editor/PendingPlane.h"

namespace smudra::editor {
namespace {

// 600 × 300: two whole blocks and a partial one across, one whole and a partial one down.
constexpr int32_t kWidth = 600, kHeight = 300;

std::vector<uint8_t> originalPlane() {
    std::vector<uint8_t> plane(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) plane[size_t(y) * kWidth + x] = uint8_t(x * 7 + y * 3);
    return plane;
}

// One rectangle of writes: every pixel of it gets `value(x, y)`, read with `step` bytes apart.
struct Write {
    const char* name;
    int32_t left, top, width, height, step;
    uint8_t (*value)(int32_t x, int32_t y);
};

uint8_t inverted(int32_t x, int32_t y) { return uint8_t(~(x * 7 + y * 3)); }
uint8_t unchanged(int32_t x, int32_t y) { return uint8_t(x * 7 + y * 3); }
uint8_t constant(int32_t, int32_t) { return 9; }

void apply(PendingPlane& pending, const std::vector<uint8_t>& original, std::vector<uint8_t>& model, const Write& w) {
    std::vector<uint8_t> row(size_t(w.width) * size_t(w.step));
    for (int32_t y = w.top; y < w.top + w.height; ++y) {
        for (int32_t x = 0; x < w.width; ++x) {
            row[size_t(x) * size_t(w.step)] = w.value(w.left + x, y);
            model[size_t(y) * kWidth + size_t(w.left + x)] = w.value(w.left + x, y);
        }
        pending.writeRow(original, kWidth, kHeight, y, w.left, w.width, row.data(), w.step);
    }
}

TEST(PendingPlaneTest, WritesLandAsOnAWholeCopy) {
    const std::vector<uint8_t> original = originalPlane();
    // Each sequence is applied in order to a fresh plane; the result must equal the same
    // writes on a dense copy.
    const std::vector<std::vector<Write>> sequences = {
        {{"across a block corner", 250, 250, 20, 20, 1, inverted}},
        {{"the partial right and bottom blocks", 500, 200, 100, 100, 1, inverted}},
        {{"spread-out source bytes", 100, 10, 300, 3, 3, inverted}},
        {{"changed, then the originals written back", 10, 10, 50, 50, 1, inverted},
         {"back", 10, 10, 50, 50, 1, unchanged}},
        {{"a change beside an unchanged write in the same block", 0, 0, 256, 10, 1, unchanged},
         {"then a change", 0, 5, 4, 1, 1, constant}},
        {{"the whole plane", 0, 0, kWidth, kHeight, 1, constant}},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.front().name);
        PendingPlane pending;
        std::vector<uint8_t> model = original;
        for (const Write& write : sequence) apply(pending, original, model, write);
        EXPECT_FALSE(pending.empty());
        EXPECT_EQ(pending.plane(original), model);
        std::vector<uint8_t> committed = original;
        pending.commitInto(committed, nullptr);
        EXPECT_EQ(committed, model);
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(pending.storedBytes(), 0u);
    }
}

TEST(PendingPlaneTest, StoresOnlyTheBlocksAWriteChanges) {
    const std::vector<uint8_t> original = originalPlane();
    std::vector<uint8_t> model = original;
    PendingPlane pending;
    apply(pending, original, model, {"every pixel written unchanged", 0, 0, kWidth, kHeight, 1, unchanged});
    EXPECT_FALSE(pending.empty()) << "a write that changes nothing still counts as written";
    EXPECT_EQ(pending.storedBytes(), 0u);
    apply(pending, original, model, {"one byte changed", 300, 270, 1, 1, 1, constant});
    // Block (1, 1) is 256 wide and 300 − 256 = 44 high.
    EXPECT_EQ(pending.storedBytes(), 256u * 44u);
    EXPECT_EQ(pending.plane(original), model);
}

TEST(PendingPlaneTest, CommitMovesTowardTheWrittenValueByCoverage) {
    const std::vector<uint8_t> original(size_t(kWidth) * kHeight, 10);
    std::vector<uint8_t> coverage(original.size(), 0);
    coverage[0] = 255;
    coverage[1] = 128;
    coverage[2] = 64;
    PendingPlane pending;
    const uint8_t written[3] = {210, 210, 0};
    pending.writeRow(original, kWidth, kHeight, 0, 0, 3, written, 1);
    std::vector<uint8_t> pixels = original;
    pending.commitInto(pixels, coverage.data());
    // 10 + 200, 10 + 200·128/255 = 110.4 → 110, 10 − 10·64/255 = 7.49 → 7.
    EXPECT_EQ(pixels[0], 210);
    EXPECT_EQ(pixels[1], 110);
    EXPECT_EQ(pixels[2], 7);
    pixels[0] = pixels[1] = pixels[2] = 10;
    EXPECT_EQ(pixels, original) << "pixels outside the written ones keep their values";
}

}  // namespace
}  // namespace smudra::editor
