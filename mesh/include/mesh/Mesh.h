// The distortion mesh: the state of one filtering run. A grid of (dx, dy) displacements in
// proxy pixels, one node every 4 pixels, with freeze masks, one level of undo, the pictures
// and the brush. The dab kernels that edit it are free functions over its views (DabKernels.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/Rect.h"
#include "mesh/AnchorFrame.h"
#include "mesh/Brush.h"
#include "mesh/DabKernels.h"
#include "mesh/Mask.h"
#include "mesh/MeshServices.h"
#include "core/BlockArray.h"
#include "core/Obj.h"
#include "core/ObjHandle.h"
#include "core/ObjPtr.h"

struct ChannelDesc;

namespace smudra {

class Pic;
class ViewTool;

// What a dab does (the mesh's `mode`).
struct DabMode {
    enum : std::int32_t {
        Warp = 1,
        Reconstruct = 2,
        Pucker = 3,
        Bloat = 4,
        Freeze = 12,
        Thaw = 13,
        TwirlCounterClockwise = 14,
        TwirlClockwise = 15,
        Reflect = 16,
        ShiftPixels = 17,
    };
};

// Reconstruction codes, reached from the method index through Mesh::reconstructionCode.
struct ReconstructionCode {
    enum : std::int32_t {
        Revert = 2,
        Rigid = 5,
        Stiff = 6,
        Smooth = 7,
        Loose = 8,
        Displace = 9,
        Amplitwist = 10,
        Affine = 11,
    };
};

// The settings a mesh starts from. What the preview shows is the renderer's to know, not the
// mesh's.
struct MeshSettings {
    std::int32_t usePenPressure = 0;
    std::int32_t brushSize = 64;
    std::int32_t brushPressure = 50;
    std::int32_t filterCase = 1;  // the host's filter case; 6 and 7 lock transparency
};

// Where one dab lands: its node window and pixel window with their weight cursors.
struct DabWindows {
    Rect nodes;                   // node columns and rows; may be empty or negative
    Rect pixels;                  // proxy pixels, clipped to the picture
    std::int32_t nodeCursor = 0;  // falloff entry of the window's first node
    std::int32_t pixelCursor = 0; // falloff entry of the window's first pixel
    bool missed = false;          // the footprint does not reach the picture
};

class Mesh : public Obj {
public:
    static constexpr std::int32_t kSpacing = kNodeSpacing;

    // Services must outlive the mesh; null means the do-nothing services.
    explicit Mesh(MeshServices* services = nullptr, const MeshSettings& settings = {});

    MeshServices& services() const { return *services_; }

    // ---- Building -------------------------------------------------------------------------
    // Builds proxy and pictures through the services, then the geometry, renders the preview
    // and creates the brush from the settings.
    void initForImage();
    // The geometry for a proxy of the given size: grid and undo grid, the three masks (the
    // base one from the host selection), cleared grid and first undo snapshot. No pictures.
    void setupGeometry(const ProxyGeometry& proxy);
    // Replaces the brush by a new one (size clamped, pressure as given).
    void createBrush(std::int32_t size, std::int32_t pressure);
    // The view through the services' view role, once; kept in `view`.
    void createView();
    // Holds `created` as the mesh's view, ended through the services' view role.
    ViewHandle holdView(ViewTool* created) { return ViewHandle(created, ViewRelease{services_}); }

    // ---- Whole-mesh operations ------------------------------------------------------------
    void setWarped(bool flag);
    void clearGrid();
    // Undo snapshot at the start of a stroke or command: copies the dirty nodes and the mask.
    void beginStroke();
    // Undo and redo in one: exchanges grid and mask with their undo copies.
    void swapUndo();
    void resetFreeze();
    void thawAll();
    void invertFreeze();
    // Combines a host channel into the freeze mask (Shift adds, Alt subtracts, both
    // intersect, neither replaces); null resets to the base mask.
    void loadFreezeFromChannel(const ChannelDesc* channel);
    // x and y down to a multiple of 4, width and height up to one, each on its own.
    static void alignToNodes(Rect& rect);
    // Method index 0..7 → 2, 5, 6, 7, 8, 9, 10, 11; any other index → Revert.
    static std::int32_t reconstructionCode(std::int32_t methodIndex);

    // ---- Dabs -----------------------------------------------------------------------------
    // One dab centred at pixel (x, y) with the step's motion (vx, vy): kernel, guard, render
    // of the touched cells, view invalidation and growth of dirtyNodes. Answers applyDab's
    // change (nothing when the redraw area misses the picture).
    DabChange dabAt(std::int32_t x, std::int32_t y, float vx, float vy);
    // Strength, windows, kernel dispatch and guard; answers what the dab changed (`missed`
    // when the footprint misses the picture). Renders and invalidates nothing.
    DabChange applyDab(std::int32_t x, std::int32_t y, float vx, float vy);
    // The windows and cursors of a dab centred at pixel (x, y), for the current brush.
    DabWindows planDab(std::int32_t x, std::int32_t y) const;
    // Strength of a dab from the brush pressure and, when enabled, the pen.
    float dabStrength() const;
    // NaN → 0 and every displaced position clamped into the image, over the node window
    // widened by one node and clipped to the grid. The upper bounds never fall below 0, so the
    // last column (row) lying one pixel beyond a picture whose width (height) is a multiple of 4
    // may rest there; the renderer and the apply clamp such reads to the edge pixel.
    void sanitizeWindow(const Rect& window);
    // Keeps only nodes at least `margin` nodes from every grid border; moves the weight cursor.
    void insetWindow(Rect& window, std::int32_t margin, std::int32_t& cursor) const;
    // The (dx, dy) storage of a node, column and row clamped into the grid.
    float* nodeAt(std::int32_t column, std::int32_t row);
    const float* nodeAt(std::int32_t column, std::int32_t row) const;
    // Freeze byte of node (i, j): the mask byte at pixel (4i, 4j). The grid's last column
    // (row) lies one pixel beyond the picture when its width (height) is a multiple of 4, so
    // the pixel is clamped into the picture rather than read past the row or the mask.
    std::uint8_t nodeMask(std::int32_t column, std::int32_t row) const {
        return freezeMask->at(std::min(column * kSpacing, freezeMask->width - 1),
                              std::min(row * kSpacing, freezeMask->height - 1));
    }

