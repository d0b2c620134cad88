// The modifier keys as the modal loop saw them at the start of its current pass, so every part
// of one pass (tools, mesh, panel) agrees on them.
#pragma once

namespace smudra {

struct KeyState {
    bool altDown = false;
    bool shiftDown = false;
};

// The current pass's snapshot.
KeyState currentKeyState();

}  // namespace smudra
