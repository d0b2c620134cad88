// A test host: a FilterRecord whose procedures record what the plug-in asked, a basic suite
// with or without the pen suite, scripting descriptor procedures, and the plug-in's resources
// registered as its module. Also resets every module-wide hook between tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/EntryPoint.h"
#include "host/FilterRun.h"
#include "host/RunContext.h"
#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "module/ParamBlock.h"
#include "platform/Module.h"
#include "resources/Resources.h"
#include "sdk/FilterRecord.h"

namespace smudra::testing {

// The run's parts as steps each test chooses; an unset step does nothing (and answers false).
struct TestRunSteps {
    // Each step is a plain function pointer, so tests assign lambdas that capture nothing and
    // share state with the test body through static variables.
    void (*startParts)() = nullptr;
    void (*endParts)() = nullptr;
    void (*createMesh)() = nullptr;
    // Only TestRun::releaseMesh consults this, so a test that sets releaseMesh must also set it,
    // or the release never happens.
    bool (*meshExists)() = nullptr;
    // Takes a pointer where the RunContext override gets a reference; TestRun passes the
    // reference's address.
    bool (*meshGrid)(MeshGridView* grid) = nullptr;
    void (*meshGridLoaded)() = nullptr;
    void (*meshClearGrid)() = nullptr;
    void (*meshRenderAll)() = nullptr;
    bool (*meshWarped)() = nullptr;
    void (*releaseMesh)() = nullptr;
    void (*runMainWindow)() = nullptr;
    void (*applyMesh)() = nullptr;
    bool (*currentToolId)(std::int32_t* id) = nullptr;
    bool (*isShiftDown)() = nullptr;
};
// One instance for the whole test program; PluginTest clears it in both SetUp and TearDown so no
// step outlives its test.
inline TestRunSteps gTestRun;

// The run context of the tests: every part is one of gTestRun's steps.
class TestRun final : public RunContext {
public:
    // Every override forwards to its gTestRun step when set; an unset void step does nothing, and
    // an unset bool step answers false without touching its argument.
    void startParts() override {
        if (gTestRun.startParts != nullptr) gTestRun.startParts();
    }
    void endParts() override {
        if (gTestRun.endParts != nullptr) gTestRun.endParts();
    }
    void createMesh() override {
        if (gTestRun.createMesh != nullptr) gTestRun.createMesh();
    }
    void releaseMesh() override {
        // Needs meshExists to be set and answer true as well as releaseMesh to be set. A test
        // whose mesh step never ran sees no release.
        if (gTestRun.meshExists != nullptr && gTestRun.meshExists() && gTestRun.releaseMesh != nullptr)
            gTestRun.releaseMesh();
    }
    bool meshGrid(MeshGridView& grid) override {
        return gTestRun.meshGrid != nullptr && gTestRun.meshGrid(&grid);
    }
    void meshGridLoaded() override {
        if (gTestRun.meshGridLoaded != nullptr) gTestRun.meshGridLoaded();
    }
    void meshClearGrid() override {
        if (gTestRun.meshClearGrid != nullptr) gTestRun.meshClearGrid();
    }
    void meshRenderAll() override {
        if (gTestRun.meshRenderAll != nullptr) gTestRun.meshRenderAll();
    }
    bool meshWarped() const override { return gTestRun.meshWarped != nullptr && gTestRun.meshWarped(); }
    void runMainWindow() override {
        if (gTestRun.runMainWindow != nullptr) gTestRun.runMainWindow();
    }
    void applyMesh() override {
        if (gTestRun.applyMesh != nullptr) gTestRun.applyMesh();
    }
    bool currentToolId(std::int32_t& id) const override {
        return gTestRun.currentToolId != nullptr && gTestRun.currentToolId(&id);
    }
    bool isShiftDown() const override { return gTestRun.isShiftDown != nullptr && gTestRun.isShiftDown(); }
};

// All members the host procedures touch are static, because the procedures are plain function
// pointers with no context argument. Any FakeHost therefore shares them, and constructing one
// resets them.
struct FakeHost {
    // Buffers: id -> bytes; every call recorded.
    static inline std::map<BufferId, std::vector<unsigned char>> buffers;
    // The constructor does not reset this, so ids keep rising across FakeHost instances and tests;
    // the first id ever handed out is 100.
    static inline BufferId nextBuffer = 100;
    static inline std::vector<BufferId> freedBuffers;

    // Suites.
    static inline bool penSuitePresent = true;
    // Returned by the pen suite's availability procedure. The entry point copies it into
    // gModule.penPressureAvailable.
    static inline std::uint8_t penAvailable = 1;
    static inline int penAcquired = 0;
    static inline int penReleased = 0;

    // Scripting.
    static inline int descriptorsOpened = 0;
    static inline int descriptorsClosed = 0;
    // The token openDescriptor returns. The filter-run tests set it to 0 to make the scripting
    // write fail with −108.
    static inline DescriptorToken openAnswer = 77;
    static inline HostResult closeAnswer = 0;
    static inline std::vector<HostHandle> disposed;

    // Fills the new bytes with 0xCD rather than zero, so bytes the plug-in never writes show up as
    // non-zero.
    static HostResult allocate(int32_t size, BufferId* id) {
        *id = nextBuffer++;
        buffers[*id].assign(static_cast<std::size_t>(size), 0xCD);
        return 0;
    }
    // operator[] adds an empty entry for an id that was never allocated, instead of failing the
    // way the C-heap host in the export test does.
    static void* lock(BufferId id, uint8_t) { return buffers[id].data(); }
    static void unlock(BufferId) {}
    // Records the id before erasing it; erasing an unknown id changes nothing in the map.
    static void free(BufferId id) {
        freedBuffers.push_back(id);
        buffers.erase(id);
    }

