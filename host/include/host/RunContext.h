// What a filtering run calls of the parts beside it: the mesh, the dialog, the current tool and
// the keys. The entry point creates one context per call and passes it down the run, so every
// step is a direct call: a part missing from the build is a link error, never a skipped step.
#pragma once

#include <cstdint>

#include "host/MeshTempFile.h"

namespace smudra {

class RunContext {
public:
    virtual ~RunContext() = default;

    // The dialog's parts at the start of the run, before the settings are read. Throws ErrData.
    virtual void startParts() = 0;
    // The dialog's parts at the end of the run (also after a failed one), before the settings
    // are stored. Throws ErrData.
    virtual void endParts() = 0;

    // Builds the run's mesh for the host image and makes it current. Throws ErrData.
    virtual void createMesh() = 0;
    // Releases the run's mesh, if any, and clears the current-mesh pointer.
    virtual void releaseMesh() = 0;
    // The mesh's grid, for the temporary file; false without a mesh.
    virtual bool meshGrid(MeshGridView& grid) = 0;
    // After a grid was loaded from the file: the whole grid is dirty and the mesh is warped.
    virtual void meshGridLoaded() = 0;
    virtual void meshClearGrid() = 0;
    // Renders the whole mesh without painting at once.
    virtual void meshRenderAll() = 0;
    virtual bool meshWarped() const = 0;

    // The modal dialog; leaves its answer in the module's result code (0 = OK).
    virtual void runMainWindow() = 0;
    // Maps the warped mesh onto the full-resolution image. Throws ErrData.
    virtual void applyMesh() = 0;
    // Command id of the current tool; false when there is none.
    virtual bool currentToolId(std::int32_t& id) const = 0;
    // Shift at the moment of asking (the temporary file is used only while Shift is held).
    virtual bool isShiftDown() const = 0;
};

}  // namespace smudra
