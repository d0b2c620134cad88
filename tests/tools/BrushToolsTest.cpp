// The ten brush tools through the registry, on a small mesh without pictures: what each tool
// writes into the mesh, which cursor it asks the view for, how its stroke variant answers
// moves, timer ticks and Shift, and the Alt switching of the paired tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "mesh/Mesh.h"
#include "module/ParamBlock.h"
#include "platform/Messages.h"
#include "tools/BrushTool.h"
#include "tools/BrushTools.h"
#include "tools/DialogRoles.h"
#include "tests/tools/RoleStandIns.h"
#include "tools/KeyState.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"

namespace smudra {
namespace {

using platform::kMsgKeyDown;
using platform::kMsgKeyUp;
using platform::kMsgLeftButtonDown;
using platform::kMsgLeftButtonUp;
using platform::kMsgMouseMove;
using platform::kMsgSystemKeyDown;
using platform::kMsgSystemKeyUp;
using platform::kMsgTimer;

// Counts the dabs that reached the picture (each invalidates the view once).
class CountingServices : public MeshServices {
public:
    // Each dab invalidates the view exactly once, so this counter equals the number of dabs that
    // reached the picture.
    void invalidateView(const Rect&) override { ++dabs; }
    int dabs = 0;
};

// Records every cursor id the view is asked for, in order, and counts the restores. All other view
// calls are ignored.
struct RecordingView : testing::IgnoringView {
    void setToolCursor(std::int32_t cursorId) override { cursors.push_back(cursorId); }
    void restoreCursor() override { ++restores; }
    std::vector<std::int32_t> cursors;
    int restores = 0;
};

struct RecordingPanel : testing::IgnoringPanel {
    void refreshEnabling() override { ++refreshes; }
    int refreshes = 0;
};

// Keeps enabled and pressed buttons as sets, so tests can compare the whole toolbar state at once.
struct RecordingToolBar : testing::IgnoringToolBar {
    bool isButtonEnabled(std::int32_t id) const override { return enabled.count(id) != 0; }
    void setButtonEnabled(std::int32_t id, bool on) override {
        if (on) enabled.insert(id); else enabled.erase(id);
    }
    void setButtonDown(std::int32_t id, bool down) override {
        if (down) pressed.insert(id); else pressed.erase(id);
    }
    std::set<std::int32_t> enabled;
    std::set<std::int32_t> pressed;
};

// The mesh is ended through its own release call rather than delete, and unique_ptr uses this as
// its deleter.
struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};

class BrushToolsTest : public ::testing::Test {
protected:
    // The grid spacing used below is 4 pixels per node. So the centre (60, 40) is node (15, 10),
    // and x = 20 is node column 5.
    void SetUp() override {
        mesh.reset(new Mesh(&services));
        ProxyGeometry proxy;
        proxy.width = 120;
        proxy.height = 80;
        proxy.imageRect = Rect{0, 0, 120, 80};
        mesh->setupGeometry(proxy);
        mesh->createBrush(20, 100);  // radius 15: one dab every 2 pixels
        // The global mesh is set before the tools are registered and used, so every dispatch below
        // acts on this mesh.
        gCurrentMesh = mesh.get();
        // The registration order of a run.
        for (std::int32_t id : {kToolFreeze, kToolReconstruct, kToolWarp, kToolThaw,
                                kToolTwirlClockwise, kToolBloat, kToolTwirlCounterClockwise,
                                kToolReflect, kToolPucker, kToolShiftPixels})
            registerTool(id, *brushTool(id));
        // Registration dereferences each brushTool result, which relies on all ten ids having a
        // tool (checked in the first test).
        installDialogRoles(DialogRoles{panel, toolBar, view, outline, dialog});
        // Modifier state is global, so it is cleared here and in TearDown to keep a held Shift or
        // Alt from leaking between tests.
        setKeyState({});
    }
    void TearDown() override {
        // The current tool is dropped before the registry is cleared. The settings block is reset
        // because UiUpdates writes a saved tool id into it.
        selectTool(nullptr);
        clearToolRegistry();
        clearDialogRoles();
        setKeyState({});
        gCurrentMesh = nullptr;
        gSettings = ParamBlock{};
    }