    // ---- Views for the kernels ---------------------------------------------------------------
    NodeView nodeView() const { return NodeView{grid, gridWidth, gridHeight}; }
    MaskView maskView() const {
        return MaskView{freezeMask->data, freezeMask->width, freezeMask->height,
                        freezeMask->allFree != 0};
    }
    MaskPlane maskPlane() { return MaskPlane{freezeMask->data, freezeMask->width, freezeMask->height}; }
    MaskView baseMaskView() const { return MaskView{baseMask->data, baseMask->width, baseMask->height}; }
    // The falloff table from entry `cursor` (a plan's node or pixel cursor), with the row
    // length planDab counts in; dabAt rebuilds the table to that size before every dab.
    WeightView weightsAt(std::int32_t cursor) const {
        return WeightView{brush->falloff + cursor, brush->tableSize()};
    }

    // ---- Reconstruction (mesh/reconstruct/) ----------------------------------------------
    void revertKernel(std::int32_t cursor, const Rect& window, float s, float vx, float vy);
    void rigidKernel(std::int32_t cursor, const Rect& window, float s, float vx, float vy);
    void stiffKernel(std::int32_t cursor, const Rect& window, float s, float vx, float vy);
    void smoothKernel(std::int32_t cursor, const Rect& window, float s, float vx, float vy);
    void looseKernel(std::int32_t cursor, const Rect& window, float s, float vx, float vy);
    void anchorKernel(std::int32_t cursor, const Rect& window, float s, float vx, float vy,
                      AnchorProjection projection, bool sampleAtCentre);
    void sampleAnchor(double x, double y, double z);
    bool reconstructPass(std::int32_t code);
    static bool supportsWholeMesh(std::int32_t methodIndex);

    // ---- Fields, in the documented order ----------------------------------------------------
    ObjPtr<Brush> brush;
    AnchorFrame anchor;  // starts as the identity frame
    std::int32_t mode = DabMode::Warp;
    // The pictures and the view are of layers the mesh cannot see: its services build them,
    // the mesh holds them, and each handle ends its object (a picture through its Obj base,
    // the view through the view role that made it).
    ObjHandle<Pic> sourcePic;   // undistorted 32-bit copy of the proxy
    ObjHandle<Pic> displayPic;  // warped 32-bit preview
    ObjHandle<Pic> proxyPic;    // only while initForImage runs
    ViewHandle view;            // created with the main window
    BlockArray<float> grid;      // gridWidth × gridHeight (dx, dy) pairs, row-major
    BlockArray<float> undoGrid;  // the grid before the last stroke, same shape
    std::int32_t spacing = kSpacing;
    float invSpacing = 0.25f;
    float maskFactor = 1.0f / 1020.0f;  // 1 / (255 · spacing)
    float invSpacingSq = 0.0625f;
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    std::int32_t proxyWidth = 0;
    std::int32_t proxyHeight = 0;
    std::unique_ptr<Mask> baseMask;    // the mask the run starts from
    std::unique_ptr<Mask> freezeMask;  // the current mask
    std::unique_ptr<Mask> undoMask;    // the mask before the last stroke
    Rect imageRect;
    std::int32_t transparencyLocked = 0;
    std::int32_t usePenPressure = 0;
    std::uint8_t warped = 0;
    Rect dirtyNodes;  // nodes changed since the last undo snapshot

protected:
    ~Mesh() override;

private:
    void releaseAll();
    // After a reconstruction dab: no node window holds the grid's last column or row, which the
    // push kernels still reach through their border copies. Where the window ends at the
    // next-to-last column (row), each last-column (last-row) node beside a node the brush
    // touched takes that node's new displacement, so the brush can restore the edge as well,
    // unless that displacement lies further from rest than the edge node's own.
    // Nodes with a freeze byte below kFollowThreshold stay as they are.
    void followEdgeNodes(std::int32_t cursor, const Rect& window);
    static constexpr std::uint8_t kFollowThreshold = 128;
    // A reconstruction dab never takes a node on the grid's edge further from rest than it was:
    // true when the displacement (x, y) would. The products are exact in doubles; a NaN never
    // counts as further, so the guard still turns it into rest.
    static bool furtherFromRest(float x, float y, const float* node) {
        const double now =
            static_cast<double>(node[0]) * node[0] + static_cast<double>(node[1]) * node[1];
        return static_cast<double>(x) * x + static_cast<double>(y) * y > now;
    }
    bool onGridEdge(std::int32_t i, std::int32_t j) const {
        return i == 0 || j == 0 || i == gridWidth - 1 || j == gridHeight - 1;
    }

    MeshServices* services_;
    std::int32_t startBrushSize_;
    std::int32_t startBrushPressure_;
};

// The mesh of the filtering run in progress, set by the run; tools, panel and view reach it.
inline Mesh* gCurrentMesh = nullptr;

// The brush of the current mesh; null outside a run.
inline Brush* currentBrush() { return gCurrentMesh != nullptr ? gCurrentMesh->brush.get() : nullptr; }

}  // namespace smudra
