// Reading a GIMP drawable into document planes and merging the filter's result back.
#include "gimp/DrawableDocument.h"

#include <libgimp/gimp.h>

#include <algorithm>

#include "editor/CommandLine.h"
#include "editor/ImageIO.h"

namespace smudra::gimp {

using editor::Channel;
using editor::ChannelRole;
using editor::Document;

// Splits `count` interleaved pixels of `bands` bytes each into one plane per band; for RGBA with
// count 2, the bytes R0 G0 B0 A0 R1 G1 B1 A1 become planes [R0,R1], [G0,G1], [B0,B1], [A0,A1].
// `pixels` must hold count × bands bytes.
std::vector<std::vector<uint8_t>> splitBands(const uint8_t* pixels, size_t count, int bands) {
    std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(bands), std::vector<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < bands; ++b) planes[static_cast<size_t>(b)][i] = pixels[i * bands + b];
    return planes;
}

// The inverse of splitBands, with bands in the order the planes are given; any null plane or plane
// whose size is not `count` makes it return false before `pixels` is touched, so a mismatched
// document is never written.
bool joinBands(const std::vector<const std::vector<uint8_t>*>& planes, size_t count,
               std::vector<uint8_t>& pixels) {
    const size_t bands = planes.size();
    for (const auto* plane : planes)
        if (plane == nullptr || plane->size() != count) return false;
    pixels.assign(count * bands, 0);
    for (size_t b = 0; b < bands; ++b) {
        const uint8_t* source = planes[b]->data();
        for (size_t i = 0; i < count; ++i) pixels[i * bands + b] = source[i];
    }
    return true;
}

