// The options panel: the column of standard controls on the right of the main window. It
// creates and moves them, keeps their state in step with the mesh, the brush and the settings,
// and turns list, number-field and slider-button notifications into changes. Button and check
// box clicks are not the panel's: the main window sends their ids to the tools.
#include "ui/OptionsPanel.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mesh/Mesh.h"
#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "module/ParamBlock.h"
#include "platform/Window.h"
#include "platform/controls/Controls.h"
#include "resources/StringIds.h"
#include "sdk/FilterRecord.h"
#include "tools/KeyState.h"
#include "tools/StepHistory.h"
#include "module/CommandIds.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "module/Stages.h"
#include "PanelState.h"
#include "ui/PopupSlider.h"
#include "ui/Text.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace panel {

// One panel state for the whole run, built on first use and shared with the slider-button face
// code, which reaches it through panel::state as well.
PanelState& state() {
    static PanelState instance;
    return instance;
}

}  // namespace panel

namespace {

using panel::control;
using panel::Role;
using panel::state;

// A drop-down list is created and moved with the height of its open list; the control keeps
// the height of its field itself. With the entry height the open list would show one row.
constexpr std::int32_t kListHeight = 150;

// Picks the window class and style in classAndStyle; placeOf also treats Frame and DropList
// specially.
enum class Kind : std::uint8_t {
    Frame,
    PushButton,
    DefaultButton,
    GroupBox,
    Label,
    NumberEdit,
    SliderButton,
    DropList,
    CheckBox
};
// None leaves a control with the font the platform gives it, since createControl then skips
// setControlFont.
enum class Font : std::uint8_t { None, Large, Small, Bold };

// One row per control: role is the slot its handle is stored in, textId its caption resource,
// entry its layout rectangle, id the control id sent with its notifications.
struct ControlLine {
    Role role;
    Kind kind;
    std::uint32_t textId;  // 0: no text
    LayoutEntry entry;
    std::int32_t id;       // 0: no id
    Font font;
};

// In creation order; the z-order and the platform's own focus order follow it.
constexpr ControlLine kControls[] = {
    {Role::ViewFrame, Kind::Frame, 0, kLayoutView, 0, Font::None},
    {Role::Ok, Kind::DefaultButton, kTextOk, kLayoutOk, kCommandOk, Font::Large},
    {Role::Cancel, Kind::PushButton, kTextCancel, kLayoutCancel, kCommandCancel, Font::Large},
    {Role::Revert, Kind::PushButton, kTextRevert, kLayoutRevert, kCommandRevert, Font::Small},
    {Role::ToolGroup, Kind::GroupBox, kTextToolGroup, kLayoutToolGroup, 0, Font::Bold},
    {Role::SizeLabel, Kind::Label, kTextSizeLabel, kLayoutSizeLabel, 0, Font::Small},
    {Role::PressureLabel, Kind::Label, kTextPressureLabel, kLayoutPressureLabel, 0, Font::Small},
    {Role::SizeField, Kind::NumberEdit, 0, kLayoutSizeField, kControlSizeField, Font::Small},
    {Role::PressureField, Kind::NumberEdit, 0, kLayoutPressureField, kControlPressureField, Font::Small},
    {Role::SizeSliderButton, Kind::SliderButton, 0, kLayoutSizeSliderButton, kControlSizeSliderButton, Font::None},
    {Role::PressureSliderButton, Kind::SliderButton, 0, kLayoutPressureSliderButton, kControlPressureSliderButton, Font::None},
    {Role::ReconstructionGroup, Kind::GroupBox, kTextReconstructionGroup, kLayoutReconstructionGroup, 0, Font::Bold},
    {Role::MethodList, Kind::DropList, 0, kLayoutMethodList, 0, Font::Small},
    {Role::Invert, Kind::PushButton, kTextInvert, kLayoutInvert, kCommandInvert, Font::Small},
    {Role::ThawAll, Kind::PushButton, kTextThawAll, kLayoutThawAll, kCommandThawAll, Font::Small},
    {Role::Reconstruct, Kind::PushButton, kTextReconstruct, kLayoutReconstruct, kCommandReconstructAll, Font::Small},
    {Role::MethodLabel, Kind::Label, kTextMethodLabel, kLayoutMethodLabel, 0, Font::Small},
    {Role::Stylus, Kind::CheckBox, kTextStylus, kLayoutStylus, kCommandPenPressure, Font::Small},
    {Role::FreezeGroup, Kind::GroupBox, kTextFreezeGroup, kLayoutFreezeGroup, 0, Font::Bold},
    {Role::DisplayGroup, Kind::GroupBox, kTextDisplayGroup, kLayoutDisplayGroup, 0, Font::Bold},
    {Role::ShowFrozen, Kind::CheckBox, kTextShowFrozen, kLayoutShowFrozen, kCommandShowFrozen, Font::Small},
    {Role::ShowImage, Kind::CheckBox, kTextShowImage, kLayoutShowImage, kCommandShowImage, Font::Small},
    {Role::ShowMesh, Kind::CheckBox, kTextShowMesh, kLayoutShowMesh, kCommandShowMesh, Font::Small},
    {Role::MeshSizeList, Kind::DropList, 0, kLayoutMeshSizeList, 0, Font::Small},
    {Role::MeshColourList, Kind::DropList, 0, kLayoutMeshColourList, 0, Font::Small},
    {Role::FreezeColourList, Kind::DropList, 0, kLayoutFreezeColourList, 0, Font::Small},
    {Role::MeshSizeLabel, Kind::Label, kTextMeshSizeLabel, kLayoutMeshSizeLabel, 0, Font::Small},
    {Role::MeshColourLabel, Kind::Label, kTextMeshColourLabel, kLayoutMeshColourLabel, 0, Font::Small},
    {Role::FreezeColourLabel, Kind::Label, kTextFreezeColourLabel, kLayoutFreezeColourLabel, 0, Font::Small},
    {Role::ChannelLabel, Kind::Label, kTextChannelLabel, kLayoutChannelLabel, 0, Font::Small},
    {Role::ChannelList, Kind::DropList, 0, kLayoutChannelList, 0, Font::Small},
};
// Only the row count is checked. Handles are stored by role, not by row, so a role listed twice
// would leave another role's slot empty.
static_assert(sizeof kControls / sizeof kControls[0] == panel::kRoleCount,
              "every control of the panel has one line");

// Where a control sits: its layout entry, the view frame two pixels around the view, a list
// with the height of its open list.
Rect placeOf(const ControlLine& line) {
    Rect rect = dialogState().layout.w[line.entry];
    // A view at {10, 20, 300, 200} gets a frame at {8, 18, 304, 204}.
    if (line.kind == Kind::Frame) rect = Rect{rect.x - 2, rect.y - 2, rect.width + 4, rect.height + 4};
    if (line.kind == Kind::DropList) rect.height = kListHeight;
    return rect;
}

struct ClassAndStyle {
    const char* className;
    std::uint32_t style;
};

// Group boxes, labels and the slider buttons get no tab stop, so Tab passes over them. The slider
// buttons are owner-drawn statics with notify set, which makes them send the click notifications
// onCommand handles and the draw requests onDrawItem answers.
ClassAndStyle classAndStyle(Kind kind) {
    using namespace platform;
    // The platform's style groups are separate enumerations; combine them as plain bits.
    const auto bits = [](std::uint32_t control, std::uint32_t window) { return control | window; };
    switch (kind) {
    case Kind::Frame: return {kStaticClass, bits(kStaticBlackFrame | kStaticSunken, kStyleDisabled)};
    case Kind::PushButton: return {kButtonClass, bits(kButtonPush, kStyleTabStop)};
    case Kind::DefaultButton: return {kButtonClass, bits(kButtonDefaultPush, kStyleTabStop)};
    case Kind::GroupBox: return {kButtonClass, kButtonGroupBox};
    case Kind::Label: return {kStaticClass, kStaticRight};
    case Kind::NumberEdit: return {kEditClass, bits(kEditSunken, kStyleTabStop)};
    case Kind::SliderButton: return {kStaticClass, kStaticOwnerDraw | kStaticNotify};
    case Kind::DropList:
        return {kComboBoxClass, bits(kComboDropDownList | kComboBorder | kComboVerticalScroll, kStyleTabStop)};
    case Kind::CheckBox: return {kButtonClass, bits(kButtonAutoCheckBox, kStyleTabStop)};
    }
    // Reached only by a value outside the enumeration: a plain static window.
    return {kStaticClass, 0};
}

// Returns null for None; createControl never asks for that case.
platform::FontHandle fontOf(Font font) {
    switch (font) {
    case Font::Large: return dialogState().fonts.large;
    case Font::Small: return dialogState().fonts.small;
    case Font::Bold: return dialogState().fonts.smallBold;
    case Font::None: break;
    }
    return nullptr;
}

void createControl(const ControlLine& line) {
    const ClassAndStyle kind = classAndStyle(line.kind);
    const Rect rect = placeOf(line);
    char text[kTextBufferSize] = "";
    // The caption is copied out of loadText's shared buffer before the next control reuses it.
    if (line.textId != 0) std::snprintf(text, sizeof text, "%s", loadText(line.textId));
    platform::WindowHandle window = platform::createWindow(
        0, kind.className, text, platform::kStyleChild | platform::kStyleVisible | kind.style, rect.x,
        rect.y, rect.width, rect.height, state().mainWindow, line.id, gModule.instance, nullptr);
    // Stored even when creation failed, so every later lookup of this role sees null and skips the
    // control.
    state().controls[static_cast<int>(line.role)] = window;
    // Set without a redraw, since the control has only just been created.
    if (window != nullptr && line.font != Font::None) platform::setControlFont(window, fontOf(line.font), false);
}

// Fills a list with the ";"-separated items of a text, in their order.
void fillList(Role role, std::uint32_t textId) {
    platform::WindowHandle list = control(role);
    if (list == nullptr) return;
    // Emptied first so a refill does not append a second copy of the items.
    platform::sendMessage(list, platform::kComboResetContent, 0, 0);
    TextList items;
    splitFields(items, loadText(textId), ";");
    // The items go in at rows 0, 1, 2 and so on in text order; onListSelection stores those row
    // numbers directly in the settings.
    for (std::size_t k = 0; k < items.size(); ++k)
        platform::sendMessage(list, platform::kComboAddString, 0, reinterpret_cast<platform::MsgLong>(items[k].c_str()));
}

void selectListItem(Role role, std::int32_t index) {
    // A missing control makes this a no-op.
    if (platform::WindowHandle list = control(role))
        platform::sendMessage(list, platform::kComboSetCurrentSelection, static_cast<platform::MsgWord>(index), 0);
}

std::int32_t listSelection(platform::WindowHandle list) {
    // Negative when nothing is selected; onListSelection ignores such values.
    return static_cast<std::int32_t>(platform::sendMessage(list, platform::kComboGetCurrentSelection, 0, 0));
}

// The host document's alpha channels, in the host's order.
const ChannelDesc* firstAlphaChannel() {
    const FilterRecord* record = gModule.filterRecord;
    // No filter record or no document information means no channels. The channels form a chain
    // through next.
    if (record == nullptr || record->documentInfo == nullptr) return nullptr;
    return record->documentInfo->alphaChannels;
}

const ChannelDesc* alphaChannel(std::int32_t index) {
    const ChannelDesc* channel = firstAlphaChannel();
    // Index 0 is the first channel; an index past the end of the chain yields null.
    for (std::int32_t k = 0; channel != nullptr && k < index; ++k) channel = channel->next;
    return channel;
}

// Row 0 of the list is the no-channel entry and row k + 1 is alpha channel k, which is how
// onListSelection maps rows back to channels.
void fillChannelList() {
    panel::PanelState& panelState = state();
    platform::WindowHandle list = control(Role::ChannelList);
    if (list == nullptr) return;
    platform::sendMessage(list, platform::kComboResetContent, 0, 0);
    char none[kTextBufferSize];
    std::snprintf(none, sizeof none, "%s", loadText(kTextNoChannel));
    // Added before the channels so that it takes row 0.
    platform::sendMessage(list, platform::kComboAddString, 0, reinterpret_cast<platform::MsgLong>(none));
    std::int32_t count = 0;
    // A host may leave a channel unnamed; it still takes its place so the indices match.
    for (const ChannelDesc* channel = firstAlphaChannel(); channel != nullptr; channel = channel->next, ++count)
        platform::sendMessage(list, platform::kComboAddString, 0,
                              reinterpret_cast<platform::MsgLong>(channel->name != nullptr ? channel->name : ""));
    // The custom entry, when added, goes after the channels: with three channels rows 0 to 3 are
    // taken and it lands at row 4.
    panelState.customEntryIndex = 1 + count;
    panelState.channelsPresent = count > 0;
    // With no channels the list holds only the no-channel row and is disabled.
    if (count == 0) platform::enableWindow(list, false);
    // The list was emptied, so "Egen" is no longer in it.
    panelState.customEntryShown = false;
}

// Enables or disables one of the four mirrored controls; a control that loses its enabling
// while focused hands the focus to OK first, so the keyboard never lands nowhere.
void enableMirrored(Role role, bool& mirror, bool enabled) {
    // The flag is set even when the control is missing, so isPanelControlEnabled still reports
    // what was asked for.
    mirror = enabled;
    platform::WindowHandle window = control(role);
    if (window == nullptr) return;
    if (!enabled && platform::getFocus() == window && control(Role::Ok) != nullptr)
        platform::setFocus(control(Role::Ok));
    platform::enableWindow(window, enabled);
}

void redrawPreview() {
    // Redraws the whole preview of the current mesh, when there is one.
    if (gCurrentMesh != nullptr) gCurrentMesh->services().renderAll(*gCurrentMesh, false);
}

// A selection in one of the four lists.
void onListSelection(Role role, platform::WindowHandle list) {
    const std::int32_t index = listSelection(list);
    // A negative index means no selection and leaves the settings untouched.
    if (index < 0) return;
    panel::PanelState& panelState = state();
    switch (role) {
    case Role::MethodList:
        gSettings.reconstructionIndex = index;
        // Changing the method can turn the Reconstruct button on or off, since
        // setReconstructEnabled checks whether the new method supports the whole mesh.
        setReconstructEnabled(Mesh::supportsWholeMesh(index));
        break;
    case Role::MeshSizeList: gSettings.meshSizeIndex = index; break;
    case Role::MeshColourList: gSettings.meshColourIndex = index; break;
    case Role::FreezeColourList: gSettings.freezeColourIndex = index; break;
    case Role::ChannelList:
        // "Egen" is the mask painted by hand; choosing it again keeps that mask.
        if (panelState.customEntryShown && index == panelState.customEntryIndex) break;
        if (gCurrentMesh != nullptr) {
            // Row 0 passes no channel; row k passes alpha channel k - 1. The load is then recorded
            // through recordStep.
            gCurrentMesh->loadFreezeFromChannel(index == 0 ? nullptr : alphaChannel(index - 1));
            recordStep();
        }
        // Runs even with no mesh, so the custom entry and the button states follow the new
        // selection.
        refreshEnabling();
        break;
    // Other roles leave without redrawing the preview.
    default: return;
    }
    redrawPreview();
}

void onSliderButtonClicked(NumberField field) {
    // A pending edit in a number field must be committed first; if that fails the slider stays
    // closed.
    if (!commitAndReleaseFocus()) return;
    panel::PanelState& panelState = state();
    (field == NumberField::Size ? panelState.sizeSliderOpen : panelState.pressureSliderOpen) = true;
    // The pressed face shows at once, before the slider takes over the loop.
    platform::WindowHandle button = control(panel::sliderButtonRole(field));
    if (platform::ContextHandle context = platform::getContext(button)) {
        panel::blitButtonFace(true, context);
        platform::releaseContext(button, context);
    }
    // openSlider comes last, after the open flag and the pressed face are in place.
    openSlider(field);
}

bool onCommand(platform::MsgWord word, platform::MsgLong param) {
    // The sender arrives in the long parameter and the notification code in the high word of the
    // word parameter.
    const auto sender = reinterpret_cast<platform::WindowHandle>(param);
    const std::uint32_t code = platform::highWord(word);
    // A null sender is not a control notification, so it is left to the caller.
    if (sender == nullptr) return false;
    for (NumberField field : {NumberField::Size, NumberField::Pressure}) {
        if (sender == control(panel::fieldRole(field))) {
            panel::onNumberFieldNotification(field, code);
            // Every notification of a number field is claimed with true; the field code decides
            // what to do with it.
            return true;
        }
        if (sender == control(panel::sliderButtonRole(field))) {
            // Only a click opens the slider; other notifications from the button are still
            // claimed.
            if (code == platform::kStaticClicked) onSliderButtonClicked(field);
            return true;
        }
    }
    for (Role role : {Role::MethodList, Role::MeshSizeList, Role::MeshColourList, Role::FreezeColourList,
                      Role::ChannelList}) {
        if (sender != control(role)) continue;
        // Only a selection change is acted on; the list's other notifications are still claimed.
        if (code == platform::kComboSelectionChange) onListSelection(role, sender);
        return true;
    }
    // Anything not matched above ends here with false.
    return false;
}

bool onDrawItem(platform::MsgLong param) {
    const auto* item = reinterpret_cast<const platform::DrawItemInfo*>(param);
    if (item == nullptr) return false;
    const panel::PanelState& panelState = state();
    // Each slider button is drawn pressed while its slider is open and normal otherwise.
    if (item->control == control(Role::SizeSliderButton))
        panel::blitButtonFace(panelState.sizeSliderOpen, item->context);
    else if (item->control == control(Role::PressureSliderButton))
        panel::blitButtonFace(panelState.pressureSliderOpen, item->context);
    else
        return false;
    // True only when one of the two slider buttons was drawn here.
    return true;
}

// Every handle and flag back to its start; the faces live until the end of the run.
void forgetControls() {
    panel::PanelState& panelState = state();
    // The faces are moved out, the state reset, and the faces moved back, so a rebuilt panel
    // reuses them until releaseButtonFaces.
    ObjPtr<Pic> normal = std::move(panelState.normalFace), pressed = std::move(panelState.pressedFace);
    // A default-built state: all handles null, all flags false, no main window.
    panelState = panel::PanelState{};
    panelState.normalFace = std::move(normal);
    panelState.pressedFace = std::move(pressed);
}

struct ControlOfRole {
    PanelControl control;
    Role role;
};
// Maps the panel's public control names to roles. Only these controls can be found by
// panelControlOf or panelControlWindow; the frame, labels, group boxes and slider buttons map to
// none. The row order is the order panelControlOf tests them in.
constexpr ControlOfRole kTabControls[] = {
    {PanelControl::Ok, Role::Ok},
    {PanelControl::Cancel, Role::Cancel},
    {PanelControl::SizeField, Role::SizeField},
    {PanelControl::PressureField, Role::PressureField},
    {PanelControl::Stylus, Role::Stylus},
    {PanelControl::MethodList, Role::MethodList},
    {PanelControl::Reconstruct, Role::Reconstruct},
    {PanelControl::Revert, Role::Revert},
    {PanelControl::ChannelList, Role::ChannelList},
    {PanelControl::Invert, Role::Invert},
    {PanelControl::ThawAll, Role::ThawAll},
    {PanelControl::ShowFrozen, Role::ShowFrozen},
    {PanelControl::ShowImage, Role::ShowImage},
    {PanelControl::ShowMesh, Role::ShowMesh},
    {PanelControl::MeshSizeList, Role::MeshSizeList},
    {PanelControl::MeshColourList, Role::MeshColourList},
    {PanelControl::FreezeColourList, Role::FreezeColourList},
};

}  // namespace

