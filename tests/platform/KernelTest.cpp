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
    CriticalSection section;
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
        enterCriticalSection(&flag->section);
        flag->runs++;
        leaveCriticalSection(&flag->section);
        sleepFor(10);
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

TEST_F(KernelTest, SleepingThreadsRunInLockstepWithTheVirtualClock)
{
    // Each pass of the thread counts once and sleeps 10 ms of the headless clock; the UI
    // thread's own sleeps move that clock and let due passes run before going on.
    Flag flag;
    ThreadHandle thread = createThread(countUntilStopped, &flag, 0, false);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(flag.runs, 1);   // its first pass ran before createThread returned
    sleepFor(10);
    EXPECT_EQ(flag.runs, 2);
    sleepFor(35);   // it wakes at 20, 30 and 40, each time at its own time
    EXPECT_EQ(flag.runs, 5);
    sleepFor(5);
    EXPECT_EQ(flag.runs, 6);

    // Suspended, it stops at its next safe point: the end of its current sleep.
    EXPECT_EQ(suspendThread(thread), 0);
    EXPECT_EQ(suspendThread(thread), 1);
    sleepFor(10);
    sleepFor(100);
    EXPECT_EQ(flag.runs, 6);
    EXPECT_EQ(resumeThread(thread), 2);
    EXPECT_EQ(flag.runs, 6);   // one resume of two leaves it stopped
    // Resuming while holding the lock its passes take (as the brush outline is resumed).
    enterCriticalSection(&flag.section);
    EXPECT_EQ(resumeThread(thread), 1);
    leaveCriticalSection(&flag.section);
    EXPECT_EQ(flag.runs, 6);   // stopped in its sleep, it waits for the clock to move again
    sleepFor(1);
    EXPECT_EQ(flag.runs, 7);   // and runs its pass in lockstep then
    EXPECT_EQ(resumeThread(thread), 0);

    // Waiting for it is time passing too: it wakes, sees the stop and ends.
    flag.stop = true;
    EXPECT_TRUE(waitForThread(thread));
    EXPECT_EQ(flag.runs, 7);
    closeThread(thread);
}

struct Outline {
    std::atomic<bool> run{true};
    std::atomic<int> passes{0};
};

uint32_t invertAtPointer(void* argument)
{
    auto* outline = static_cast<Outline*>(argument);
    while (outline->run) {
        sleepFor(13);
        ContextHandle screen = getContext(nullptr);
        Point p = getPointerPosition();
        invertBounds(screen, Bounds{p.x, p.y, p.x + 6, p.y + 6});
        releaseContext(nullptr, screen);
        outline->passes++;
    }
    return 0;
}

TEST_F(KernelTest, BackgroundDrawingIsDeterministicOnTheHeadlessClock)
{
    // An outline-like thread inverts a block at the pointer every 13 ms while a script moves
    // the pointer: the passes happen at fixed virtual times, so every run gives the same screen.
    auto runOnce = [this](int* passes) {
        TearDown();
        SetUp();
        Outline outline;
        ThreadHandle thread = createThread(invertAtPointer, &outline, 2048, false);
        for (int step = 0; step < 8; ++step) {
            input::pointerMove(10 + step * 17, 20 + step * 9);
            input::wait(7 + step * 3);
        }
        input::wait(40);
        runUntilQuit();
        uint64_t checksum = input::screenChecksum();
        outline.run = false;
        waitForThread(thread);
        closeThread(thread);
        *passes = outline.passes;
        return checksum;
    };
    int firstPasses = 0, secondPasses = 0;
    uint64_t first = runOnce(&firstPasses);
    uint64_t second = runOnce(&secondPasses);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstPasses, secondPasses);
    // 7 + 10 + ... + 28 + 40 = 180 ms of script: a pass at every 13 ms, plus the one that sees
    // the stop.
    EXPECT_EQ(firstPasses, 180 / 13 + 1);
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
        {"MESSAGETABLE", 40000, nullptr, reinterpret_cast<const uint8_t*>(text), sizeof text - 1, nullptr},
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
        {"CURSOR", 1, nullptr, good, sizeof good, nullptr},
        {"CURSOR", 2, nullptr, short_, sizeof short_, nullptr},
        {"CURSOR", 3, nullptr, badPixel, sizeof badPixel, nullptr},
        {"CURSOR", 4, nullptr, badHotSpot, sizeof badHotSpot, nullptr},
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
