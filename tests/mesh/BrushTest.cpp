// Brush sizes, the falloff table and the clamps of the size and pressure fields.
#include "mesh/Brush.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/ErrData.h"
#include "core/Memory.h"
#include "MeshTestSupport.h"

namespace smudra::meshtest {
namespace {

// The holder gives the heap-allocated Brush back through release() when it goes out of scope,
// never through delete.
struct BrushHolder {
    explicit BrushHolder(MeshServices& services, std::int32_t size, std::int32_t pressure = 50)
        : brush(new Brush(services, size, pressure)) {}
    ~BrushHolder() { brush->release(); }
    Brush* brush;
};

TEST(BrushTest, RadiusAndTableSizeFollowTheSize) {
    struct Case {
        std::int32_t size, radius, tableSize;
    };
    // In every case the table size is twice the radius. Sizes 64 and 65 share radius 37.
    const Case cases[] = {{1, 5, 10}, {5, 7, 14}, {22, 16, 32}, {64, 37, 74},
                          {65, 37, 74}, {150, 80, 160}};
    ScriptedServices services;
    for (const Case& c : cases) {
        BrushHolder holder(services, c.size);
        EXPECT_EQ(holder.brush->radius(), c.radius) << "size " << c.size;
        EXPECT_EQ(holder.brush->tableSize(), c.tableSize) << "size " << c.size;
        // Right after construction, the built table matches the size the brush reports.
        EXPECT_EQ(holder.brush->builtTableSize, c.tableSize) << "size " << c.size;
    }
}

TEST(BrushTest, SizeOneTableHasZeroCornersAndItsCentreWeights) {
    ScriptedServices services;
    BrushHolder holder(services, 1);
    const Brush& brush = *holder.brush;
    ASSERT_EQ(brush.builtTableSize, 10);
    for (std::int32_t a : {0, 9})
        for (std::int32_t b : {0, 9}) EXPECT_EQ(brush.weightAt(a, b), 0.0f) << a << "," << b;
    // (1 − 0.5/25)²: the centre pixels lie half a pixel off the centre in both directions.
    const float centre = 24.5f * 24.5f * (1.0f / (25.0f * 25.0f));
    // The four middle cells (4 and 5 in each direction) lie nearest the centre. 24.5² / 25² =
    // 600.25 / 625 = 0.9604.
    for (std::int32_t a : {4, 5})
        for (std::int32_t b : {4, 5}) {
            EXPECT_EQ(brush.weightAt(a, b), centre) << a << "," << b;
            EXPECT_NEAR(brush.weightAt(a, b), 0.9604f, 1e-6f);
        }
}

TEST(BrushTest, TableIsSymmetricAndZeroBeyondTheRadius) {
    ScriptedServices services;
    for (std::int32_t size : {1, 22, 64, 150}) {
        BrushHolder holder(services, size);
        const Brush& brush = *holder.brush;
        const std::int32_t d = brush.tableSize();
        const std::int32_t r = brush.radius();
        for (std::int32_t a = 0; a < d; ++a)
            for (std::int32_t b = 0; b < d; ++b) {
                const float w = brush.weightAt(a, b);
                // Mirroring a across the table and swapping a with b must both keep the weight.
                ASSERT_EQ(w, brush.weightAt(d - 1 - a, b)) << size;
                ASSERT_EQ(w, brush.weightAt(b, a)) << size;
                ASSERT_GE(w, 0.0f);
                ASSERT_LE(w, 1.0f);
                // The offsets are measured from pixel centres: for size 1 (r = 5), cell (0, 0)
                // gives −4.5 twice, and 40.5 > 25, so that corner is zero.
                const float da = static_cast<float>(a - r) + 0.5f;
                const float db = static_cast<float>(b - r) + 0.5f;
                if (da * da + db * db > static_cast<float>(r * r)) {
                    ASSERT_EQ(w, 0.0f) << size;
                } else {
                    ASSERT_GT(w, 0.0f) << size;
                }
            }
    }
}

TEST(BrushTest, SameFootprintDoesNotRebuildTheTable) {
    ScriptedServices services;
    BrushHolder holder(services, 64);
    Brush& brush = *holder.brush;
    // The table's address is kept so the test can show no new table was built.
    const float* table = brush.falloff;
    services.outlineSizes.clear();
    brush.setSize(65);  // radius 37 either way
    EXPECT_EQ(brush.falloff, table);
    EXPECT_EQ(brush.size, 65);
    EXPECT_EQ(services.storedSize, 65);
    // The outline is told the size by storeSize, but no rebuild adds a second notice.
    EXPECT_EQ(services.outlineSizes, std::vector<std::int32_t>{74});

    // Size 22 changes the radius to 16, so this time the table is rebuilt at 32.
    brush.setSize(22);
    EXPECT_EQ(brush.builtTableSize, 32);
    EXPECT_EQ(brush.tableSize(), 32);
}

TEST(BrushTest, StoredSizeTakesEffectOnlyAtTheNextRebuild) {
    ScriptedServices services;
    BrushHolder holder(services, 64);
    Brush& brush = *holder.brush;
    // storeSize changes the size only; the table keeps the 74 built for size 64.
    brush.storeSize(150);
    EXPECT_EQ(brush.size, 150);
    EXPECT_EQ(brush.builtTableSize, 74);
    brush.rebuildFalloff();
    EXPECT_EQ(brush.builtTableSize, 160);
    // With 160 cells the centre falls between 79 and 80. By the mirror and swap symmetries, (80,
    // 80) maps onto (79, 79).
    EXPECT_EQ(brush.weightAt(80, 80), brush.weightAt(79, 79));
}

TEST(BrushTest, PressureIsStoredWithoutRangeTest) {
    ScriptedServices services;
    // A pressure of 250 is kept as given; only the size is clamped at construction.
    BrushHolder holder(services, 64, 250);
    EXPECT_EQ(holder.brush->pressure, 250);
    holder.brush->setPressure(37);
    EXPECT_EQ(holder.brush->pressure, 37);
    EXPECT_EQ(services.storedPressure, 37);
}

TEST(BrushTest, ConstructionClampsTheSize) {
    ScriptedServices services;
    BrushHolder big(services, 400);
    EXPECT_EQ(big.brush->size, 150);
    BrushHolder small(services, -3);
    EXPECT_EQ(small.brush->size, 1);
}

TEST(BrushTest, ClampsMoveValuesToTheNearerLimit) {
    struct Case {
        bool pressure;
        std::int32_t in, out;
        bool ok;
    };
    // The clamps return false when they had to move the value and true when it was already in
    // range. Size is kept between 1 and 150, pressure between 1 and 100.
    const Case cases[] = {
        {false, 0, 1, false},    {false, 151, 150, false}, {false, 150, 150, true},
        {false, 1, 1, true},     {false, 64, 64, true},    {true, -5, 1, false},
        {true, 101, 100, false}, {true, 100, 100, true},   {true, 1, 1, true},
    };
    for (const Case& c : cases) {
        std::int32_t value = c.in;
        const bool ok = c.pressure ? Brush::clampPressure(&value) : Brush::clampSize(&value);
        EXPECT_EQ(ok, c.ok) << (c.pressure ? "pressure " : "size ") << c.in;
        EXPECT_EQ(value, c.out) << (c.pressure ? "pressure " : "size ") << c.in;
    }
}

// Host memory that knows which blocks are still out.
class CountingBlocks final : public HostBlockSource {
public:
    bool available() const override { return true; }
    // Ids start at 1 and only grow, and each live block is kept by id until released.
    void* allocate(std::size_t size, std::int32_t& id) override {
        id = next_++;
        return live_[id] = std::malloc(size);
    }
    void release(std::int32_t id) override {
        std::free(live_[id]);
        live_.erase(id);
    }
    std::size_t live() const { return live_.size(); }

private:
    std::int32_t next_ = 1;
    std::map<std::int32_t, void*> live_;
};

// The outline fails to follow the new table (its own allocation refused).
struct OutlineFails : ScriptedServices {
    // This throws when the brush announces its table size, which happens during construction.
    void outlineSizeChanged(std::int32_t) override { throw ErrData{-108}; }
};

TEST(BrushTest, AFailureWhileTheTableIsAnnouncedLeavesNoBlockBehind) {
    CountingBlocks blocks;
    setHostBlockSource(&blocks);
    OutlineFails services;
    try {
        // The constructor is expected to throw, so ADD_FAILURE runs only if the failure never
        // reaches the caller.
        Brush* brush = new Brush(services, 64, 50);
        brush->release();
        ADD_FAILURE() << "the outline's failure reaches the caller";
    } catch (const ErrData& failure) {
        EXPECT_EQ(failure.code, -108);
    }
    // The global source is cleared before the count because blocks is local; left installed, it
    // would outlive this test.
    setHostBlockSource(nullptr);
    EXPECT_EQ(blocks.live(), 0u) << "the brush object and its table are both given back";
}

}  // namespace
}  // namespace smudra::meshtest