void buildPanel(platform::WindowHandle mainWindow) {
    panel::PanelState& panelState = state();
    // A new window: nothing of the last one's state carries over but the faces.
    forgetControls();
    // Stored even when null, so the rest of the panel sees that there is no window.
    panelState.mainWindow = mainWindow;
    if (mainWindow == nullptr) return;
    // Registered before any control is created from the table.
    platform::registerStandardControls();
    for (const ControlLine& line : kControls) createControl(line);

    // The faces are drawn from the layout once the controls exist.
    drawButtonFaces();
    setChecksFromSettings();
    // Lists are filled before selectListsFromSettings picks rows in them; selecting row 0 of the
    // channel list likewise needs fillChannelList first.
    fillList(Role::MethodList, kTextMethodList);
    fillList(Role::MeshSizeList, kTextMeshSizeList);
    fillList(Role::MeshColourList, kTextColourList);
    fillList(Role::FreezeColourList, kTextColourList);
    fillChannelList();
    selectListsFromSettings();
    selectListItem(Role::ChannelList, 0);
    // The stylus box is enabled only when the host reports pen pressure.
    panelState.stylusEnabled = gModule.penPressureAvailable != 0;
    if (platform::WindowHandle stylus = control(Role::Stylus)) platform::enableWindow(stylus, panelState.stylusEnabled);
    // The flags start true to match the freshly created, enabled controls; refreshEnabling then
    // corrects them when a mesh with a freeze mask exists, and leaves them true otherwise.
    panelState.revertEnabled = panelState.reconstructEnabled = panelState.thawAllEnabled = true;
    refreshEnabling();
    // Forced, unlike the later refresh on window creation.
    refreshNumber(NumberField::Size, true);
    refreshNumber(NumberField::Pressure, true);
}

