// The filtering run over fake run steps: the sequence, the result codes, the parameter block
// between runs and the scripting descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "core/ErrData.h"
#include "platform/Kernel.h"
#include "support/PluginSupport.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/UiFonts.h"

namespace smudra::testing {
namespace {

// The run's steps as a log, with the dialog's answer and failures chosen per test.
struct FakeSteps {
    // Each step appends its name here, so the log is the order in which the run called its parts.
    static inline std::vector<std::string> log;
    // The dialog step writes this into gModule.resultCode; the run's result comes from there.
    static inline int16_t dialogResult = 0;
    static inline bool warped = false;
    // Gates the release step through meshExists, so "release" is logged only after "mesh" ran.
    static inline bool meshAlive = false;
    // When non-zero, the apply step throws it as an ErrData, which the run reports as its result.
    static inline int32_t applyFailure = 0;
    static inline int32_t currentTool = 0;
    // install does not clear this; every test that reads it also runs the start step, which sets
    // it.
    static inline bool fontsAtStart = false;

    // Resets all per-test values and installs every step. SetUp calls it, and tests with several
    // cases call it again for each case.
    static void install() {
        log.clear();
        dialogResult = 0;
        warped = false;
        meshAlive = false;
        applyFailure = 0;
        currentTool = 0;
        gTestRun.startParts = [] {
            log.push_back("start");
            fontsAtStart = dialogState().fonts.small != nullptr;
        };
        gTestRun.endParts = [] { log.push_back("end"); };
        gTestRun.createMesh = [] {
            log.push_back("mesh");
            meshAlive = true;
        };
        gTestRun.meshExists = [] { return meshAlive; };
        gTestRun.meshWarped = [] { return warped; };
        gTestRun.releaseMesh = [] {
            log.push_back("release");
            meshAlive = false;
        };
        gTestRun.runMainWindow = [] {
            log.push_back("dialog");
            gModule.resultCode = dialogResult;
        };
        gTestRun.applyMesh = [] {
            log.push_back("apply");
            if (applyFailure != 0) throw ErrData{applyFailure};
        };
        // A currentTool of 0 means no tool: the step answers false and leaves id as it was.
        gTestRun.currentToolId = [](int32_t* id) {
            if (currentTool == 0) return false;
            *id = currentTool;
            return true;
        };
        gTestRun.isShiftDown = [] { return false; };
    }
};

// PluginTest::SetUp clears gTestRun, so it must run before install; in the other order the steps
// would be wiped.
class FilterRunTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        FakeSteps::install();
    }

    FakeHost host;
};

// warped must be true, or the run skips apply, as the next test shows.
TEST_F(FilterRunTest, OkRunsEveryStepInOrder) {
    FakeSteps::warped = true;
    ParamBlock block{};
    intptr_t data = reinterpret_cast<intptr_t>(&block);
    EXPECT_EQ(host.call(3, data), 0);
    EXPECT_EQ(FakeSteps::log,
              (std::vector<std::string>{"start", "mesh", "dialog", "apply", "release", "end"}));
    EXPECT_TRUE(FakeSteps::fontsAtStart);
    EXPECT_EQ(dialogState().fonts.small, nullptr);                 // deleted at the end
    EXPECT_EQ(dialogState().layout.w[3], (Rect{503, 13, 74, 20}));  // the layout was loaded
    EXPECT_EQ(FakeHost::descriptorsOpened, 1);
    // recordInfo reads 1 once the run has written its descriptor.
    EXPECT_EQ(host.descriptorParams.recordInfo, 1);
}

TEST_F(FilterRunTest, OkWithAnUnwarpedMeshAppliesNothing) {
    ParamBlock block{};
    intptr_t data = reinterpret_cast<intptr_t>(&block);
    EXPECT_EQ(host.call(3, data), 0);
    EXPECT_EQ(std::count(FakeSteps::log.begin(), FakeSteps::log.end(), "apply"), 0);
}

