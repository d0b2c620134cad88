// The mesh temporary file: the grid of a confirmed run kept for the next run when Shift is
// held. It lives in the user's cache folder ($XDG_CACHE_HOME/smudra/, else ~/.cache/smudra/),
// is written privately (0600) through a temporary name and a rename, never through a symbolic
// link, and is checked completely before any of it reaches the mesh.
#pragma once

#include <cstdint>
#include <string>

namespace smudra {

// A mesh grid seen as plain memory: gridWidth × gridHeight nodes, row after row from the top,
// each two floats dx, dy in proxy pixels.
struct MeshGridView {
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    float* nodes = nullptr;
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
    Rejected,   // wrong header or length, a short read, or a value that is not finite
};
// Reads the file into `grid`. The header and the exact length are checked before any node is
// read; after Rejected the grid may hold part of the file and must be cleared. Never throws.
MeshFileLoad readMeshTempFile(const MeshGridView& grid);

}  // namespace smudra
