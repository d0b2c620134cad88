// The stored settings block: every field's range is checked at both ends, and the file is read
// only when it holds exactly one block.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/DataValueStore.h"
#include "tests/editor/TestSupport.h"

namespace smudra::editor {
namespace {

// Copies the fifteen fields byte for byte into a block. The copy length is the block's own size,
// and the file test below accepts only 60 bytes, fifteen four-byte fields, as the right size.
DataBlock blockWith(const int32_t (&fields)[15]) {
    DataBlock block;
    std::memcpy(block.data(), fields, block.size());
    return block;
}

constexpr int32_t kDefaults[15] = {10, 20, 700, 500, 40023, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};

TEST(DataValueStoreTest, EveryFieldIsCheckedAtBothEndsOfItsRange) {
    const struct Field {
        int index;
        int32_t low, high;
    } fields[] = {{0, -32768, 32767}, {1, -32768, 32767}, {2, 0, 32767}, {3, 0, 32767},
                  {5, 1, 100},       {6, 1, 150},       {7, 0, 7},     {8, 0, 2},
                  {9, 0, 6},         {10, 0, 6},        {11, 0, 1},    {12, 0, 1},
                  {13, 0, 1},        {14, 0, 1}};
    EXPECT_TRUE(validDataBlock(blockWith(kDefaults)));
    for (const Field& field : fields) {
        SCOPED_TRACE(field.index);
        int32_t values[15];
        // Reset for each field: the inner loops leave this field at high + 1, which would make
        // every later field's block fail for the wrong reason.
        std::memcpy(values, kDefaults, sizeof values);
        for (int32_t value : {field.low, field.high}) {
            values[field.index] = value;
            EXPECT_TRUE(validDataBlock(blockWith(values))) << value;
        }
        // For field 0, low - 1 is -32769, which still fits in int32_t, so the out-of-range values
        // cannot overflow.
        for (int32_t value : {field.low - 1, field.high + 1}) {
            values[field.index] = value;
            std::string why;
            EXPECT_FALSE(validDataBlock(blockWith(values), &why)) << value;
            EXPECT_NE(why.find("out of range"), std::string::npos);
        }
    }
    // The tool must be one of the brush tools.
    int32_t values[15];
    std::memcpy(values, kDefaults, sizeof values);
    for (int32_t tool : {40023, 40026, 40027, 40028, 40029, 40030, 1003, 140, 40037, 40039}) {
        values[4] = tool;
        EXPECT_TRUE(validDataBlock(blockWith(values))) << tool;
    }
    // 40024 lies between accepted tools, so a plain range check from 40023 to 40039 would not pass
    // this test.
    for (int32_t tool : {0, 1, 2, 40024, 159}) {
        values[4] = tool;
        EXPECT_FALSE(validDataBlock(blockWith(values))) << tool;
    }
}

TEST(DataValueStoreTest, FileRoundTripsAndWrongSizesAreIgnored) {
    testing::ScratchFolder scratch;
    const std::string path = scratch.file("config/smudra/filter-data");
    std::string error;
    ASSERT_TRUE(writeDataBlock(path, blockWith(kDefaults), error)) << error;
    DataBlock read{};
    std::string warning;
    ASSERT_TRUE(readDataBlock(path, read, warning)) << warning;
    EXPECT_EQ(read, blockWith(kDefaults));

    for (size_t size : {size_t(0), size_t(59), size_t(61)}) {
        std::vector<uint8_t> bytes(size, 0);
        if (size > 0) std::memcpy(bytes.data(), kDefaults, std::min(size, sizeof kDefaults));
        testing::writeFileBytes(path, bytes);
        EXPECT_FALSE(readDataBlock(path, read, warning)) << size;
        EXPECT_NE(warning.find("wrong size"), std::string::npos) << warning;
    }
    // A missing file is the first run: no block and nothing to warn about.
    EXPECT_FALSE(readDataBlock(scratch.file("none"), read, warning));
    // warning still holds the last wrong-size message from the loop above, so this check also
    // shows that readDataBlock clears it on each call.
    EXPECT_TRUE(warning.empty());
}

}  // namespace
}  // namespace smudra::editor
