// The stage fan-out: fixed slot order whatever the registration order, one handler a slot,
// the parameter block always last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ErrData.h"
#include "host/ModuleStages.h"

namespace smudra {
namespace {

std::vector<std::string> gCalls;

// Each Tag gives a distinct function and address; the tests use the slot index plus one as the
// tag, so ShiftPixels (27) gets handler<28>.
template <int Tag>
void handler(std::int32_t stage) {
    gCalls.push_back(std::to_string(Tag) + ":" + std::to_string(stage));
}

class ModuleStagesTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
    // Unregistering every placed handler frees these slots, so the next test starts without them.
    void TearDown() override {
        for (auto [slot, fn] : registered) unregisterStageHandler(slot, fn);
    }
    void place(StageSlot slot, StageHandler fn) {
        // A failed ASSERT returns only from place, leaving the handler out of registered.
        ASSERT_TRUE(registerStageHandler(slot, fn));
        registered.push_back({slot, fn});
    }
    std::vector<std::pair<StageSlot, StageHandler>> registered;
};

TEST_F(ModuleStagesTest, HandlersRunInSlotOrderWhateverTheRegistrationOrder) {
    // Registered back to front, as a link order might do it.
    place(StageSlot::ShiftPixels, &handler<28>);
    place(StageSlot::Pucker, &handler<26>);
    place(StageSlot::PreviewView, &handler<24>);
    place(StageSlot::Reflection, &handler<22>);
    place(StageSlot::FreezeBrush, &handler<5>);
    place(StageSlot::ToolRegistry, &handler<3>);
    place(StageSlot::DisplayPalette, &handler<1>);
    runStage(kStageSystemColours);
    // The calls come in slot order 0, 2, 4, 21, 23, 25, 27, although registration ran in reverse;
    // kStageSystemColours reaches each handler as stage 5.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"1:5", "3:5", "5:5", "22:5", "24:5", "26:5", "28:5"}));
}

TEST_F(ModuleStagesTest, TheTableHasTheDocumentedPositions) {
    // Spot checks of the fixed order that tools rely on for their registration order.
    EXPECT_EQ(static_cast<int>(StageSlot::FreezeBrush), 4);
    EXPECT_EQ(static_cast<int>(StageSlot::OkCancel), 11);
    EXPECT_EQ(static_cast<int>(StageSlot::Reflection), 21);
    EXPECT_EQ(static_cast<int>(StageSlot::Reset), 22);
    EXPECT_EQ(static_cast<int>(StageSlot::ShiftPixels), 27);
    EXPECT_EQ(static_cast<int>(StageSlot::Params), 28);
    // Params, at 28, is filled before any test runs, and stageParams sits there.
    EXPECT_EQ(stageHandler(StageSlot::Params), &stageParams);
}

TEST_F(ModuleStagesTest, ASlotHoldsOneHandler) {
    place(StageSlot::Undo, &handler<17>);
    // Registering the handler already in the slot succeeds, but a different handler is refused.
    EXPECT_TRUE(registerStageHandler(StageSlot::Undo, &handler<17>));  // again: harmless
    EXPECT_FALSE(registerStageHandler(StageSlot::Undo, &handler<99>));
    // Params already holds stageParams, Count is past the table, and a null handler is refused.
    EXPECT_FALSE(registerStageHandler(StageSlot::Params, &handler<29>));
    EXPECT_FALSE(registerStageHandler(StageSlot::Count, &handler<30>));
    EXPECT_FALSE(registerStageHandler(StageSlot::ShowMesh, nullptr));
    // Unregistering clears a slot only when the given handler is the one stored there.
    unregisterStageHandler(StageSlot::Undo, &handler<99>);  // not its handler: kept
    EXPECT_EQ(stageHandler(StageSlot::Undo), &handler<17>);
}

void failing(std::int32_t) { throw ErrData{-108}; }

TEST_F(ModuleStagesTest, AFailingHandlerEndsTheFanOut) {
    place(StageSlot::DisplayPalette, &handler<1>);
    place(StageSlot::OptionsPanel, &failing);
    place(StageSlot::ToolBar, &handler<4>);
    EXPECT_THROW(runStage(kStageLibraryLoad), ErrData);
    // The throw leaves runStage, so the ToolBar handler after OptionsPanel never runs; only slot
    // 0's "1:3" is logged.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"1:3"}));
}

}  // namespace
}  // namespace smudra
