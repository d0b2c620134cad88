// Stand-ins for the dialog's roles in tests of the tools alone: each takes every call and does
// nothing, so a test overrides only what it records, and installs a complete set.
#pragma once

#include "tools/DialogRoles.h"

namespace smudra::testing {

struct IgnoringPanel : PanelRole {
    void refreshEnabling() override {}
    void selectNoChannel() override {}
    void closeSlider() override {}
    bool commitActiveField() override { return true; }
    bool commitAndReleaseFocus() override { return true; }
    void focusMainWindow() override {}
    void refreshNumber(NumberField, bool) override {}
    void setChecksFromSettings() override {}
    void selectListsFromSettings() override {}
    void onUiUpdate(std::uint32_t) override {}
};

struct IgnoringToolBar : ToolBarRole {
    bool isButtonEnabled(std::int32_t) const override { return false; }
    void setButtonEnabled(std::int32_t, bool) override {}
    void setButtonDown(std::int32_t, bool) override {}
};

struct IgnoringView : ViewRole {
    void setToolCursor(std::int32_t) override {}
    void showBusyCursor() override {}
    void restoreCursor() override {}
    void showArrowCursor() override {}
};

struct IgnoringOutline : OutlineRole {
    void parkOutline() override {}
    void eraseOutline() override {}
};

struct IgnoringDialog : DialogRole {
    void endDialog(std::int16_t) override {}
};

}  // namespace smudra::testing
