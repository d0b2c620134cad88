// The popup slider of the size and pressure fields: a popup owned by the main window, opened by
// the options panel and fed every message of the modal loop while it is open.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "platform/Window.h"
#include "tools/DialogRoles.h"

namespace smudra {

// With the main window: the pictures and the hidden popup window.
void createSlider(platform::WindowHandle mainWindow);
// Module stages: 1 registers the class; 2 releases pictures and window, unregisters the class;
// 5 redraws the pictures.
void popupSliderStage(std::int32_t stage);
// Opens the slider under the field's slider button.
void openSlider(NumberField field);
// True when the message was the slider's; false at once while the slider is closed.
bool sliderFilter(const platform::Message& message);
// Ends the interaction, keeping the value or (cancel) restoring the one it started from.
void finishSlider(bool cancel);
// Hides the window, releases the capture and marks the slider closed.
void hideSlider();

}  // namespace smudra
