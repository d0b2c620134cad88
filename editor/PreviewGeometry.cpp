// The preview's scale learned from the filter's reads, and the rounding that makes a recorded
// preview pixel come back as the same pixel.
#include "editor/PreviewGeometry.h"

namespace smudra::editor {

namespace {

// Division rounding toward minus infinity: positions left of the picture are negative.
int64_t floorDivide(int64_t numerator, int64_t denominator) {
    const int64_t quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1 : quotient;
}

int32_t width(const Rect32& rect) { return rect.right - rect.left; }
int32_t height(const Rect32& rect) { return rect.bottom - rect.top; }

}  // namespace

bool previewScaleFor(int32_t pictureWidth, int32_t pictureHeight, int32_t previewWidth,
                     int32_t previewHeight, int32_t& scale, bool& magnified) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || previewWidth <= 0 || previewHeight <= 0) return false;
    if (previewWidth > pictureWidth) {
        scale = previewWidth / pictureWidth;
        magnified = true;
        return int64_t(scale) * pictureWidth == previewWidth && int64_t(scale) * pictureHeight == previewHeight;
    }
    // ⌈w / s⌉ = pw holds first for s = ⌈w / pw⌉; a larger s could only make it smaller.
    scale = (pictureWidth + previewWidth - 1) / previewWidth;
    magnified = false;
    return (pictureWidth + scale - 1) / scale == previewWidth &&
           (pictureHeight + scale - 1) / scale == previewHeight;
}

void PreviewGeometry::noteRead(const Rect32& source, const Rect32& destination) {
    if (known() || destination.top != 0 || destination.left != 0) return;
    if (width(source) != width(filterRect_) || height(source) != height(filterRect_)) return;
    int32_t scale = 0;
    bool magnified = false;
    if (!previewScaleFor(width(filterRect_), height(filterRect_), width(destination), height(destination),
                         scale, magnified))
        return;
    previewWidth_ = width(destination);
    previewHeight_ = height(destination);
    scale_ = scale;
    magnified_ = magnified;
}

int64_t PreviewGeometry::toPreview(int64_t image, int32_t origin) const {
    const int64_t relative = image - int64_t(origin) * kImageUnitsPerPixel;
    // To the nearest preview pixel, halves upward.
    if (magnified_) return floorDivide(relative * scale_ + kImageUnitsPerPixel / 2, kImageUnitsPerPixel);
    const int64_t units = int64_t(kImageUnitsPerPixel) * scale_;
    return floorDivide(relative + units / 2, units);
}

int64_t PreviewGeometry::toImage(int32_t preview, int32_t origin) const {
    const int64_t base = int64_t(origin) * kImageUnitsPerPixel;
    if (!magnified_) return base + int64_t(preview) * scale_ * kImageUnitsPerPixel;
    // The nearest thousandth: its error times the scale (at most 4) stays far below half a
    // preview pixel, so toPreview gives `preview` back.
    return base + floorDivide(int64_t(preview) * kImageUnitsPerPixel * 2 + scale_, int64_t(scale_) * 2);
}

bool PreviewGeometry::imageToPreview(int64_t imageX, int64_t imageY, int32_t& previewX,
                                     int32_t& previewY) const {
    if (!known()) return false;
    previewX = int32_t(toPreview(imageX, filterRect_.left));
    previewY = int32_t(toPreview(imageY, filterRect_.top));
    return true;
}

bool PreviewGeometry::previewToImage(int32_t previewX, int32_t previewY, int64_t& imageX,
                                     int64_t& imageY) const {
    if (!known()) return false;
    imageX = toImage(previewX, filterRect_.left);
    imageY = toImage(previewY, filterRect_.top);
    return true;
}

std::string formatImageUnits(int64_t units) {
    const bool negative = units < 0;
    const uint64_t magnitude = negative ? uint64_t(-units) : uint64_t(units);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / kImageUnitsPerPixel);
    uint64_t fraction = magnitude % kImageUnitsPerPixel;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 3 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

}  // namespace smudra::editor
