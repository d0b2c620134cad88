// The options panel ("OptionsPanel", one per loaded module): the column of standard controls on
// the right of the main window. The main window builds and moves it and offers it messages; the
// mesh, the tools (through PanelRole) and the keyboard call the rest.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "platform/Window.h"
#include "tools/DialogRoles.h"

namespace smudra {

// ---- Built and driven by the main window ---------------------------------------------------
// Creates the controls as children of `mainWindow` at their design entries, draws the slider
// button faces, sets checks and lists from the settings, enables Stylus when the host reports
// pen pressure, refreshEnabling.
void buildPanel(platform::WindowHandle mainWindow);
// Every control to its current layout entry (after adaptLayout); redraws the button faces.
void moveControls();
// Command, draw-item, left-button-up and mouse-move messages of the main window; true when
// the panel consumed the message.
bool handlePanelMessage(std::uint32_t message, platform::MsgWord word, platform::MsgLong param);
// The flushed update bits (0x80 window created, 0x200 each loop pass: the Cancel caption
// follows Alt).
void onPanelUiUpdate(std::uint32_t bits);
// Module stages: 1 nothing; 2 releases the button faces; 5 redraws them.
void optionsPanelStage(std::int32_t stage);
// (Re)draws the normal and pressed faces of the two slider buttons, sized like w11.
void drawButtonFaces();

// ---- Called by the mesh, the tools and the commands -------------------------------------
void refreshEnabling();
// The mesh's warped state changed: Revert and Reconstruct follow it.
void setRevertEnabled(bool enabled);
void setReconstructEnabled(bool enabled);
void refreshNumber(NumberField field, bool force);
void selectNoChannel();
void closeSlider();
bool commitActiveField();
bool commitAndReleaseFocus();
void focusMainWindow();
void setChecksFromSettings();
void selectListsFromSettings();

// ---- What the keyboard reads and moves --------------------------------------------------
// The controls the Tab order walks, plus None for every other window.
enum class PanelControl {
    None,
    Ok,
    Cancel,
    SizeField,
    PressureField,
    Stylus,
    MethodList,
    Reconstruct,
    Revert,
    ChannelList,
    Invert,
    ThawAll,
    ShowFrozen,
    ShowImage,
    ShowMesh,
    MeshSizeList,
    MeshColourList,
    FreezeColourList,
};
// Which control `window` is (a drop-down list's own edit or list parts count as the list).
PanelControl panelControlOf(platform::WindowHandle window);
// The control's window; null while the panel is not built.
platform::WindowHandle panelControlWindow(PanelControl control);
// The mirrored enabled flags of Revert, Stylus, Reconstruct and Thaw all; true for the others.
bool isPanelControlEnabled(PanelControl control);
// The host document has at least one alpha channel.
bool channelsPresent();
// A slider button's popup slider is open.
bool isSliderOpen();
// The drop-down list of the panel whose list is open; null when none is.
platform::WindowHandle openDropDownList();
// The number field the user is working in; false when none.
bool activeNumberField(NumberField& field);
void clearActiveNumberField();
// Focuses that edit field with all its text selected; it becomes the active number field.
void focusNumberField(NumberField field);
// The field's text parses as a valid value (no message shown).
bool isNumberFieldValid(NumberField field);

// What a number field's text means: a value in range, no number at all, or a number outside
// the range that was moved to the nearer bound.
enum class NumberParse { Valid, NotANumber, Clamped };
// An optional "-" and digits only (an empty text or a lone "-" reads as 0), rounded half up;
// `value` receives the number, or the bound it was moved to (size 1-150, pressure 1-100).
NumberParse parseNumberText(NumberField field, const char* text, std::int32_t& value);

// The panel as the tools see it.
PanelRole& optionsPanelRole();

}  // namespace smudra
