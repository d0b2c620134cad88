// The command tools on a small real mesh: what each command does to the mesh, the settings and
// the dialog (seen through recording roles), undo after each, and the whole-mesh
// reconstruction with its pass limits and the space bar.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "module/ParamBlock.h"
#include "tests/mesh/MeshTestSupport.h"
#include "tools/CommandTools.h"
#include "tools/DialogRoles.h"
#include "tests/tools/RoleStandIns.h"
#include "tools/KeyState.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"

namespace smudra {
namespace {

using meshtest::gridCopy;
using meshtest::sameBits;

// Mesh services whose space bar goes down after a number of polls, and that count the
// redraws that painted at once.
class Services final : public meshtest::ScriptedServices {
public:
    // The space bar reads as down once the poll count passes spaceAfterPolls. With 0, the very
    // first poll makes polls 1 > 0. -1 disables it. polls is mutable because this const method
    // counts.
    bool isSpaceDown() const override { return spaceAfterPolls >= 0 && ++polls > spaceAfterPolls; }
    // Calls the base first so its renderAllCalls counting still happens, then counts only the
    // redraws that paint at once.
    void renderAll(Mesh& mesh, bool paintNow) override {
        ScriptedServices::renderAll(mesh, paintNow);
        if (paintNow) ++paintedAtOnce;
    }
    int spaceAfterPolls = -1;  // never
    mutable int polls = 0;
    int paintedAtOnce = 0;
};

// What the commands asked of the dialog, in order.
std::vector<std::string> gCalls;

class RecordingPanel final : public testing::IgnoringPanel {
public:
    void refreshEnabling() override { gCalls.push_back("refreshEnabling"); }
    void selectNoChannel() override { gCalls.push_back("selectNoChannel"); }
    void closeSlider() override { gCalls.push_back("closeSlider"); }
    // Records the call and answers with fieldValid, so a test can choose whether Ok sees a valid
    // field.
    bool commitActiveField() override {
        gCalls.push_back("commitActiveField");
        return fieldValid;
    }
    void focusMainWindow() override { gCalls.push_back("focusMainWindow"); }
    // The call is encoded as text, for example "refreshNumber size force", so calledFor can match
    // it exactly.
    void refreshNumber(NumberField field, bool force) override {
        gCalls.push_back(std::string("refreshNumber ") + (field == NumberField::Size ? "size" : "pressure") +
                         (force ? " force" : ""));
    }
    void setChecksFromSettings() override { gCalls.push_back("setChecksFromSettings"); }
    void selectListsFromSettings() override { gCalls.push_back("selectListsFromSettings"); }
    bool fieldValid = true;
};

class RecordingOutline final : public testing::IgnoringOutline {
public:
    void parkOutline() override { gCalls.push_back("parkOutline"); }
    // Erases are counted apart from gCalls because the reconstruction test expects exact numbers
    // of them.
    void eraseOutline() override { ++erased; }
    int erased = 0;
};

class RecordingDialog final : public testing::IgnoringDialog {
public:
    void endDialog(std::int16_t resultCode) override { ended.push_back(resultCode); }
    std::vector<std::int16_t> ended;
};

// A brush tool stand-in under the warp id, so Reset has a tool to make current.
class WarpStandIn final : public Tool {
public:
    // Making itself current lets tests compare currentTool() with &warp after Reset or Alt-Cancel.
    void invoke(std::int32_t, std::int32_t) override { selectTool(this); }
};

class CommandToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        mesh = meshtest::makeMesh(services, 64, 48);
        gCurrentMesh = mesh.get();
        gSettings = ParamBlock{};
        // Defaults are loaded into fresh settings so every test starts from the values that Reset
        // is expected to restore.
        loadDefaults(gSettings);
        registerTool(kToolWarp, warp);
        for (std::int32_t id : kCommandIdsInOrder) registerTool(id, *commandTool(id));
        installDialogRoles(DialogRoles{panel, toolBar, view, outline, dialog});
        setKeyState(KeyState{});
    }
    void TearDown() override {
        clearDialogRoles();
        clearToolRegistry();
        selectTool(nullptr);
        setKeyState(KeyState{});
        gCurrentMesh = nullptr;
    }

