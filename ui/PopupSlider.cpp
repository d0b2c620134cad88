// The popup slider's operations, until the slider lands.
#include "ui/PopupSlider.h"

namespace smudra {

// FIXME: do-nothing until the popup slider window replaces them; the slider is never open.
void createSlider(platform::WindowHandle /*mainWindow*/) {}
void popupSliderStage(std::int32_t /*stage*/) {}
void openSlider(NumberField /*field*/) {}
bool sliderFilter(const platform::Message& /*message*/) { return false; }
void finishSlider(bool /*cancel*/) {}
void hideSlider() {}

}  // namespace smudra