// Cancel (−128) skips apply even for a warped mesh, ignores the failing close, and still stores
// the brush size the dialog changed into the host's block.
TEST_F(FilterRunTest, CancelStillStoresTheSettingsAndWritesAnEmptyDescriptor) {
    FakeSteps::warped = true;
    FakeHost::closeAnswer = -1;  // ignored after Cancel
    gTestRun.runMainWindow = [] {
        FakeSteps::log.push_back("dialog");
        gSettings.brushSize = 77;
        gModule.resultCode = -128;
    };
    ParamBlock block{};
    intptr_t data = reinterpret_cast<intptr_t>(&block);
    EXPECT_EQ(host.call(3, data), -128);
    EXPECT_EQ(FakeSteps::log,
              (std::vector<std::string>{"start", "mesh", "dialog", "release", "end"}));
    EXPECT_EQ(FakeHost::descriptorsClosed, 1);
    EXPECT_EQ(block.brushSize, 77);  // the end of the run wrote the block
}

// The same data value serves both calls. First a close answer of −1 becomes the result; then an
// open token of 0 makes the result −108.
TEST_F(FilterRunTest, AScriptingFailureAfterOkBecomesTheResult) {
    FakeHost::closeAnswer = -1;
    ParamBlock block{};
    intptr_t data = reinterpret_cast<intptr_t>(&block);
    EXPECT_EQ(host.call(3, data), -1);
    FakeHost::closeAnswer = 0;
    FakeHost::openAnswer = 0;  // no descriptor: out of memory
    EXPECT_EQ(host.call(3, data), -108);
}

// Apply throws −30900, yet release and end still run and the data value stays the block's address.
TEST_F(FilterRunTest, AFailureInsideTheRunIsReportedAfterFullCleanup) {
    FakeSteps::warped = true;
    FakeSteps::applyFailure = -30900;
    ParamBlock block{};
    intptr_t data = reinterpret_cast<intptr_t>(&block);
    EXPECT_EQ(host.call(3, data), -30900);
    EXPECT_EQ(FakeSteps::log,
              (std::vector<std::string>{"start", "mesh", "dialog", "apply", "release", "end"}));
    EXPECT_FALSE(FakeSteps::meshAlive);
    EXPECT_EQ(dialogState().fonts.small, nullptr);
    EXPECT_EQ(data, reinterpret_cast<intptr_t>(&block));
}

// The run ends once on every path: a part failing at the end of the run is reported after OK,
// but never replaces a failure already on its way out, and the end of the run is not repeated.
TEST_F(FilterRunTest, APartFailingAtTheEndEndsTheRunOnceAndKeepsAnEarlierFailure) {
    struct Case {
        const char* what;
        int32_t applyFailure;
        int16_t expected;
    };
    // Static because the lambda below captures nothing; it counts how often the end of the run
    // happens.
    static int endCalls;
    // After OK, the −108 thrown at the end becomes the result. After apply failed with −30900,
    // that failure is kept and the −108 is dropped.
    for (const Case& c : {Case{"after OK", 0, -108}, Case{"after a failed apply", -30900, -30900}}) {
        FakeSteps::install();
        gTestRun.endParts = [] {
            ++endCalls;
            throw ErrData{-108};
        };
        FakeSteps::warped = true;
        FakeSteps::applyFailure = c.applyFailure;
        endCalls = 0;
        ParamBlock block{};
        intptr_t data = reinterpret_cast<intptr_t>(&block);
        EXPECT_EQ(host.call(3, data), c.expected) << c.what;
        EXPECT_EQ(endCalls, 1) << c.what;
        EXPECT_EQ(std::count(FakeSteps::log.begin(), FakeSteps::log.end(), "release"), 1) << c.what;
        EXPECT_EQ(dialogState().fonts.small, nullptr) << c.what;
    }
}

// 0x12340005 keeps its low 16 bits, 0x0005, so the result is 5.
TEST_F(FilterRunTest, FailureCodesAreReportedByTheirLow16Bits) {
    FakeSteps::warped = true;
    FakeSteps::applyFailure = 0x12340005;
    ParamBlock block{};
    intptr_t data = reinterpret_cast<intptr_t>(&block);
    EXPECT_EQ(host.call(3, data), 5);
}

