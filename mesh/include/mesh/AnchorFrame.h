// The transform the anchored reconstruction methods pull towards, sampled at the press point.
#pragma once

namespace smudra {

struct AnchorFrame {
    float ox = 0.0f, oy = 0.0f;  // displacement of the anchor node, proxy pixels
    // Local linear map in proxy pixels per node step; the identity frame has 4·I (c = 4).
    float jxx = 4.0f, jxy = 0.0f, jyx = 0.0f, jyy = 4.0f;
    double u = 0.0, v = 0.0;  // anchor position in node units (column, row)
};

// Which part of the anchor's transform the kernel keeps.
enum class AnchorProjection {
    None,        // the full local linear map (affine)
    Displace,    // a pure translation
    Amplitwist,  // rotation with uniform scale
};

}  // namespace smudra
