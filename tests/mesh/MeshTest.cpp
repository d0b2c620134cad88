// Building the mesh, the undo snapshot and swap, and the small whole-mesh helpers.
#include "mesh/Mesh.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "MeshTestSupport.h"
#include "core/ErrData.h"
#include "core/ObjHandle.h"

namespace smudra::meshtest {
namespace {

TEST(MeshTest, GridSizeFollowsTheProxy) {
    struct Case {
        std::int32_t width, height, columns, rows;
    };
    const Case cases[] = {{400, 322, 101, 81}, {1680, 968, 421, 243}, {3, 3, 1, 1}, {4, 7, 2, 2}};
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, c.width, c.height);
        EXPECT_EQ(mesh->gridWidth, c.columns) << c.width << "x" << c.height;
        EXPECT_EQ(mesh->gridHeight, c.rows) << c.width << "x" << c.height;
        EXPECT_EQ(mesh->proxyWidth, c.width);
        EXPECT_EQ(mesh->freezeMask->width, c.width);
        EXPECT_EQ(mesh->freezeMask->height, c.height);
    }
}

TEST(MeshTest, ConstructionSetsConstantsAndSettings) {
    ScriptedServices services;
    MeshSettings settings;
    settings.usePenPressure = 1;
    for (std::int32_t filterCase = 1; filterCase <= 7; ++filterCase) {
        settings.filterCase = filterCase;
        MeshPtr mesh(new Mesh(&services, settings));
        EXPECT_EQ(mesh->transparencyLocked, filterCase >= 6 ? 1 : 0) << filterCase;
        EXPECT_EQ(mesh->spacing, 4);
        EXPECT_EQ(mesh->invSpacing, 0.25f);
        EXPECT_EQ(mesh->maskFactor, 1.0f / 1020.0f);
        EXPECT_EQ(mesh->invSpacingSq, 0.0625f);
        EXPECT_EQ(mesh->usePenPressure, 1);
        EXPECT_EQ(mesh->mode, DabMode::Warp);
        EXPECT_EQ(mesh->anchor.jxx, 4.0f);
        EXPECT_EQ(mesh->anchor.jyy, 4.0f);
        EXPECT_EQ(mesh->grid, nullptr);
    }
}

TEST(MeshTest, NewMeshIsCleanWithTheWholeGridCopied) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 40, 28);
    const std::vector<float> grid = gridCopy(*mesh);
    for (float v : grid) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(mesh->warped, 0);
    EXPECT_TRUE(sameBits(std::vector<float>(mesh->undoGrid.get(), mesh->undoGrid.get() + grid.size()), grid));
    EXPECT_EQ(mesh->dirtyNodes, Rect{});
}

TEST(MeshTest, ClearGridMarksEverythingDirtyAndUnwarps) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 40, 28);
    node(*mesh, 3, 2)[0] = 5.0f;
    mesh->setWarped(true);
    EXPECT_TRUE(services.revertEnabled);
    mesh->clearGrid();
    EXPECT_EQ(node(*mesh, 3, 2)[0], 0.0f);
    EXPECT_EQ(mesh->warped, 0);
    EXPECT_FALSE(services.revertEnabled);
    EXPECT_EQ(mesh->dirtyNodes, (Rect{0, 0, mesh->gridWidth, mesh->gridHeight}));
}

TEST(MeshTest, BeginStrokeCopiesOnlyTheDirtyNodes) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 40, 28);
    node(*mesh, 1, 1)[0] = 2.0f;  // outside the dirty rectangle: not copied
    node(*mesh, 5, 4)[1] = 3.0f;  // inside
    mesh->dirtyNodes = Rect{4, 3, 3, 2};
    mesh->beginStroke();
    const auto undo = [&](std::int32_t i, std::int32_t j) {
        return mesh->undoGrid + 2 * (j * mesh->gridWidth + i);
    };
    EXPECT_EQ(undo(1, 1)[0], 0.0f);
    EXPECT_EQ(undo(5, 4)[1], 3.0f);
    EXPECT_EQ(mesh->dirtyNodes, Rect{});
}

