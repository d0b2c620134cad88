// The mesh's picture and render hooks: the proxy and the two pictures built for a run, the
// preview renderer run over the mesh, and the apply of the mesh to the host's channels. The
// view, panel and input hooks stay with whoever derives from this for the dialog.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "imaging/Renderer.h"
#include "mesh/MeshServices.h"

struct FilterRecord;

namespace smudra {

// What the preview shows and in which colours: the run's display settings, which become the
// renderer's parameters on every render.
struct RenderSettings {
    bool showFrozen = true;   // tint frozen pixels
    bool showImage = true;    // with showMesh off the image is always shown
    bool showMesh = false;    // draw the mesh lines
    std::int32_t freezeColourIndex = 0;  // into "Röd;Gul;Grön;Cyan;Blå;Magenta;Grå"
    std::int32_t meshColourIndex = 6;
    std::int32_t meshSizeIndex = 1;      // 0, 1, 2: mesh lines every 4, 8 or 16 pixels
};

class ImagingServices : public MeshServices {
public:
    // The record of the host call in progress, for the proxy and the channel reads; null
    // without a host.
    virtual const FilterRecord* filterRecord() const { return nullptr; }
    // The freeze masks read the host's channels through the same record.
    ChannelReader& channels() override;

    void refreshPaletteDisplay() override;
    // Builds mesh.proxyPic from filterRecord() for previewArea(); false without a record.
    bool buildProxy(Mesh& mesh, ProxyGeometry& geometry) override;
    // sourcePic: a 32-bit copy of the proxy with its scale factor and transparency flag;
    // displayPic: the same size with the proxy's scale factor and magnified flag.
    void buildPictures(Mesh& mesh) override;
    void renderCells(Mesh& mesh, const Rect& cells) override;
    // Every cell; then the whole view is invalidated and, with paintNow, painted.
    void renderAll(Mesh& mesh, bool paintNow) override;

    // ---- What imaging asks of the dialog ---------------------------------------------------
    // Whether the display is palette-indexed (component order and the renderer's path).
    virtual bool isPaletteDisplay() const { return false; }
    // Width and height of the largest preview area, in screen pixels.
    virtual Rect previewArea() const { return Rect{0, 0, 600, 500}; }
    virtual RenderSettings renderSettings() const { return {}; }
    // Has the view paint the invalidated area at once.
    virtual void paintView() {}

    bool paletteDisplay() const { return paletteDisplay_; }

private:
    bool paletteDisplay_ = false;
    RecordChannelReader channels_;
};

// The renderer's view of a mesh whose pictures are built, shown as the settings say. `valid` is
// false when the mesh has no matching pictures, grid or mask.
RenderParams renderParamsFor(const Mesh& mesh, const RenderSettings& settings,
                             bool paletteDisplay, bool& valid);

// Warps every targeted, writable channel of the record's document by the mesh (the grid and
// the display picture's scale); `resultCode` is the run's. The busy-cursor hook, when given,
// brackets the channel loop. Throws ErrData as the apply does.
void applyMesh(Mesh& mesh, FilterRecord& record, std::int16_t& resultCode,
               void (*setBusyCursor)(bool on) = nullptr);

}  // namespace smudra
