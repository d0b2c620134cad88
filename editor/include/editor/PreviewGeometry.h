// Where the picture's own pixels lie in the filter's preview, as far as the host can see it:
// the filter reads the whole filter rectangle once, scaled to its preview's size, to build the
// preview picture, and the preview window shows that picture one to one, centred. A session's
// @image positions and a recording's strokes go through this mapping.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/FilterRecord.h"

namespace smudra::editor {

// @image positions are kept in thousandths of a picture pixel, so that a preview enlarged up to
// four times can be addressed at every one of its pixels (1/3 pixel is 0.333).
inline constexpr int32_t kImageUnitsPerPixel = 1000;

class PreviewGeometry {
public:
    // The filter rectangle of the document being filtered (image coordinates).
    explicit PreviewGeometry(const Rect32& filterRect) : filterRect_(filterRect) {}

    // Every scaled channel read the filter makes. The first one that reads the whole filter
    // rectangle into a destination starting at (0, 0) is the preview's build, and its
    // destination is the preview picture's size.
    void noteRead(const Rect32& source, const Rect32& destination);

    // True once the preview's size is known and fits one integer scale: enlarged s times
    // (preview = s × picture) or reduced (preview = picture / s, rounded up).
    bool known() const { return scale_ > 0; }
    int32_t previewWidth() const { return previewWidth_; }
    int32_t previewHeight() const { return previewHeight_; }
    int32_t scale() const { return scale_; }
    bool magnified() const { return magnified_; }

    // A picture position in thousandths of a pixel to the nearest preview pixel (relative to
    // the preview picture's top-left corner); false while the geometry is unknown.
    bool imageToPreview(int64_t imageX, int64_t imageY, int32_t& previewX, int32_t& previewY) const;
    // A preview pixel to the picture position (thousandths) that maps back to it exactly.
    bool previewToImage(int32_t previewX, int32_t previewY, int64_t& imageX, int64_t& imageY) const;

private:
    int64_t toPreview(int64_t image, int32_t origin) const;
    int64_t toImage(int32_t preview, int32_t origin) const;

    Rect32 filterRect_;
    int32_t previewWidth_ = 0, previewHeight_ = 0;
    int32_t scale_ = 0;
    bool magnified_ = false;
};

// The scale that turns a w × h picture into a pw × ph preview: s with pw = s·w and ph = s·h
// (magnified), or the smallest s with pw = ⌈w / s⌉ and ph = ⌈h / s⌉ (reduced). False when no
// integer scale does.
bool previewScaleFor(int32_t width, int32_t height, int32_t previewWidth, int32_t previewHeight,
                     int32_t& scale, bool& magnified);

// A position in thousandths as a session writes it: "12", "-3.5", "0.333".
std::string formatImageUnits(int64_t units);

}  // namespace smudra::editor
