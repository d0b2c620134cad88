// The panel's two number fields, brush size and pressure: parsing and checking what the user
// types, showing the brush's values, and which field the user is working in.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mesh/Mesh.h"
#include "ui/Messages.h"
#include "platform/Window.h"
#include "platform/controls/Controls.h"
#include "resources/StringIds.h"
#include "ui/OptionsPanel.h"
#include "PanelState.h"

namespace smudra {
namespace {

using panel::state;

// Texts are resource-sized: at most 127 characters are read.
constexpr int kFieldTextSize = 128;

void readField(NumberField field, char (&text)[kFieldTextSize]) {
    text[0] = '\0';
    platform::WindowHandle edit = panel::control(panel::fieldRole(field));
    if (edit != nullptr) platform::getWindowText(edit, text, kFieldTextSize);
}

// The brush gets a checked value: sizes rebuild the falloff, pressures are stored as they are.
void applyToBrush(NumberField field, std::int32_t value) {
    Brush* brush = currentBrush();
    if (brush == nullptr) return;
    if (field == NumberField::Size)
        brush->setSize(value);
    else
        brush->setPressure(value);
}

}  // namespace

NumberParse parseNumberText(NumberField field, const char* text, std::int32_t& value) {
    const char* digits = text[0] == '-' ? text + 1 : text;
    for (const char* c = digits; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return NumberParse::NotANumber;
    // Read as a double so that a long run of digits cannot overflow before it is clamped.
    const double rounded = std::trunc(std::strtod(text, nullptr) + 0.5);
    const double upper = field == NumberField::Size ? Brush::kMaxSize : Brush::kMaxPressure;
    if (rounded < 1.0) {
        value = 1;
        return NumberParse::Clamped;
    }
    if (rounded > upper) {
        value = static_cast<std::int32_t>(upper);
        return NumberParse::Clamped;
    }
    value = static_cast<std::int32_t>(rounded);
    return NumberParse::Valid;
}

void refreshNumber(NumberField field, bool force) {
    panel::PanelState& panelState = state();
    if (!force && panelState.hasActiveField && panelState.activeField == field) return;
    platform::WindowHandle edit = panel::control(panel::fieldRole(field));
    Brush* brush = currentBrush();
    if (edit == nullptr || brush == nullptr) return;
    char wanted[kFieldTextSize];
    std::snprintf(wanted, sizeof wanted, "%.0f",
                  static_cast<double>(field == NumberField::Size ? brush->size : brush->pressure));
    char shown[kFieldTextSize];
    readField(field, shown);
    // Setting the text notifies a change, which hands the value to the brush again.
    if (std::strcmp(wanted, shown) != 0) platform::setWindowText(edit, wanted);
}

bool commitActiveField() {
    panel::PanelState& panelState = state();
    if (!panelState.hasActiveField) return true;
    const NumberField field = panelState.activeField;
    char text[kFieldTextSize];
    readField(field, text);
    std::int32_t value = 0;
    const NumberParse outcome = parseNumberText(field, text, value);
    if (outcome == NumberParse::Valid) return true;
    const bool size = field == NumberField::Size;
    if (outcome == NumberParse::NotANumber) {
        showMessage(kMessageIconError, size ? kTextSizeRange : kTextPressureRange);
    } else {
        applyToBrush(field, value);
        refreshNumber(field, true);
        showMessage(kMessageIconError, size ? kTextSizeRangeClamped : kTextPressureRangeClamped);
    }
    focusNumberField(field);
    viewRole().restoreCursor();
    return false;
}

bool commitAndReleaseFocus() {
    const bool valid = commitActiveField();
    closeSlider();
    if (valid) focusMainWindow();
    return valid;
}

void focusMainWindow() {
    if (state().mainWindow != nullptr) platform::setFocus(state().mainWindow);
    clearActiveNumberField();
}

void focusNumberField(NumberField field) {
    panel::PanelState& panelState = state();
    platform::WindowHandle edit = panel::control(panel::fieldRole(field));
    if (edit == nullptr) return;
    platform::setFocus(edit);
    platform::sendMessage(edit, platform::kEditSetSelection, 0, -1);
    // The focus notification arrives later and checks the other field first; with no other
    // field active the outcome is already known.
    if (!panelState.hasActiveField) {
        panelState.hasActiveField = true;
        panelState.activeField = field;
    }
}

bool activeNumberField(NumberField& field) {
    if (!state().hasActiveField) return false;
    field = state().activeField;
    return true;
}

void clearActiveNumberField() { state().hasActiveField = false; }

bool isNumberFieldValid(NumberField field) {
    char text[kFieldTextSize];
    readField(field, text);
    std::int32_t value = 0;
    return parseNumberText(field, text, value) == NumberParse::Valid;
}

namespace panel {

void onNumberFieldNotification(NumberField field, std::uint32_t code) {
    PanelState& panelState = state();
    if (code == platform::kEditChange) {
        // Every keystroke is checked at once: an entry in the other field is settled first.
        if (panelState.hasActiveField && panelState.activeField != field) {
            commitActiveField();
            panelState.activeField = field;
        }
        if (!commitActiveField()) return;
        char text[kFieldTextSize];
        readField(field, text);
        std::int32_t value = 0;
        // Only a value in range reaches the brush; with no field active the text is the
        // panel's own and always valid.
        if (parseNumberText(field, text, value) != NumberParse::Valid) return;
        Brush* brush = currentBrush();
        if (brush == nullptr) return;
        if (field == NumberField::Size && panelState.sizeSliderOpen)
            brush->storeSize(value);  // the slider rebuilds the falloff when it closes
        else
            applyToBrush(field, value);
    } else if (code == platform::kEditSetFocusNote) {
        closeSlider();
        if ((panelState.hasActiveField && panelState.activeField == field) || commitActiveField()) {
            panelState.hasActiveField = true;
            panelState.activeField = field;
        }
    }
}

}  // namespace panel
}  // namespace smudra
