// The filtering run's mesh and apply steps over the real mesh and imaging: the services through
// which a run's mesh reaches the host record, the keyboard and the settings, and the hooks that
// put them into the run. The plug-in compiles this in whole; its static registration installs
// the hooks when the library is loaded.
#pragma once

#include <cstdint>

#include "module/ParamBlock.h"
#include "imaging/ImagingServices.h"
#include "mesh/Mesh.h"

struct FilterRecord;

namespace smudra {

// The services of the mesh of a filtering run. Input state comes from the platform's
// asynchronous key state: until the modal loop samples its own per-pass snapshot, that is the
// only state there is. The view, panel and outline hooks stay the do-nothing defaults.
class RunServices : public ImagingServices {
public:
    bool isAltDown() const override;
    bool isShiftDown() const override;
    bool isSpaceDown() const override;
    // The settings' reconstruction method index.
    std::int32_t reconstructionIndex() const override;
    // The record of the entry-point call in progress.
    const FilterRecord* filterRecord() const override;

    bool isPaletteDisplay() const override;
    // The view rectangle of the dialog at its default size.
    Rect previewArea() const override;
    // Colour and mesh-size indices from the settings.
    RenderSettings renderSettings() const override;

    // The settings follow the brush, so the next run starts with the same size and pressure.
    void storeBrushSize(std::int32_t size) override;
    void storeBrushPressure(std::int32_t pressure) override;
};

// The services every mesh of this module is built with (one instance per loaded module).
RunServices& runServices();

// What a new mesh starts from: display flags, pen pressure and brush from the settings, the
// filter case from the record (1 without one).
MeshSettings meshSettingsFor(const ParamBlock& settings, const FilterRecord* record);

// Puts the mesh hooks (createMesh … releaseMesh), applyMesh and isShiftDown into gRunSteps.
// The dialog and tool hooks are left as they are.
void installRunSteps();

}  // namespace smudra
