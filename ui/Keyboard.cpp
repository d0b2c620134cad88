// The dialog's keyboard filter: shortcuts, Enter and Escape, the Tab order and number stepping.
//
//   Message            | Handling
//   -------------------+-----------------------------------------------------------------------
//   character          | Tab: tabMove; Ctrl+Z (with Alt: back, with Shift: forward) and any
//                      | other character: keyCommand
//   key down           | Enter or Escape while a drop-down list is open: to that list;
//                      | Up or Down: keyCommand with the key; other keys pass
//   system character   | S/s: size field, P/p: pressure field (both consumed); else keyCommand
//   system key down    | Up or Down: keyCommand with the key; other keys pass
//   anything else      | passes
// Nothing is consumed while the left button is down.
#include "ui/Keyboard.h"

#include <cctype>
#include <initializer_list>

#include "mesh/Brush.h"
#include "mesh/Mesh.h"
#include "platform/Messages.h"
#include "tools/KeyState.h"
#include "tools/StepHistory.h"
#include "module/CommandIds.h"
#include "ui/Layout.h"
#include "ui/MainWindow.h"

namespace smudra {
namespace {

constexpr std::uint32_t kCharacterTab = 9;
constexpr std::uint32_t kCharacterEnter = 13;
constexpr std::uint32_t kCharacterEscape = 27;
constexpr std::uint32_t kCharacterCtrlD = 4;
constexpr std::uint32_t kCharacterCtrlZ = 26;
constexpr std::int32_t kShiftStep = 10;

// The Tab order: per control, the candidates forward and backward, the first usable one wins.
// Stylus, Reconstruct, Revert and Thaw all are usable while enabled, the channel list while the
// document has channels; every other control always.
struct TabRow {
    PanelControl from;
    std::initializer_list<PanelControl> forward;
    std::initializer_list<PanelControl> backward;
};

using C = PanelControl;
const TabRow kTabOrder[] = {
    {C::Ok, {C::Cancel}, {C::FreezeColourList}},
    {C::Cancel, {C::SizeField}, {C::Ok}},
    {C::SizeField, {C::PressureField}, {C::Cancel}},
    {C::PressureField, {C::Stylus, C::MethodList}, {C::SizeField}},
    {C::Stylus, {C::MethodList}, {C::PressureField}},
    {C::MethodList, {C::Reconstruct, C::Revert, C::ChannelList, C::Invert}, {C::Stylus, C::PressureField}},
    {C::Reconstruct, {C::Revert, C::ChannelList, C::Invert}, {C::MethodList}},
    {C::Revert, {C::ChannelList, C::Invert}, {C::Reconstruct, C::MethodList}},
    {C::ChannelList, {C::Invert}, {C::Revert, C::Reconstruct, C::MethodList}},
    {C::Invert, {C::ThawAll, C::ShowFrozen}, {C::ChannelList, C::Revert, C::Reconstruct, C::MethodList}},
    {C::ThawAll, {C::ShowFrozen}, {C::Invert}},
    {C::ShowFrozen, {C::ShowImage}, {C::ThawAll, C::Invert}},
    {C::ShowImage, {C::ShowMesh}, {C::ShowFrozen}},
    {C::ShowMesh, {C::MeshSizeList}, {C::ShowImage}},
    {C::MeshSizeList, {C::MeshColourList}, {C::ShowMesh}},
    {C::MeshColourList, {C::FreezeColourList}, {C::MeshSizeList}},
    {C::FreezeColourList, {C::Ok}, {C::MeshColourList}},
};

bool usable(PanelControl control, const TabFlags& flags) {
    switch (control) {
    case C::Stylus: return flags.stylusEnabled;
    case C::Reconstruct: return flags.reconstructEnabled;
    case C::Revert: return flags.revertEnabled;
    case C::ThawAll: return flags.thawAllEnabled;
    case C::ChannelList: return flags.channelsPresent;
    default: return true;
    }
}

bool shiftHeld() {
    // The key state of the messages taken so far: Shift pressed just before the key that is
    // being filtered counts, even within one pass of the loop.
    return currentKeyState().shiftDown || (platform::getKeyState(platform::kKeyShift) & 0x8000) != 0;
}

bool altHeld() {
    // Ctrl+Alt combinations arrive as plain keys, so the pass's snapshot may not have Alt yet.
    return currentKeyState().altDown || (platform::getKeyState(platform::kKeyAlt) & 0x8000) != 0;
}

// Commands go through the main window, so a failure inside one ends the dialog there.
void sendCommand(std::int32_t id) {
    platform::WindowHandle window = mainWindow();
    if (window != nullptr)
        platform::sendMessage(window, platform::kMsgCommand, platform::packWords(static_cast<std::uint32_t>(id), 0), 0);
}

// Enter acts on the focused button; anywhere else it confirms the dialog.
std::int32_t enterCommand() {
    switch (panelControlOf(platform::getFocus())) {
    case C::Cancel: return kCommandCancel;
    case C::Reconstruct: return kCommandReconstructAll;
    case C::Revert: return kCommandRevert;
    case C::Invert: return kCommandInvert;
    case C::ThawAll: return kCommandThawAll;
    default: return kCommandOk;
    }
}

void changeSize(std::int32_t delta) {
    if (gCurrentMesh == nullptr || !gCurrentMesh->brush) return;
    Brush& brush = *gCurrentMesh->brush;
    std::int32_t size = brush.size + delta;
    Brush::clampSize(&size);
    brush.setSize(size);
    refreshNumber(NumberField::Size, true);
}

}  // namespace

PanelControl nextTabStop(PanelControl from, bool backward, const TabFlags& flags) {
    for (const TabRow& row : kTabOrder) {
        if (row.from != from) continue;
        const auto& candidates = backward ? row.backward : row.forward;
        for (PanelControl candidate : candidates)
            if (usable(candidate, flags)) return candidate;
        // The last candidate of every row is always usable.
        return *(candidates.end() - 1);
    }
    return C::Ok;
}

bool tabMove(bool backward) {
    if (isSliderOpen()) return false;
    clearActiveNumberField();
    TabFlags flags;
    flags.stylusEnabled = isPanelControlEnabled(C::Stylus);
    flags.reconstructEnabled = isPanelControlEnabled(C::Reconstruct);
    flags.revertEnabled = isPanelControlEnabled(C::Revert);
    flags.thawAllEnabled = isPanelControlEnabled(C::ThawAll);
    flags.channelsPresent = channelsPresent();
    const PanelControl target = nextTabStop(panelControlOf(platform::getFocus()), backward, flags);
    if (target == C::SizeField) focusNumberField(NumberField::Size);
    else if (target == C::PressureField) focusNumberField(NumberField::Pressure);
    else if (platform::WindowHandle window = panelControlWindow(target)) platform::setFocus(window);
    return true;
}

void stepNumber(std::int32_t delta) {
    if (shiftHeld()) delta *= kShiftStep;
    NumberField field;
    if (!activeNumberField(field) || gCurrentMesh == nullptr || !gCurrentMesh->brush) return;
    Brush& brush = *gCurrentMesh->brush;
    if (field == NumberField::Size) {
        if (!isNumberFieldValid(NumberField::Size)) return;
        std::int32_t size = brush.size + delta;
        if (!Brush::clampSize(&size)) return;
        brush.setSize(size);
    } else {
        std::int32_t pressure = brush.pressure + delta;
        if (!Brush::clampPressure(&pressure)) return;
        brush.setPressure(pressure);
    }
    refreshNumber(field, true);
    focusNumberField(field);
}

bool keyCommand(std::uint32_t code, bool arrowKey) {
    NumberField field;
    const bool fieldActive = activeNumberField(field);
    if (!isSliderOpen() && !fieldActive) {
        if (arrowKey) return false;
        switch (code) {
        case ']': changeSize(+1); return true;
        case '[': changeSize(-1); return true;
        case kCharacterCtrlZ:
            // Ctrl+Alt+Z steps back and Ctrl+Shift+Z forward through the history; Ctrl+Z alone
            // keeps its one-level toggle. All redraw the preview.
            if (altHeld()) stepBack();
            else if (shiftHeld()) stepForward();
            else toggleUndo();
            refreshEnabling();
            return true;
        case kCharacterEnter: sendCommand(enterCommand()); return true;
        default: break;
        }
        if (code == kCharacterCtrlD && isPanelControlEnabled(C::ThawAll)) {
            // The channel list keeps its selection, unlike the button's thaw.
            if (gCurrentMesh != nullptr) {
                gCurrentMesh->thawAll();
                recordStep();
            }
            return true;
        }
        if (code < 256) {
            const auto key = static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(code)));
            if (key != 0) {
                if (const std::int32_t command = findShortcut(key)) {
                    sendCommand(command);
                    return true;
                }
            }
        }
    }
    if (fieldActive) {
        if (arrowKey && code == platform::kKeyUp) stepNumber(+1);
        else if (arrowKey && code == platform::kKeyDown) stepNumber(-1);
        else if (!arrowKey && code == kCharacterEscape) sendCommand(kCommandCancel);
        else if (!arrowKey && code == kCharacterEnter) sendCommand(kCommandOk);
        else return false;
        return true;
    }
    return false;
}

