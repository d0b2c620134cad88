// What the tools reach of the dialog: small roles that the dialog implements and installs while
// its main window exists. The tools never see a window; outside a dialog (and in tests of the
// tools alone) every role is a do-nothing default, the same way the mesh's services default.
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
    virtual void refreshEnabling() {}
    virtual void selectNoChannel() {}
    // Closes an open popup slider and redraws its button.
    virtual void closeSlider() {}
    // Validates the active number field; true when valid or none is active (the panel shows
    // its own message for an invalid one).
    virtual bool commitActiveField() { return true; }
    // commitActiveField, closeSlider and, when valid, the focus back to the main window.
    virtual bool commitAndReleaseFocus() { return true; }
    // The focus to the main window; no number field is active afterwards.
    virtual void focusMainWindow() {}
    // Shows the brush's value; without `force` nothing happens while that field is active.
    virtual void refreshNumber(NumberField /*field*/, bool /*force*/) {}
    // The four check boxes and the four lists from the settings.
    virtual void setChecksFromSettings() {}
    virtual void selectListsFromSettings() {}
    // The flushed update bits (0x80 window created, 0x100 destroyed, 0x200 each loop pass).
    virtual void onUiUpdate(std::uint32_t /*bits*/) {}
};

// The tool bar's buttons.
class ToolBarRole {
public:
    virtual ~ToolBarRole() = default;
    // False when no button carries the id.
    virtual bool isButtonEnabled(std::int32_t /*commandId*/) const { return false; }
    virtual void setButtonEnabled(std::int32_t /*commandId*/, bool /*enabled*/) {}
    virtual void setButtonDown(std::int32_t /*commandId*/, bool /*down*/) {}
};

// The preview view's cursor.
class ViewRole {
public:
    virtual ~ViewRole() = default;
    // The cursor inside the view for the current tool (a cursor resource id).
    virtual void setToolCursor(std::int32_t /*cursorId*/) {}
    // Applies the tool cursor when the pointer is over the view (after a busy phase).
    virtual void restoreCursor() {}
    // The system arrow: a pointer event arrived with no tool to take it.
    virtual void showArrowCursor() {}
};

// The brush outline thread.
class OutlineRole {
public:
    virtual ~OutlineRole() = default;
    // Suspends the thread and erases the outline until the brush size is next set.
    virtual void parkOutline() {}
    // Erases the outline if one is drawn (after a redraw that painted over it).
    virtual void eraseOutline() {}
};

// The main window itself.
class DialogRole {
public:
    virtual ~DialogRole() = default;
    // Ends the dialog: the result code (0 OK, -128 Cancel), dialog done, the host window
    // enabled again and the main window destroyed.
    virtual void endDialog(std::int16_t /*resultCode*/) {}
};

struct DialogRoles {
    PanelRole* panel = nullptr;
    ToolBarRole* toolBar = nullptr;
    ViewRole* view = nullptr;
    OutlineRole* outline = nullptr;
    DialogRole* dialog = nullptr;
};

// The installed roles; each one not installed answers with its do-nothing default.
PanelRole& panelRole();
ToolBarRole& toolBarRole();
ViewRole& viewRole();
OutlineRole& outlineRole();
DialogRole& dialogRole();

// Installed by the dialog when its main window is created, removed when it ends.
void installDialogRoles(const DialogRoles& roles);
void clearDialogRoles();

}  // namespace smudra
