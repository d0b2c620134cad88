// The run's mesh and apply hooks over Mesh, the imaging services and the tiled apply.
#include "host/RunStepsWiring.h"

#include "host/FilterRun.h"
#include "module/Messages.h"
#include "module/ModuleState.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "sdk/FilterRecord.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace {

bool keyDown(std::uint32_t virtualKey) {
    return (platform::getAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// ---- The run steps ------------------------------------------------------------------------

void releaseCurrentMesh() {
    Mesh* mesh = gCurrentMesh;
    if (mesh == nullptr) return;
    mesh->release();
    gCurrentMesh = nullptr;
}

void createMesh() {
    // A mesh left over from a run that never ended has no owner any more.
    releaseCurrentMesh();
    // Current before it is built, so the run releases a mesh whose build failed half-way.
    gCurrentMesh = new Mesh(&runServices(), meshSettingsFor(gSettings, gModule.filterRecord));
    gCurrentMesh->initForImage();
}

bool meshExists() { return gCurrentMesh != nullptr; }

bool meshGrid(MeshGridView* view) {
    const Mesh* mesh = gCurrentMesh;
    if (mesh == nullptr || mesh->grid == nullptr || view == nullptr) return false;
    view->gridWidth = mesh->gridWidth;
    view->gridHeight = mesh->gridHeight;
    view->nodes = mesh->grid;
    return true;
}

void meshGridLoaded() {
    Mesh* mesh = gCurrentMesh;
    if (mesh == nullptr) return;
    // Set directly: the stored grid holds a distortion, and no panel exists yet to be told.
    mesh->dirtyNodes = Rect{0, 0, mesh->gridWidth, mesh->gridHeight};
    mesh->warped = 1;
}

void meshClearGrid() {
    if (gCurrentMesh != nullptr) gCurrentMesh->clearGrid();
}

void meshRenderAll() {
    if (gCurrentMesh != nullptr) gCurrentMesh->services().renderAll(*gCurrentMesh, false);
}

bool meshWarped() { return gCurrentMesh != nullptr && gCurrentMesh->warped != 0; }

void applyCurrentMesh() {
    if (gCurrentMesh == nullptr || gModule.filterRecord == nullptr) return;
    applyMesh(*gCurrentMesh, *gModule.filterRecord, gModule.resultCode, &setBusyCursor);
}

bool shiftDown() { return keyDown(platform::kKeyShift); }

// Installs the hooks when the plug-in is loaded; the run steps are constant-initialised, so
// this may run before or after any other static object.
struct RunStepsRegistration {
    RunStepsRegistration() { installRunSteps(); }
};
const RunStepsRegistration gRegistration;

}  // namespace

// ---- Services -----------------------------------------------------------------------------

bool RunServices::isAltDown() const { return keyDown(platform::kKeyAlt); }
bool RunServices::isShiftDown() const { return keyDown(platform::kKeyShift); }
bool RunServices::isSpaceDown() const { return keyDown(platform::kKeySpace); }

std::int32_t RunServices::reconstructionIndex() const { return gSettings.reconstructionIndex; }

const FilterRecord* RunServices::filterRecord() const { return gModule.filterRecord; }

bool RunServices::isPaletteDisplay() const { return smudra::isPaletteDisplay(); }

Rect RunServices::previewArea() const { return largestViewRect(); }

RenderSettings RunServices::renderSettings() const {
    RenderSettings render;
    render.freezeColourIndex = gSettings.freezeColourIndex;
    render.meshColourIndex = gSettings.meshColourIndex;
    render.meshSizeIndex = gSettings.meshSizeIndex;
    return render;
}

void RunServices::storeBrushSize(std::int32_t size) { gSettings.brushSize = size; }
void RunServices::storeBrushPressure(std::int32_t pressure) { gSettings.brushPressure = pressure; }

RunServices& runServices() {
    static RunServices services;
    return services;
}

MeshSettings meshSettingsFor(const ParamBlock& settings, const FilterRecord* record) {
    MeshSettings mesh;
    mesh.showFrozen = settings.showFrozen;
    mesh.showImage = settings.showImage;
    mesh.showMesh = settings.showMesh;
    mesh.usePenPressure = settings.usePenPressure;
    mesh.brushSize = settings.brushSize;
    mesh.brushPressure = settings.brushPressure;
    mesh.filterCase = record != nullptr ? record->filterCase : 1;
    return mesh;
}

void installRunSteps() {
    gRunSteps.createMesh = &createMesh;
    gRunSteps.meshExists = &meshExists;
    gRunSteps.meshGrid = &meshGrid;
    gRunSteps.meshGridLoaded = &meshGridLoaded;
    gRunSteps.meshClearGrid = &meshClearGrid;
    gRunSteps.meshRenderAll = &meshRenderAll;
    gRunSteps.meshWarped = &meshWarped;
    gRunSteps.releaseMesh = &releaseCurrentMesh;
    gRunSteps.applyMesh = &applyCurrentMesh;
    gRunSteps.isShiftDown = &shiftDown;
}

}  // namespace smudra