TEST(MeshTest, SwapUndoTwiceIsTheIdentity) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 64, 48);
    mesh->mode = DabMode::Warp;
    mesh->beginStroke();
    for (int k = 0; k < 5; ++k) mesh->dabAt(30 + 2 * k, 24, 2.0f, 0.0f);
    mesh->mode = DabMode::Freeze;
    mesh->dabAt(10, 10, 0.0f, 0.0f);
    const std::vector<float> after = gridCopy(*mesh);
    const std::vector<std::uint8_t> afterMask = maskCopy(*mesh->freezeMask);
    ASSERT_EQ(mesh->warped, 1);

    mesh->swapUndo();
    for (float v : gridCopy(*mesh)) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(mesh->warped, 0);
    EXPECT_EQ(mesh->freezeMask->allFree, 1);
    for (std::int64_t k = 0; k < mesh->freezeMask->byteCount(); ++k)
        ASSERT_EQ(mesh->freezeMask->data[k], 255);

    mesh->swapUndo();
    EXPECT_TRUE(sameBits(gridCopy(*mesh), after));
    EXPECT_EQ(maskCopy(*mesh->freezeMask), afterMask);
    EXPECT_EQ(mesh->warped, 1);
    EXPECT_EQ(services.renderAllCalls, 2);

    // The next snapshot makes undo copy and grid agree over the dirty nodes.
    const Rect dirty = mesh->dirtyNodes;
    mesh->beginStroke();
    for (std::size_t k = 0; k < after.size(); ++k)
        ASSERT_EQ(mesh->undoGrid[k], after[k]) << "node " << k / 2 % mesh->gridWidth << ","
                                               << k / 2 / mesh->gridWidth << " dirty "
                                               << dirty.x << "," << dirty.y << ","
                                               << dirty.width << "," << dirty.height;
}

// A push at the right edge of a picture whose width is a multiple of 4 moves the grid's last
// column; the next snapshot must copy it, or undoing a later stroke would bring back the state
// before the first.
TEST(MeshTest, UndoAfterAnEdgeStrokeKeepsTheLastColumn) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 64, 48, 22, 100);
    mesh->mode = DabMode::Warp;
    mesh->beginStroke();
    for (int k = 0; k < 4; ++k) mesh->dabAt(58 + k, 24, 1.0f, 0.0f);
    ASSERT_NE(node(*mesh, 16, 6)[0], 0.0f);
    const std::vector<float> afterFirst = gridCopy(*mesh);

    mesh->beginStroke();
    mesh->dabAt(10, 10, 2.0f, 1.0f);
    mesh->swapUndo();
    EXPECT_TRUE(sameBits(gridCopy(*mesh), afterFirst));
}

TEST(MeshTest, AlignToNodesRoundsOutwardToNodes) {
    struct Case {
        Rect in, out;
    };
    const Case cases[] = {
        {{5, 6, 10, 3}, {4, 4, 12, 4}},
        {{0, 0, 4, 8}, {0, 0, 4, 8}},
        {{7, 3, 1, 0}, {4, 0, 4, 0}},
    };
    for (const Case& c : cases) {
        Rect rect = c.in;
        Mesh::alignToNodes(rect);
        EXPECT_EQ(rect, c.out) << c.in.x << "," << c.in.y << "," << c.in.width << "," << c.in.height;
    }
}

TEST(MeshTest, ReconstructionCodeOfEachMethodIndex) {
    const std::int32_t expected[] = {2, 5, 6, 7, 8, 9, 10, 11};
    for (std::int32_t index = 0; index < 8; ++index)
        EXPECT_EQ(Mesh::reconstructionCode(index), expected[index]) << index;
    for (std::int32_t index : {-1, 8, 1000}) EXPECT_EQ(Mesh::reconstructionCode(index), 2) << index;
}

// Services that stand in for the imaging hooks of a run.
class ImagingServices : public ScriptedServices {
public:
    bool buildProxy(Mesh&, ProxyGeometry& geometry) override {
        calls += "proxy ";
        if (!proxyAvailable) return false;
        geometry.width = 400;
        geometry.height = 322;
        geometry.imageRect = Rect{0, 0, 400, 322};
        geometry.scaleFactor = 3;
        return true;
    }
    void buildPictures(Mesh&) override { calls += "pictures "; }
    void renderAll(Mesh& mesh, bool paintNow) override {
        calls += paintNow ? "render-now " : "render ";
        ScriptedServices::renderAll(mesh, paintNow);
    }
    bool proxyAvailable = true;
    std::string calls;
};

