// Every text the dialog can show, in each language, drawn where its control puts it: the
// controls note each text whose ink leaves the box they give it (their client area minus their
// edges and margins), and every failure names those texts.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "platform/Languages.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "resources/StringIds.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/DialogState.h"
#include "ui/OptionsPanel.h"

namespace smudra::paneltest {
namespace {

using namespace platform;

std::string describe(const std::vector<CutText>& cut) {
    std::ostringstream out;
    for (const CutText& text : cut)
        out << "\n  \"" << text.text << "\": ink " << text.ink.left << ".." << text.ink.right << " x "
            << text.ink.top << ".." << text.ink.bottom << " in a box of " << text.box.left << ".."
            << text.box.right << " x " << text.box.top << ".." << text.box.bottom;
    return out.str();
}

MsgResult closeOnCommand(WindowHandle dialog, std::uint32_t message, MsgWord word, MsgLong) {
    if (message == kMsgInitDialog) return 1;
    if (message == kMsgCommand && (word & 0xFFFF) == 1) {
        endDialog(dialog, 1);
        return 1;
    }
    return 0;
}

// Once the modal window on top has painted, OK to it (command 1).
void closeTopDialogSoon() {
    input::wait(50);
    input::callback([] {
        if (WindowHandle dialog = findWindow(kDialogClass, nullptr)) postMessage(dialog, kMsgCommand, 1, 0);
    });
}

class TextFitTest : public PanelDialogTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        setResourceLanguages({GetParam()});
        PanelDialogTest::SetUp();
        for (const ButtonAt& button : kButtons) registerTool(button.commandId, tools_[&button - kButtons]);
        // A host document with an alpha channel, so the channel list can offer "Egen".
        gModule.filterRecord = &host_.record;
        watchCutTexts(true);
    }
    void TearDown() override {
        watchCutTexts(false);
        takeCutTexts();
        PanelDialogTest::TearDown();
        setResourceLanguages(languagesFromLocale(nullptr, nullptr, nullptr, nullptr));
    }

    // Paints every control of the main window again.
    void repaintAll() {
        invalidateBounds(main_, nullptr, true);
        for (WindowHandle child = getRelated(main_, Relation::FirstChild); child != nullptr;
             child = getRelated(child, Relation::Next))
            invalidateBounds(child, nullptr, true);
        pump();
    }

    std::vector<WindowHandle> lists() const {
        std::vector<WindowHandle> found;
        for (WindowHandle child = getRelated(main_, Relation::FirstChild); child != nullptr;
             child = getRelated(child, Relation::Next)) {
            char name[32] = {};
            getClassName(child, name, sizeof name);
            if (std::string(name) == kComboBoxClass) found.push_back(child);
        }
        return found;
    }

    HostChannels host_{{"A"}};
    RecordingTool tools_[10];
};

TEST_P(TextFitTest, PanelTextsFitTheirControls) {
    buildDialog();
    // The mask painted by hand brings "Egen" into the channel list.
    mesh_->freezeMask->modified = 1;
    mesh_->freezeMask->sameAsBase = 0;
    refreshEnabling();
    repaintAll();

    // Each list item in the closed field and in the open list; the selections go back after.
    for (WindowHandle list : lists()) {
        const MsgResult kept = sendMessage(list, kComboGetCurrentSelection, 0, 0);
        const MsgResult count = sendMessage(list, kComboGetCount, 0, 0);
        ASSERT_GT(count, 0);
        bool enabled = isWindowEnabled(list);
        enableWindow(list, true);
        for (MsgResult item = 0; item < count; ++item) {
            sendMessage(list, kComboSetCurrentSelection, MsgWord(item), 0);
            invalidateBounds(list, nullptr, true);
            pump();
        }
        sendMessage(list, kComboShowDropDown, 1, 0);
        pump();
        sendMessage(list, kComboShowDropDown, 0, 0);
        sendMessage(list, kComboSetCurrentSelection, MsgWord(kept), 0);
        enableWindow(list, enabled);
        pump();
    }

    // The number fields at their widest values.
    setWindowText(child(kControlSizeField), "150");
    setWindowText(child(kControlPressureField), "100");
    repaintAll();

    // Cancel's caption while Alt is held.
    input::keyDown(kKeyAlt);
    pump();
    repaintAll();
    input::keyUp(kKeyAlt);
    pump();

    const std::vector<CutText> cut = takeCutTexts();
    EXPECT_TRUE(cut.empty()) << "cut in language " << GetParam() << ":" << describe(cut);
}

TEST_P(TextFitTest, ToolTipsFitTheirWindows) {
    buildDialog();
    takeCutTexts();
    WindowHandle bar = findChildWindow(main_, "WarpToolbarClass");
    ASSERT_NE(bar, nullptr);
    // The first tip comes after the pointer has rested a second; the next ones follow it at
    // once from button to button.
    for (const ButtonAt& button : kButtons) {
        moveTo(bar, 12, button.top + 8);
        input::wait(button.top == kButtons[0].top ? 2100 : 100);
        pump();
        WindowHandle tip = findWindow("WarpTipClass", nullptr);
        ASSERT_TRUE(tip != nullptr && isWindowVisible(tip)) << "no tip over the button at " << button.top;
    }
    const std::vector<CutText> cut = takeCutTexts();
    EXPECT_TRUE(cut.empty()) << "cut in language " << GetParam() << ":" << describe(cut);
}

TEST_P(TextFitTest, MessagesFitTheirBoxes) {
    buildDialog();
    takeCutTexts();
    for (std::uint32_t id : {kTextSizeRange, kTextSizeRangeClamped, kTextPressureRange,
                             kTextPressureRangeClamped, kTextMeshNotSaved}) {
        closeTopDialogSoon();
        showMessage(16, id);
        pump();
    }
    const std::vector<CutText> cut = takeCutTexts();
    EXPECT_TRUE(cut.empty()) << "cut in language " << GetParam() << ":" << describe(cut);
}

TEST_P(TextFitTest, AboutBoxTextsFitTheirStatics) {
    buildDialog();
    takeCutTexts();
    closeTopDialogSoon();
    dialogBox(module_, kDialogAbout, main_, &closeOnCommand, 0);
    const std::vector<CutText> cut = takeCutTexts();
    EXPECT_TRUE(cut.empty()) << "cut in language " << GetParam() << ":" << describe(cut);
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFitTest, ::testing::Values("sv", "en"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace smudra::paneltest
