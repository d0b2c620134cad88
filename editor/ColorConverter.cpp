// LittleCMS transforms, built lazily per colour space and kept for the run.
#include "editor/ColorConverter.h"

#include <lcms2.h>
#include <vips/vips.h>

#include "editor/ImageIO.h"

namespace smudra::editor {

namespace {

// This returns null when the document has no profile, when the profile cannot be read, or when its
// colour space is not `wanted`. Callers can then fall back: CMYK to the generic profile, and RGB
// or Gray to no transform.
cmsHPROFILE openDocumentProfile(const std::vector<uint8_t>& icc, cmsColorSpaceSignature wanted) {
    if (icc.empty()) return nullptr;
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (profile != nullptr && cmsGetColorSpace(profile) != wanted) {
        cmsCloseProfile(profile);
        profile = nullptr;
    }
    return profile;
}

// The generic CMYK profile libvips ships, for CMYK documents without a profile of their own.
cmsHPROFILE openGenericCmykProfile() {
    // libvips must be initialised before its built-in profile is loaded. A failed load clears the
    // libvips error state and returns null.
    initImageLibrary();
    VipsBlob* blob = nullptr;
    if (vips_profile_load("cmyk", &blob, nullptr) != 0 || blob == nullptr) {
        vips_error_clear();
        return nullptr;
    }
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    cmsHPROFILE profile = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    vips_area_unref(reinterpret_cast<VipsArea*>(blob));
    return profile;
}

// CMYK has 4 packed components, Gray has 1, and every other space, RGB and Lab included, has 3.
int componentCount(int32_t space) { return space == kColorSpaceCMYK ? 4 : space == kColorSpaceGray ? 1 : 3; }

}  // namespace

ColorConverter::ColorConverter(std::vector<uint8_t> iccProfile) : iccProfile_(std::move(iccProfile)) {}

ColorConverter::~ColorConverter() {
    for (auto& [space, transform] : transforms_)
        if (transform != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
}

// A null result is cached as well, so a space whose profile cannot be opened is tried only once
// per converter.
void* ColorConverter::transformFor(int32_t space) {
    if (auto found = transforms_.find(space); found != transforms_.end()) return found->second;
    cmsHPROFILE input = nullptr;
    cmsUInt32Number inputFormat = 0;
    switch (space) {
    case kColorSpaceRGB:
        input = openDocumentProfile(iccProfile_, cmsSigRgbData);
        inputFormat = TYPE_RGB_8;
        break;
    case kColorSpaceGray:
        input = openDocumentProfile(iccProfile_, cmsSigGrayData);
        inputFormat = TYPE_GRAY_8;
        break;
    case kColorSpaceCMYK:
        input = openDocumentProfile(iccProfile_, cmsSigCmykData);
        if (input == nullptr) input = openGenericCmykProfile();
        inputFormat = TYPE_CMYK_8;
        break;
    case kColorSpaceLab:
        // Lab always uses LittleCMS's built-in Lab v4 profile, which passes a null white point and
        // so gets D50; the document profile is ignored here.
        input = cmsCreateLab4Profile(nullptr);
        inputFormat = TYPE_Lab_8;
        break;
    default: break;
    }
    void* transform = nullptr;
    if (input != nullptr) {
        cmsHPROFILE display = cmsCreate_sRGBProfile();
        // Every transform goes to 8-bit sRGB with perceptual intent. Both profiles are closed
        // right after the transform is created.
        transform = cmsCreateTransform(input, inputFormat, display, TYPE_RGB_8,
                                       INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(display);
        cmsCloseProfile(input);
    }
    // This stores null too, and the destructor skips those entries.
    transforms_[space] = transform;
    return transform;
}

SuiteResult ColorConverter::convert(int32_t space, const uint8_t* source, uint8_t* destination,
                                    int32_t count) {
    if (source == nullptr || destination == nullptr || count < 0 || count > kMaxConvertCount)
        return kResultBadParameters;
    if (space != kColorSpaceRGB && space != kColorSpaceGray && space != kColorSpaceCMYK &&
        space != kColorSpaceLab)
        return kResultBadParameters;
    const size_t pixels = static_cast<size_t>(count);
    const int components = componentCount(space);
    void* transform = transformFor(space);
    // Lab and CMYK need a transform; RGB and Gray without a matching profile go on without one and
    // pass their values through.
    if (space == kColorSpaceLab && transform == nullptr) return kResultBadParameters;
    if (space == kColorSpaceCMYK && transform == nullptr) return kResultBadParameters;

    // Pack the components so LittleCMS sees plain formats, then spread the result.
    packedIn_.resize(pixels * components);
    packedOut_.resize(pixels * 3);
    // Source pixels are 4 bytes each. RGB and Lab pack bytes 1 to 3, Gray packs byte 3 only, and
    // CMYK packs all four. For example, RGB {a, r, g, b} becomes {r, g, b}.
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* pixel = source + i * 4;
        if (space == kColorSpaceCMYK) {
            for (int c = 0; c < 4; ++c) packedIn_[i * 4 + c] = pixel[c];
        } else if (space == kColorSpaceGray) {
            packedIn_[i] = pixel[3];
        } else {
            for (int c = 0; c < 3; ++c) packedIn_[i * 3 + c] = pixel[1 + c];
        }
    }
    if (transform != nullptr) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), packedIn_.data(), packedOut_.data(),
                       static_cast<cmsUInt32Number>(count));
    } else if (space == kColorSpaceGray) {
        // Gray without a transform copies its single value into all three output channels, so 0x80
        // becomes {0x80, 0x80, 0x80}.
        for (size_t i = 0; i < pixels; ++i)
            packedOut_[i * 3] = packedOut_[i * 3 + 1] = packedOut_[i * 3 + 2] = packedIn_[i];
    } else {
        // Only RGB reaches this branch, and its packed input already has three bytes per pixel.
        packedOut_ = packedIn_;
    }
    // Byte 0 of each destination pixel is copied unchanged from the source, and bytes 1 to 3 take
    // the converted RGB. For CMYK, that byte 0 is the cyan value.
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* pixel = destination + i * 4;
        pixel[0] = source[i * 4];
        for (int c = 0; c < 3; ++c) pixel[1 + c] = packedOut_[i * 3 + c];
    }
    return 0;
}

}  // namespace smudra::editor