    // Every pointer message in these tests uses the same zero third coordinate and zero last
    // argument.
    void send(std::uint32_t message, double x, double y) {
        dispatchPointer(message, ToolPoint{x, y, 0.0}, 0);
    }
    // The grid stores two floats per node (dx, dy), so its length is 2 * gridWidth * gridHeight.
    // The copy allows before/after comparison.
    std::vector<float> grid() const {
        return std::vector<float>(mesh->grid.get(),
                                  mesh->grid.get() + 2 * mesh->gridWidth * mesh->gridHeight);
    }
    std::vector<std::uint8_t> mask() const {
        return std::vector<std::uint8_t>(mesh->freezeMask->data,
                                         mesh->freezeMask->data + mesh->freezeMask->byteCount());
    }
    // Rows are laid out one after another: node (i, j) starts at 2 * (j * gridWidth + i). Element
    // [0] is dx and [1] is dy.
    const float* node(std::int32_t i, std::int32_t j) const {
        return mesh->grid.get() + 2 * (j * mesh->gridWidth + i);
    }

    CountingServices services;
    std::unique_ptr<Mesh, MeshReleaser> mesh;
    RecordingView view;
    RecordingPanel panel;
    RecordingToolBar toolBar;
    testing::IgnoringOutline outline;
    testing::IgnoringDialog dialog;
};

struct ToolCase {
    const char* name;
    std::int32_t id;
    std::int32_t mode;
    std::int32_t cursor;
    std::int32_t altMode;  // 0: Alt does nothing
    std::int32_t altCursor;
    bool actsInPlace;  // a dab with a zero vector changes the grid or the mask
};

// The table order differs from the registration order on purpose to exercise lookup by id. The
// paired rows point at each other's mode and cursor.
const ToolCase kTools[] = {
    {"warp", kToolWarp, DabMode::Warp, 132, 0, 0, false},
    {"twirl_clockwise", kToolTwirlClockwise, DabMode::TwirlClockwise, 30990,
     DabMode::TwirlCounterClockwise, 30994, true},
    {"twirl_counter_clockwise", kToolTwirlCounterClockwise, DabMode::TwirlCounterClockwise,
     30994, DabMode::TwirlClockwise, 30990, true},
    {"pucker", kToolPucker, DabMode::Pucker, 30995, DabMode::Bloat, 30996, true},
    {"bloat", kToolBloat, DabMode::Bloat, 30996, DabMode::Pucker, 30995, true},
    {"shift_pixels", kToolShiftPixels, DabMode::ShiftPixels, 30997, 0, 0, false},
    {"reflect", kToolReflect, DabMode::Reflect, 30998, 0, 0, false},
    {"reconstruct", kToolReconstruct, DabMode::Reconstruct, 30999, 0, 0, false},
    {"freeze", kToolFreeze, DabMode::Freeze, 31000, 0, 0, true},
    {"thaw", kToolThaw, DabMode::Thaw, 31002, 0, 0, true},
};

// Putting the tools into a set removes duplicates, so a size of 10 proves the ten ids name ten
// distinct objects.
TEST_F(BrushToolsTest, EveryIdNamesOneDistinctToolAndOthersNone) {
    std::set<Tool*> tools;
    for (std::int32_t id : kBrushToolIdsInOrder) tools.insert(brushTool(id));
    EXPECT_EQ(tools.size(), 10u);
    EXPECT_EQ(tools.count(nullptr), 0u);
    for (std::int32_t id : {0, 1, 2, 106, 141, 40022, 40024, 40038})
        EXPECT_EQ(brushTool(id), nullptr) << id;
}

// Only the last cursor is checked, since invoking may set the cursor more than once.
TEST_F(BrushToolsTest, InvokeMakesTheToolCurrentWithItsModeAndCursor) {
    for (const ToolCase& tool : kTools) {
        SCOPED_TRACE(tool.name);
        view.cursors.clear();
        ASSERT_TRUE(invokeCommand(tool.id, 0));
        EXPECT_EQ(currentTool(), brushTool(tool.id));
        EXPECT_EQ(eventTool(), brushTool(tool.id));
        EXPECT_EQ(mesh->mode, tool.mode);
        ASSERT_FALSE(view.cursors.empty());
        EXPECT_EQ(view.cursors.back(), tool.cursor);
    }
}

// Alt is sent both as a system key and as a plain key, because either message must switch the
// paired tools.
TEST_F(BrushToolsTest, AltSwitchesThePairedToolsAndReleaseSwitchesBack) {
    for (const ToolCase& tool : kTools) {
        SCOPED_TRACE(tool.name);
        ASSERT_TRUE(invokeCommand(tool.id, 0));
        for (const auto& [down, up] : {std::pair{kMsgSystemKeyDown, kMsgSystemKeyUp},
                                       std::pair{kMsgKeyDown, kMsgKeyUp}}) {
            view.cursors.clear();
            dispatchKey(down, platform::kKeyAlt, 1, 0);
            EXPECT_EQ(currentTool(), brushTool(tool.id)) << "Alt never changes the tool";
            // Only the twirl and pucker/bloat pairs swap mode, and each pushes exactly one cursor,
            // the partner's. The others change neither mode nor cursor.
            if (tool.altMode != 0) {
                EXPECT_EQ(mesh->mode, tool.altMode);
                EXPECT_EQ(view.cursors, std::vector<std::int32_t>{tool.altCursor});
            } else {
                EXPECT_EQ(mesh->mode, tool.mode);
                EXPECT_TRUE(view.cursors.empty());
            }
            dispatchKey(up, platform::kKeyAlt, 1, 0);
            EXPECT_EQ(mesh->mode, tool.mode);
            // Another key leaves the mode alone.
            dispatchKey(down, platform::kKeyShift, 1, 0);
            EXPECT_EQ(mesh->mode, tool.mode);
        }
    }
}

// A move message without motion (the pointer reported again where it rests).
TEST_F(BrushToolsTest, AMoveWithoutMotionDabsInPlaceOnlyForTheRepeatingAndMaskTools) {
    for (const ToolCase& tool : kTools) {
        // clearGrid leaves the grid undistorted, so reconstructing it in place has nothing visible
        // to change.
        if (tool.id == kToolReconstruct) continue;  // an undistorted grid stays as it is
        SCOPED_TRACE(tool.name);
        mesh->clearGrid();
        // A mid-level mask value lets both freeze and thaw change it, and either change shows up
        // in the comparison.
        mesh->freezeMask->fillMask(128);
        ASSERT_TRUE(invokeCommand(tool.id, 0));
        send(kMsgLeftButtonDown, 60.0, 40.0);
        // The snapshots are taken after the press, so only the motionless move's effect is
        // compared.
        const std::vector<float> gridBefore = grid();
        const std::vector<std::uint8_t> maskBefore = mask();
        const int dabsBefore = services.dabs;
        send(kMsgMouseMove, 60.0, 40.0);
        const bool changed = grid() != gridBefore || mask() != maskBefore;
        EXPECT_EQ(changed, tool.actsInPlace);
        EXPECT_EQ(services.dabs - dabsBefore, tool.actsInPlace ? 1 : 0);
        send(kMsgLeftButtonUp, 60.0, 40.0);
    }
}

TEST_F(BrushToolsTest, HoldingPuckerStillDabsOncePerTimerTick) {
    ASSERT_TRUE(invokeCommand(kToolPucker, 0));
    send(kMsgLeftButtonDown, 60.0, 40.0);
    const int afterPress = services.dabs;
    // The press itself lays one dab. Each of the 10 ticks must then lay one more and move the
    // grid.
    EXPECT_EQ(afterPress, 1);
    std::vector<float> previous = grid();
    for (int tick = 0; tick < 10; ++tick) {
        send(kMsgTimer, 60.0, 40.0);
        const std::vector<float> now = grid();
        EXPECT_NE(now, previous) << "tick " << tick << " pulled nothing in";
        previous = now;
    }
    EXPECT_EQ(services.dabs - afterPress, 10);
    // Pucker pulls content towards the centre: a node right of it now shows a source
    // position further right (dx > 0), one left of it further left.
    EXPECT_GT(node(17, 10)[0], 0.0f);
    EXPECT_LT(node(13, 10)[0], 0.0f);
    send(kMsgLeftButtonUp, 60.0, 40.0);
    const int afterRelease = services.dabs;
    // Once released, a timer tick must not dab, so timers do not keep firing after the stroke.
    send(kMsgTimer, 60.0, 40.0);
    EXPECT_EQ(services.dabs, afterRelease) << "no dab after the release";
}

TEST_F(BrushToolsTest, ShiftPressWalksFromTheLastStrokesEnd) {
    ASSERT_TRUE(invokeCommand(kToolWarp, 0));
    send(kMsgLeftButtonDown, 10.0, 40.0);
    send(kMsgLeftButtonUp, 10.0, 40.0);
    EXPECT_EQ(grid(), std::vector<float>(grid().size(), 0.0f)) << "a press alone warps nothing";

    // Without Shift the press starts afresh: one dab in place, nothing moves.
    send(kMsgLeftButtonDown, 50.0, 40.0);
    send(kMsgLeftButtonUp, 50.0, 40.0);
    EXPECT_EQ(grid(), std::vector<float>(grid().size(), 0.0f));

    // With Shift the first step walks from (50, 40) to (90, 40), pushing along the line.
    setKeyState(KeyState{false, true, true});
    send(kMsgLeftButtonDown, 90.0, 40.0);
    send(kMsgLeftButtonUp, 90.0, 40.0);
    // Content pushed right: the nodes along the line now show sources to their left.
    for (std::int32_t i : {15, 18, 20})
        EXPECT_LT(node(i, 10)[0], -0.1f) << "node " << i;
    EXPECT_FLOAT_EQ(node(2, 10)[0], 0.0f) << "nothing before the last stroke's end";
    const auto& warp = static_cast<const BrushTool&>(*brushTool(kToolWarp));
    // The walk advances in steps, so its end lands near the target rather than exactly on it.
    EXPECT_NEAR(warp.lastPoint.x, 90.0, 0.71);
}

TEST_F(BrushToolsTest, ReconstructionKeepsItsAnchorWhenShiftIsHeld) {
    ASSERT_TRUE(invokeCommand(kToolReconstruct, 0));
    // -7 is a marker value the press would never sample, so an untouched anchor stays
    // recognisable.
    mesh->anchor = AnchorFrame{};
    mesh->anchor.u = -7.0;
    send(kMsgLeftButtonDown, 20.0, 20.0);
    send(kMsgLeftButtonUp, 20.0, 20.0);
    // The press at x = 20 samples node column 20 / 4 = 5, which replaces the marker.
    EXPECT_EQ(mesh->anchor.u, 5.0) << "the press samples the anchor at node column 20 / 4";
    mesh->anchor.u = -7.0;
    setKeyState(KeyState{false, true, true});
    send(kMsgLeftButtonDown, 60.0, 40.0);
    send(kMsgLeftButtonUp, 60.0, 40.0);
    // With Shift held the press continues the stroke, so the anchor is not resampled and the
    // marker survives.
    EXPECT_EQ(mesh->anchor.u, -7.0);
}

TEST_F(BrushToolsTest, ReconstructionSnapsToThePointerAfterEachMove) {
    ASSERT_TRUE(invokeCommand(kToolReconstruct, 0));
    send(kMsgLeftButtonDown, 20.0, 20.0);
    send(kMsgMouseMove, 33.3, 20.0);
    const auto& tool = static_cast<const BrushTool&>(*brushTool(kToolReconstruct));
    EXPECT_EQ(tool.lastPoint.x, 33.3);
    // The reference stays valid across invokeCommand because brushTool hands out the same object
    // for an id.
    const auto& warp = static_cast<const BrushTool&>(*brushTool(kToolWarp));
    ASSERT_TRUE(invokeCommand(kToolWarp, 0));
    send(kMsgLeftButtonDown, 20.0, 20.0);
    send(kMsgMouseMove, 33.3, 20.0);
    EXPECT_NE(warp.lastPoint.x, 33.3) << "the walk itself stops short";
    EXPECT_NEAR(warp.lastPoint.x, 33.3, 0.71);
}

// The release without a preceding press checks that a release alone does not count as a stroke
// end.
TEST_F(BrushToolsTest, OnlyFreezeAndThawRefreshThePanelOnRelease) {
    for (const ToolCase& tool : kTools) {
        SCOPED_TRACE(tool.name);
        ASSERT_TRUE(invokeCommand(tool.id, 0));
        panel.refreshes = 0;
        send(kMsgLeftButtonUp, 5.0, 5.0);
        EXPECT_EQ(panel.refreshes, 0) << "a release without a stroke does nothing";
        send(kMsgLeftButtonDown, 5.0, 5.0);
        send(kMsgLeftButtonUp, 5.0, 5.0);
        const bool mask = tool.id == kToolFreeze || tool.id == kToolThaw;
        EXPECT_EQ(panel.refreshes, mask ? 1 : 0);
    }
}

// Switching away ends the pucker stroke. Switching back does not revive it, so neither the timer
// nor a move may dab.
TEST_F(BrushToolsTest, AnotherToolSelectedMidStrokeEndsTheStroke) {
    ASSERT_TRUE(invokeCommand(kToolPucker, 0));
    send(kMsgLeftButtonDown, 60.0, 40.0);
    selectToolById(kToolWarp);
    selectToolById(kToolPucker);
    const int dabs = services.dabs;
    send(kMsgTimer, 60.0, 40.0);
    send(kMsgMouseMove, 70.0, 40.0);
    EXPECT_EQ(services.dabs, dabs);
}

// A loop pass enables all ten buttons and presses only the current tool's button.
TEST_F(BrushToolsTest, UiUpdatesPressTheCurrentButtonAndSelectTheSavedTool) {
    ASSERT_TRUE(invokeCommand(kToolBloat, 0));
    refreshTools(kUpdateLoopPass);
    EXPECT_EQ(toolBar.enabled.size(), 10u);
    EXPECT_EQ(toolBar.pressed, std::set<std::int32_t>{kToolBloat});

    gSettings.toolId = kToolShiftPixels;
    // Window creation selects the tool saved in gSettings.toolId, along with its dab mode.
    refreshTools(kUpdateWindowCreated);
    EXPECT_EQ(currentTool(), brushTool(kToolShiftPixels));
    EXPECT_EQ(mesh->mode, DabMode::ShiftPixels);
    refreshTools(kUpdateLoopPass);
    EXPECT_EQ(toolBar.pressed, std::set<std::int32_t>{kToolShiftPixels});
}

// Without a mesh, invoking still reports success, but no press, tick or release reaches a picture.
TEST_F(BrushToolsTest, WithoutAMeshTheToolsDoNothing) {
    gCurrentMesh = nullptr;
    for (const ToolCase& tool : kTools) {
        ASSERT_TRUE(invokeCommand(tool.id, 0));
        send(kMsgLeftButtonDown, 5.0, 5.0);
        send(kMsgTimer, 5.0, 5.0);
        send(kMsgLeftButtonUp, 5.0, 5.0);
    }
    EXPECT_EQ(services.dabs, 0);
}

}  // namespace
}  // namespace smudra
