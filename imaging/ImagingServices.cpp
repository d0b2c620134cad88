// The mesh's picture and render hooks over Pic, the renderer and the apply.
#include "imaging/ImagingServices.h"

#include "imaging/ApplyRun.h"
#include "imaging/Pic.h"
#include "mesh/Mesh.h"
#include "sdk/FilterRecord.h"

namespace smudra {

// Rebuilds the reader from the current filter record on every call and returns a reference to the
// member. A reference kept from an earlier call therefore sees the reader replaced by the next
// call.
ChannelReader& ImagingServices::channels() {
    channels_ = RecordChannelReader(filterRecord());
    return channels_;
}

// Caches the flag. buildProxy and buildPictures construct every Pic with the cached value, so
// refresh it before they run.
void ImagingServices::refreshPaletteDisplay() { paletteDisplay_ = isPaletteDisplay(); }

// Returns false only when there is no filter record. Otherwise it builds the proxy at the preview
// area's size and copies its geometry out, and any error thrown by Pic::buildProxy propagates to
// the caller.
bool ImagingServices::buildProxy(Mesh& mesh, ProxyGeometry& geometry) {
    const FilterRecord* record = filterRecord();
    if (record == nullptr) return false;
    // Held by the mesh from here on, so a failing build is released with it.
    mesh.proxyPic = ObjHandle<Pic>(new Pic(paletteDisplay_));
    const Rect area = previewArea();
    mesh.proxyPic->buildProxy(*record, area.width, area.height);
    const Pic& proxy = *mesh.proxyPic;
    geometry.width = proxy.width;
    geometry.height = proxy.height;
    geometry.imageRect = proxy.imageRect;
    geometry.scaleFactor = proxy.scaleFactor;
    geometry.magnified = proxy.magnified != 0;
    return true;
}

// Needs buildProxy to have run first and does nothing without a proxy. The source becomes a 32-bit
// copy of the proxy. The display gets only memory and geometry, left as allocation cleared it, for
// the renderer to fill.
void ImagingServices::buildPictures(Mesh& mesh) {
    if (mesh.proxyPic == nullptr) return;
    const Pic& proxy = *mesh.proxyPic;
    const Rect whole{0, 0, proxy.width, proxy.height};
    mesh.sourcePic = ObjHandle<Pic>(new Pic(paletteDisplay_));
    mesh.sourcePic->createDib(32, whole);
    mesh.sourcePic->copyRect(proxy, whole, whole);
    mesh.sourcePic->scaleFactor = proxy.scaleFactor;
    mesh.sourcePic->hasTransparency = proxy.hasTransparency;
    mesh.sourcePic->imageRect = proxy.imageRect;
    mesh.displayPic = ObjHandle<Pic>(new Pic(paletteDisplay_));
    mesh.displayPic->createDib(32, whole);
    mesh.displayPic->scaleFactor = proxy.scaleFactor;
    mesh.displayPic->magnified = proxy.magnified;
    mesh.displayPic->imageRect = proxy.imageRect;
}

RenderParams renderParamsFor(const Mesh& mesh, const RenderSettings& settings,
                             bool paletteDisplay, bool& valid) {
    RenderParams params;
    const Pic* source = mesh.sourcePic.get();
    const Pic* display = mesh.displayPic.get();
    // The renderer reads the source and writes the display with one shared width, height and
    // stride, so any mismatch, missing memory or non-32-bit picture makes the params invalid.
    valid = source != nullptr && display != nullptr && mesh.grid != nullptr && source->pixels != nullptr &&
            display->pixels != nullptr && source->bitsPerPixel == 32 && display->bitsPerPixel == 32 &&
            source->width == display->width && source->height == display->height &&
            source->stride == display->stride;
    if (!valid) return params;
    params.grid = mesh.grid;
    params.gridWidth = mesh.gridWidth;
    params.gridHeight = mesh.gridHeight;
    params.source = source->pixels;
    params.display = display->pixels;
    params.width = display->width;
    params.height = display->height;
    params.stride = display->stride;
    params.order = ComponentOrder{source->redPosition, source->greenPosition, source->bluePosition,
                                  source->alphaPosition};
    params.sourceHasTransparency = source->hasTransparency != 0;
    // The freeze mask is optional; without it the mask fields keep their default values.
    if (mesh.freezeMask != nullptr) {
        params.freezeMask = mesh.freezeMask->data;
        params.maskWidth = mesh.freezeMask->width;
        params.maskHeight = mesh.freezeMask->height;
        params.maskAllFree = mesh.freezeMask->allFree != 0;
    }
    params.showFrozen = settings.showFrozen;
    params.showImage = settings.showImage;
    params.showMesh = settings.showMesh;
    params.transparencyLocked = mesh.transparencyLocked != 0;
    params.paletteDisplay = paletteDisplay;
    colourForIndex(settings.freezeColourIndex, params.freezeColour);
    colourForIndex(settings.meshColourIndex, params.meshColour);
    params.meshSizeIndex = settings.meshSizeIndex;
    return params;
}

void ImagingServices::renderCells(Mesh& mesh, const Rect& cells) {
    bool valid = false;
    const RenderParams params = renderParamsFor(mesh, renderSettings(), paletteDisplay_, valid);
    // When the params are invalid, nothing is drawn and nothing is reported.
    if (valid) smudra::renderCells(params, cells);
}

void ImagingServices::renderAll(Mesh& mesh, bool paintNow) {
    // Cells span one less than the grid on each side, so a 9 by 7 grid renders Rect{0, 0, 8, 6}.
    renderCells(mesh, Rect{0, 0, mesh.gridWidth - 1, mesh.gridHeight - 1});
    if (mesh.displayPic != nullptr) invalidateView(Rect{0, 0, mesh.displayPic->width, mesh.displayPic->height});
    if (paintNow) paintView();
}

void applyMesh(Mesh& mesh, FilterRecord& record, std::int16_t& resultCode, void (*setBusyCursor)(bool on)) {
    // Defaults to scale 1 and not magnified when there is no display picture.
    ApplyGrid grid{mesh.grid, mesh.gridWidth, mesh.gridHeight, 1, false};
    if (mesh.displayPic != nullptr) {
        grid.scaleFactor = mesh.displayPic->scaleFactor;
        grid.magnified = mesh.displayPic->magnified != 0;
    }
    // An empty or missing grid returns without calling applyGrid, so resultCode is left as the
    // caller set it.
    if (grid.grid == nullptr || grid.gridWidth <= 0 || grid.gridHeight <= 0) return;
    applyGrid(record, grid, resultCode, setBusyCursor);
}

}  // namespace smudra
