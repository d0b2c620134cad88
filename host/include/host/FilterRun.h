// The filtering run of the start selector, the scripting parameters, and the run steps that
// other parts of the plug-in provide (mesh, dialog, apply).
#pragma once

#include <cstdint>

#include "host/MeshTempFile.h"

namespace smudra {

// What the run needs of the parts built beside it. Each part installs its hooks when the
// library is attached; a missing hook is a part not linked into this build, and the run then
// skips that step.
// The mesh hooks, applyMesh and isShiftDown are installed by host/RunStepsWiring.cpp.
// FIXME: runMainWindow and currentToolId (the dialog: main window, view, options panel and
// tools) are not installed yet: a start call shows no dialog and goes on as after OK, so only
// a mesh loaded from the temporary file (Shift held) changes pixels.
struct RunSteps {
    // Mesh (construct it, make it current, initForImage). Throws ErrData on failure.
    void (*createMesh)() = nullptr;
    bool (*meshExists)() = nullptr;
    // The current mesh's grid, for the temporary file; false without a mesh.
    bool (*meshGrid)(MeshGridView* grid) = nullptr;
    // After a grid was loaded from the file: dirtyNodes := whole grid, warped := 1.
    void (*meshGridLoaded)() = nullptr;
    void (*meshClearGrid)() = nullptr;
    void (*meshRenderAll)() = nullptr;  // without immediate painting
    bool (*meshWarped)() = nullptr;
    // Releases the current mesh and clears the current-mesh pointer.
    void (*releaseMesh)() = nullptr;

    // The modal dialog; leaves its answer in the module's result code (0 = OK).
    void (*runMainWindow)() = nullptr;
    // Maps the warped mesh onto the full-resolution image. Throws ErrData on failure.
    void (*applyMesh)() = nullptr;

    // Command id of the current tool; false when there is none.
    bool (*currentToolId)(std::int32_t* id) = nullptr;

    // Asynchronous Shift state (the temporary file is used only while Shift is held).
    bool (*isShiftDown)() = nullptr;
};
inline RunSteps gRunSteps;

// The start selector's body: works on the module-wide state (record, data value, result).
void runFilter();

// Whether to show the dialog: always, the filter never replays recorded values.
bool readScriptParams();
// Writes an empty scripting descriptor with record option 1; false with `error` set on failure.
bool writeScriptParams(std::int16_t* error);

// The mesh's temporary-file operations: only while Shift is held. Loading a file whose checks
// fail leaves the grid cleared; problems never fail the run.
void loadFromTempFile();
void saveToTempFile();

}  // namespace smudra
