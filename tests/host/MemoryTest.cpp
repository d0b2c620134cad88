// The allocator's two origins and their headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "core/ErrData.h"
#include "core/Memory.h"
#include "module/ModuleState.h"

namespace smudra {
namespace {

// A host whose buffer procedures record what they were asked.
struct FakeBuffers {
    // Static state shared by every test; SetUp clears it. Ids start at 41 and count up, and each
    // buffer is filled with 0xCD.
    static inline std::map<BufferId, std::vector<unsigned char>> blocks;
    static inline BufferId nextId = 41;
    static inline bool refuse = false;
    static inline std::vector<BufferId> freed;

    static HostResult allocate(int32_t size, BufferId* id) {
        // When refuse is set, the id is left unwritten and -108 is returned; the refusal test
        // expects that code in the thrown ErrData.
        if (refuse) return -108;
        *id = nextId++;
        blocks[*id].assign(static_cast<std::size_t>(size), 0xCD);
        return 0;
    }
    // operator[] would insert an empty buffer for an unknown id, so only ids from allocate are
    // meaningful here.
    static void* lock(BufferId id, uint8_t) { return blocks[id].data(); }
    static void unlock(BufferId) {}
    static void release(BufferId id) {
        // Recorded so a test can check that freeBlock released exactly the buffer it allocated.
        freed.push_back(id);
        blocks.erase(id);
    }
};

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeBuffers::blocks.clear();
        FakeBuffers::freed.clear();
        FakeBuffers::refuse = false;
        procs.allocateProc = &FakeBuffers::allocate;
        procs.lockProc = &FakeBuffers::lock;
        procs.unlockProc = &FakeBuffers::unlock;
        procs.freeProc = &FakeBuffers::release;
        record.bufferProcs = &procs;
    }
    // gModule is global; clearing it stops later tests from reaching this fixture's record after
    // it is destroyed.
    void TearDown() override { gModule.filterRecord = nullptr; }

    BufferProcs procs{};
    FilterRecord record{};
};

TEST_F(MemoryTest, HeapBlockHasOriginOneAndNeedsNoRecordToFree) {
    gModule.filterRecord = nullptr;
    auto* block = static_cast<unsigned char*>(allocBlock(100));
    // The origin byte sits 8 bytes before the returned pointer; 1 marks a heap block.
    EXPECT_EQ(block[-8], 1);
    std::memset(block, 0x5A, 100);  // the whole size is usable (ASan checks the bound)
    freeBlock(block);
}

TEST_F(MemoryTest, HostBlockHeaderHoldsOriginZeroAndBufferId) {
    gModule.filterRecord = &record;
    auto* block = static_cast<unsigned char*>(allocBlock(100));
    ASSERT_EQ(FakeBuffers::blocks.size(), 1u);
    const BufferId id = FakeBuffers::blocks.begin()->first;
    // 100 bytes asked for plus the 8-byte header gives 108.
    EXPECT_EQ(FakeBuffers::blocks.begin()->second.size(), 108u);
    EXPECT_EQ(block[-8], 0);
    BufferId stored = 0;
    // The last 4 header bytes, just before the block, hold the host's buffer id.
    std::memcpy(&stored, block - 4, sizeof stored);
    EXPECT_EQ(stored, id);
    freeBlock(block);
    EXPECT_EQ(FakeBuffers::freed, std::vector<BufferId>{id});
}

TEST_F(MemoryTest, RefusedHostBufferThrowsOutOfMemory) {
    gModule.filterRecord = &record;
    FakeBuffers::refuse = true;
    try {
        allocBlock(16);
        FAIL() << "expected ErrData";
    } catch (const ErrData& failure) {
        EXPECT_EQ(failure.code, -108);
    }
}

TEST_F(MemoryTest, RecordWithoutBufferProcsUsesTheHeap) {
    // A record alone is not enough: without buffer procedures the block comes from the heap,
    // origin 1.
    record.bufferProcs = nullptr;
    gModule.filterRecord = &record;
    auto* block = static_cast<unsigned char*>(allocBlock(4));
    EXPECT_EQ(block[-8], 1);
    freeBlock(block);
}

}  // namespace
}  // namespace smudra