void moveControls() {
    // Uses the same placeOf as creation, so a changed layout moves each control to where
    // buildPanel would put it.
    for (const ControlLine& line : kControls) {
        platform::WindowHandle window = control(line.role);
        if (window == nullptr) continue;
        const Rect rect = placeOf(line);
        platform::moveWindow(window, rect.x, rect.y, rect.width, rect.height, true);
    }
    // The faces are redrawn at the new button size, then both buttons are invalidated so they
    // repaint with them.
    drawButtonFaces();
    for (Role role : {Role::SizeSliderButton, Role::PressureSliderButton})
        if (platform::WindowHandle button = control(role)) platform::invalidateBounds(button, nullptr, false);
}

bool handlePanelMessage(std::uint32_t message, platform::MsgWord word, platform::MsgLong param) {
    switch (message) {
    case platform::kMsgCommand: return onCommand(word, param);
    case platform::kMsgDrawItem: return onDrawItem(param);
    case platform::kMsgLeftButtonUp:
        // Any left button release closes an open slider; false is returned so the main window
        // still handles the release.
        closeSlider();
        return false;
    default: return false;
    }
}

void onPanelUiUpdate(std::uint32_t bits) {
    panel::PanelState& panelState = state();
    // Several bits may arrive together; each is checked in turn.
    if ((bits & kUpdateWindowCreated) != 0) {
        refreshNumber(NumberField::Size, false);
        refreshNumber(NumberField::Pressure, false);
    }
    if ((bits & kUpdateWindowDestroyed) != 0) {
        // The controls die with the main window; nothing may reach for them afterwards.
        forgetControls();
        // Returning here skips the loop-pass check, which would reach for the Cancel control.
        return;
    }
    if ((bits & kUpdateLoopPass) != 0) {
        const bool altDown = currentKeyState().altDown;
        platform::WindowHandle cancel = control(Role::Cancel);
        // The caption changes only when the Alt state differs from the last one shown, so it is
        // not rewritten on every pass.
        if (altDown != panelState.cancelShowsReset && cancel != nullptr) {
            panelState.cancelShowsReset = altDown;
            // Holding Alt shows the reset caption; releasing it brings back the cancel caption.
            platform::setWindowText(cancel, loadText(altDown ? kTextResetCaption : kTextCancel));
            platform::invalidateBounds(cancel, nullptr, false);
            // Paints the new caption at once instead of waiting for the next paint.
            platform::updateWindow(cancel);
        }
    }
}

