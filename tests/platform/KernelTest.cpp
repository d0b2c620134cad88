// Threads with cooperative suspension, critical sections, memory, message tables, and the
// screen shared between a drawing thread and the UI thread.
#include "Recorder.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace platform;

struct Flag {
    std::atomic<int> runs{0};
    std::atomic<bool> stop{false};
};

uint32_t countOnce(void* argument)
{
    static_cast<Flag*>(argument)->runs++;
    return 77;
}

uint32_t countUntilStopped(void* argument)
{
    auto* flag = static_cast<Flag*>(argument);
    while (!flag->stop) {
        flag->runs++;
        sleepFor(1);
    }
    return 0;
}

class KernelTest : public testing_support::HeadlessTest {};

TEST_F(KernelTest, ThreadCreatedSuspendedRunsOnlyAfterResume)
{
    Flag flag;
    ThreadHandle thread = createThread(countOnce, &flag, 2048, true);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(waitForThread(thread, 50));   // it has had every chance to run
    EXPECT_EQ(flag.runs, 0);
    uint32_t code = 0;
    EXPECT_FALSE(getThreadExitCode(thread, &code));
    EXPECT_EQ(resumeThread(thread), 1);
    EXPECT_TRUE(waitForThread(thread));
    EXPECT_EQ(flag.runs, 1);
    ASSERT_TRUE(getThreadExitCode(thread, &code));
    EXPECT_EQ(code, 77u);
    EXPECT_TRUE(closeThread(thread));
    EXPECT_EQ(resumeThread(thread), -1);
    EXPECT_FALSE(closeThread(thread));
}

