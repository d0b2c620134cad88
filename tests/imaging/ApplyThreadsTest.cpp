// The apply on several threads against the in-memory host: the same bytes, writes and progress
// as on one thread, every host call from the calling thread, abort and failures as on one, and
// no channel call after either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AllocationFaults.h"
#include "FakeHost.h"
#include "core/ErrData.h"
#include "core/Memory.h"
#include "imaging/ApplyRun.h"

namespace smudra {
namespace {

std::uint8_t red(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13 + (x * y) / 5) & 255); }
std::uint8_t green(int x, int y) { return static_cast<std::uint8_t>((x * 3 + y * 29) & 255); }
std::uint8_t alpha(int x, int y) { return static_cast<std::uint8_t>((x ^ y) & 255); }

// A swirl about (350, 260) with a shrinking centre (filtered samples), node per 4 pixels. With
// the radius of 300 it reaches every tile; with 60, only the two tiles of the middle column
// that meet near its centre.
std::vector<float> swirlGrid(int width, int height, int& gridWidth, int& gridHeight, float radius = 300.0f) {
    gridWidth = width / 4 + 2;
    gridHeight = height / 4 + 2;
    std::vector<float> nodes(static_cast<std::size_t>(gridWidth) * gridHeight * 2, 0.0f);
    for (int row = 0; row < gridHeight; ++row)
        for (int column = 0; column < gridWidth; ++column) {
            const float x = 4.0f * column - 350.0f, y = 4.0f * row - 260.0f;
            const float r = std::sqrt(x * x + y * y);
            if (r >= radius) continue;
            const float a = 1.2f * (1.0f - r / radius) * (1.0f - r / radius);
            const float k = r < radius / 5.0f ? 1.5f : 0.0f;
            float* n = &nodes[(static_cast<std::size_t>(row) * gridWidth + column) * 2];
            n[0] = x * std::cos(a) - y * std::sin(a) - x + k * x;
            n[1] = x * std::sin(a) + y * std::cos(a) - y + k * y;
        }
    return nodes;
}

// The host's procedures wrapped to note any call made off the calling thread, and any channel
// call after a failed one or after the abort test said yes.
ChannelPortProcs gInner{};
std::uint8_t (*gInnerAbort)() = nullptr;
std::thread::id gCaller;
int gForeignCalls = 0;
bool gStopped = false;
int gCallsAfterStop = 0;
HostResult checkedRead(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                       const PixelMemoryDesc* destination, Rect32* wroteRect) {
    if (std::this_thread::get_id() != gCaller) ++gForeignCalls;
    if (gStopped) ++gCallsAfterStop;
    const HostResult result = gInner.readPixelsProc(port, scaling, writeRect, destination, wroteRect);
    gStopped = gStopped || result != 0;
    return result;
}
HostResult checkedWrite(ChannelWritePort port, const Rect32* rect, const PixelMemoryDesc* source) {
    if (std::this_thread::get_id() != gCaller) ++gForeignCalls;
    if (gStopped) ++gCallsAfterStop;
    const HostResult result = gInner.writeBasePixelsProc(port, rect, source);
    gStopped = gStopped || result != 0;
    return result;
}
std::uint8_t checkedAbort() {
    if (std::this_thread::get_id() != gCaller) ++gForeignCalls;
    const std::uint8_t answer = gInnerAbort();
    gStopped = gStopped || answer != 0;
    return answer;
}

struct Outcome {
    std::vector<std::vector<std::uint8_t>> planes, originals;
    std::vector<Rect32> writes;
    std::vector<std::pair<std::int32_t, std::int32_t>> progress;
    std::int16_t resultCode = 0;
    std::int32_t thrown = 0;  // the ErrData code, 0 when none
    int foreignCalls = 0;
    int callsAfterStop = 0;
};

class ApplyThreadsTest : public ::testing::Test {
protected:
    void TearDown() override { setApplyThreads(0); }