// Keeps a GIMP name fit for a channel list: control bytes become spaces, and the name is cut to 64
// bytes at a UTF-8 character boundary; a name with a two-byte character at bytes 63–64 is cut to
// 63 bytes, since byte 64 is a continuation byte.
std::string channelName(const std::string& gimpName, const std::string& fallback) {
    constexpr size_t kMaxBytes = 64;
    std::string name;
    for (const char c : gimpName) {
        const auto byte = static_cast<unsigned char>(c);
        name += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    if (name.size() > kMaxBytes) {
        size_t cut = kMaxBytes;
        // Back off over continuation bytes so no character is split.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    // An empty name, or one that was all control bytes, also falls back here.
    if (name.find_first_not_of(' ') == std::string::npos) return fallback;
    return name;
}

namespace {

// The drawable's own format at 8 bits in GIMP's perceptual encoding, as 8-bit images store it.
const Babl* pixelFormat(bool rgb, bool alpha) {
    if (rgb) return babl_format(alpha ? "R'G'B'A u8" : "R'G'B' u8");
    return babl_format(alpha ? "Y'A u8" : "Y' u8");
}

// A mask (selection, channel, layer mask) over the drawable's area: coverage is linear, so it
// is read without the perceptual curve. Parts outside the mask read as 0.
std::vector<uint8_t> readMask(int32_t item, int32_t x, int32_t y, int32_t width, int32_t height) {
    std::vector<uint8_t> plane(size_t(width) * size_t(height), 0);
    GeglBuffer* buffer = gimp_drawable_get_buffer(item);
    // Without a buffer the mask reads as all zero, covering nothing, rather than failing the open.
    if (buffer == nullptr) return plane;
    const GeglRectangle area{x, y, width, height};
    gegl_buffer_get(buffer, &area, 1.0, babl_format("Y u8"), plane.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    return plane;
}

// Copies a string GIMP allocated and frees it, so calls can be nested in expressions; null reads
// as "".
std::string takeString(gchar* text) {
    std::string copy = text == nullptr ? "" : text;
    g_free(text);
    return copy;
}

}  // namespace

// For example "Smudra - photo.xcf (Background)".
std::string DrawableDocument::title() const {
    return "Smudra - " + takeString(gimp_image_get_name(image_)) + " (" +
           takeString(gimp_item_get_name(drawable_)) + ")";
}

// Makes every refusal (precision, group, mode, size, empty selection) before any pixels are read,
// then builds the document: colour planes first, then transparency, the layer mask, the image's
// channels and last the selection.
std::unique_ptr<Document> DrawableDocument::open(std::string& error) {
    if (gimp_image_get_precision(image_) != GIMP_PRECISION_U8_GAMMA) {
        // The filter's planes are 8-bit; a deeper image would lose its precision on the way.
        error = "Smudra works on 8-bit images (Image > Precision > 8 bit integer)";
        return nullptr;
    }
    if (gimp_item_is_group(drawable_)) {
        // GIMP computes a group's pixels from its layers; found only when merging, the refusal
        // would cost the user's work in the dialog.
        error = "a layer group has no pixels of its own to distort; pick one of its layers";
        return nullptr;
    }
    const bool rgb = gimp_drawable_is_rgb(drawable_);
    if (!rgb && !gimp_drawable_is_gray(drawable_)) {
        error = "Smudra works on RGB and greyscale layers";
        return nullptr;
    }
    const bool alpha = gimp_drawable_has_alpha(drawable_);
    const int32_t width = gimp_drawable_width(drawable_);
    const int32_t height = gimp_drawable_height(drawable_);
    // The product is taken in 64 bits so two large sides cannot overflow before the comparison.
    if (width <= 0 || height <= 0 || width > editor::kMaxDocumentSide ||
        height > editor::kMaxDocumentSide || int64_t(width) * height > editor::kMaxDocumentPixels) {
        error = "the layer is " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels; Smudra takes at most " + std::to_string(editor::kMaxDocumentSide) +
                " on a side and " + std::to_string(editor::kMaxDocumentPixels / 1'000'000) +
                " megapixels";
        return nullptr;
    }
    // Only whether the selection meets the layer is used here; the whole layer is read either way.
    gint x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    const bool hasSelection = !gimp_selection_is_empty(image_);
    if (hasSelection && !gimp_drawable_mask_intersect(drawable_, &x0, &y0, &w0, &h0)) {
        error = "the selection does not reach the layer; there is nothing to distort";
        return nullptr;
    }
    // Image channels and the selection are in image coordinates; reading them at the layer's
    // offset lines them up with the layer's pixels, while the layer mask is read from (0, 0).
    gint offsetX = 0, offsetY = 0;
    gimp_drawable_offsets(drawable_, &offsetX, &offsetY);

    auto document = std::make_unique<Document>();
    document->width = width;
    document->height = height;
    document->imageMode = rgb ? kModeRGBColor : kModeGrayScale;
    document->filterRect = Rect32{0, 0, height, width};
    document->storeAppliesSelection = true;
    double xres = 0.0, yres = 0.0;
    if (gimp_image_get_resolution(image_, &xres, &yres)) {
        // GIMP gives pixels per inch; dividing by 25.4 gives pixels per millimetre, so 300 dpi
        // becomes about 11.81. When the call fails the document keeps its own defaults.
        document->xResolution = xres / 25.4;
        document->yResolution = yres / 25.4;
    }
    if (GimpColorProfile* profile = gimp_image_get_color_profile(image_)) {
        gsize size = 0;
        const guint8* bytes = gimp_color_profile_get_icc_profile(profile, &size);
        if (bytes != nullptr) document->iccProfile.assign(bytes, bytes + size);
        g_object_unref(profile);
    }

    // RGBA gives 4 bands, grey without alpha 1; the planes come back colours first, so alpha is at
    // index `colours`.
    const int bands = (rgb ? 3 : 1) + (alpha ? 1 : 0);
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> pixels(count * size_t(bands));
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable_);
    if (buffer == nullptr) {
        error = "GIMP gave no pixels for the layer";
        return nullptr;
    }
    const GeglRectangle area{0, 0, width, height};
    gegl_buffer_get(buffer, &area, 1.0, pixelFormat(rgb, alpha), pixels.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    auto planes = splitBands(pixels.data(), count, bands);
    // Releases the interleaved copy now that the planes hold every pixel, before the channels are
    // built.
    pixels = {};

    static const int16_t kRgb[] = {kChannelRed, kChannelGreen, kChannelBlue};
    static const char* const kRgbNames[] = {"Red", "Green", "Blue"};
    const int colours = rgb ? 3 : 1;
    for (int b = 0; b < colours; ++b) {
        Channel& channel = document->addChannel(ChannelRole::Composite, rgb ? kRgb[b] : int16_t(kChannelBlack),
                                                rgb ? kRgbNames[b] : "Gray",
                                                std::move(planes[size_t(b)]));
        // Only the layer's own colour and transparency planes are marked writable and saved; the
        // layer mask is only targeted, and the image's channels and selection are neither.
        channel.targeted = channel.writable = channel.saved = true;
    }
    if (alpha) {
        Channel& channel = document->addChannel(ChannelRole::Transparency, kChannelTransparency,
                                                "Transparency", std::move(planes[size_t(colours)]));
        channel.targeted = channel.writable = channel.saved = true;
        // Only a layer has an alpha lock; a channel or mask being filtered never counts as locked.
        document->lockedTransparency = gimp_item_is_layer(drawable_) && gimp_layer_get_lock_alpha(drawable_);
    }
    if (gimp_item_is_layer(drawable_)) {
        const gint32 mask = gimp_layer_get_mask(drawable_);
        // A layer without a mask gives a non-positive id, so nothing is added.
        if (mask > 0) {
            // The layer mask shapes what the filter shows; the filter does not change it.
            Channel& channel = document->addChannel(ChannelRole::LayerMask, kChannelLayerMask,
                                                    "Layer mask", readMask(mask, 0, 0, width, height));
            channel.targeted = true;
        }
    }
    // The image's channels, for the filter's freeze list; they are read, never written.
    gint channelCount = 0;
    gint* channels = gimp_image_get_channels(image_, &channelCount);
    // Stops once the document holds kMaxExtraChannels + 8 channels; later image channels are left
    // out. An unnamed one becomes "Alpha 1", "Alpha 2", … by its position.
    for (gint i = 0; i < channelCount && document->channels.size() < editor::kMaxExtraChannels + 8; ++i) {
        std::string name = channelName(takeString(gimp_item_get_name(channels[i])), "Alpha " + std::to_string(i + 1));
        document->addChannel(ChannelRole::Alpha, kChannelAlpha, std::move(name),
                             readMask(channels[i], offsetX, offsetY, width, height));
    }
    // Frees the id array GIMP allocated; the channels themselves stay GIMP's.
    g_free(channels);
    if (hasSelection)
        document->addChannel(ChannelRole::Selection, kChannelSelectionMask, "Selection",
                             readMask(gimp_image_get_selection(image_), offsetX, offsetY, width, height));
    return document;
}

// A call with no total is ignored; GIMP's bar is started on the first call that succeeds, and the
// fraction is clamped, so 30 of 120 shows 0.25 and 130 of 120 shows 1.
void DrawableDocument::showProgress(int32_t done, int32_t total) {
    if (total <= 0) return;
    // GIMP's own progress bar (in the image window's status bar), beside the host window's.
    if (!progressShown_) progressShown_ = gimp_progress_init("Smudra");
    if (progressShown_) gimp_progress_update(std::clamp(double(done) / total, 0.0, 1.0));
}

bool DrawableDocument::prepareStore(const Document& document, std::string& error) {
    // The layer is written in place; only its size must still be the document's.
    if (gimp_drawable_width(drawable_) != document.width || gimp_drawable_height(drawable_) != document.height) {
        error = "the layer changed size while the filter ran";
        return false;
    }
    return true;
}

// Checks the size again, joins the composite planes and the first transparency plane into the
// layer's interleaved format, writes them into the shadow buffer and merges it, so the layer
// changes only once every step has succeeded.
bool DrawableDocument::store(const Document& document, std::string& done, std::string& error) {
    if (!prepareStore(document, error)) return false;
    std::vector<const std::vector<uint8_t>*> planes;
    for (const Channel* channel : document.channelsWithRole(ChannelRole::Composite)) planes.push_back(&channel->pixels);
    const auto transparency = document.channelsWithRole(ChannelRole::Transparency);
    const bool alpha = !transparency.empty();
    if (alpha) planes.push_back(&transparency.front()->pixels);
    const size_t count = size_t(document.width) * size_t(document.height);
    std::vector<uint8_t> pixels;
    if (!joinBands(planes, count, pixels)) {
        error = "internal error: the document's planes do not match the layer";
        return false;
    }
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable_);
    if (shadow == nullptr) {
        error = "GIMP gave no buffer to write the result into";
        return false;
    }
    const GeglRectangle area{0, 0, document.width, document.height};
    // The same format the layer was read in, so unchanged pixels come back byte for byte.
    gegl_buffer_set(shadow, &area, 0, pixelFormat(document.imageMode == kModeRGBColor, alpha),
                    pixels.data(), GEGL_AUTO_ROWSTRIDE);
    // The shadow's tiles reach GIMP only once the buffer is flushed; freeing it flushes.
    g_object_unref(shadow);
    // TRUE makes the merge undoable; the update then has GIMP redraw the whole layer area.
    if (!gimp_drawable_merge_shadow(drawable_, TRUE) ||
        !gimp_drawable_update(drawable_, 0, 0, document.width, document.height)) {
        error = "GIMP refused the result";
        return false;
    }
    // The progress bar is ended only on success; a failed store leaves it as it was.
    if (progressShown_) gimp_progress_end();
    done = "applied to " + takeString(gimp_item_get_name(drawable_));
    return true;
}

}  // namespace smudra::gimp
