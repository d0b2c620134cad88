// The modifier keys and the left button as the modal loop saw them at the start of its current
// pass, so every part of one pass (tools, mesh, panel, keyboard) agrees on them. The dialog's
// loop stores the snapshot; outside a dialog every flag is false.
#pragma once

namespace smudra {

struct KeyState {
    bool altDown = false;
    bool shiftDown = false;
    bool leftButtonDown = false;
};

// The current pass's snapshot.
KeyState currentKeyState();
// Stored by the modal loop once per pass (and cleared when the dialog ends).
void setKeyState(const KeyState& keys);

}  // namespace smudra