    // A distortion as a stroke leaves it: the undo snapshot first, then displaced nodes.
    void distort() {
        // The stroke begins before any node moves, so the undo snapshot holds the undistorted
        // grid. Node (3, 2) becomes (0.75, -0.5) and node (10, 8) becomes (6.0, -3.5).
        mesh->beginStroke();
        for (std::int32_t j = 2; j < 9; ++j)
            for (std::int32_t i = 3; i < 11; ++i) {
                float* u = meshtest::node(*mesh, i, j);
                u[0] = 0.75f * static_cast<float>(i - 2);
                u[1] = -0.5f * static_cast<float>(j - 1);
            }
        mesh->dirtyNodes = Rect{3, 2, 8, 7};
        // Marks the mesh as warped, the way a stroke would.
        mesh->warped = 1;
    }
    bool calledFor(const char* name) const {
        for (const std::string& call : gCalls)
            if (call == name) return true;
        return false;
    }

    Services services;
    meshtest::MeshPtr mesh;
    RecordingPanel panel;
    testing::IgnoringToolBar toolBar;
    testing::IgnoringView view;
    RecordingOutline outline;
    RecordingDialog dialog;
    WarpStandIn warp;
};

// A plain test with no fixture. Repeated lookups must return the same pointer, the set size must
// equal the id count, and the brush ids and the size field id must map to no command tool.
TEST(CommandToolLookup, EachCommandIdHasItsOwnToolAndNoOtherIdHasOne) {
    std::set<Tool*> tools;
    for (std::int32_t id : kCommandIdsInOrder) {
        SCOPED_TRACE(id);
        Tool* tool = commandTool(id);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(commandTool(id), tool) << "the same static object every time";
        tools.insert(tool);
    }
    EXPECT_EQ(tools.size(), std::size(kCommandIdsInOrder));
    for (std::int32_t id : std::initializer_list<std::int32_t>{0, 3, 105, 109, 155, 163, kToolWarp, kToolPucker,
                                                             kControlSizeField})
        EXPECT_EQ(commandTool(id), nullptr) << id;
}

TEST_F(CommandToolsTest, OkEndsTheDialogOnlyWhenTheActiveFieldIsValid) {
    // With an invalid field the dialog stays open. The slider is closed first, and then the commit
    // is attempted.
    panel.fieldValid = false;
    invokeCommand(kCommandOk, 0);
    EXPECT_TRUE(dialog.ended.empty());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"closeSlider", "commitActiveField"}));
    panel.fieldValid = true;
    invokeCommand(kCommandOk, 0);
    EXPECT_EQ(dialog.ended, (std::vector<std::int16_t>{0}));
}

TEST_F(CommandToolsTest, CancelEndsTheDialogAndWithAltResetsInstead) {
    invokeCommand(kCommandCancel, 0);
    EXPECT_EQ(dialog.ended, (std::vector<std::int16_t>{-128}));

    dialog.ended.clear();
    distort();
    gSettings.brushSize = 12;
    gSettings.reconstructionIndex = 5;
    gSettings.showMesh = 1;
    gSettings.usePenPressure = 1;
    // The first key-state field set turns Cancel into a reset. The checks below expect the loaded
    // defaults, the warp tool current and a zeroed grid.
    setKeyState(KeyState{true, false, false});
    invokeCommand(kCommandCancel, 0);
    EXPECT_TRUE(dialog.ended.empty()) << "the dialog stays open";
    EXPECT_EQ(gSettings.brushSize, 64);
    EXPECT_EQ(gSettings.reconstructionIndex, 2);
    EXPECT_EQ(gSettings.showMesh, 0);
    EXPECT_EQ(gSettings.usePenPressure, 0);
    EXPECT_EQ(mesh->brush->size, 64);
    EXPECT_EQ(mesh->brush->pressure, 50);
    EXPECT_EQ(currentTool(), &warp) << "the default tool is current";
    EXPECT_EQ(mesh->warped, 0);
    // The grid is compared bit for bit against an all-zero vector of the same length.
    EXPECT_TRUE(sameBits(gridCopy(*mesh), std::vector<float>(gridCopy(*mesh).size(), 0.0f)));
    EXPECT_TRUE(calledFor("refreshNumber size force"));
    EXPECT_TRUE(calledFor("refreshNumber pressure force"));
    EXPECT_TRUE(calledFor("setChecksFromSettings"));
    EXPECT_TRUE(calledFor("selectListsFromSettings"));
    EXPECT_TRUE(calledFor("refreshEnabling"));
}

