// The freeze and thaw brushes: they paint the freeze mask per proxy pixel.
#include "mesh/Mesh.h"

namespace smudra {

void Mesh::freezeKernel(std::int32_t cursor, const Rect& pixels, float s) {
    if (pixels.width <= 0 || pixels.height <= 0) return;
    const std::int32_t d = brush->tableSize();
    const float q = s * 255.0f + 1.0f;  // 1 … 256: full strength clears a free pixel at once
    const std::int32_t width = pixels.width;
    Mask& mask = *freezeMask;
    std::uint8_t modified = mask.modified;
    std::uint8_t sameAsBase = mask.sameAsBase;
    bool someFrozen = mask.allFree == 0;
    // Branch-free per pixel so the row loop vectorises: writing an unchanged byte back is
    // harmless, and since a freeze only lowers bytes every changed byte is below 255.
    unsigned changed = 0;
    unsigned differs = 0;
    for (std::int32_t r = 0; r < pixels.height; ++r) {
        std::uint8_t* __restrict row = mask.row(pixels.y + r) + pixels.x;
        const std::uint8_t* __restrict baseRow = baseMask->row(pixels.y + r) + pixels.x;
        const float* __restrict weights = brush->falloff + cursor + r * d;
        for (std::int32_t t = 0; t < width; ++t) {
            const std::int32_t old = row[t];
            std::int32_t value = static_cast<std::int32_t>(static_cast<float>(old) - q * weights[t]);
            value = value < 0 ? 0 : value;
            row[t] = static_cast<std::uint8_t>(value);
            changed |= static_cast<unsigned>(value != old);
            differs |= static_cast<unsigned>(value != baseRow[t]);
        }
    }
    if (changed != 0) {
        modified = 1;
        someFrozen = true;
    }
    if (differs != 0) sameAsBase = 0;
    mask.modified = modified;
    mask.sameAsBase = sameAsBase;
    mask.allFree = someFrozen ? 0 : 1;
}

void Mesh::thawKernel(std::int32_t cursor, const Rect& pixels, float s) {
    if (pixels.width <= 0 || pixels.height <= 0) return;
    const std::int32_t d = brush->tableSize();
    const float q = s * 255.0f + 1.0f;
    const std::int32_t width = pixels.width;
    Mask& mask = *freezeMask;
    std::uint8_t modified = mask.modified;
    unsigned changed = 0;
    for (std::int32_t r = 0; r < pixels.height; ++r) {
        std::uint8_t* __restrict row = mask.row(pixels.y + r) + pixels.x;
        const std::uint8_t* __restrict baseRow = baseMask->row(pixels.y + r) + pixels.x;
        const float* __restrict weights = brush->falloff + cursor + r * d;
        for (std::int32_t t = 0; t < width; ++t) {
            const std::int32_t old = row[t];
            std::int32_t value = static_cast<std::int32_t>(static_cast<float>(old) + q * weights[t]);
            value = value > 255 ? 255 : value;
            changed |= static_cast<unsigned>(value != old);
            // A thaw never lifts the mask above the mask the run started from.
            const std::int32_t base = baseRow[t];
            row[t] = static_cast<std::uint8_t>(value > base ? base : value);
        }
    }
    if (changed != 0) modified = 1;
    mask.modified = modified;
}

}  // namespace smudra