TEST_F(KernelTest, SuspensionStopsAThreadAtItsNextSafePoint)
{
    Flag flag;
    ThreadHandle thread = createThread(countUntilStopped, &flag, 0, false);
    ASSERT_NE(thread, nullptr);
    while (flag.runs < 3)
        std::this_thread::yield();
    EXPECT_EQ(suspendThread(thread), 0);
    EXPECT_EQ(suspendThread(thread), 1);
    int atSuspend = flag.runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(flag.runs, atSuspend + 1);   // at most the pass that was under way
    int parked = flag.runs;
    EXPECT_EQ(resumeThread(thread), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(flag.runs, parked);           // one resume of two leaves it suspended
    EXPECT_EQ(resumeThread(thread), 1);
    while (flag.runs < parked + 3)
        std::this_thread::yield();
    flag.stop = true;
    EXPECT_TRUE(waitForThread(thread));
    closeThread(thread);
}

TEST_F(KernelTest, CriticalSectionsAreRecursiveAndExclusive)
{
    CriticalSection section;
    enterCriticalSection(&section);
    enterCriticalSection(&section);
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = tryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherGotIt);
    leaveCriticalSection(&section);
    std::thread([&] { otherGotIt = tryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherGotIt);   // still held once
    leaveCriticalSection(&section);
    std::thread([&] {
        otherGotIt = tryEnterCriticalSection(&section);
        if (otherGotIt)
            leaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(otherGotIt);

    // Many threads adding under the section lose no update.
    int total = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                enterCriticalSection(&section);
                enterCriticalSection(&section);
                ++total;
                leaveCriticalSection(&section);
                leaveCriticalSection(&section);
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(total, 4000);
}

TEST_F(KernelTest, DrawingThreadAndUiThreadShareTheScreen)
{
    // An outline-like thread inverts a block an even number of times while the UI thread
    // paints elsewhere: the block comes back unchanged and nothing races.
    ContextHandle screen = getContext(nullptr);
    fillBounds(screen, Bounds{0, 0, 320, 200}, rgb(50, 60, 70));
    uint64_t before = input::screenChecksum();
    std::atomic<bool> go{false};
    std::thread outline([&] {
        ContextHandle own = getContext(nullptr);
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 200; ++i)
            invertBounds(own, Bounds{0, 0, 40, 40});
        releaseContext(nullptr, own);
    });
    go = true;
    for (int i = 0; i < 200; ++i)
        fillBounds(screen, Bounds{100, 100, 140, 140}, rgb(uint8_t(i), 0, 0));
    outline.join();
    fillBounds(screen, Bounds{100, 100, 140, 140}, rgb(50, 60, 70));
    EXPECT_EQ(input::screenChecksum(), before);
    releaseContext(nullptr, screen);
}

TEST_F(KernelTest, HeapAndGlobalMemory)
{
    auto* block = static_cast<uint8_t*>(heapAlloc(100, true));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heapSize(block), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(block[i], 0);
    EXPECT_TRUE(heapFree(block));
    EXPECT_FALSE(heapFree(nullptr));

    GlobalHandle memory = globalAlloc(kGlobalMovable | kGlobalZero, 16);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(globalSize(memory), 16u);
    auto* bytes = static_cast<uint8_t*>(globalLock(memory));
    ASSERT_NE(bytes, nullptr);
    bytes[15] = 9;
    EXPECT_EQ(globalReAlloc(memory, 64, kGlobalZero), nullptr);   // locked: may not move
    EXPECT_FALSE(globalUnlock(memory));                            // lock count back to 0
    EXPECT_EQ(globalReAlloc(memory, 64, kGlobalZero), memory);
    bytes = static_cast<uint8_t*>(globalLock(memory));
    EXPECT_EQ(bytes[15], 9);
    EXPECT_EQ(bytes[63], 0);
    globalUnlock(memory);
    EXPECT_EQ(globalFree(memory), nullptr);
    EXPECT_EQ(globalFree(memory), memory);   // already gone
    EXPECT_EQ(globalLock(memory), nullptr);
}

TEST_F(KernelTest, MessageTables)
{
    const char text[] = "Out of memory.\r\n";
    const ResourceEntry entries[] = {
        {"MESSAGETABLE", 40000, nullptr, reinterpret_cast<const uint8_t*>(text), sizeof text - 1},
    };
    const ResourceDirectory directory = {1, entries};
    ModuleHandle module = registerModule(&directory);
    char buffer[64];
    EXPECT_EQ(formatMessage(module, 40000, 1033, buffer, sizeof buffer), int(sizeof text - 1));
    EXPECT_STREQ(buffer, text);
    setLastError(0);
    EXPECT_EQ(formatMessage(module, 40001, 1033, buffer, sizeof buffer), 0);
    EXPECT_EQ(lastError(), uint32_t(kErrorMessageNotFound));
    // The system's table knows no message at all.
    for (uint32_t id : {0u, 8u, 40000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(formatMessage(nullptr, id, 0, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
    }
    unregisterModule(module);
}

TEST_F(KernelTest, CursorsFromResourcesAreChecked)
{
    const uint8_t good[] = {2, 0, 2, 0, 1, 0, 1, 0, 0, 1, 2, 3};
    const uint8_t short_[] = {4, 0, 4, 0, 0, 0, 0, 0, 1, 1};
    const uint8_t badPixel[] = {1, 0, 1, 0, 0, 0, 0, 0, 7};
    const uint8_t badHotSpot[] = {1, 0, 1, 0, 5, 0, 0, 0, 1};
    const ResourceEntry entries[] = {
        {"CURSOR", 1, nullptr, good, sizeof good},
        {"CURSOR", 2, nullptr, short_, sizeof short_},
        {"CURSOR", 3, nullptr, badPixel, sizeof badPixel},
        {"CURSOR", 4, nullptr, badHotSpot, sizeof badHotSpot},
    };
    const ResourceDirectory directory = {4, entries};
    ModuleHandle module = registerModule(&directory);
    CursorHandle cursor = loadCursor(module, 1);
    ASSERT_NE(cursor, nullptr);
    CursorInfo info{};
    ASSERT_TRUE(getCursorInfo(cursor, &info));
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.hotX, 1);
    EXPECT_EQ(info.pixels[3], 3);
    for (uint32_t id : {2u, 3u, 4u, 5u})
        EXPECT_EQ(loadCursor(module, id), nullptr) << id;
    EXPECT_NE(loadCursor(nullptr, kCursorArrow), nullptr);
    EXPECT_EQ(loadCursor(nullptr, kCursorArrow), loadCursor(nullptr, kCursorArrow));
    EXPECT_EQ(loadCursor(nullptr, 1), nullptr);
    setCursor(cursor);
    EXPECT_EQ(getCursor(), cursor);
    EXPECT_TRUE(destroyCursor(cursor));
    EXPECT_EQ(getCursor(), nullptr);
    EXPECT_FALSE(destroyCursor(loadCursor(nullptr, kCursorWait)));   // shared
    unregisterModule(module);
}

}  // namespace