bool keyFilter(const platform::Message& message) {
    if (currentKeyState().leftButtonDown) return false;
    const auto code = static_cast<std::uint32_t>(message.word);
    switch (message.message) {
    case platform::kMsgChar:
        if (code == kCharacterTab) return tabMove(shiftHeld());
        return keyCommand(code);
    case platform::kMsgKeyDown:
        // An open list takes Enter and Escape as its own: picking an item or closing must not
        // confirm or cancel the dialog. Sent here untranslated, the key makes no character
        // that the shortcuts would act on after the list has closed.
        if (code == platform::kKeyEnter || code == platform::kKeyEscape) {
            if (platform::WindowHandle list = openDropDownList()) {
                platform::sendMessage(list, message.message, message.word, message.param);
                return true;
            }
        }
        [[fallthrough]];
    case platform::kMsgSystemKeyDown:
        if (code == platform::kKeyUp || code == platform::kKeyDown) return keyCommand(code, true);
        return false;
    case platform::kMsgSystemChar:
        if (code == 'S' || code == 's') {
            focusNumberField(NumberField::Size);
            return true;
        }
        if (code == 'P' || code == 'p') {
            focusNumberField(NumberField::Pressure);
            return true;
        }
        return keyCommand(code);
    default: return false;
    }
}

}  // namespace smudra
