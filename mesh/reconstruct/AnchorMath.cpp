// Projections of the anchor's linear map and the anchored target displacement.
#include "mesh/reconstruct/AnchorMath.h"

#include <cmath>

namespace smudra::reconstruct {

namespace {
// The cell size, as the constant of the identity map 4·I.
constexpr float kCell = 4.0f;
}  // namespace

void projectFrame(AnchorFrame& frame, AnchorProjection projection) {
    if (projection == AnchorProjection::None) return;
    const float det = frame.jxx * frame.jyy - frame.jxy * frame.jyx;
    const bool mirrored = !(det >= 0.0f);

    if (projection == AnchorProjection::Displace && !mirrored) {
        frame.jxx = kCell;
        frame.jxy = 0.0f;
        frame.jyx = 0.0f;
        frame.jyy = kCell;
        return;
    }
    // The mean of the angles of the map's two columns; for a mirrored map the second column is
    // reflected first.
    const double first = std::atan2(static_cast<double>(frame.jxy), static_cast<double>(frame.jxx));
    const double second =
        mirrored ? std::atan2(static_cast<double>(frame.jyx), -static_cast<double>(frame.jyy))
                 : std::atan2(-static_cast<double>(frame.jyx), static_cast<double>(frame.jyy));
    const double theta = (first + second) / 2.0;
    const double scale = projection == AnchorProjection::Displace
                             ? static_cast<double>(kCell)
                             : std::sqrt(static_cast<double>(mirrored ? -det : det));
    const double c = scale * std::cos(theta);
    const double sn = scale * std::sin(theta);
    frame.jxx = static_cast<float>(c);
    frame.jxy = static_cast<float>(sn);
    frame.jyx = static_cast<float>(mirrored ? sn : -sn);
    frame.jyy = static_cast<float>(mirrored ? -c : c);
}

void AnchorTarget::at(std::int32_t i, std::int32_t j, float& tx, float& ty) const {
    const double di = static_cast<double>(i) - frame_.u;
    const double dj = static_cast<double>(j) - frame_.v;
    tx = static_cast<float>(static_cast<double>(frame_.ox) +
                            static_cast<double>(frame_.jxx - kCell) * di +
                            static_cast<double>(frame_.jxy) * dj);
    ty = static_cast<float>(static_cast<double>(frame_.oy) +
                            static_cast<double>(frame_.jyx) * di +
                            static_cast<double>(frame_.jyy - kCell) * dj);
}

}  // namespace smudra::reconstruct
