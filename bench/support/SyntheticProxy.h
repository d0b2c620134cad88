// A proxy picture with a busy, deterministic pattern, made where the run would read one from
// the host's document: the benchmarks time the mesh and the view without a host.
#pragma once

#include <cstdint>

#include "imaging/ImagingServices.h"
#include "imaging/Pic.h"
#include "mesh/Mesh.h"

namespace smudra::bench {

inline bool buildSyntheticProxy(Mesh& mesh, ProxyGeometry& geometry, std::int32_t width, std::int32_t height) {
    auto* proxy = new Pic(false);
    mesh.proxyPic = ObjHandle<Pic>(proxy);
    proxy->createDib(32, Rect{0, 0, width, height});
    proxy->imageRect = Rect{0, 0, width, height};
    for (std::int32_t y = 0; y < proxy->height; ++y)
        for (std::int32_t x = 0; x < proxy->width; ++x) {
            std::uint8_t* p = proxy->pixelAt(x, y);
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(x ^ y);
            p[2] = static_cast<std::uint8_t>(y * 3);
            p[3] = 255;
        }
    geometry.width = proxy->width;
    geometry.height = proxy->height;
    geometry.imageRect = proxy->imageRect;
    return true;
}

}  // namespace smudra::bench
