// The keyboard filter inside the running dialog: letters reach the tools through the shortcut
// table, brackets change the brush size within its range, Ctrl+Z swaps the undo copy, and
// nothing is taken while the left button is held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mesh/MeshTestSupport.h"
#include "tests/ui/DialogFixture.h"

namespace smudra {
namespace {

using namespace dialogtest;
using platform::input::callback;
using platform::input::wait;

// Ids received by the logging tools, in arrival order; it is cleared in each SetUp so tests do not
// see each other's commands.
std::vector<std::int32_t> gInvoked;

// Stands in for a tool under an id and notes each command it receives.
class LoggingTool final : public Tool {
public:
    void invoke(std::int32_t id, std::int32_t) override { gInvoked.push_back(id); }
};
LoggingTool gWarp, gPucker, gBackspace;

class KeyboardDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        gInvoked.clear();
        // These come after the base SetUp, which registered only OK, Cancel, Reset and the failing
        // commands, so these ids reach the logging tools.
        registerTool(kToolWarp, gWarp);
        registerTool(kToolPucker, gPucker);
        registerTool(kCommandDelete, gBackspace);
        mesh = meshtest::makeMesh(services, 64, 48, 64, 50);
        // Cleared in TearDown before the mesh is freed, so the global never outlives the mesh it
        // points to.
        gCurrentMesh = mesh.get();
    }
    void TearDown() override {
        gCurrentMesh = nullptr;
        mesh.reset();
        DialogTest::TearDown();
    }
    // Types `text` into the open dialog, then confirms it.
    void typeThenConfirm(const std::string& text) {
        // The first wait lets the dialog open before typing; the second lets the keys be handled
        // before Enter ends it.
        wait(20);
        platform::input::typeText(text);
        wait(20);
        pressKey(platform::kKeyEnter);
        // runDialog is true only if Enter ended the dialog before the scripted input ran out, and
        // a result code of 0 means it ended by confirming.
        ASSERT_TRUE(runDialog());
        ASSERT_EQ(gModule.resultCode, 0);
    }

    meshtest::ScriptedServices services;
    meshtest::MeshPtr mesh;
};

TEST_F(KeyboardDialogTest, LettersInvokeTheirToolsWhateverTheirCase) {
    // "P" is upper case, so it shows that case is ignored.
    typeThenConfirm("wPx");
    EXPECT_EQ(gInvoked, (std::vector<std::int32_t>{kToolWarp, kToolPucker})) << "x is no shortcut";
}

TEST_F(KeyboardDialogTest, BackspaceSendsItsCommand) {
    wait(20);
    pressKey(platform::kKeyBackspace);
    wait(20);
    pressKey(platform::kKeyEnter);
    ASSERT_TRUE(runDialog());
    EXPECT_EQ(gInvoked, (std::vector<std::int32_t>{kCommandDelete}));
}

TEST_F(KeyboardDialogTest, NothingIsTakenWhileTheLeftButtonIsHeld) {
    wait(20);
    platform::input::pointerMove(400, 300);  // over the dialog, away from the host window
    platform::input::buttonDown(platform::input::Button::Left);
    wait(20);
    platform::input::typeText("w]");
    wait(20);
    platform::input::buttonUp(platform::input::Button::Left);
    wait(20);
    pressKey(platform::kKeyEnter);
    ASSERT_TRUE(runDialog());
    EXPECT_TRUE(gInvoked.empty());
    // 64 is the size the mesh starts with here, so "]" was ignored while the button was held.
    EXPECT_EQ(mesh->brush->size, 64);
}

TEST_F(KeyboardDialogTest, BracketsStepTheBrushSizeWithinItsRange) {
    const struct {
        const char* name;
        std::int32_t start;
        const char* typed;
        std::int32_t expected;
    } cases[] = {
        {"one up", 64, "]", 65},
        {"two down", 64, "[[", 62},
        {"at the top", 150, "]", 150},
        {"at the bottom", 1, "[", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh->brush->setSize(c.start);
        typeThenConfirm(c.typed);
        EXPECT_EQ(mesh->brush->size, c.expected);
        EXPECT_EQ(services.storedSize, c.expected) << "the setting follows the brush";
    }
}

TEST_F(KeyboardDialogTest, CtrlZTwiceGivesTheDistortionBack) {
    mesh->beginStroke();
    // The x coordinates of nodes 2 to 8 in row 3 get 1.5 × i, for example node 4 gets 6.0; the
    // dirty rect {2, 3, 7, 1} covers exactly those seven nodes in one row.
    for (std::int32_t i = 2; i < 9; ++i) meshtest::node(*mesh, i, 3)[0] = 1.5f * static_cast<float>(i);
    mesh->dirtyNodes = Rect{2, 3, 7, 1};
    mesh->warped = 1;
    const std::vector<float> distorted = meshtest::gridCopy(*mesh);
    std::vector<float> afterOne;
    wait(20);
    platform::input::keyDown(platform::kKeyControl);
    pressKey('Z');
    wait(20);
    // Copied on the dialog's thread between the two presses, so it holds the grid after the first
    // undo alone.
    callback([&] { afterOne = meshtest::gridCopy(*mesh); });
    pressKey('Z');
    platform::input::keyUp(platform::kKeyControl);
    wait(20);
    pressKey(platform::kKeyEnter);
    ASSERT_TRUE(runDialog());
    // After one Ctrl+Z the grid is all zeros, compared bit for bit.
    EXPECT_TRUE(meshtest::sameBits(afterOne, std::vector<float>(distorted.size(), 0.0f))) << "undone";
    EXPECT_TRUE(meshtest::sameBits(meshtest::gridCopy(*mesh), distorted)) << "redone";
    EXPECT_EQ(mesh->warped, 1);
}

}  // namespace
}  // namespace smudra