// Without advanceState or buffer procedures the run answers −128 before any step, allocates
// nothing and warns once through the support library.
TEST_F(FilterRunTest, AHostWithoutAdvanceStateOrBufferProcsIsCancelledBeforeAnyPartStarts) {
    struct Case {
        const char* what;
        bool noAdvance;
        bool noBuffers;
    };
    static int warnings;
    warnings = 0;
    // A lambda that captures nothing counts each warning; it is uninstalled after the loop.
    support::setWarningPresenter([](const char*) { ++warnings; });
    for (const Case& c : {Case{"advance state", true, false}, Case{"buffers", false, true}}) {
        // A new FakeHost resets the shared statics, so each case starts with clean counters;
        // warnings lives outside it.
        FakeHost fresh;
        if (c.noAdvance) fresh.record.advanceState = nullptr;
        if (c.noBuffers) fresh.record.bufferProcs = nullptr;
        FakeSteps::log.clear();
        intptr_t data = 0;
        EXPECT_EQ(fresh.call(3, data), -128) << c.what;
        EXPECT_TRUE(FakeSteps::log.empty()) << c.what;
        EXPECT_EQ(data, 0) << c.what;  // nothing allocated
    }
    support::setWarningPresenter(nullptr);
    EXPECT_EQ(warnings, 2);  // the support library warned each time
}

// First run with data value 0: a zeroed block is allocated and, after OK, holds the defaults,
// the window rectangle and the last tool; the next run starts from it.
TEST_F(FilterRunTest, TheParameterBlockCarriesSettingsFromOneRunToTheNext) {
    // A data value of 0 makes the run supply a new block, which it exposes as gModule.dataValue
    // during the dialog.
    intptr_t data = 0;
    static bool blockWasZero;
    blockWasZero = false;
    gTestRun.runMainWindow = [] {
        auto* fresh = reinterpret_cast<const unsigned char*>(gModule.dataValue);
        blockWasZero = true;
        for (std::size_t k = 0; k < sizeof(ParamBlock); ++k) blockWasZero &= fresh[k] == 0;
        gSettings.windowX = 10;
        gSettings.windowY = 20;
        gSettings.windowWidth = 640;
        gSettings.windowHeight = 600;
        gSettings.brushSize = 99;
    };
    // The tool id 140 is stored into toolId after OK; the second run sets 0 to show that the
    // stored id is then kept.
    FakeSteps::currentTool = 140;
    EXPECT_EQ(host.call(3, data), 0);
    ASSERT_NE(data, 0);
    EXPECT_TRUE(blockWasZero);
    ParamBlock stored;
    std::memcpy(&stored, reinterpret_cast<const void*>(data), sizeof stored);
    // Order is window x, y, width, height, tool id, then settings. 99 is the brush size, and every
    // other value comes from the defaults.
    ParamBlock expected{10, 20, 640, 600, 140, 50, 99, 2, 1, 6, 0, 1, 1, 0, 0};
    EXPECT_EQ(std::memcmp(&stored, &expected, sizeof stored), 0);

    static ParamBlock seenAtDialog;
    gTestRun.runMainWindow = [] { seenAtDialog = gSettings; };
    FakeSteps::currentTool = 0;  // no current tool: the setting is kept
    intptr_t again = data;
    EXPECT_EQ(host.call(3, again), 0);
    // The second run reuses the block it was given instead of allocating another.
    EXPECT_EQ(again, data);
    EXPECT_EQ(std::memcmp(&seenAtDialog, &expected, sizeof expected), 0);
    Rect window;
    // gSettings still holds the stored rectangle after the run, so savedWindowRect reports it.
    ASSERT_TRUE(savedWindowRect(window));
    EXPECT_EQ(window, (Rect{10, 20, 640, 600}));
}

