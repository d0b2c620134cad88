// An open image as the filter protocol sees it: 8-bit planes with their descriptors (composite
// channels by mode, transparency, layer mask, named alpha channels, selection), the filter
// rectangle, and what the file needs to be written back (format, ICC profile).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/PendingPlane.h"
#include "sdk/FilterRecord.h"

namespace smudra::editor {

// Which list of the document a channel belongs to.
enum class ChannelRole { Composite, Transparency, LayerMask, Alpha, Selection };

// One 8-bit plane of document size. `pixels` are the originals the plug-in always reads;
// `pending` holds what its writes changed, committed only when the run succeeds.
struct Channel {
    ChannelRole role = ChannelRole::Composite;
    int16_t channelType = kChannelUnspecified;
    std::string name;
    bool targeted = false;
    bool writable = false;
    bool saved = false;  // written back to the output file (comes from the input file)
    std::vector<uint8_t> pixels;
    PendingPlane pending;
};

// The file format a document is saved in.
enum class FileFormat { Png, Jpeg, Tiff, WebP };

// One metadata field of the file beyond the ICC profile and the resolution, kept for saving.
struct MetadataField {
    enum class Kind { Blob, Text, Integer };
    std::string name;  // libvips' name: "exif-data", "xmp-data", "exif-ifd0-Artist", "orientation"
    Kind kind = Kind::Blob;
    std::vector<uint8_t> blob;
    std::string text;
    int integer = 0;
};

struct Document {
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageMode = kModeRGBColor;
    FileFormat format = FileFormat::Png;
    std::vector<uint8_t> iccProfile;  // empty when the file had none
    double xResolution = 0.0, yResolution = 0.0;  // pixels per millimetre; 0 when unknown
    // EXIF, XMP and IPTC and the orientation tag, written back as libvips' own copy would:
    // the pixels are never turned, so a portrait photo keeps the tag that shows it upright.
    std::vector<MetadataField> metadata;
    Rect32 filterRect{};                          // document coordinates
    bool lockedTransparency = false;
    // The host blends the stored result by the selection itself (GIMP merges a filter's result
    // through its selection mask), so committing must not blend it a second time.
    bool storeAppliesSelection = false;
    // Owned channels; pointers stay valid while the document lives.
    std::vector<std::unique_ptr<Channel>> channels;

    Channel& addChannel(ChannelRole role, int16_t type, std::string name, std::vector<uint8_t> pixels);
    std::vector<Channel*> channelsWithRole(ChannelRole role) const;
    const Channel* selection() const;
    bool hasPendingWrites() const;
    // Moves every pending plane into place. Where a selection exists the result is blended with
    // the original by the selection's coverage, so the filter acts only inside it (unless
    // storeAppliesSelection).
    void commitPendingWrites();
    void discardPendingWrites();
    // The host filter case 1–7 for this document (selection, editable or locked transparency).
    int16_t filterCase() const;
};

// Largest side the protocol's 16-bit rectangles can carry.
inline constexpr int32_t kMaxDocumentSide = 32767;

}  // namespace smudra::editor
