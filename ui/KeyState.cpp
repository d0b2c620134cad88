// The modifier keys of the current pass.
#include "ui/KeyState.h"

#include "platform/Messages.h"
#include "platform/Window.h"

namespace smudra {

// FIXME: until the main window's modal loop keeps its per-pass snapshot, the keys are sampled
// from the asynchronous key state at every call, as the run always did.
KeyState currentKeyState() {
    KeyState keys;
    keys.altDown = (platform::getAsyncKeyState(platform::kKeyAlt) & 0x8000) != 0;
    keys.shiftDown = (platform::getAsyncKeyState(platform::kKeyShift) & 0x8000) != 0;
    return keys;
}

}  // namespace smudra