// The traced limits: field 5 is clamped to 1..100, field 6 to 1..150, field 7 to 0..7, field 8 to
// 0..2, and fields 9 and 10 to 0..6. The last four end as 0 or 1, with −1 in the last field
// becoming 1. The rectangle and the tool are untouched here.
TEST_F(FilterRunTest, ADamagedBlockIsBroughtBackIntoRange) {
    struct Case {
        const char* what;
        ParamBlock stored;
        ParamBlock expected;
    };
    const Case cases[] = {
        {"in range stays", {1, 2, 3, 4, 140, 100, 150, 7, 2, 6, 6, 0, 1, 0, 1},
         {1, 2, 3, 4, 140, 100, 150, 7, 2, 6, 6, 0, 1, 0, 1}},
        {"too large", {0, 0, 0, 0, 40023, 101, 151, 8, 3, 7, 99, 2, 1, 5, -1},
         {0, 0, 0, 0, 40023, 100, 150, 7, 2, 6, 6, 1, 1, 1, 1}},
        {"too small", {0, 0, 0, 0, 40023, 0, -5, -1, -2147483647 - 1, -7, -1, 0, 0, 0, 0},
         {0, 0, 0, 0, 40023, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Captured at the dialog, which runs after the stored block was clamped into gSettings.
    static ParamBlock seen;
    gTestRun.runMainWindow = [] { seen = gSettings; };
    for (const Case& c : cases) {
        ParamBlock block = c.stored;
        intptr_t data = reinterpret_cast<intptr_t>(&block);
        EXPECT_EQ(host.call(3, data), 0) << c.what;
        EXPECT_EQ(std::memcmp(&seen, &c.expected, sizeof seen), 0) << c.what;
    }
}

// Another host may hand a block with any window rectangle and tool id: both are kept only
// when this module could have written them.
TEST(ParamBlockClamp, KeepsOnlyARectangleAndToolThisModuleCouldHaveSaved) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        int32_t rect[4];
        int32_t tool;
        int32_t expectedRect[4];
        int32_t expectedTool;
    };
    // A rectangle is kept only when x and y lie within ±2^20 and width and height within 0..2^16;
    // any failure zeroes all four. A tool that is not a brush id becomes 40023.
    const Case cases[] = {
        {"our window on a left screen", {-1920, 35, 1100, 800}, 40039, {-1920, 35, 1100, 800}, 40039},
        {"none saved", {0, 0, 0, 0}, 140, {0, 0, 0, 0}, 140},
        {"at the bounds", {-(1 << 20), 1 << 20, 1 << 16, 1 << 16}, 1003, {-(1 << 20), 1 << 20, 1 << 16, 1 << 16}, 1003},
        {"x + width overflows", {kMax - 10, 0, 100, 100}, 40023, {0, 0, 0, 0}, 40023},
        {"y far above", {0, kMin, 640, 480}, 40023, {0, 0, 0, 0}, 40023},
        {"negative width", {10, 10, -640, 480}, 40023, {0, 0, 0, 0}, 40023},
        {"huge height", {10, 10, 640, kMax}, 40023, {0, 0, 0, 0}, 40023},
        {"just past the bounds", {(1 << 20) + 1, 0, (1 << 16) + 1, 1}, 40023, {0, 0, 0, 0}, 40023},
        {"tool id 0", {1, 2, 3, 4}, 0, {1, 2, 3, 4}, 40023},
        {"tool id -1", {1, 2, 3, 4}, -1, {1, 2, 3, 4}, 40023},
        {"Revert is no brush", {1, 2, 3, 4}, 40022, {1, 2, 3, 4}, 40023},
        {"between brush ids", {1, 2, 3, 4}, 40024, {1, 2, 3, 4}, 40023},
        {"largest id", {1, 2, 3, 4}, kMax, {1, 2, 3, 4}, 40023},
    };
    for (const Case& c : cases) {
        // All other settings hold default values, so only the rectangle and the tool can differ
        // from the expectation.
        ParamBlock block{c.rect[0], c.rect[1], c.rect[2], c.rect[3], c.tool, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};
        clampParamBlock(block);
        ParamBlock expected{c.expectedRect[0], c.expectedRect[1], c.expectedRect[2], c.expectedRect[3],
                            c.expectedTool, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};
        EXPECT_EQ(std::memcmp(&block, &expected, sizeof block), 0) << c.what;
    }
    // Every id in kBrushToolIdsInOrder survives clamping unchanged.
    for (int32_t tool : kBrushToolIdsInOrder) {
        ParamBlock block{0, 0, 0, 0, tool, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};
        clampParamBlock(block);
        EXPECT_EQ(block.toolId, tool);
    }
}

// loadDefaults leaves the four window fields and sets the eleven after them.
TEST(ParamBlockDefaults, SetElevenSettingsAndLeaveTheWindowRectangle) {
    ParamBlock settings{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    loadDefaults(settings);
    ParamBlock expected{1, 2, 3, 4, 40023, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};
    EXPECT_EQ(std::memcmp(&settings, &expected, sizeof settings), 0);
}

// Only a width and a height that are both non-zero count as a saved rectangle; on false the
// rectangle's contents are not checked.
TEST(SavedWindowRect, NeedsBothWidthAndHeight) {
    struct Case {
        int32_t width, height;
        bool saved;
    };
    for (const Case& c : {Case{0, 0, false}, Case{640, 0, false}, Case{0, 480, false},
                          Case{640, 480, true}}) {
        // gSettings is reset for each case, and once more after the loop, so no window values leak
        // into later tests.
        gSettings = ParamBlock{};
        gSettings.windowX = 7;
        gSettings.windowY = 8;
        gSettings.windowWidth = c.width;
        gSettings.windowHeight = c.height;
        Rect rect{-1, -1, -1, -1};
        EXPECT_EQ(savedWindowRect(rect), c.saved) << c.width << "x" << c.height;
        if (c.saved) {
            EXPECT_EQ(rect, (Rect{7, 8, 640, 480}));
        }
    }
    gSettings = ParamBlock{};
}

// writeScriptParams is called without the entry point, so SetUp points gModule.filterRecord at the
// host's record after PluginTest::SetUp has reset gModule.
class ScriptParamsTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        gModule.filterRecord = &host.record;
    }
    FakeHost host;
};

