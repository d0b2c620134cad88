// The 60-byte settings block handed back by the host, as the plug-in repairs it at stage 1.
//   - after the repair every field lies in its range: a known brush tool, pressure 1-100, size
//     1-150, list indices inside their lists, flags 0 or 1, a window rectangle that is either
//     inside the limits (all zero when it was not);
//   - the repair changes nothing on a second pass, and a block already in range passes as it is.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "module/ParamBlock.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool inRange(const smudra::ParamBlock& s) {
    using namespace smudra;
    const bool knownTool = std::find(std::begin(kBrushToolIdsInOrder), std::end(kBrushToolIdsInOrder), s.toolId) !=
                           std::end(kBrushToolIdsInOrder);
    const auto flag = [](std::int32_t value) { return value == 0 || value == 1; };
    const bool flags = flag(s.showFrozen) && flag(s.showImage) && flag(s.showMesh) && flag(s.usePenPressure);
    const bool window = s.windowX >= -kMaxWindowCoordinate && s.windowX <= kMaxWindowCoordinate &&
                        s.windowY >= -kMaxWindowCoordinate && s.windowY <= kMaxWindowCoordinate &&
                        s.windowWidth >= 0 && s.windowWidth <= kMaxWindowExtent && s.windowHeight >= 0 &&
                        s.windowHeight <= kMaxWindowExtent;
    return knownTool && flags && window && s.brushPressure >= kMinBrushPressure &&
           s.brushPressure <= kMaxBrushPressure && s.brushSize >= kMinBrushSize && s.brushSize <= kMaxBrushSize &&
           s.reconstructionIndex >= 0 && s.reconstructionIndex < kReconstructionMethods && s.meshSizeIndex >= 0 &&
           s.meshSizeIndex < kMeshSizes && s.meshColourIndex >= 0 && s.meshColourIndex < kColours &&
           s.freezeColourIndex >= 0 && s.freezeColourIndex < kColours;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    smudra::ParamBlock block{};
    std::memcpy(&block, data, std::min(size, sizeof block));
    const bool wasInRange = inRange(block);
    const smudra::ParamBlock before = block;
    smudra::clampParamBlock(block);
    FUZZ_CHECK(inRange(block), "a repaired block has a field out of range");
    if (wasInRange) FUZZ_CHECK(std::memcmp(&block, &before, sizeof block) == 0, "a block in range was changed");
    const smudra::ParamBlock once = block;
    smudra::clampParamBlock(block);
    FUZZ_CHECK(std::memcmp(&block, &once, sizeof block) == 0, "a second repair changed the block");
    return 0;
}
