// The faces of the two slider buttons beside the number fields: a small raised button with a
// right-pointing triangle, and its pressed form, drawn in the dialog palette.
#include "imaging/Palette.h"
#include "imaging/Pic.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/OptionsPanel.h"
#include "PanelState.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace {

// Palette entries of the interface colours the faces use (154 + interface colour).
constexpr std::uint8_t kFace = 155;
constexpr std::uint8_t kLight = 156;
constexpr std::uint8_t kShadow = 162;
constexpr std::uint8_t kPressedEdge = 166;
constexpr std::uint8_t kDark = 169;

void drawFace(Pic& face, std::int32_t w, std::int32_t h, bool pressed) {
    face.fillRect(Rect{0, 0, face.width, face.height}, kFace);
    face.drawLine(0, 0, w - 2, 0, kLight);
    face.drawLine(w - 1, 0, w - 1, h - 1, kShadow);
    face.drawLine(0, h - 1, w - 1, h - 1, kShadow);
    face.drawLine(0, 1, w - 2, 1, kDark);
    face.drawLine(w - 2, 1, w - 2, h - 2, kDark);
    face.drawLine(0, h - 2, w - 2, h - 2, kDark);
    const std::uint8_t inner = pressed ? kPressedEdge : kShadow;
    face.drawLine(0, 2, w - 3, 2, inner);
    face.drawLine(0, 2, 0, h - 3, inner);
    if (!pressed) {
        face.drawLine(1, h - 3, w - 3, h - 3, kLight);
        face.drawLine(w - 3, 3, w - 3, h - 3, kLight);
    }
    // The triangle moves one pixel right and down when pressed, as the face sinks in.
    const std::int32_t shift = pressed ? 1 : 0;
    for (std::int32_t k = 0; k < 3; ++k)
        face.drawLine(5 + k + shift, 5 + k + shift, 5 + k + shift, 10 - k + shift, kDark);
}

ObjPtr<Pic> makeFace(std::int32_t w, std::int32_t h, bool pressed) {
    ObjPtr<Pic> face(new Pic(isPaletteDisplay()));
    face->createIndexed(Rect{0, 0, w, h});
    drawFace(*face, w, h, pressed);
    return face;
}

}  // namespace

void drawButtonFaces() {
    panel::PanelState& panelState = panel::state();
    const Rect& button = dialogState().layout.w[kLayoutSizeSliderButton];
    if (button.width <= 0 || button.height <= 0) return;
    panelState.normalFace = makeFace(button.width, button.height, false);
    panelState.pressedFace = makeFace(button.width, button.height, true);
}

namespace panel {

void releaseButtonFaces() {
    state().normalFace.reset();
    state().pressedFace.reset();
}

void blitButtonFace(bool pressed, platform::ContextHandle context) {
    const Pic* face = pressed ? state().pressedFace.get() : state().normalFace.get();
    if (face == nullptr || context == nullptr) return;
    const Rect& button = dialogState().layout.w[kLayoutSizeSliderButton];
    face->blitTo(Rect{0, 0, button.width, button.height}, Rect{0, 0, button.width, button.height}, context);
}

}  // namespace panel
}  // namespace smudra
