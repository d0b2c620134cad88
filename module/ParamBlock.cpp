// Defaults, range repair and the saved window rectangle of the settings.
#include "module/ParamBlock.h"

#include <algorithm>
#include <iterator>

namespace smudra {

void loadDefaults(ParamBlock& settings) {
    settings.toolId = kDefaultToolId;
    settings.brushPressure = 50;
    settings.brushSize = 64;
    settings.reconstructionIndex = 2;  // "Stram"
    settings.meshSizeIndex = 1;        // "Mellan"
    settings.meshColourIndex = 6;      // "Grå"
    settings.freezeColourIndex = 0;    // "Röd"
    settings.showFrozen = 1;
    settings.showImage = 1;
    settings.showMesh = 0;
    settings.usePenPressure = 0;
}

void clampParamBlock(ParamBlock& settings) {
    // The indices select entries of fixed lists; a value from a damaged block must never index
    // past them.
    settings.brushPressure = std::clamp(settings.brushPressure, kMinBrushPressure, kMaxBrushPressure);
    settings.brushSize = std::clamp(settings.brushSize, kMinBrushSize, kMaxBrushSize);
    settings.reconstructionIndex = std::clamp(settings.reconstructionIndex, 0, kReconstructionMethods - 1);
    settings.meshSizeIndex = std::clamp(settings.meshSizeIndex, 0, kMeshSizes - 1);
    settings.meshColourIndex = std::clamp(settings.meshColourIndex, 0, kColours - 1);
    settings.freezeColourIndex = std::clamp(settings.freezeColourIndex, 0, kColours - 1);
    for (std::int32_t* flag : {&settings.showFrozen, &settings.showImage, &settings.showMesh,
                               &settings.usePenPressure})
        *flag = *flag != 0 ? 1 : 0;

    // Another host may hand anything: the tool id picks a brush, and the window rectangle
    // is added up and placed on the screen.
    if (std::find(std::begin(kBrushToolIdsInOrder), std::end(kBrushToolIdsInOrder), settings.toolId) ==
        std::end(kBrushToolIdsInOrder))
        settings.toolId = kDefaultToolId;
    const auto within = [](std::int32_t value, std::int32_t low, std::int32_t high) {
        return value >= low && value <= high;
    };
    if (!within(settings.windowX, -kMaxWindowCoordinate, kMaxWindowCoordinate) ||
        !within(settings.windowY, -kMaxWindowCoordinate, kMaxWindowCoordinate) ||
        !within(settings.windowWidth, 0, kMaxWindowExtent) ||
        !within(settings.windowHeight, 0, kMaxWindowExtent)) {
        settings.windowX = settings.windowY = settings.windowWidth = settings.windowHeight = 0;
    }
}

bool savedWindowRect(Rect& rect) {
    if (gSettings.windowWidth == 0 || gSettings.windowHeight == 0) return false;
    rect = Rect{gSettings.windowX, gSettings.windowY, gSettings.windowWidth, gSettings.windowHeight};
    return true;
}

}  // namespace smudra