void optionsPanelStage(std::int32_t stage) {
    switch (stage) {
    // The faces are released only at the end of the run; forgetControls keeps them across windows.
    case kStageRunEnd: panel::releaseButtonFaces(); break;
    case kStageSystemColours:
        // The faces use palette entries of interface colours, so a colour change redraws them and
        // repaints both buttons.
        drawButtonFaces();
        for (Role role : {Role::SizeSliderButton, Role::PressureSliderButton})
            if (platform::WindowHandle button = control(role)) platform::invalidateBounds(button, nullptr, false);
        break;
    default: break;
    }
}

void refreshEnabling() {
    panel::PanelState& panelState = state();
    const Mesh* mesh = gCurrentMesh;
    // Nothing to do without a mesh, a freeze mask or a window.
    if (mesh == nullptr || mesh->freezeMask == nullptr || panelState.mainWindow == nullptr) return;
    const Mask& mask = *mesh->freezeMask;
    platform::WindowHandle channels = control(Role::ChannelList);
    if (mask.modified != 0) {
        // A document without channels has a disabled list holding only "ingen": there is no
        // entry to add or select.
        if (panelState.channelsPresent) {
            // The custom entry is added once; the shown flag guards against a second copy.
            if (!panelState.customEntryShown)
                platform::sendMessage(channels, platform::kComboAddString, 0,
                                      reinterpret_cast<platform::MsgLong>(loadText(kTextOwnMaskChannel)));
            // It is selected each time the mask is found modified, replacing whatever channel row
            // was chosen.
            selectListItem(Role::ChannelList, panelState.customEntryIndex);
            panelState.customEntryShown = true;
        }
    } else {
        if (panelState.customEntryShown)
            platform::sendMessage(channels, platform::kComboDeleteString,
                                  static_cast<platform::MsgWord>(panelState.customEntryIndex), 0);
        panelState.customEntryShown = false;
    }
    // A sameAsBase of zero means the mask differs from its base, and only then is ThawAll enabled.
    const bool changed = mask.sameAsBase == 0;
    enableMirrored(Role::ThawAll, panelState.thawAllEnabled, changed);
    // Revert is set before Reconstruct because setReconstructEnabled reads revertEnabled; in the
    // other order it would see the old Revert state.
    enableMirrored(Role::Revert, panelState.revertEnabled, mesh->warped != 0 || changed);
    setReconstructEnabled(mesh->warped != 0);
}

