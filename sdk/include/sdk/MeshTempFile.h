// The mesh temporary file as the filter and a host that hands it a mesh both see it: its
// layout, the grid a preview takes, and which stored displacements the filter accepts. A host
// that checks a mesh with these before the run refuses exactly what the filter would.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Tag, grid width and grid height as 32-bit integers in the machine's byte order, then dx, dy
// of every node as 32-bit floats, row after row from the top.
enum {
    kMeshTempFileTag = 1,
    kMeshTempFileHeaderBytes = 12,
    kMeshTempFileNodeBytes = 8,
    kMeshNodeSpacing = 4,  // preview pixels between neighbouring nodes
};

// The preview picture's length along a side whose preview (the filter rectangle shown at
// `scale`, enlarged when `magnified`) is `previewSide` pixels long. The picture is raised to
// whole 4-pixel cells: enlarged, the rectangle's side is raised before scaling, so each
// raised pixel still becomes scale × scale; reduced, the preview's side is raised. The grid
// covers this picture, not just the preview.
static inline int32_t meshPictureSideForPreview(int32_t previewSide, int32_t scale, int magnified) {
    const int32_t cell = kMeshNodeSpacing;
    if (magnified) return scale * ((previewSide / scale + cell - 1) / cell * cell);
    return (previewSide + cell - 1) / cell * cell;
}

// Nodes along one side of the grid the filter lays over that preview.
static inline int32_t meshGridSideForPreview(int32_t previewSide, int32_t scale, int magnified) {
    return meshPictureSideForPreview(previewSide, scale, magnified) / kMeshNodeSpacing + 1;
}

// Whether a node at preview pixel `nodePixel` displaced by `displacement` shows a source
// position no further than one preview size beyond [0, previewSide − 1]. Dabs never get
// further (their guard keeps positions inside), so a grid that does is refused as damaged;
// nearer positions are pulled in by the guard after loading. NaN is never plausible.
static inline int meshPositionPlausible(int64_t nodePixel, float displacement, int32_t previewSide) {
    const double position = (double)nodePixel + (double)displacement;
    return position >= -(double)previewSide && position <= 2.0 * previewSide - 1.0;
}

#ifdef __cplusplus
}
#endif