    // Three channels (colour, colour, alpha) over a filter rectangle that leaves a border and
    // partial tiles on the right and bottom, applied on `threads` threads.
    Outcome run(int threads, void (*breakHost)(fake::Host&) = nullptr, float radius = 300.0f) {
        host.reset();
        host.setDocument(700, 530, kModeRGBColor);
        const ChannelDesc* channels[] = {host.addChannel(fake::Host::Composite, kChannelRed, red),
                                         host.addChannel(fake::Host::Composite, kChannelGreen, green),
                                         host.addChannel(fake::Host::Alpha, kChannelAlpha, alpha)};
        host.setFilterRect(3, 5, 690, 525);
        if (breakHost != nullptr) breakHost(host);
        gInner = host.procs;
        gCaller = std::this_thread::get_id();
        gForeignCalls = 0;
        host.procs.readPixelsProc = checkedRead;
        host.procs.writeBasePixelsProc = checkedWrite;
        gInnerAbort = host.record.abortProc;
        gStopped = false;
        gCallsAfterStop = 0;
        if (gInnerAbort != nullptr) host.record.abortProc = checkedAbort;
        int gridWidth = 0, gridHeight = 0;
        const std::vector<float> nodes = swirlGrid(687, 520, gridWidth, gridHeight, radius);
        setApplyThreads(threads);
        Outcome outcome;
        try {
            applyGrid(host.record, ApplyGrid{nodes.data(), gridWidth, gridHeight, 1, false}, outcome.resultCode);
        } catch (const ErrData& failure) {
            outcome.thrown = failure.code;
        }
        for (const ChannelDesc* channel : channels) {
            outcome.planes.push_back(host.plane(channel).pixels);
            outcome.originals.push_back(host.plane(channel).original);
        }
        outcome.writes = host.writeRects;
        outcome.progress = host.progress;
        outcome.foreignCalls = gForeignCalls;
        outcome.callsAfterStop = gCallsAfterStop;
        return outcome;
    }

    fake::Host host;
};

bool sameRects(const std::vector<Rect32>& a, const std::vector<Rect32>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].top != b[i].top || a[i].left != b[i].left || a[i].bottom != b[i].bottom || a[i].right != b[i].right)
            return false;
    return true;
}

