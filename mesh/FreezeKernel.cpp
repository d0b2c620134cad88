// The freeze and thaw brushes: they paint the freeze mask per proxy pixel.
#include "mesh/Mesh.h"

namespace smudra {

void Mesh::freezeKernel(std::int32_t cursor, const Rect& pixels, float s) {
    if (pixels.width <= 0 || pixels.height <= 0) return;
    const std::int32_t d = brush->tableSize();
    const float q = s * 255.0f + 1.0f;  // 1 … 256: full strength clears a free pixel at once
    Mask& mask = *freezeMask;
    std::uint8_t modified = mask.modified;
    std::uint8_t sameAsBase = mask.sameAsBase;
    bool someFrozen = mask.allFree == 0;
    for (std::int32_t r = 0; r < pixels.height; ++r) {
        std::uint8_t* row = mask.row(pixels.y + r) + pixels.x;
        const std::uint8_t* baseRow = baseMask->row(pixels.y + r) + pixels.x;
        const float* weights = brush->falloff + cursor + r * d;
        for (std::int32_t t = 0; t < pixels.width; ++t) {
            const std::int32_t old = row[t];
            std::int32_t value = static_cast<std::int32_t>(static_cast<float>(old) - q * weights[t]);
            if (value < 0) value = 0;
            if (value != old) {
                row[t] = static_cast<std::uint8_t>(value);
                modified = 1;
                if (value != 255) someFrozen = true;
            }
            if (row[t] != baseRow[t]) sameAsBase = 0;
        }
    }
    mask.modified = modified;
    mask.sameAsBase = sameAsBase;
    mask.allFree = someFrozen ? 0 : 1;
}

void Mesh::thawKernel(std::int32_t cursor, const Rect& pixels, float s) {
    if (pixels.width <= 0 || pixels.height <= 0) return;
    const std::int32_t d = brush->tableSize();
    const float q = s * 255.0f + 1.0f;
    Mask& mask = *freezeMask;
    std::uint8_t modified = mask.modified;
    for (std::int32_t r = 0; r < pixels.height; ++r) {
        std::uint8_t* row = mask.row(pixels.y + r) + pixels.x;
        const std::uint8_t* baseRow = baseMask->row(pixels.y + r) + pixels.x;
        const float* weights = brush->falloff + cursor + r * d;
        for (std::int32_t t = 0; t < pixels.width; ++t) {
            const std::int32_t old = row[t];
            std::int32_t value = static_cast<std::int32_t>(static_cast<float>(old) + q * weights[t]);
            if (value > 255) value = 255;
            if (value != old) {
                row[t] = static_cast<std::uint8_t>(value);
                modified = 1;
            }
            // A thaw never lifts the mask above the mask the run started from.
            if (row[t] > baseRow[t]) row[t] = baseRow[t];
        }
    }
    mask.modified = modified;
}

}  // namespace smudra
