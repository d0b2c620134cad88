// Named mesh files (--mesh-out, --mesh-in): the distortion grid a run confirmed, stored so it
// can start the filter again or be applied to other pictures of the same size.
//
// Layout, all numbers little-endian:
//   offset  0  8 bytes  "SMUDMESH"
//   offset  8  uint32   format version, 1
//   offset 12  int32    grid width in nodes  (1-16385)
//   offset 16  int32    grid height in nodes (1-16385)
//   offset 20  uint32   CRC-32 (the zlib polynomial) of the node bytes that follow
//   offset 24  float32  dx, dy of every node, row after row from the top, in preview pixels
// The file is exactly 24 + 8 × width × height bytes; every value must be finite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace smudra::editor {

inline constexpr uint32_t kMeshFileVersion = 1;
inline constexpr int32_t kMaxMeshGridSide = 16385;

struct MeshGrid {
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    std::vector<float> nodes;  // dx, dy per node
};

uint32_t meshChecksum(const void* bytes, size_t size);

// Writes `grid` to `path` atomically.
bool writeMeshFile(const std::string& path, const MeshGrid& grid, std::string& error);

// The largest grid a picture's preview can take, in nodes.
struct MeshGridBound {
    int32_t width = kMaxMeshGridSide;
    int32_t height = kMaxMeshGridSide;
};

// Reads and checks a mesh file completely (signature, version, size, checksum, finite values).
// A file whose header states a grid beyond `largest` is refused before its nodes are read, and
// `unfit` (when given) says that this, not damage, was the reason.
bool readMeshFile(const std::string& path, MeshGrid& grid, std::string& error,
                  const MeshGridBound& largest = {}, bool* unfit = nullptr);

}  // namespace smudra::editor
