// The plug-in's run over Mesh, the imaging services, the tiled apply, the dialog and the tools.
#include "host/PluginRun.h"

#include <cstdlib>

#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "sdk/FilterRecord.h"
#include "host/DialogParts.h"
#include "tools/KeyState.h"
#include "tools/StepHistory.h"
#include "tools/ToolRegistry.h"
#include "ui/BrushOutline.h"
#include "ui/MainWindow.h"
#include "ui/OptionsPanel.h"
#include "ui/UiFonts.h"
#include "ui/ViewTool.h"

namespace smudra {
namespace {

bool keyDown(std::uint32_t virtualKey) {
    return (platform::getAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// The history's memory budget from SMUDRA_HISTORY_BUDGET (the stored settings block has a fixed
// size and no room for it): a whole number with K, M or G for kilo-, mega- or gigabytes
// ("512M"), at least 1K and at most 64G; the default for anything else.
std::size_t historyBudget() {
    const char* text = std::getenv("SMUDRA_HISTORY_BUDGET");
    if (text == nullptr) return History::kDefaultBudget;
    constexpr std::uint64_t kLargest = std::uint64_t{64} << 30;
    std::uint64_t number = 0;
    const char* c = text;
    for (; *c >= '0' && *c <= '9'; ++c) {
        number = number * 10 + static_cast<std::uint64_t>(*c - '0');
        if (number > kLargest) return History::kDefaultBudget;
    }
    if (c == text || c[0] == '\0' || c[1] != '\0') return History::kDefaultBudget;
    const int shift = *c == 'K' || *c == 'k' ? 10 : *c == 'M' || *c == 'm' ? 20 : *c == 'G' || *c == 'g' ? 30 : -1;
    if (shift < 0) return History::kDefaultBudget;
    const std::uint64_t bytes = number << shift;
    if (number == 0 || bytes > kLargest) return History::kDefaultBudget;
    return static_cast<std::size_t>(bytes);
}

}  // namespace

// ---- The run ------------------------------------------------------------------------------

PluginRun::~PluginRun() { releaseMesh(); }

void PluginRun::startParts() { startDialogParts(gModule.filterRecord); }
void PluginRun::endParts() { endDialogParts(); }

void PluginRun::createMesh() {
    releaseMesh();
    // Current before it is built, so the run releases a mesh whose build failed half-way.
    mesh_.reset(new Mesh(&services_, meshSettingsFor(gSettings, gModule.filterRecord)));
    gCurrentMesh = mesh_.get();
    mesh_->initForImage();
    history_ = std::make_unique<MeshHistory>(historyBudget());
    setStepHistory(history_.get());
}

void PluginRun::releaseMesh() {
    setStepHistory(nullptr);
    history_.reset();
    mesh_.reset();
    gCurrentMesh = nullptr;
}

bool PluginRun::meshGrid(MeshGridView& grid) {
    if (!mesh_ || mesh_->grid == nullptr) return false;
    grid.gridWidth = mesh_->gridWidth;
    grid.gridHeight = mesh_->gridHeight;
    grid.nodes = mesh_->grid;
    grid.pictureWidth = mesh_->imageRect.width;
    grid.pictureHeight = mesh_->imageRect.height;
    return true;
}

void PluginRun::meshGridLoaded() {
    if (!mesh_) return;
    // The file passed its checks but was not necessarily written for this picture: the guard
    // maps every node inside it, as after every dab, before anything renders or applies it.
    mesh_->sanitizeWindow(Rect{0, 0, mesh_->gridWidth, mesh_->gridHeight});
    // Set directly: the stored grid holds a distortion, and no panel exists yet to be told.
    mesh_->dirtyNodes = Rect{0, 0, mesh_->gridWidth, mesh_->gridHeight};
    mesh_->warped = 1;
}

void PluginRun::meshClearGrid() {
    if (mesh_) mesh_->clearGrid();
}

void PluginRun::meshRenderAll() {
    if (mesh_) mesh_->services().renderAll(*mesh_, false);
}

bool PluginRun::meshWarped() const { return mesh_ && mesh_->warped != 0; }

void PluginRun::runMainWindow() { smudra::runMainWindow(*this); }

void PluginRun::systemColoursChanged() { refreshDialogColours(gModule.filterRecord); }

void PluginRun::applyMesh() {
    if (!mesh_ || gModule.filterRecord == nullptr) return;
    smudra::applyMesh(*mesh_, *gModule.filterRecord, gModule.resultCode, &setBusyCursor);
}

bool PluginRun::currentToolId(std::int32_t& id) const { return smudra::currentToolId(id); }

// Asked before the dialog opens and after it closes, outside any pass of the modal loop.
bool PluginRun::isShiftDown() const { return keyDown(platform::kKeyShift); }

// ---- Services -----------------------------------------------------------------------------

bool RunServices::isAltDown() const { return currentKeyState().altDown; }
bool RunServices::isShiftDown() const { return currentKeyState().shiftDown; }
// The whole-mesh passes dispatch no messages while they poll, so no pass snapshot can see the
// space bar go down: it stays asynchronous.
bool RunServices::isSpaceDown() const { return keyDown(platform::kKeySpace); }
std::int16_t RunServices::penPressure() const { return smudra::penPressure(); }

std::int32_t RunServices::reconstructionIndex() const { return gSettings.reconstructionIndex; }

const FilterRecord* RunServices::filterRecord() const { return gModule.filterRecord; }

bool RunServices::isPaletteDisplay() const { return smudra::isPaletteDisplay(); }

Rect RunServices::previewArea() const { return largestViewRect(); }

RenderSettings RunServices::renderSettings() const {
    RenderSettings render;
    render.showFrozen = gSettings.showFrozen != 0;
    render.showImage = gSettings.showImage != 0;
    render.showMesh = gSettings.showMesh != 0;
    render.freezeColourIndex = gSettings.freezeColourIndex;
    render.meshColourIndex = gSettings.meshColourIndex;
    render.meshSizeIndex = gSettings.meshSizeIndex;
    return render;
}

void RunServices::storeBrushSize(std::int32_t size) { gSettings.brushSize = size; }
void RunServices::storeBrushPressure(std::int32_t pressure) { gSettings.brushPressure = pressure; }

ViewTool* RunServices::createView(Mesh& mesh) { return createViewTool(mesh); }
void RunServices::destroyView(ViewTool* view) { destroyViewTool(view); }
void RunServices::invalidateView(const Rect& pixels) {
    if (gCurrentMesh != nullptr && gCurrentMesh->view != nullptr) gCurrentMesh->view->invalidateImageRect(pixels);
}
void RunServices::paintView() {
    if (gCurrentMesh != nullptr && gCurrentMesh->view != nullptr) gCurrentMesh->view->paint();
}
void RunServices::refreshViewCursor() {
    if (gCurrentMesh != nullptr && gCurrentMesh->view != nullptr) gCurrentMesh->view->restoreCursor();
}
void RunServices::setRevertEnabled(bool enabled) { smudra::setRevertEnabled(enabled); }
void RunServices::setReconstructEnabled(bool enabled) { smudra::setReconstructEnabled(enabled); }
void RunServices::refreshEnabling() { smudra::refreshEnabling(); }
void RunServices::outlineSizeChanged(std::int32_t tableSize) { setOutlineSize(tableSize); }

MeshSettings meshSettingsFor(const ParamBlock& settings, const FilterRecord* record) {
    MeshSettings mesh;
    mesh.usePenPressure = settings.usePenPressure;
    mesh.brushSize = settings.brushSize;
    mesh.brushPressure = settings.brushPressure;
    mesh.filterCase = record != nullptr ? record->filterCase : 1;
    return mesh;
}

}  // namespace smudra