void setRevertEnabled(bool enabled) { enableMirrored(Role::Revert, state().revertEnabled, enabled); }

void setReconstructEnabled(bool enabled) {
    panel::PanelState& panelState = state();
    // All three must hold: a warped mesh with a method that does not support the whole mesh still
    // leaves Reconstruct disabled.
    enableMirrored(Role::Reconstruct, panelState.reconstructEnabled,
                   panelState.revertEnabled && enabled && Mesh::supportsWholeMesh(gSettings.reconstructionIndex));
}

// Only the selection moves; no freeze mask is loaded, unlike choosing row 0 in the list.
void selectNoChannel() { selectListItem(Role::ChannelList, 0); }

void closeSlider() {
    panel::PanelState& panelState = state();
    if (!panelState.sizeSliderOpen && !panelState.pressureSliderOpen) return;
    // If both flags were set, the size button is the one repainted.
    const Role button = panelState.sizeSliderOpen ? Role::SizeSliderButton : Role::PressureSliderButton;
    panelState.sizeSliderOpen = panelState.pressureSliderOpen = false;
    // The repaint draws the normal face, since the flags are already cleared.
    if (platform::WindowHandle window = control(button)) platform::invalidateBounds(window, nullptr, false);
    hideSlider();
}

void setChecksFromSettings() {
    struct Check {
        Role role;
        std::int32_t value;
    };
    // Any nonzero setting checks its box; missing boxes are skipped.
    for (const Check& check : {Check{Role::ShowFrozen, gSettings.showFrozen}, Check{Role::ShowImage, gSettings.showImage},
                               Check{Role::ShowMesh, gSettings.showMesh},
                               Check{Role::Stylus, gSettings.usePenPressure}})
        if (platform::WindowHandle box = control(check.role)) platform::checkButton(box, check.value != 0);
}

