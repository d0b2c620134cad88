// The modal loop's per-pass key snapshot.
#include "tools/KeyState.h"

namespace smudra {
namespace {

constinit KeyState gKeys{};

}  // namespace

KeyState currentKeyState() { return gKeys; }
void setKeyState(const KeyState& keys) { gKeys = keys; }

}  // namespace smudra
