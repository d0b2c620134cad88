// The options panel's state, shared by the files that make up the panel (controls, number
// fields, slider button faces). Nothing outside the panel includes it.
#pragma once

#include <cstdint>

#include "core/ObjPtr.h"
#include "imaging/Pic.h"
#include "platform/Types.h"
#include "tools/DialogRoles.h"

namespace smudra::panel {

// Every control of the panel, in creation order.
enum class Role : std::uint8_t {
    ViewFrame,
    Ok,
    Cancel,
    Revert,
    ToolGroup,
    SizeLabel,
    PressureLabel,
    SizeField,
    PressureField,
    SizeSliderButton,
    PressureSliderButton,
    ReconstructionGroup,
    MethodList,
    Invert,
    ThawAll,
    Reconstruct,
    MethodLabel,
    Stylus,
    FreezeGroup,
    DisplayGroup,
    ShowFrozen,
    ShowImage,
    ShowMesh,
    MeshSizeList,
    MeshColourList,
    FreezeColourList,
    MeshSizeLabel,
    MeshColourLabel,
    FreezeColourLabel,
    ChannelLabel,
    ChannelList,
    Count
};
inline constexpr int kRoleCount = static_cast<int>(Role::Count);

struct PanelState {
    platform::WindowHandle mainWindow = nullptr;
    platform::WindowHandle controls[kRoleCount] = {};
    bool cancelShowsReset = false;
    bool sizeSliderOpen = false;
    bool pressureSliderOpen = false;
    bool channelsPresent = false;
    bool revertEnabled = false;
    bool stylusEnabled = false;
    bool reconstructEnabled = false;
    bool thawAllEnabled = false;
    bool customEntryShown = false;
    std::int32_t customEntryIndex = 1;  // 1 + number of channels
    bool hasActiveField = false;
    NumberField activeField = NumberField::Size;
    ObjPtr<Pic> normalFace;
    ObjPtr<Pic> pressedFace;
};

PanelState& state();

inline platform::WindowHandle control(Role role) { return state().controls[static_cast<int>(role)]; }

// The edit field and the slider button of a number field.
inline Role fieldRole(NumberField field) {
    return field == NumberField::Size ? Role::SizeField : Role::PressureField;
}
inline Role sliderButtonRole(NumberField field) {
    return field == NumberField::Size ? Role::SizeSliderButton : Role::PressureSliderButton;
}

// ---- Number fields (PanelNumbers.cpp) ------------------------------------------------------
// A command message from the size or pressure field: text changed or focus gained.
void onNumberFieldNotification(NumberField field, std::uint32_t code);

// ---- Slider button faces (PanelFaces.cpp) --------------------------------------------------
void releaseButtonFaces();
// Copies the normal or pressed face to (0, 0) of `context`.
void blitButtonFace(bool pressed, platform::ContextHandle context);

}  // namespace smudra::panel
