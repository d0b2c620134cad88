// The one way the mesh reaches anything outside plain memory, as small roles: the keys and the
// pen, the host's channels, the pictures and rendering, the preview view, the options panel and
// the brush outline. The dialog implements the roles it owns, the imaging the pictures. Every
// answer defaults to "nothing there", so a mesh works alone in tests.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>

#include "core/Rect.h"
#include "mesh/ChannelReader.h"

namespace smudra {

class Mesh;
class ViewTool;

// What the proxy picture tells the mesh about its geometry.
struct ProxyGeometry {
    std::int32_t width = 0;        // proxy picture width, pixels
    std::int32_t height = 0;       // proxy picture height, pixels
    Rect imageRect;                // the proxy's image rectangle
    std::int32_t scaleFactor = 1;  // proxy ↔ image scale factor
    bool magnified = false;        // true when the proxy enlarges the image
};

// Keys and pen, sampled elsewhere.
class MeshKeys {
public:
    virtual ~MeshKeys() = default;
    // Alt snapshot of the modal loop's current pass.
    virtual bool isAltDown() const { return false; }
    // Shift snapshot of the modal loop's current pass.
    virtual bool isShiftDown() const { return false; }
    // Asynchronous space-bar state; polled by the whole-mesh passes, which dispatch no messages.
    virtual bool isSpaceDown() const { return false; }
    // Pen pressure 0–255 stored by the pointer dispatch; -1 when there is no pen value.
    virtual std::int16_t penPressure() const { return -1; }
};

// Pictures and rendering (imaging).
class MeshPictures {
public:
    virtual ~MeshPictures() = default;
    // Refreshes whether the display is palette-indexed before pictures are built.
    virtual void refreshPaletteDisplay() {}
    // Creates mesh.proxyPic from the host document and reports its geometry; false when no
    // proxy could be built (the mesh then fails with the host-service-missing code).
    virtual bool buildProxy(Mesh& /*mesh*/, ProxyGeometry& /*geometry*/) { return false; }
    // Creates mesh.sourcePic (a 32-bit copy of the proxy) and mesh.displayPic (same size).
    // The mesh's handles release all three.
    virtual void buildPictures(Mesh& /*mesh*/) {}
    // Renders the cells (first column, first row, column count, row count) into displayPic.
    virtual void renderCells(Mesh& /*mesh*/, const Rect& /*cells*/) {}
    // Renders every cell, invalidates the whole view and, with paintNow, paints at once.
    virtual void renderAll(Mesh& /*mesh*/, bool /*paintNow*/) {}
};

// The preview view (ui).
class MeshView {
public:
    virtual ~MeshView() = default;
    virtual ViewTool* createView(Mesh& /*mesh*/) { return nullptr; }
    // Ends a view made by createView; reached through the mesh's ViewHandle.
    virtual void destroyView(ViewTool* /*view*/) {}
    // Invalidates the view over a rectangle of proxy pixels.
    virtual void invalidateView(const Rect& /*pixels*/) {}
    // The brush footprint changed; the view's cursor follows it.
    virtual void refreshViewCursor() {}
};

// The options panel and the settings it shows (ui).
class MeshPanel {
public:
    virtual ~MeshPanel() = default;
    // The panel's reconstruction method index (0..7); the settings start at 2.
    virtual std::int32_t reconstructionIndex() const { return 2; }
    virtual void setRevertEnabled(bool /*enabled*/) {}
    virtual void setReconstructEnabled(bool /*enabled*/) {}
    virtual void refreshEnabling() {}
    // The settings keep the brush values so the next run starts with them.
    virtual void storeBrushSize(std::int32_t /*size*/) {}
    virtual void storeBrushPressure(std::int32_t /*pressure*/) {}
};

// The brush outline (ui).
class MeshOutline {
public:
    virtual ~MeshOutline() = default;
    // The brush outline follows the footprint size (table size in pixels).
    virtual void outlineSizeChanged(std::int32_t /*tableSize*/) {}
};

// Ends a view through the view role that made it (the view's type is the dialog's).
struct ViewRelease {
    MeshView* views = nullptr;
    void operator()(ViewTool* view) const {
        assert(views != nullptr && "a held view knows the role that made it");
        if (views != nullptr) views->destroyView(view);
    }
};
using ViewHandle = std::unique_ptr<ViewTool, ViewRelease>;

// Every role of one run in one object, as the mesh holds it.
class MeshServices : public MeshKeys,
                     public MeshPictures,
                     public MeshView,
                     public MeshPanel,
                     public MeshOutline {
public:
    // The host's channels, for the freeze masks; by default none (no selection, no reads).
    virtual ChannelReader& channels();

    // A shared do-nothing instance for meshes built without services.
    static MeshServices& none();
};

}  // namespace smudra