// Reset and Revert clear the distortion like a stroke: one undo brings it back.
TEST_F(CommandToolsTest, ResetAndRevertAreUndoneByOneUndo) {
    for (std::int32_t id : {kCommandReset, kCommandRevert}) {
        SCOPED_TRACE(id);
        // Cleared for each command so the selectNoChannel check reflects only that command.
        gCalls.clear();
        distort();
        const std::vector<float> distorted = gridCopy(*mesh);
        gSettings.brushSize = 30;
        invokeCommand(id, 0);
        EXPECT_EQ(mesh->warped, 0);
        // Reset restores the default size 64, while Revert keeps 30. Only Revert selects no
        // channel.
        EXPECT_EQ(gSettings.brushSize, id == kCommandReset ? 64 : 30) << "Revert keeps the settings";
        EXPECT_EQ(calledFor("selectNoChannel"), id == kCommandRevert);
        invokeCommand(kCommandUndoMesh, 0);
        EXPECT_TRUE(sameBits(gridCopy(*mesh), distorted));
        EXPECT_EQ(mesh->warped, 1);
    }
}

TEST_F(CommandToolsTest, UndoTwiceIsTheIdentity) {
    distort();
    const std::vector<float> distorted = gridCopy(*mesh);
    const std::vector<std::uint8_t> frozen = meshtest::maskCopy(*mesh->freezeMask);
    // The first undo returns to the snapshot taken by distort, and the second brings the
    // distortion back. So undo swaps rather than steps back, and the mask is unchanged.
    invokeCommand(kCommandUndoMesh, 0);
    EXPECT_FALSE(sameBits(gridCopy(*mesh), distorted));
    invokeCommand(kCommandUndoMesh, 0);
    EXPECT_TRUE(sameBits(gridCopy(*mesh), distorted));
    EXPECT_EQ(meshtest::maskCopy(*mesh->freezeMask), frozen);
}