// The old descriptor is disposed and replaced by the 0xD0 handle that closeDescriptor returned,
// with the error cleared to 0.
TEST_F(ScriptParamsTest, WritesAnEmptyDescriptorReplacingAnOldOne) {
    HostHandle old = reinterpret_cast<HostHandle>(std::uintptr_t{0xA0});
    host.descriptorParams.descriptor = old;
    int16_t error = 99;
    EXPECT_TRUE(writeScriptParams(&error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(host.descriptorParams.recordInfo, 1);
    EXPECT_EQ(FakeHost::disposed, std::vector<HostHandle>{old});
    EXPECT_EQ(host.descriptorParams.descriptor, reinterpret_cast<HostHandle>(std::uintptr_t{0xD0}));
    EXPECT_TRUE(readScriptParams());
}

TEST_F(ScriptParamsTest, ReportsWhatStoppedIt) {
    struct Case {
        const char* what;
        bool noParams;
        bool noProcs;
        DescriptorToken open;
        HostResult close;
        bool answer;
        int16_t error;
    };
    const Case cases[] = {
        {"no descriptor parameters", true, false, 77, 0, false, 0},
        {"no write procedures", false, true, 77, 0, false, 0},
        {"open fails", false, false, 0, 0, false, -108},
        {"close fails", false, false, 77, -30000, false, -30000},
    };
    for (const Case& c : cases) {
        FakeHost::openAnswer = c.open;
        FakeHost::closeAnswer = c.close;
        // host persists across the loop, so each case sets both pointers explicitly, restoring
        // whatever the previous case cleared.
        host.record.descriptorParameters = c.noParams ? nullptr : &host.descriptorParams;
        host.descriptorParams.writeDescriptorProcs = c.noProcs ? nullptr : &host.writeProcs;
        int16_t error = 99;
        EXPECT_EQ(writeScriptParams(&error), c.answer) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

}  // namespace
}  // namespace smudra::testing
