// Hands a named mesh to the filter, and takes back the one it stores, through the filter's own
// mesh temporary file (read at start and written on OK while Shift is held). For the run the
// file lives in a private folder the editor makes, and XDG_CACHE_HOME points the plug-in in
// this process there, so the user's own temporary file is neither read nor replaced.
//
// The folder is named after the process ($TMPDIR/smudra-mesh-PID-XXXXXX). It goes when the
// hand-off ends, when SIGINT, SIGTERM or SIGHUP ends the process, and otherwise (a kill that
// no handler sees) at the next start, once no process of that id is left.
#pragma once

#include <memory>
#include <string>

#include "editor/MeshFile.h"
#include "editor/PreviewGeometry.h"
#include "editor/TemporaryFileGuard.h"

namespace smudra::editor {

class MeshHandOff {
public:
    MeshHandOff() = default;
    ~MeshHandOff();
    MeshHandOff(const MeshHandOff&) = delete;
    MeshHandOff& operator=(const MeshHandOff&) = delete;

    // Makes the private folder and points XDG_CACHE_HOME at it.
    bool begin(std::string& error);
    bool active() const { return !folder_.empty(); }
    // Writes `grid` as the filter's temporary file (owner-only, as the filter requires) once
    // the preview it will be read for is known. A grid of another size, or one the filter
    // would refuse as implausible, is not written: false, with the reason.
    bool handOver(const MeshGrid& grid, const PreviewGeometry& preview, std::string& error);
    // The grid the filter left in its temporary file; false when it wrote none.
    bool storedGrid(MeshGrid& grid) const;

private:
    std::string folder_;
    std::unique_ptr<TemporaryFolderGuard> guard_;
    std::string previousCacheHome_;
    bool hadCacheHome_ = false;
};

// Removes the hand-off folders of runs that ended without removing theirs (ours, named after
// a process that is gone) from $TMPDIR (else /tmp).
void removeStaleMeshFolders();

// Whether the filter would take `grid` for that preview: its size is the grid the filter lays
// over the preview picture and every node shows a plausible source position. False with the
// reason, naming the mesh as `name`.
bool meshFitsPreview(const MeshGrid& grid, const PreviewGeometry& preview, const std::string& name,
                     std::string& error);

// The largest grid a preview of a width × height filter rectangle can take on a screen of
// that size: the filter enlarges a picture at most four times, and its preview fits on the
// screen.
MeshGridBound largestMeshGrid(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);

// Checks before the filter runs that `path` can take a mesh file: not a folder, not another
// kind of special file, in a folder we can write into.
bool checkMeshOutput(const std::string& path, std::string& error);

}  // namespace smudra::editor
