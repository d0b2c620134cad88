// The plug-in's filtering run: the real mesh over the imaging, the dialog of the ui layer and
// the current tool of the tool registry. The entry point creates one for every call.
#pragma once

#include <cstdint>
#include <memory>

#include "core/ObjPtr.h"
#include "host/RunContext.h"
#include "imaging/ImagingServices.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHistory.h"
#include "module/ParamBlock.h"
#include "ui/MainWindow.h"

struct FilterRecord;

namespace smudra {

// The services of the mesh of a filtering run. Alt and Shift come from the modal loop's per-pass
// KeyState, the pen value from the tool registry; the view, panel and outline are the dialog's.
class RunServices : public ImagingServices {
public:
    bool isAltDown() const override;
    bool isShiftDown() const override;
    bool isSpaceDown() const override;
    std::int16_t penPressure() const override;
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

    ViewTool* createView(Mesh& mesh) override;
    void destroyView(ViewTool* view) override;
    void invalidateView(const Rect& pixels) override;
    void paintView() override;
    void refreshViewCursor() override;
    void setRevertEnabled(bool enabled) override;
    void setReconstructEnabled(bool enabled) override;
    void refreshEnabling() override;
    void outlineSizeChanged(std::int32_t tableSize) override;
};

// What a new mesh starts from: display flags, pen pressure and brush from the settings, the
// filter case from the record (1 without one).
MeshSettings meshSettingsFor(const ParamBlock& settings, const FilterRecord* record);

class PluginRun final : public RunContext, private MainWindowHost {
public:
    PluginRun() = default;
    PluginRun(const PluginRun&) = delete;
    PluginRun& operator=(const PluginRun&) = delete;
    // A mesh still held is released before the services it was built with.
    ~PluginRun() override;

    // The dialog's parts in their fixed order (DialogParts).
    void startParts() override;
    void endParts() override;
    void createMesh() override;
    void releaseMesh() override;
    bool meshGrid(MeshGridView& grid) override;
    void meshGridLoaded() override;
    void meshClearGrid() override;
    void meshRenderAll() override;
    bool meshWarped() const override;
    void runMainWindow() override;
    void applyMesh() override;
    bool currentToolId(std::int32_t& id) const override;
    bool isShiftDown() const override;

private:
    // The main window's system-colour change redraws the parts that use them.
    void systemColoursChanged() override;

    RunServices services_;
    ObjPtr<Mesh> mesh_;  // also the current mesh while it exists
    std::unique_ptr<MeshHistory> history_;  // the steps of mesh_, reached by the tools while it exists
};

}  // namespace smudra