// The display settings are what the renderer reads, so a toggle flips its setting and redraws.
TEST_F(CommandToolsTest, DisplayTogglesFlipTheirSettingAndRedraw) {
    // Member pointers let one loop flip three settings. With values 0 or 1, 1 - before is the
    // flipped value.
    const struct {
        std::int32_t id;
        std::int32_t ParamBlock::*setting;
    } cases[] = {
        {kCommandShowFrozen, &ParamBlock::showFrozen},
        {kCommandShowImage, &ParamBlock::showImage},
        {kCommandShowMesh, &ParamBlock::showMesh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::int32_t before = gSettings.*c.setting;
        const int redraws = services.renderAllCalls;
        invokeCommand(c.id, 0);
        EXPECT_EQ(gSettings.*c.setting, 1 - before);
        invokeCommand(c.id, 0);
        EXPECT_EQ(gSettings.*c.setting, before);
        EXPECT_EQ(services.renderAllCalls, redraws + 2) << "redrawn after each";
    }
}

TEST_F(CommandToolsTest, ThePenToggleFollowsTheSettingNotTheMesh) {
    // The mesh says 1 while the setting starts at 0. The first toggle sets the setting to 1 and
    // copies it into the mesh.
    mesh->usePenPressure = 1;  // out of step: the setting decides
    invokeCommand(kCommandPenPressure, 0);
    EXPECT_EQ(gSettings.usePenPressure, 1);
    EXPECT_EQ(mesh->usePenPressure, 1);
    invokeCommand(kCommandPenPressure, 0);
    EXPECT_EQ(gSettings.usePenPressure, 0);
    EXPECT_EQ(mesh->usePenPressure, 0);
}

TEST_F(CommandToolsTest, ThawAllSelectsNoChannelAndInvertFreezesTheFreeParts) {
    // Invert on a wholly free mask freezes everything, and Thaw all then frees it again.
    invokeCommand(kCommandInvert, 0);
    EXPECT_EQ(mesh->freezeMask->allFrozen, 1);
    invokeCommand(kCommandThawAll, 0);
    EXPECT_EQ(mesh->freezeMask->allFree, 1);
    EXPECT_TRUE(calledFor("selectNoChannel"));
}

TEST_F(CommandToolsTest, TheNoOpCommandsChangeNothing) {
    distort();
    const std::vector<float> distorted = gridCopy(*mesh);
    for (std::int32_t id : {kCommandDelete, kCommandUndo, kCommandRedo}) {
        // These commands still report that they were handled, but they touch neither the grid, the
        // roles nor the dialog.
        EXPECT_TRUE(invokeCommand(id, 0)) << id;
    }
    EXPECT_TRUE(sameBits(gridCopy(*mesh), distorted));
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(dialog.ended.empty());
}

// Whole-mesh reconstruction by method: how many passes run (each painted at once), and
// whether the outline is parked; the anchored methods only take the undo snapshot.
TEST_F(CommandToolsTest, ReconstructAllRunsItsPassesByMethod) {
    const struct {
        const char* name;
        std::int32_t methodIndex;
        int passes;
        int outlineErases;
    } cases[] = {
        {"Återställ", 0, 20, 0}, {"Fast", 1, 30, 30}, {"Stram", 2, 20, 20}, {"Jämn", 3, 30, 30},
        {"Lös", 4, 20, 20},     {"Förskjutning", 5, 0, 0}, {"Förvridning", 6, 0, 0}, {"Avbild", 7, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        outline.erased = 0;
        services.paintedAtOnce = 0;
        gSettings.reconstructionIndex = c.methodIndex;
        distort();
        const std::vector<float> distorted = gridCopy(*mesh);
        invokeCommand(kCommandReconstructAll, 0);
        // Each pass paints at once, so this count equals the number of passes.
        EXPECT_EQ(services.paintedAtOnce, c.passes);
        EXPECT_EQ(outline.erased, c.outlineErases);
        // The outline is parked only when at least one pass runs.
        EXPECT_EQ(calledFor("parkOutline"), c.passes > 0);
        EXPECT_EQ(sameBits(gridCopy(*mesh), distorted), c.passes == 0);
        // The snapshot was taken in every case: undo gives the distortion back.
        invokeCommand(kCommandUndoMesh, 0);
        EXPECT_TRUE(sameBits(gridCopy(*mesh), distorted));
    }
}

// The space bar held during a pass ends the command after that pass: the result is partial
// (between the distortion and what the full run gives) and undoable.
TEST_F(CommandToolsTest, TheSpaceBarStopsReconstructionAfterThePassInProgress) {
    // Method 2 runs 20 passes in full. The full result is taken first and undone, so the partial
    // run below has something to differ from.
    gSettings.reconstructionIndex = 2;
    distort();
    const std::vector<float> distorted = gridCopy(*mesh);
    invokeCommand(kCommandReconstructAll, 0);
    const std::vector<float> full = gridCopy(*mesh);
    invokeCommand(kCommandUndoMesh, 0);
    ASSERT_TRUE(sameBits(gridCopy(*mesh), distorted));

    distort();
    services.paintedAtOnce = 0;
    // Polls are reset, and with 0 the space bar reads as down from the first poll.
    services.polls = 0;
    services.spaceAfterPolls = 0;  // down from the first poll on
    invokeCommand(kCommandReconstructAll, 0);
    EXPECT_EQ(services.paintedAtOnce, 1) << "only the pass in progress";
    const std::vector<float> partial = gridCopy(*mesh);
    EXPECT_FALSE(sameBits(partial, distorted));
    // The partial grid must differ from both the distortion and the full result, so exactly the
    // pass in progress ran before the stop.
    EXPECT_FALSE(sameBits(partial, full));
    invokeCommand(kCommandUndoMesh, 0);
    EXPECT_TRUE(sameBits(gridCopy(*mesh), distorted));
}

}  // namespace
}  // namespace smudra