// The swirl reaches all nine tiles; the local edit leaves seven of them to the host, which the
// workers skip as the calling thread does, still counting them for progress in the same order.
TEST_F(ApplyThreadsTest, EveryThreadCountGivesTheSameBytesWritesAndProgress) {
    struct Case {
        const char* name;
        float radius;
        std::size_t reachedTiles;
    };
    for (const Case& c : {Case{"swirl", 300.0f, 9}, Case{"local edit", 60.0f, 2}}) {
        SCOPED_TRACE(c.name);
        const Outcome one = run(1, nullptr, c.radius);
        ASSERT_EQ(one.resultCode, 0);
        ASSERT_EQ(one.thrown, 0);
        // Three channels (3 tiles across × 3 down), and the swirl moved pixels of every channel.
        ASSERT_EQ(one.writes.size(), 3 * c.reachedTiles);
        ASSERT_EQ(one.progress.size(), 3 * c.reachedTiles + (9 - c.reachedTiles));
        for (int ch = 0; ch < 3; ++ch) EXPECT_NE(one.planes[ch], one.originals[ch]) << "channel " << ch << " unchanged";
        for (int threads : {2, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const Outcome many = run(threads, nullptr, c.radius);
            EXPECT_EQ(many.resultCode, 0);
            EXPECT_EQ(many.thrown, 0);
            EXPECT_EQ(many.foreignCalls, 0);
            for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(many.planes[ch] == one.planes[ch]) << "channel " << ch << " differs";
            EXPECT_TRUE(sameRects(many.writes, one.writes)) << "writes in another order";
            EXPECT_EQ(many.progress, one.progress);
        }
    }
}

int gAbortAfter = 0;

TEST_F(ApplyThreadsTest, AbortStopsAfterTheSameTileAsOneThread) {
    for (int abortAfter : {0, 4, 10}) {
        SCOPED_TRACE("abort at test " + std::to_string(abortAfter));
        gAbortAfter = abortAfter;
        auto breakHost = [](fake::Host& h) { h.abortAfterTests = gAbortAfter; };
        const Outcome one = run(1, breakHost);
        ASSERT_EQ(one.resultCode, -128);
        ASSERT_EQ(one.writes.size(), static_cast<std::size_t>(abortAfter + 1));
        for (int threads : {2, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const Outcome many = run(threads, breakHost);
            EXPECT_EQ(many.resultCode, -128);
            EXPECT_EQ(many.thrown, 0);
            EXPECT_EQ(many.foreignCalls, 0);
            EXPECT_EQ(many.callsAfterStop, 0) << "a channel call after the abort";
            EXPECT_TRUE(sameRects(many.writes, one.writes));
            EXPECT_EQ(host.abortTests, abortAfter + 1);
            for (int c = 0; c < 3; ++c) EXPECT_TRUE(many.planes[c] == one.planes[c]) << "channel " << c;
        }
    }
}

TEST_F(ApplyThreadsTest, AFailedHostCallReachesTheRunAsItsCode) {
    struct Case {
        const char* name;
        void (*breakHost)(fake::Host&);
        std::int32_t code;
    };
    const Case cases[] = {
        // The first read is the calling thread's read of the first tile, ahead of the workers.
        {"first read fails", [](fake::Host& h) { h.readsBeforeFailure = 0; }, -108},
        {"a later read fails", [](fake::Host& h) { h.readsBeforeFailure = 15; }, -108},
        {"a write fails", [](fake::Host& h) { h.writesBeforeFailure = 5; }, -30900},
        {"no read procedure", [](fake::Host& h) { h.procs.readPixelsProc = nullptr; }, -30900},
    };
    for (const Case& c : cases) {
        for (int threads : {2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            if (std::string(c.name) == "no read procedure") {
                // Checked before any thread starts.
                host.reset();
                host.setDocument(40, 40, kModeRGBColor);
                host.addChannel(fake::Host::Composite, kChannelRed, red);
                c.breakHost(host);
                setApplyThreads(threads);
                std::int16_t resultCode = 0;
                std::vector<float> nodes(12 * 12 * 2, 0.0f);
                try {
                    applyGrid(host.record, ApplyGrid{nodes.data(), 12, 12, 1, false}, resultCode);
                    ADD_FAILURE() << "no failure";
                } catch (const ErrData& failure) {
                    EXPECT_EQ(failure.code, c.code);
                }
                continue;
            }
            const Outcome outcome = run(threads, c.breakHost);
            EXPECT_EQ(outcome.thrown, c.code);
            EXPECT_EQ(outcome.resultCode, 0);
            EXPECT_EQ(outcome.foreignCalls, 0);
            EXPECT_EQ(outcome.callsAfterStop, 0) << "a channel call after the failure";
            EXPECT_LT(outcome.writes.size(), 27u);
        }
    }
}

// The host's own work (its reads, writes, progress) allocates too, but is no allocation of
// the apply's: it runs disarmed.
struct Disarmed {
    bool was = false;
    Disarmed() {
        if (tFaults != nullptr) was = std::exchange(tFaults->armed, false);
    }
    ~Disarmed() {
        if (tFaults != nullptr) tFaults->armed = was;
    }
};

// Host buffers as the module's allocator takes them, each refusable, installed while the object
// lives; ids index a table reserved beforehand so lending a block allocates nothing itself.
class RefusingBlocks : public HostBlockSource {
public:
    RefusingBlocks() {
        blocks_.reserve(4096);
        setHostBlockSource(this);
    }
    ~RefusingBlocks() override { setHostBlockSource(nullptr); }
    RefusingBlocks(const RefusingBlocks&) = delete;
    RefusingBlocks& operator=(const RefusingBlocks&) = delete;
    bool available() const override { return true; }
    void* allocate(std::size_t size, std::int32_t& id) override {
        if (tFaults != nullptr && !tFaults->grant()) return nullptr;
        if (blocks_.size() == blocks_.capacity()) return nullptr;
        void* block = std::malloc(size);
        if (block == nullptr) return nullptr;
        blocks_.push_back(block);
        ++live_;
        id = static_cast<std::int32_t>(blocks_.size());
        return block;
    }
    void release(std::int32_t id) override {
        std::free(std::exchange(blocks_[static_cast<std::size_t>(id) - 1], nullptr));
        --live_;
    }
    int live() const { return live_; }

private:
    std::vector<void*> blocks_;
    int live_ = 0;
};

ChannelPortProcs gHostPorts{};
HostResult disarmedRead(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                        const PixelMemoryDesc* destination, Rect32* wroteRect) {
    const Disarmed host;
    return gHostPorts.readPixelsProc(port, scaling, writeRect, destination, wroteRect);
}
HostResult disarmedWrite(ChannelWritePort port, const Rect32* rect, const PixelMemoryDesc* source) {
    const Disarmed host;
    return gHostPorts.writeBasePixelsProc(port, rect, source);
}
ProgressProc gHostProgress = nullptr;
void disarmedProgress(std::int32_t done, std::int32_t total) {
    const Disarmed host;
    gHostProgress(done, total);
}

// Out of memory at any allocation of the threaded apply ends it with the out-of-memory code and
// every block given back, never with a failure the run cannot name (the filtering run would
// report that as an internal error and lose the settings). A worker thread that cannot be
// started only leaves the others to do its share, with the same bytes.
TEST_F(ApplyThreadsTest, OutOfMemoryAtEveryAllocationEndsTheRunOutOfMemory) {
    constexpr int kWidth = 300, kHeight = 280;  // 2 × 2 tiles, three of them partial
    const int gridWidth = kWidth / 4 + 2, gridHeight = kHeight / 4 + 2;
    std::vector<float> nodes(static_cast<std::size_t>(gridWidth) * gridHeight * 2);
    for (std::size_t k = 0; k < nodes.size(); ++k) nodes[k] = k % 2 == 0 ? 1.5f : -0.75f;
    setApplyThreads(2);
    RefusingBlocks blocks;

    struct Result {
        std::int32_t thrown = 0;  // the ErrData code, 0 when none
        bool otherFailure = false;
        std::vector<std::vector<std::uint8_t>> planes;
        AllocationFaults faults;
    };
    const auto applyOnce = [&](std::int64_t failAt) {
        host.reset();
        host.setDocument(kWidth, kHeight, kModeRGBColor);
        const ChannelDesc* channels[] = {host.addChannel(fake::Host::Composite, kChannelRed, red),
                                         host.addChannel(fake::Host::Composite, kChannelGreen, green)};
        gHostPorts = host.procs;
        host.procs.readPixelsProc = disarmedRead;
        host.procs.writeBasePixelsProc = disarmedWrite;
        gHostProgress = host.record.progressProc;
        if (gHostProgress != nullptr) host.record.progressProc = disarmedProgress;
        Result result;
        result.faults.failAt = failAt;
        tFaults = &result.faults;
        std::int16_t resultCode = 0;
        try {
            result.faults.armed = true;
            applyGrid(host.record, ApplyGrid{nodes.data(), gridWidth, gridHeight, 1, false}, resultCode);
            result.faults.armed = false;
        } catch (const ErrData& failure) {
            result.faults.armed = false;
            result.thrown = failure.code;
        } catch (...) {
            result.faults.armed = false;
            result.otherFailure = true;
        }
        tFaults = nullptr;
        EXPECT_EQ(resultCode, 0);
        for (const ChannelDesc* channel : channels) result.planes.push_back(host.plane(channel).pixels);
        return result;
    };

    const Result reference = applyOnce(0);
    ASSERT_EQ(reference.thrown, 0);
    ASSERT_FALSE(reference.otherFailure);
    ASSERT_GT(reference.faults.count, 4);
    std::int64_t refused = 0;
    for (std::int64_t failAt = 1; failAt <= reference.faults.count; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " + std::to_string(reference.faults.count));
        const Result broken = applyOnce(failAt);
        ASSERT_TRUE(broken.faults.injected);
        EXPECT_FALSE(broken.otherFailure) << "a failure other than the run's own";
        EXPECT_EQ(blocks.live(), 0) << "every block given back";
        if (broken.thrown == 0 && !broken.otherFailure) {
            EXPECT_EQ(broken.planes, reference.planes) << "finished with fewer threads";
        } else {
            EXPECT_EQ(broken.thrown, -108);
            ++refused;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(refused, 0);
}

TEST(ApplyThreadsSetting, CountsAreClampedAndZeroMeansTheEnvironmentOrTheMachine) {
    const char* kept = std::getenv("SMUDRA_THREADS");
    const std::string previous = kept != nullptr ? kept : "";
    const int machine = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxApplyThreads);
    struct Case {
        int set;
        const char* environment;  // nullptr: unset
        int expected;             // 0: the machine's
    };
    const Case cases[] = {
        {3, nullptr, 3},     {1000, nullptr, kMaxApplyThreads}, {0, nullptr, 0},
        {0, "1", 1},         {0, "3", 3},                       {0, "999", kMaxApplyThreads},
        {0, "0", 0},         {0, "-2", 0},                      {0, "2x", 0},
        {0, "", 0},          {2, "5", 2},  // a count set by the program wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.set) + " / " + (c.environment ? c.environment : "unset"));
        if (c.environment != nullptr) ::setenv("SMUDRA_THREADS", c.environment, 1);
        else ::unsetenv("SMUDRA_THREADS");
        setApplyThreads(c.set);
        EXPECT_EQ(applyThreads(), c.expected == 0 ? machine : c.expected);
    }
    setApplyThreads(0);
    if (kept != nullptr) ::setenv("SMUDRA_THREADS", previous.c_str(), 1);
    else ::unsetenv("SMUDRA_THREADS");
}

}  // namespace
}  // namespace smudra

