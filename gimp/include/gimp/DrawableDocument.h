// GIMP drawables as documents: the layer's pixels read through its GEGL buffer, GIMP's
// selection, the image's channels and the layer mask as the document's other planes, and the
// result written through the shadow buffer and merged as one undo step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/DocumentBackend.h"

namespace smudra::gimp {

// Splits `count` interleaved pixels of `bands` bytes into one plane per band.
std::vector<std::vector<uint8_t>> splitBands(const uint8_t* pixels, size_t count, int bands);
// Interleaves equally sized planes; false when their sizes differ from `count`.
bool joinBands(const std::vector<const std::vector<uint8_t>*>& planes, size_t count,
               std::vector<uint8_t>& pixels);

// A GIMP channel's name as the document carries it: 1–64 bytes without control characters
// (the rule the editor holds channel names to), cut at a UTF-8 character boundary; `fallback`
// when nothing printable is left.
std::string channelName(const std::string& gimpName, const std::string& fallback);

class DrawableDocument : public editor::DocumentBackend {
public:
    DrawableDocument(int32_t image, int32_t drawable) : image_(image), drawable_(drawable) {}

    std::unique_ptr<editor::Document> open(std::string& error) override;
    bool prepareStore(const editor::Document& document, std::string& error) override;
    std::string title() const override;
    bool store(const editor::Document& document, std::string& done, std::string& error) override;
    void showProgress(int32_t done, int32_t total) override;

private:
    int32_t image_;
    int32_t drawable_;
    bool progressShown_ = false;
};

}  // namespace smudra::gimp