void selectListsFromSettings() {
    // Settings indices are list rows, as onListSelection stores them.
    selectListItem(Role::MethodList, gSettings.reconstructionIndex);
    selectListItem(Role::MeshSizeList, gSettings.meshSizeIndex);
    selectListItem(Role::MeshColourList, gSettings.meshColourIndex);
    selectListItem(Role::FreezeColourList, gSettings.freezeColourIndex);
}

PanelControl panelControlOf(platform::WindowHandle window) {
    if (window == nullptr) return PanelControl::None;
    // An open drop-down list is a popup of the main window: it belongs to the list that is open.
    char className[32] = "";
    platform::getClassName(window, className, sizeof className);
    // The popup's class name is compared without regard to case.
    const bool droppedList = strcasecmp(className, platform::kDropListClass) == 0;
    // A control's own children (a list's field) belong to it: walk up the parents.
    for (int depth = 0; window != nullptr && window != state().mainWindow && depth < 4; ++depth) {
        for (const ControlOfRole& entry : kTabControls) {
            platform::WindowHandle candidate = control(entry.role);
            if (window == candidate ||
                (droppedList && candidate != nullptr &&
                 platform::sendMessage(candidate, platform::kComboGetDroppedState, 0, 0) != 0))
                return entry.control;
        }
        window = platform::getParent(window);
    }
    return PanelControl::None;
}

