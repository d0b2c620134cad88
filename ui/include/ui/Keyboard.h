// The dialog's keyboard: tool letters, brush-size brackets, Enter and Escape, the Tab order over
// the options panel and the arrow keys in a number field. The message pump offers every message
// to keyFilter before anything else; a message it consumes is neither translated nor dispatched.
#pragma once

#include <cstdint>

#include "platform/Window.h"
#include "ui/OptionsPanel.h"

namespace smudra {

// True when the keyboard consumed `message`. Nothing is consumed while the left button is down.
bool keyFilter(const platform::Message& message);

// A typed character (or, with `arrowKey`, the Up or Down key code) as a dialog command; true
// when consumed.
bool keyCommand(std::uint32_t code, bool arrowKey = false);

// Tab (forward) or Shift+Tab (backward) over the panel's controls; false while a popup slider
// is open.
bool tabMove(bool backward);

// Steps the active number field by `delta` (×10 while Shift is held) when the result is in range.
void stepNumber(std::int32_t delta);

// What the Tab order needs to know of the panel's state.
struct TabFlags {
    bool stylusEnabled = true;
    bool reconstructEnabled = true;
    bool revertEnabled = true;
    bool thawAllEnabled = true;
    bool channelsPresent = true;
};
// The control Tab (or Shift+Tab) moves the focus to from `from`: the first usable candidate of
// the order table. Any control outside the order (None) goes to OK.
PanelControl nextTabStop(PanelControl from, bool backward, const TabFlags& flags);

}  // namespace smudra
