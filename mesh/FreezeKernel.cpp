// The freeze and thaw brushes: they paint the freeze mask per proxy pixel.
#include "mesh/DabKernels.h"

namespace smudra {

MaskChange freezeKernel(const MaskPlane& mask, const MaskView& base, const WeightView& weights,
                        const Rect& pixels, float strength) {
    MaskChange change;
    if (pixels.width <= 0 || pixels.height <= 0) return change;
    const std::int32_t d = weights.tableSize;
    const float q = strength * 255.0f + 1.0f;  // 1 … 256: full strength clears a free pixel at once
    const std::int32_t width = pixels.width;
    // Branch-free per pixel so the row loop vectorises: writing an unchanged byte back is
    // harmless, and since a freeze only lowers bytes every changed byte is below 255.
    unsigned changed = 0;
    unsigned differs = 0;
    for (std::int32_t r = 0; r < pixels.height; ++r) {
        std::uint8_t* __restrict row = mask.row(pixels.y + r) + pixels.x;
        const std::uint8_t* __restrict baseRow = base.row(pixels.y + r) + pixels.x;
        const float* __restrict rowWeights = weights.first + r * d;
        for (std::int32_t t = 0; t < width; ++t) {
            const std::int32_t old = row[t];
            std::int32_t value =
                static_cast<std::int32_t>(static_cast<float>(old) - q * rowWeights[t]);
            value = value < 0 ? 0 : value;
            row[t] = static_cast<std::uint8_t>(value);
            changed |= static_cast<unsigned>(value != old);
            differs |= static_cast<unsigned>(value != baseRow[t]);
        }
    }
    // Nothing limits a freeze, so every byte the brush moved changed.
    change.changed = changed != 0;
    change.brushed = change.changed;
    change.differsFromBase = differs != 0;
    return change;
}

MaskChange thawKernel(const MaskPlane& mask, const MaskView& base, const WeightView& weights,
                      const Rect& pixels, float strength) {
    MaskChange change;
    if (pixels.width <= 0 || pixels.height <= 0) return change;
    const std::int32_t d = weights.tableSize;
    const float q = strength * 255.0f + 1.0f;
    const std::int32_t width = pixels.width;
    unsigned brushed = 0;
    unsigned changed = 0;
    for (std::int32_t r = 0; r < pixels.height; ++r) {
        std::uint8_t* __restrict row = mask.row(pixels.y + r) + pixels.x;
        const std::uint8_t* __restrict baseRow = base.row(pixels.y + r) + pixels.x;
        const float* __restrict rowWeights = weights.first + r * d;
        for (std::int32_t t = 0; t < width; ++t) {
            const std::int32_t old = row[t];
            std::int32_t value =
                static_cast<std::int32_t>(static_cast<float>(old) + q * rowWeights[t]);
            value = value > 255 ? 255 : value;
            // Differences gather as XORs, which the vectorised loop ORs together cheaply.
            brushed |= static_cast<unsigned>(value ^ old);
            // A thaw never lifts the mask above the mask the run started from.
            const std::int32_t limit = baseRow[t];
            value = value > limit ? limit : value;
            row[t] = static_cast<std::uint8_t>(value);
            changed |= static_cast<unsigned>(value ^ old);
        }
    }
    change.brushed = brushed != 0;
    change.changed = changed != 0;
    return change;
}

}  // namespace smudra
