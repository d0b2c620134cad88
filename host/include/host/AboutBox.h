// The about box and window centring.
#pragma once

#include <cstdint>

#include "platform/Messages.h"
#include "platform/Types.h"

namespace smudra {

// Moves `window` (size, z-order and activation kept) so that its centre is the centre of
// `reference`'s outer rectangle, or of the screen rectangle of the dialog fonts when there is
// no reference. Halves truncate.
void centreWindow(platform::WindowHandle window, platform::WindowHandle reference);

// The about dialog's procedure: centred at initialisation, closed with 1 by OK or by a left,
// right or middle button press anywhere in it.
platform::MsgResult aboutDialogProc(platform::WindowHandle dialog, std::uint32_t message,
                                    platform::MsgWord word, platform::MsgLong param);

}  // namespace smudra