TEST(MeshTest, InitForImageBuildsThroughTheHooks) {
    ImagingServices services;
    MeshSettings settings;
    settings.brushSize = 200;
    settings.brushPressure = 40;
    MeshPtr mesh(new Mesh(&services, settings));
    mesh->initForImage();
    EXPECT_EQ(services.calls, "proxy pictures render ");
    EXPECT_EQ(mesh->gridWidth, 101);
    EXPECT_EQ(mesh->gridHeight, 81);
    EXPECT_EQ(mesh->freezeMask->scaleFactor, 3);
    ASSERT_NE(mesh->brush, nullptr);
    EXPECT_EQ(mesh->brush->size, 150);
    EXPECT_EQ(mesh->brush->pressure, 40);
}

TEST(MeshTest, InitForImageWithoutProxyFailsAndReleasesCleanly) {
    ImagingServices services;
    services.proxyAvailable = false;
    Mesh* mesh = new Mesh(&services);
    try {
        mesh->initForImage();
        ADD_FAILURE() << "no failure raised";
    } catch (const ErrData& error) {
        EXPECT_EQ(error.code, -30900);
    }
    mesh->release();  // every member is still null
}

// Services whose view role hands out a stand-in view (the view's type is the dialog's; the
// mesh only holds the pointer) and records how it ends.
class ViewRecordingServices : public MeshServices {
public:
    ViewTool* createView(Mesh&) override {
        ++created;
        return standIn();
    }
    void destroyView(ViewTool* view) override {
        ++destroyed;
        ended = view;
        // The dialog's code reached through the current mesh while a view ended.
        heldWhileEnding = gCurrentMesh != nullptr && gCurrentMesh->view != nullptr;
    }
    ViewTool* standIn() { return reinterpret_cast<ViewTool*>(&storage_); }

    int created = 0;
    int destroyed = 0;
    ViewTool* ended = nullptr;
    bool heldWhileEnding = false;

private:
    alignas(16) unsigned char storage_[16] = {};
};

// The view is made once however often the window asks, and ends once, through the role that
// made it, when the mesh ends; the run keeps the mesh current while releasing it, and nothing
// that looks at the mesh then may still find the view held.
TEST(MeshTest, TheViewEndsOnceThroughItsRoleAndIsGoneWhileItEnds) {
    ViewRecordingServices services;
    Mesh* mesh = new Mesh(&services);
    gCurrentMesh = mesh;
    mesh->createView();
    mesh->createView();
    EXPECT_EQ(services.created, 1);
    EXPECT_EQ(mesh->view.get(), services.standIn());
    mesh->release();
    gCurrentMesh = nullptr;
    EXPECT_EQ(services.destroyed, 1);
    EXPECT_EQ(services.ended, services.standIn());
    EXPECT_FALSE(services.heldWhileEnding);
}

// An object that counts its ends and looks at the handle holding it as it ends.
class CountedObj : public Obj {
public:
    explicit CountedObj(int& ends, const ObjHandle<CountedObj>* holder = nullptr) : ends_(ends), holder_(holder) {}
    ~CountedObj() override {
        ++ends_;
        if (holder_ != nullptr && *holder_ != nullptr) heldWhileEnding = true;
    }
    static inline bool heldWhileEnding = false;

private:
    int& ends_;
    const ObjHandle<CountedObj>* holder_;
};

// Whichever way ownership goes (moved on, replaced, reset, dropped), each object ends exactly
// once, and a handle is already empty while its object ends.
TEST(ObjHandleTest, EachObjectEndsOnceWhereverItsHandleGoes) {
    int first = 0, second = 0;
    {
        ObjHandle<CountedObj> handle(new CountedObj(first));
        ObjHandle<CountedObj> moved(std::move(handle));
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(first, 0);
        moved = ObjHandle<CountedObj>(new CountedObj(second));  // replaces: the first ends
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);
        moved = std::move(moved);  // onto itself: nothing ends
        EXPECT_EQ(second, 0);
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);  // dropped with the handle

    int held = 0;
    ObjHandle<CountedObj> holder;
    holder = ObjHandle<CountedObj>(new CountedObj(held, &holder));
    CountedObj::heldWhileEnding = false;
    holder.reset();
    EXPECT_EQ(held, 1);
    EXPECT_FALSE(CountedObj::heldWhileEnding);
    holder.reset();  // empty: nothing more ends
    EXPECT_EQ(held, 1);
}

}  // namespace
}  // namespace smudra::meshtest
