// Hands a named mesh to the filter, and takes back the one it stores, through the filter's own
// mesh temporary file (read at start and written on OK while Shift is held). For the run the
// file lives in a private folder the editor makes, and XDG_CACHE_HOME points the plug-in in
// this process there, so the user's own temporary file is neither read nor replaced.
#pragma once

#include <string>

#include "editor/MeshFile.h"

namespace smudra::editor {

class MeshHandOff {
public:
    MeshHandOff() = default;
    ~MeshHandOff();
    MeshHandOff(const MeshHandOff&) = delete;
    MeshHandOff& operator=(const MeshHandOff&) = delete;

    // Makes the private folder and points XDG_CACHE_HOME at it; with `grid` writes the grid
    // as the filter's temporary file (owner-only, as the filter requires).
    bool begin(const MeshGrid* grid, std::string& error);
    bool active() const { return !folder_.empty(); }
    // The grid the filter left in its temporary file; false when it wrote none.
    bool storedGrid(MeshGrid& grid) const;

private:
    std::string folder_;
    std::string previousCacheHome_;
    bool hadCacheHome_ = false;
};

// Checks before the filter runs that `path` can take a mesh file: not a folder, not another
// kind of special file, in a folder we can write into.
bool checkMeshOutput(const std::string& path, std::string& error);

}  // namespace smudra::editor
