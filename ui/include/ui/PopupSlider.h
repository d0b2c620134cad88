// The popup slider of the size and pressure fields: opened by the options panel, fed every
// message of the modal loop while it is open.
#pragma once

#include "platform/Window.h"
#include "ui/OptionsPanel.h"

namespace smudra {

// Opens the slider under the field's slider button.
void openSlider(NumberField field);
// True when the message was the slider's; false at once while the slider is closed.
bool sliderFilter(const platform::Message& message);
// Ends the interaction, keeping the value or (cancel) restoring the one it started from.
void finishSlider(bool cancel);
// Hides the window, releases the capture and marks the slider closed.
void hideSlider();

}  // namespace smudra
