// Freeze mask bytes and flags, the host selection and channel combinations, and the mesh's
// commands on the whole mask.
#include "mesh/Mask.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "MeshTestSupport.h"
#include "core/ErrData.h"

namespace smudra::meshtest {
namespace {

constexpr std::int32_t kWidth = 24;
constexpr std::int32_t kHeight = 16;

Mask makeMask() { return Mask(kWidth, kHeight, Rect{0, 0, kWidth, kHeight}, 1, false); }

bool allBytes(const Mask& mask, std::uint8_t value) {
    // Compares each of the `byteCount()` bytes with `value`; `std::all_of` returns true when the
    // range is empty.
    return std::all_of(mask.data, mask.data + mask.byteCount(),
                       [value](std::uint8_t b) { return b == value; });
}

// A fresh mask has 255 in every byte and only `allFree` set, so later tests can count any other
// byte or flag as the result of the call under test.
TEST(MaskTest, StartsAllFreeWithClearedMarks) {
    Mask mask = makeMask();
    EXPECT_TRUE(allBytes(mask, 255));
    EXPECT_EQ(mask.allFree, 1);
    EXPECT_EQ(mask.allFrozen, 0);
    EXPECT_EQ(mask.sameAsBase, 0);
    EXPECT_EQ(mask.modified, 0);
}

TEST(MaskTest, FillSetsTheFlagsOnlyForTheExtremes) {
    struct Case {
        std::uint8_t value;
        std::uint8_t startFree, startFrozen, free, frozen;
    };
    // Each case starts with the flags opposite to the expected ones. This shows a fill of 255 or 0
    // both sets one flag and clears the other, while 77 leaves either starting pair untouched.
    const Case cases[] = {
        {255, 0, 1, 1, 0},
        {0, 1, 0, 0, 1},
        {77, 1, 0, 1, 0},  // other values leave both flags as they were
        {77, 0, 1, 0, 1},
    };
    // Each case gets a fresh mask, so one fill cannot carry flags into the next case.
    for (const Case& c : cases) {
        Mask mask = makeMask();
        mask.allFree = c.startFree;
        mask.allFrozen = c.startFrozen;
        mask.fillMask(c.value);
        EXPECT_TRUE(allBytes(mask, c.value)) << int(c.value);
        EXPECT_EQ(mask.allFree, c.free) << int(c.value);
        EXPECT_EQ(mask.allFrozen, c.frozen) << int(c.value);
    }
}

// `allFree` is cleared first because the byte at (5, 3) is no longer free. After inversion 40
// becomes 255 − 40 = 215 and the other bytes go from 255 to 0, so neither extreme flag may be set.
TEST(MaskTest, InvertSwapsBytesAndExtremeFlags) {
    Mask mask = makeMask();
    mask.row(3)[5] = 40;
    mask.allFree = 0;
    mask.invertMask();
    EXPECT_EQ(mask.at(5, 3), 215);
    EXPECT_EQ(mask.at(0, 0), 0);
    EXPECT_EQ(mask.allFree, 0);
    EXPECT_EQ(mask.allFrozen, 0);

    // A wholly free mask inverts to all 0 with `allFrozen` set, and a second inversion brings back
    // `allFree`. This shows the flags swap along with the bytes.
    Mask free = makeMask();
    free.invertMask();
    EXPECT_TRUE(allBytes(free, 0));
    EXPECT_EQ(free.allFrozen, 1);
    EXPECT_EQ(free.allFree, 0);
    free.invertMask();
    EXPECT_EQ(free.allFree, 1);
    EXPECT_EQ(free.allFrozen, 0);
}

// The clamp keeps the lower byte of mask and base: at (2, 2) min(180, 100) = 100, and at (4, 4)
// min(30, 255) = 30. Afterwards the flags are worked out from the result, not carried over.
TEST(MaskTest, ClampToBaseLowersBytesAndRecomputesFlags) {
    Mask base = makeMask();
    Mask mask = makeMask();
    base.row(2)[2] = 100;
    mask.row(2)[2] = 180;  // above the base: lowered
    mask.row(4)[4] = 30;   // below the base: kept, so not the same as the base
    mask.clampToBase(base);
    EXPECT_EQ(mask.at(2, 2), 100);
    EXPECT_EQ(mask.at(4, 4), 30);
    EXPECT_EQ(mask.sameAsBase, 0);
    EXPECT_EQ(mask.allFree, 0);
    EXPECT_EQ(mask.allFrozen, 0);

    // An untouched all-255 mask clamped to the base comes out byte-equal to it, and only then is
    // `sameAsBase` set.
    Mask same = makeMask();
    same.clampToBase(base);
    EXPECT_TRUE(same.equalsMask(base));
    EXPECT_EQ(same.sameAsBase, 1);
}

TEST(MaskTest, CopyAndSwapCarryBytesAndAllFourFlags) {
    Mask a = makeMask();
    Mask b = makeMask();
    // Filling with 0 sets `allFrozen`, so after the swap `b` must show `allFrozen` 1 and `a` must
    // show `b`'s cleared flags.
    a.fillMask(0);
    a.modified = 1;
    a.sameAsBase = 1;
    b.row(1)[1] = 9;
    b.allFree = 0;
    const std::vector<std::uint8_t> aBytes = maskCopy(a);
    const std::vector<std::uint8_t> bBytes = maskCopy(b);
    a.swapMask(b);
    EXPECT_EQ(maskCopy(a), bBytes);
    EXPECT_EQ(maskCopy(b), aBytes);
    EXPECT_EQ(b.allFrozen, 1);
    EXPECT_EQ(b.modified, 1);
    EXPECT_EQ(b.sameAsBase, 1);
    EXPECT_EQ(a.allFrozen, 0);
    EXPECT_EQ(a.modified, 0);

    // Copying from `b` after the swap checks that `copyMask` carries the bytes and each of the
    // four flags, not the bytes alone.
    Mask c = makeMask();
    c.copyMask(b);
    EXPECT_TRUE(c.equalsMask(b));
    EXPECT_EQ(c.allFree, b.allFree);
    EXPECT_EQ(c.allFrozen, b.allFrozen);
    EXPECT_EQ(c.modified, b.modified);
    EXPECT_EQ(c.sameAsBase, b.sameAsBase);
}

// A mesh whose freeze mask holds 200 everywhere, loading a channel of 100 everywhere.
TEST(MaskTest, ChannelCombinesByModifierKeys) {
    // `alt` and `shift` stand for the modifier keys read during the load. `expected` is the byte
    // every pixel must hold afterwards.
    struct Case {
        const char* name;
        bool alt, shift;
        std::uint8_t expected;
        std::uint8_t modified;  // replace starts the mask afresh
    };
    // Against a mask of 200 and a channel of 100, the expected bytes are 200 + 100 stopped at 255
    // for Shift, 200 − 100 for Alt, and the product for both keys.
    const Case cases[] = {
        {"replace", false, false, 100, 0},
        {"add (Shift)", false, true, 255, 1},
        {"subtract (Alt)", true, false, 100, 1},
        {"intersect (Alt+Shift)", true, true, 78, 1},  // ⌊200 × 100 / 255⌋
    };
    for (const Case& c : cases) {
        ScriptedServices services;
        FakeHost host(kWidth, kHeight);
        // Every channel byte is 100, so every pixel combines the same pair and the result can be
        // checked with `allBytes`.
        std::fill(host.channel.bytes.begin(), host.channel.bytes.end(), 100);
        services.record = &host.record;
        MeshPtr mesh = makeMesh(services, kWidth, kHeight);
        // `modified` is set beforehand so that the replace case, which must clear it, can be told
        // apart from the three combining cases that keep it.
        mesh->freezeMask->fillMask(200);
        mesh->freezeMask->modified = 1;
        services.alt = c.alt;
        services.shift = c.shift;
        mesh->loadFreezeFromChannel(&host.channelDesc);
        EXPECT_TRUE(allBytes(*mesh->freezeMask, c.expected)) << c.name;
        EXPECT_EQ(mesh->freezeMask->modified, c.modified) << c.name;
        // Without a selection the base is all 255, as the base-mask test shows, so only the add
        // case, which reaches 255 everywhere, matches the base and is all free.
        EXPECT_EQ(mesh->freezeMask->sameAsBase, c.expected == 255 ? 1 : 0) << c.name;
        EXPECT_EQ(mesh->freezeMask->allFree, c.expected == 255 ? 1 : 0) << c.name;
        EXPECT_EQ(mesh->freezeMask->sourceBounds, (Rect{0, 0, kWidth, kHeight})) << c.name;
        EXPECT_EQ(host.channel.reads, kHeight) << c.name;  // one read per row
        // The snapshot taken first lets the load be undone.
        EXPECT_TRUE(allBytes(*mesh->undoMask, 200)) << c.name;
    }
}

TEST(MaskTest, ChannelCombineIsPerByteAndSetsExtremeFlags) {
    FakeHost host(kWidth, kHeight);
    RecordChannelReader reader(&host.record);
    // Even bytes are 255 and odd bytes 0. Subtracting from an all-255 mask then gives 0 at even
    // bytes and 255 at odd bytes, a mixed result that must clear both flags.
    for (std::int32_t k = 0; k < kWidth * kHeight; ++k) host.channel.bytes[k] = k % 2 ? 0 : 255;
    Mask mask = makeMask();
    mask.combineChannel(reader, host.channelDesc, Mask::Subtract);
    for (std::int32_t k = 0; k < kWidth * kHeight; ++k)
        ASSERT_EQ(mask.data[k], k % 2 ? 255 : 0) << k;
    EXPECT_EQ(mask.allFree, 0);
    EXPECT_EQ(mask.allFrozen, 0);

    // Replacing with an all-zero channel leaves every byte 0, and only then must `allFrozen` be
    // set.
    std::fill(host.channel.bytes.begin(), host.channel.bytes.end(), 0);
    mask.combineChannel(reader, host.channelDesc, Mask::Replace);
    EXPECT_EQ(mask.allFrozen, 1);
    EXPECT_EQ(mask.allFree, 0);
}

TEST(MaskTest, ReadReportingNothingWrittenCombinesNothing) {
    // Each mode value is tried. A read that reports nothing written must leave every byte alone,
    // including the 33 at (6, 5), although every row is still read.
    for (std::int32_t mode : {0, 1, 2, 3}) {
        FakeHost host(kWidth, kHeight);
        host.channel.reportNothing = true;
        RecordChannelReader reader(&host.record);
        Mask mask = makeMask();
        mask.row(5)[6] = 33;
        const std::vector<std::uint8_t> before = maskCopy(mask);
        mask.combineChannel(reader, host.channelDesc, mode);
        EXPECT_EQ(maskCopy(mask), before) << "mode " << mode;
        EXPECT_EQ(host.channel.reads, kHeight);
    }
}

// Each case removes exactly one of the four host pieces the reader needs.
TEST(MaskTest, ChannelReadWithoutHostServicesFails) {
    struct Case {
        const char* name;
        bool record, basicSuite, procs, readProc;
    };
    const Case cases[] = {
        {"no record", false, true, true, true},
        {"no basic suite", true, false, true, true},
        {"no channel procedures", true, true, false, true},
        {"no read procedure", true, true, true, false},
    };
    for (const Case& c : cases) {
        FakeHost host(kWidth, kHeight);
        if (!c.basicSuite) host.record.basicSuite = nullptr;
        if (!c.procs) host.record.channelPortProcs = nullptr;
        if (!c.readProc) host.procs.readPixelsProc = nullptr;
        Mask mask = makeMask();
        try {
            // The reader is built inside the `try`, so a failure raised while building it, as in
            // the no-record case, is caught the same way as one raised by the combine.
            RecordChannelReader caseReader(c.record ? &host.record : nullptr);
            mask.combineChannel(caseReader, host.channelDesc, 0);
            ADD_FAILURE() << c.name << ": no failure raised";
        } catch (const ErrData& error) {
            EXPECT_EQ(error.code, -30900) << c.name;
        }
        // Whichever way it fails, the mask keeps its starting 255 in every byte.
        EXPECT_TRUE(allBytes(mask, 255)) << c.name;
    }
}

TEST(MaskTest, BaseMaskComesFromTheSelectionOrIsAllFree) {
    {
        ScriptedServices services;
        // Without `services.record` set the mesh has no selection to read, and the base falls back
        // to all free.
        MeshPtr mesh = makeMesh(services, kWidth, kHeight);
        EXPECT_TRUE(allBytes(*mesh->baseMask, 255));
        EXPECT_EQ(mesh->baseMask->sameAsBase, 1);
        EXPECT_TRUE(mesh->freezeMask->equalsMask(*mesh->baseMask));
        EXPECT_EQ(mesh->freezeMask->sameAsBase, 1);
        EXPECT_EQ(mesh->freezeMask->allFree, 1);
    }
    {
        ScriptedServices services;
        FakeHost host(kWidth, kHeight);
        host.withSelection();
        // Selected: the left half.
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth / 2; ++x) host.selection.bytes[y * kWidth + x] = 255;
        services.record = &host.record;
        MeshPtr mesh = makeMesh(services, kWidth, kHeight);
        EXPECT_EQ(mesh->baseMask->at(0, 0), 255);
        EXPECT_EQ(mesh->baseMask->at(kWidth - 1, kHeight - 1), 0);
        EXPECT_EQ(mesh->baseMask->allFree, 0);
        EXPECT_EQ(mesh->baseMask->sameAsBase, 1);
        EXPECT_TRUE(mesh->freezeMask->equalsMask(*mesh->baseMask));
        // At creation the undo snapshot also matches the base, so the first undo cannot bring back
        // a state that never existed.
        EXPECT_TRUE(mesh->undoMask->equalsMask(*mesh->baseMask));
    }
}

TEST(MaskTest, InvertFreezeStaysInsideTheSelection) {
    {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, kWidth, kHeight);
        // Inverting takes a snapshot first: the undo mask keeps the all-255 state while the freeze
        // mask becomes all 0, frozen and modified.
        mesh->invertFreeze();
        EXPECT_TRUE(allBytes(*mesh->freezeMask, 0));
        EXPECT_EQ(mesh->freezeMask->allFrozen, 1);
        EXPECT_EQ(mesh->freezeMask->modified, 1);
        EXPECT_TRUE(allBytes(*mesh->undoMask, 255));
    }
    {
        ScriptedServices services;
        FakeHost host(kWidth, kHeight);
        host.withSelection();
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth / 2; ++x) host.selection.bytes[y * kWidth + x] = 255;
        services.record = &host.record;
        MeshPtr mesh = makeMesh(services, kWidth, kHeight);
        mesh->invertFreeze();
        // Inside the selection everything is now frozen; outside it was and stays frozen.
        EXPECT_TRUE(allBytes(*mesh->freezeMask, 0));
        // A second inversion restores the selected left half to 255 while the right half stays 0.
        // The result equals the base again, so `sameAsBase` returns to 1.
        mesh->invertFreeze();
        EXPECT_EQ(mesh->freezeMask->at(0, 0), 255);
        EXPECT_EQ(mesh->freezeMask->at(kWidth - 1, 0), 0);
        EXPECT_EQ(mesh->freezeMask->sameAsBase, 1);
    }
}

TEST(MaskTest, ThawAllAndLoadingNoChannelReturnToTheBase) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, kWidth, kHeight);
    mesh->freezeMask->fillMask(12);
    // Thawing snapshots the filled 12s into the undo mask before returning to the base, and asks
    // for at least one full render.
    mesh->thawAll();
    EXPECT_TRUE(mesh->freezeMask->equalsMask(*mesh->baseMask));
    EXPECT_TRUE(allBytes(*mesh->undoMask, 12));
    EXPECT_GE(services.renderAllCalls, 1);

    mesh->freezeMask->fillMask(12);
    mesh->freezeMask->sameAsBase = 0;
    mesh->loadFreezeFromChannel(nullptr);
    EXPECT_TRUE(mesh->freezeMask->equalsMask(*mesh->baseMask));
    EXPECT_EQ(mesh->freezeMask->sameAsBase, 1);
}

}  // namespace
}  // namespace smudra::meshtest
