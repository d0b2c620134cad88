// The brush of a run: size, pressure and the falloff table every dab reads.
#pragma once

#include <cstdint>

#include "mesh/MeshServices.h"
#include "core/Obj.h"

namespace smudra {

class Brush : public Obj {
public:
    static constexpr std::int32_t kMinSize = 1;
    static constexpr std::int32_t kMaxSize = 150;
    static constexpr std::int32_t kMinPressure = 1;
    static constexpr std::int32_t kMaxPressure = 100;

    // size is clamped into 1..150; pressure is taken as given. Builds the table.
    Brush(MeshServices& services, std::int32_t size, std::int32_t pressure);

    std::int32_t radius() const { return size / 2 + 5; }
    std::int32_t tableSize() const { return 2 * radius(); }

    // pressure := value and the setting follows; callers pass clamped values.
    void setPressure(std::int32_t value);
    // size := value and the setting follows; the outline is told, the table is not rebuilt.
    void storeSize(std::int32_t value);
    // storeSize, then rebuildFalloff.
    void setSize(std::int32_t value);
    void refreshSize() { setSize(size); }
    // Rebuilds the table when tableSize differs from the size it was built for.
    void rebuildFalloff();

    // True when 1 ≤ *value ≤ 150; otherwise moves *value to the nearer limit and answers false.
    static bool clampSize(std::int32_t* value);
    // The same for 1..100.
    static bool clampPressure(std::int32_t* value);

    // Weight at footprint row a, column b of the built table.
    float weightAt(std::int32_t a, std::int32_t b) const {
        return falloff[static_cast<std::ptrdiff_t>(a) * builtTableSize + b];
    }

    float* falloff = nullptr;  // builtTableSize² weights, row-major; null until built
    std::int32_t size = 64;
    std::int32_t pressure = 50;
    std::int32_t builtTableSize = 0;

protected:
    ~Brush() override;

private:
    MeshServices* services_;
};

}  // namespace smudra