    static uint8_t isAvailable() { return penAvailable; }
    // Only the availability slot is filled; the suite's other procedures are null.
    static inline MouseTrackingSuite penSuite = {nullptr, nullptr, &FakeHost::isAvailable, nullptr};
    // Refuses with −1 unless the name is the mouse-tracking suite, the version is 1 and
    // penSuitePresent is set. Each success is counted, so tests can compare penAcquired with
    // penReleased.
    static SuiteResult acquire(const char* name, int32_t version, const void** suite) {
        if (std::string(name) != SDK_MOUSE_TRACKING_SUITE || version != 1 || !penSuitePresent)
            return -1;
        ++penAcquired;
        *suite = &penSuite;
        return 0;
    }
    // Counts only releases of the pen suite and always answers 0, even when nothing was acquired.
    static SuiteResult release(const char* name, int32_t) {
        if (std::string(name) == SDK_MOUSE_TRACKING_SUITE) ++penReleased;
        return 0;
    }

    static DescriptorToken openDescriptor() {
        ++descriptorsOpened;
        return openAnswer;
    }
    // Always hands back the handle 0xD0, whatever closeAnswer says. ScriptParamsTest checks that
    // this handle replaces the old descriptor.
    static HostResult closeDescriptor(DescriptorToken, DescriptorHandle* handle) {
        ++descriptorsClosed;
        *handle = reinterpret_cast<DescriptorHandle>(std::uintptr_t{0xD0});
        return closeAnswer;
    }
    // Keeps every disposed handle in call order.
    static void dispose(HostHandle handle) { disposed.push_back(handle); }
    static void advance() {}

    // Resets every static except nextBuffer, then wires the instance's procedure tables into
    // record and aboutRecord. The tables are members, so their addresses stay valid only while
    // this FakeHost lives.
    FakeHost() {
        buffers.clear();
        freedBuffers.clear();
        penSuitePresent = true;
        penAvailable = 1;
        penAcquired = penReleased = 0;
        descriptorsOpened = descriptorsClosed = 0;
        openAnswer = 77;
        closeAnswer = 0;
        disposed.clear();

        bufferProcs.allocateProc = &allocate;
        bufferProcs.lockProc = &lock;
        bufferProcs.unlockProc = &unlock;
        bufferProcs.freeProc = &free;
        basicSuite.acquireSuite = &acquire;
        basicSuite.releaseSuite = &release;
        handleProcs.disposeProc = &dispose;
        writeProcs.openWriteDescriptorProc = &openDescriptor;
        writeProcs.closeWriteDescriptorProc = &closeDescriptor;
        descriptorParams.writeDescriptorProcs = &writeProcs;
        // Non-zero by default; the about-box test clears it to zero so the box has no owner.
        platformData.hostWindow = 0x5150;

        record.bufferProcs = &bufferProcs;
        record.basicSuite = &basicSuite;
        record.handleProcs = &handleProcs;
        record.descriptorParameters = &descriptorParams;
        record.advanceState = &advance;
        record.platformData = &platformData;
        // Fields run top, left, bottom, right, so this is 40 high and 60 wide. The continue test
        // checks that right (60) survives the selector.
        record.filterRect = Rect16{0, 0, 40, 60};
        // The about record gets only platform data and the basic suite; it has no buffer, handle
        // or descriptor procedures.
        aboutRecord.platformData = &platformData;
        aboutRecord.basicSuite = &basicSuite;
    }

    // Calls the entry point as the host does, with the tests' run; returns the result.
    int16_t call(int16_t selector, intptr_t& data) {
        // Preset to 12345, so a path that never writes the result shows that value in a failing
        // expectation.
        int16_t result = 12345;
        // Selector 0 receives the about record, passed under the FilterRecord pointer type; every
        // other selector receives the filter record.
        FilterRecord* passed =
            selector == 0 ? reinterpret_cast<FilterRecord*>(&aboutRecord) : &record;
        // A new TestRun for each call carries no state of its own; all of its behaviour comes from
        // gTestRun.
        TestRun run;
        runEntryPoint(selector, passed, &data, &result, run);
        return result;
    }

    BufferProcs bufferProcs{};
    BasicSuite basicSuite{};
    HandleProcs handleProcs{};
    WriteDescriptorProcs writeProcs{};
    DescriptorParams descriptorParams{};
    PlatformData platformData{};
    FilterRecord record{};
    AboutRecord aboutRecord{};
};

// Registers the plug-in's resources as the module and clears every hook; undoes it after.
class PluginTest : public ::testing::Test {
protected:
    // The module is registered first so that its handle can be stored into the freshly reset
    // gModule.
    void SetUp() override {
        module = platform::registerModule(resources::directory());
        gModule = ModuleState{};
        gModule.instance = module;
        // Clears steps and the message owner before the test, and resets gSettings so that saved
        // settings cannot carry over between tests.
        gTestRun = TestRunSteps{};
        installMessageOwner(nullptr);
        gSettings = ParamBlock{};
    }
    // Resets the hooks again before unregistering, so a step pointing at a finished test's statics
    // is never called later.
    void TearDown() override {
        gTestRun = TestRunSteps{};
        installMessageOwner(nullptr);
        gModule = ModuleState{};
        platform::unregisterModule(module);
    }
    ModuleHandle module = nullptr;
};

}  // namespace smudra::testing
