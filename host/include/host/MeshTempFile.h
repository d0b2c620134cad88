// The mesh temporary file: the grid of a confirmed run kept for the next run when Shift is
// held. It lives in the user's cache folder ($XDG_CACHE_HOME/smudra/, else ~/.cache/smudra/),
// is written privately (0600) through a temporary name and a rename, and is checked completely
// before any of it reaches the mesh. The cache folder may be a symbolic link (it is the
// user's); the smudra folder and the file never are. Writing first removes temporaries that a
// crashed run left there more than an hour ago.
#pragma once

#include <cstdint>
#include <string>

namespace smudra {

// A mesh grid seen as plain memory: gridWidth × gridHeight nodes, row after row from the top,
// each two floats dx, dy in proxy pixels; node (i, j) lies at pixel (4i, 4j) of a picture of
// pictureWidth × pictureHeight pixels (the mesh's image rectangle).
struct MeshGridView {
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    float* nodes = nullptr;
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
};

// The folder of the file ("" when neither XDG_CACHE_HOME nor a home folder is known) and the
// file name taken from the last component of text 556.
std::string meshTempFolder();
std::string meshTempFileName();

// Writes tag 1, width, height and the nodes. False on any failure; never throws.
bool writeMeshTempFile(const MeshGridView& grid);

enum class MeshFileLoad {
    NotOpened,  // no file (or not a regular file of ours): the mesh stays as it is
    Loaded,     // the grid now holds the stored displacements
    Rejected,   // wrong header or length, a short read, a value that is not finite, or a
                // node whose source position lies beyond the picture by more than its size
};
// Reads the file into `grid`. The header and the exact length are checked before any node is
// read; after Rejected the grid may hold part of the file and must be cleared. A Loaded grid
// may still map nodes outside the picture (by less than its size): the caller runs the mesh's
// guard over it. A view without a picture size is NotOpened. Never throws.
MeshFileLoad readMeshTempFile(const MeshGridView& grid);

}  // namespace smudra
