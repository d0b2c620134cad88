// Brush size, pressure and the falloff table (1 − d²/r²)² over the footprint square.
#include "mesh/Brush.h"

namespace smudra {

Brush::Brush(MeshServices& services, std::int32_t size, std::int32_t pressure)
    : size(size), pressure(pressure), services_(&services) {
    clampSize(&this->size);
    // A constructor that throws runs no destructor: the table built before the outline or the
    // view failed to follow it would be lost.
    try {
        rebuildFalloff();
    } catch (...) {
        freeBlock(falloff);
        throw;
    }
}

Brush::~Brush() { freeBlock(falloff); }

void Brush::setPressure(std::int32_t value) {
    pressure = value;
    services_->storeBrushPressure(value);
}

void Brush::storeSize(std::int32_t value) {
    size = value;
    services_->storeBrushSize(value);
    services_->outlineSizeChanged(tableSize());
}

void Brush::setSize(std::int32_t value) {
    storeSize(value);
    rebuildFalloff();
}

void Brush::rebuildFalloff() {
    const std::int32_t d = tableSize();
    if (d == builtTableSize) return;
    // The old table goes first: if the new allocation fails, destroying the brush later must
    // not free anything twice.
    freeBlock(falloff);
    falloff = nullptr;
    falloff = static_cast<float*>(allocBlock(sizeof(float) * static_cast<std::size_t>(d) * d));

    const std::int32_t r = radius();
    const float q = static_cast<float>(r * r);
    const float k = 1.0f / (q * q);
    for (std::int32_t a = 0; a < d; ++a) {
        // Squared distance of the pixel centre from the footprint centre; exact in floats.
        const float fi = static_cast<float>(a - r) + 0.5f;
        for (std::int32_t b = 0; b < d; ++b) {
            const float fj = static_cast<float>(b - r) + 0.5f;
            const float dist = fi * fi + fj * fj;
            float weight = 0.0f;
            if (dist <= q) {
                const float t = q - dist;
                weight = t * t * k;
            }
            falloff[static_cast<std::ptrdiff_t>(a) * d + b] = weight;
        }
    }
    services_->outlineSizeChanged(d);
    services_->refreshViewCursor();
    builtTableSize = d;
}

bool Brush::clampSize(std::int32_t* value) {
    if (*value > kMaxSize) {
        *value = kMaxSize;
        return false;
    }
    if (*value < kMinSize) {
        *value = kMinSize;
        return false;
    }
    return true;
}

bool Brush::clampPressure(std::int32_t* value) {
    if (*value > kMaxPressure) {
        *value = kMaxPressure;
        return false;
    }
    if (*value < kMinPressure) {
        *value = kMinPressure;
        return false;
    }
    return true;
}

}  // namespace smudra