// Null for None or for a name without a table row.
platform::WindowHandle panelControlWindow(PanelControl which) {
    for (const ControlOfRole& entry : kTabControls)
        if (entry.control == which) return control(entry.role);
    return nullptr;
}

// Only the four mirrored controls report a tracked state; every other control reports true.
bool isPanelControlEnabled(PanelControl which) {
    const panel::PanelState& panelState = state();
    switch (which) {
    case PanelControl::Revert: return panelState.revertEnabled;
    case PanelControl::Stylus: return panelState.stylusEnabled;
    case PanelControl::Reconstruct: return panelState.reconstructEnabled;
    case PanelControl::ThawAll: return panelState.thawAllEnabled;
    default: return true;
    }
}

bool channelsPresent() { return state().channelsPresent; }

// True while either slider is open.
bool isSliderOpen() { return state().sizeSliderOpen || state().pressureSliderOpen; }

platform::WindowHandle openDropDownList() {
    for (Role role : {Role::MethodList, Role::MeshSizeList, Role::MeshColourList, Role::FreezeColourList,
                      Role::ChannelList}) {
        platform::WindowHandle list = control(role);
        // Returns the first of the lists whose drop-down is open, tested in this order.
        if (list != nullptr && platform::sendMessage(list, platform::kComboGetDroppedState, 0, 0) != 0) return list;
    }
    return nullptr;
}

namespace {

// The panel's operations as the tools reach them.
class OptionsPanelRole final : public PanelRole {
public:
    // Each override forwards to the free function of the same name; onUiUpdate forwards to
    // onPanelUiUpdate.
    void refreshEnabling() override { smudra::refreshEnabling(); }
    void selectNoChannel() override { smudra::selectNoChannel(); }
    void closeSlider() override { smudra::closeSlider(); }
    bool commitActiveField() override { return smudra::commitActiveField(); }
    bool commitAndReleaseFocus() override { return smudra::commitAndReleaseFocus(); }
    void focusMainWindow() override { smudra::focusMainWindow(); }
    void refreshNumber(NumberField field, bool force) override { smudra::refreshNumber(field, force); }
    void setChecksFromSettings() override { smudra::setChecksFromSettings(); }
    void selectListsFromSettings() override { smudra::selectListsFromSettings(); }
    void onUiUpdate(std::uint32_t bits) override { onPanelUiUpdate(bits); }
};

// The one instance optionsPanelRole hands out; it keeps no state of its own.
OptionsPanelRole gRole;

}  // namespace

// Returns the same object on every call.
PanelRole& optionsPanelRole() { return gRole; }

}  // namespace smudra
