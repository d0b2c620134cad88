// What the tools reach of the dialog: small pure interfaces that the dialog implements and
// installs, all together, while its main window exists. The tools never see a window. No role
// has a default: a role the dialog does not implement fails to build, and reaching one while no
// dialog is open is a programming error that fails the run instead of being skipped.
#pragma once

#include <cstdint>

namespace smudra {

// The two number fields of the options panel, each with its slider button.
enum class NumberField { Size, Pressure };

// The options panel.
class PanelRole {
public:
    virtual ~PanelRole() = default;
    // Thaw all, Revert, Reconstruct and the "Egen" entry from the current mesh.
    virtual void refreshEnabling() = 0;
    virtual void selectNoChannel() = 0;
    // Closes an open popup slider and redraws its button.
    virtual void closeSlider() = 0;
    // Validates the active number field; true when valid or none is active (the panel shows
    // its own message for an invalid one).
    virtual bool commitActiveField() = 0;
    // commitActiveField, closeSlider and, when valid, the focus back to the main window.
    virtual bool commitAndReleaseFocus() = 0;
    // The focus to the main window; no number field is active afterwards.
    virtual void focusMainWindow() = 0;
    // Shows the brush's value; without `force` nothing happens while that field is active.
    virtual void refreshNumber(NumberField field, bool force) = 0;
    // The four check boxes and the four lists from the settings.
    virtual void setChecksFromSettings() = 0;
    virtual void selectListsFromSettings() = 0;
    // The flushed update bits (0x80 window created, 0x100 destroyed, 0x200 each loop pass).
    virtual void onUiUpdate(std::uint32_t bits) = 0;
};

// The tool bar's buttons.
class ToolBarRole {
public:
    virtual ~ToolBarRole() = default;
    // False when no button carries the id.
    virtual bool isButtonEnabled(std::int32_t commandId) const = 0;
    virtual void setButtonEnabled(std::int32_t commandId, bool enabled) = 0;
    virtual void setButtonDown(std::int32_t commandId, bool down) = 0;
};

// The preview view's cursor.
class ViewRole {
public:
    virtual ~ViewRole() = default;
    // The cursor inside the view for the current tool (a cursor resource id).
    virtual void setToolCursor(std::int32_t cursorId) = 0;
    // The system wait cursor, until restoreCursor.
    virtual void showBusyCursor() = 0;
    // Applies the tool cursor when the pointer is over the view (after a busy phase).
    virtual void restoreCursor() = 0;
    // The system arrow: a pointer event arrived with no tool to take it.
    virtual void showArrowCursor() = 0;
};

// The brush outline thread.
class OutlineRole {
public:
    virtual ~OutlineRole() = default;
    // Suspends the thread and erases the outline until the brush size is next set.
    virtual void parkOutline() = 0;
    // Erases the outline if one is drawn (after a redraw that painted over it).
    virtual void eraseOutline() = 0;
};

// The main window itself.
class DialogRole {
public:
    virtual ~DialogRole() = default;
    // Ends the dialog: the result code (0 OK, -128 Cancel), dialog done, the host window
    // enabled again and the main window destroyed.
    virtual void endDialog(std::int16_t resultCode) = 0;
};

// Every role the tools use, installed as one set.
struct DialogRoles {
    PanelRole& panel;
    ToolBarRole& toolBar;
    ViewRole& view;
    OutlineRole& outline;
    DialogRole& dialog;
};

// The installed roles. Asking for one while none is installed asserts; where asserts are
// compiled out it throws ErrData (bad parameters), so the run fails rather than skip a step.
PanelRole& panelRole();
ToolBarRole& toolBarRole();
ViewRole& viewRole();
OutlineRole& outlineRole();
DialogRole& dialogRole();
bool dialogRolesInstalled();

// Installed by the dialog when its main window is created, removed when it ends.
void installDialogRoles(const DialogRoles& roles);
void clearDialogRoles();

}  // namespace smudra
