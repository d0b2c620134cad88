// libvips in and out: interleaved 8-bit bands become the document's planes and back.
#include "editor/ImageIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <vips/vips8>

namespace smudra::editor {

namespace {

// More bands than this is not an image a user edits; it keeps the plane arithmetic small.
constexpr int kMaxBands = 64;

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// libvips names its loaders by class ("VipsForeignLoadPngFile", "…SpngFile", "…JpegFile").
bool formatForLoader(const std::string& loader, FileFormat& format) {
    std::string name = loader;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.find("png") != std::string::npos) format = FileFormat::Png;
    else if (name.find("jpeg") != std::string::npos) format = FileFormat::Jpeg;
    else if (name.find("tiff") != std::string::npos) format = FileFormat::Tiff;
    else if (name.find("webp") != std::string::npos) format = FileFormat::WebP;
    else return false;
    return true;
}

std::string vipsMessage() {
    std::string message = vips_error_buffer();
    vips_error_clear();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    const size_t newline = message.find('\n');
    if (newline != std::string::npos) message.resize(newline);
    return message;
}

// Splits interleaved 8-bit pixels into `bands` planes.
std::vector<std::vector<uint8_t>> splitBands(const uint8_t* pixels, size_t pixelCount, int bands) {
    std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(bands),
                                             std::vector<uint8_t>(pixelCount));
    for (size_t i = 0; i < pixelCount; ++i)
        for (int b = 0; b < bands; ++b) planes[static_cast<size_t>(b)][i] = pixels[i * bands + b];
    return planes;
}

struct VipsFree {
    void operator()(void* p) const { g_free(p); }
};

// The process's file-creation mask, read without changing it (setting and restoring it would
// race with other threads creating files).
mode_t currentUmask() {
    FILE* status = std::fopen("/proc/self/status", "r");
    mode_t mask = 022;
    if (status == nullptr) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

}  // namespace

void initImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("smudra") != 0) vips_error_clear();
        // Every file is read once; caching decoded operations would only hold memory.
        vips_cache_set_max(0);
    });
}

const char* formatName(FileFormat format) {
    switch (format) {
    case FileFormat::Png: return "PNG";
    case FileFormat::Jpeg: return "JPEG";
    case FileFormat::Tiff: return "TIFF";
    case FileFormat::WebP: return "WebP";
    }
    return "?";
}

bool formatForPath(const std::string& path, FileFormat& format) {
    const std::string extension = lowerExtension(path);
    if (extension == "png") format = FileFormat::Png;
    else if (extension == "jpg" || extension == "jpeg") format = FileFormat::Jpeg;
    else if (extension == "tif" || extension == "tiff") format = FileFormat::Tiff;
    else if (extension == "webp") format = FileFormat::WebP;
    else return false;
    return true;
}

std::unique_ptr<Document> loadDocument(const std::string& path, std::string& error) {
    initImageLibrary();
    const char* loader = vips_foreign_find_load(path.c_str());
    FileFormat format;
    if (loader == nullptr) {
        error = "cannot read " + path + ": " + vipsMessage();
        return nullptr;
    }
    if (!formatForLoader(loader, format)) {
        error = path + ": only PNG, JPEG, TIFF and WebP files can be opened";
        return nullptr;
    }
    try {
        vips::VImage image = vips::VImage::new_from_file(
            path.c_str(), vips::VImage::option()
                              ->set("access", VIPS_ACCESS_RANDOM)
                              ->set("fail_on", VIPS_FAIL_ON_ERROR));
        const int width = image.width(), height = image.height(), bands = image.bands();
        if (width < 1 || height < 1 || width > kMaxDocumentSide || height > kMaxDocumentSide) {
            error = path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is larger than the filter's 16-bit coordinates allow (at most " +
                    std::to_string(kMaxDocumentSide) + " on each side)";
            return nullptr;
        }
        const VipsInterpretation interpretation = image.interpretation();
        if (interpretation == VIPS_INTERPRETATION_LABS && format == FileFormat::Tiff) {
            error = path + ": CIELAB images with extra channels are not supported";
            return nullptr;
        }
        const bool labPacked = image.coding() == VIPS_CODING_LABQ;
        if (!labPacked && image.coding() != VIPS_CODING_NONE) {
            error = path + ": unsupported pixel coding";
            return nullptr;
        }
        if (!labPacked && image.format() != VIPS_FORMAT_UCHAR) {
            error = path + ": only 8 bits per channel are supported (this file has " +
                    vips_enum_nick(VIPS_TYPE_BAND_FORMAT, image.format()) + " samples)";
            return nullptr;
        }
        if (bands < 1 || bands > kMaxBands) {
            error = path + ": unsupported number of channels (" + std::to_string(bands) + ")";
            return nullptr;
        }

        auto document = std::make_unique<Document>();
        document->width = width;
        document->height = height;
        document->format = format;
        document->filterRect = Rect32{0, 0, height, width};
        document->xResolution = image.xres();
        document->yResolution = image.yres();
        if (image.get_typeof("icc-profile-data") != 0) {
            size_t size = 0;
            const void* data = image.get_blob("icc-profile-data", &size);
            const auto* bytes = static_cast<const uint8_t*>(data);
            document->iccProfile.assign(bytes, bytes + size);
        }

        size_t byteCount = 0;
        std::unique_ptr<void, VipsFree> memory(image.write_to_memory(&byteCount));
        const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (memory == nullptr || byteCount != pixelCount * static_cast<size_t>(bands)) {
            error = "cannot read " + path + ": " + vipsMessage();
            return nullptr;
        }
        auto planes = splitBands(static_cast<const uint8_t*>(memory.get()), pixelCount, bands);
        memory.reset();

        // Which leading bands are colour, and of what kind.
        std::vector<int16_t> colourTypes;
        if (labPacked) {
            // 8-bit CIELAB: L as stored; a and b are signed in the file and carried with an
            // offset of 128. The fourth packed byte holds only extra precision bits.
            document->imageMode = kModeLabColor;
            colourTypes = {kChannelL, kChannelA, kChannelB};
            for (int b : {1, 2})
                for (auto& value : planes[static_cast<size_t>(b)]) value ^= 0x80;
            planes.resize(3);
        } else if (interpretation == VIPS_INTERPRETATION_CMYK && bands >= 4) {
            document->imageMode = kModeCMYKColor;
            colourTypes = {kChannelCyan, kChannelMagenta, kChannelYellow, kChannelBlack};
        } else if (bands >= 3 && interpretation != VIPS_INTERPRETATION_B_W) {
            document->imageMode = kModeRGBColor;
            colourTypes = {kChannelRed, kChannelGreen, kChannelBlue};
        } else {
            document->imageMode = kModeGrayScale;
            colourTypes = {kChannelBlack};
        }
        if (interpretation == VIPS_INTERPRETATION_CMYK && bands < 4) {
            error = path + ": a CMYK image needs four colour channels";
            return nullptr;
        }

        static const char* const kColourNames[] = {"",     "Red",     "Green",  "Blue",
                                                   "Cyan", "Magenta", "Yellow", "Black",
                                                   "L",    "a",       "b"};
        size_t band = 0;
        for (int16_t type : colourTypes) {
            const char* name = document->imageMode == kModeGrayScale ? "Gray" : kColourNames[type];
            Channel& channel = document->addChannel(ChannelRole::Composite, type, name,
                                                    std::move(planes[band++]));
            channel.targeted = channel.writable = channel.saved = true;
        }
        for (int alphaNumber = 1; band < planes.size(); ++band) {
            if (band == colourTypes.size()) {
                Channel& channel = document->addChannel(ChannelRole::Transparency,
                                                        kChannelTransparency, "Transparency",
                                                        std::move(planes[band]));
                channel.targeted = channel.writable = channel.saved = true;
            } else {
                Channel& channel = document->addChannel(
                    ChannelRole::Alpha, kChannelAlpha, "Alpha " + std::to_string(alphaNumber++),
                    std::move(planes[band]));
                channel.writable = channel.saved = true;
            }
        }
        return document;
    } catch (const vips::VError& failure) {
        vips_error_clear();
        std::string message = failure.what();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        error = "cannot read " + path + ": " + message;
        return nullptr;
    }
}

bool loadMask(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>& mask,
              std::string& error) {
    initImageLibrary();
    const char* loader = vips_foreign_find_load(path.c_str());
    FileFormat format;
    if (loader == nullptr || !formatForLoader(loader, format)) {
        error = "cannot read mask " + path + (loader == nullptr ? ": " + vipsMessage()
                                                                 : ": not PNG, JPEG, TIFF or WebP");
        return false;
    }
    try {
        vips::VImage image = vips::VImage::new_from_file(
            path.c_str(), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
        if (image.width() != width || image.height() != height) {
            error = "mask " + path + " is " + std::to_string(image.width()) + " x " +
                    std::to_string(image.height()) + " pixels; the image is " +
                    std::to_string(width) + " x " + std::to_string(height);
            return false;
        }
        if (image.coding() != VIPS_CODING_NONE || image.format() != VIPS_FORMAT_UCHAR) {
            error = "mask " + path + ": only 8-bit masks are supported";
            return false;
        }
        if (image.bands() >= 3) image = image.colourspace(VIPS_INTERPRETATION_B_W);
        image = image.extract_band(0);
        size_t byteCount = 0;
        std::unique_ptr<void, VipsFree> memory(image.write_to_memory(&byteCount));
        if (memory == nullptr ||
            byteCount != static_cast<size_t>(width) * static_cast<size_t>(height)) {
            error = "cannot read mask " + path;
            return false;
        }
        const auto* bytes = static_cast<const uint8_t*>(memory.get());
        mask.assign(bytes, bytes + byteCount);
        return true;
    } catch (const vips::VError& failure) {
        vips_error_clear();
        std::string message = failure.what();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        error = "cannot read mask " + path + ": " + message;
        return false;
    }
}

namespace {

std::vector<const Channel*> savedChannels(const Document& document) {
    std::vector<const Channel*> saved;
    for (ChannelRole role : {ChannelRole::Composite, ChannelRole::Transparency, ChannelRole::Alpha})
        for (const Channel* channel : document.channelsWithRole(role))
            if (channel->saved) saved.push_back(channel);
    return saved;
}

}  // namespace

bool canSave(const Document& document, FileFormat format, std::string& error) {
    const auto saved = savedChannels(document);
    const size_t colour = document.channelsWithRole(ChannelRole::Composite).size();
    const size_t extra = saved.size() - colour;
    const char* name = formatName(format);
    if (format != FileFormat::Tiff && document.imageMode == kModeLabColor) {
        error = std::string("a Lab image can only be saved as TIFF, not ") + name;
        return false;
    }
    if (document.imageMode == kModeCMYKColor && format != FileFormat::Tiff &&
        format != FileFormat::Jpeg) {
        error = std::string("a CMYK image can only be saved as TIFF or JPEG, not ") + name;
        return false;
    }
    if (format == FileFormat::Jpeg && extra > 0) {
        error = "JPEG cannot keep the image's transparency or alpha channels; save as PNG or TIFF";
        return false;
    }
    if ((format == FileFormat::Png || format == FileFormat::WebP) && extra > 1) {
        error = std::string(name) + " cannot keep the image's alpha channels; save as TIFF";
        return false;
    }
    return true;
}

bool saveDocument(const Document& document, const std::string& path, FileFormat format,
                  std::string& error) {
    initImageLibrary();
    if (!canSave(document, format, error)) return false;
    const auto saved = savedChannels(document);
    const bool lab = document.imageMode == kModeLabColor;
    const int bands = lab ? 4 : static_cast<int>(saved.size());
    const size_t pixelCount =
        static_cast<size_t>(document.width) * static_cast<size_t>(document.height);
    std::vector<uint8_t> interleaved(pixelCount * static_cast<size_t>(bands), 0);
    for (size_t b = 0; b < saved.size(); ++b) {
        const auto& pixels = saved[b]->pixels;
        if (pixels.size() != pixelCount) {
            error = "internal error: channel " + saved[b]->name + " has the wrong size";
            return false;
        }
        // Lab leaves the fourth packed byte (extra precision) at zero.
        const uint8_t flip = lab && b > 0 ? 0x80 : 0;
        for (size_t i = 0; i < pixelCount; ++i) interleaved[i * bands + b] = pixels[i] ^ flip;
    }
    try {
        vips::VImage image(vips_image_new_from_memory_copy(interleaved.data(), interleaved.size(),
                                                          document.width, document.height, bands,
                                                          VIPS_FORMAT_UCHAR));
        if (image.get_image() == nullptr) throw vips::VError();
        VipsInterpretation interpretation = VIPS_INTERPRETATION_sRGB;
        if (document.imageMode == kModeGrayScale) interpretation = VIPS_INTERPRETATION_B_W;
        if (document.imageMode == kModeCMYKColor) interpretation = VIPS_INTERPRETATION_CMYK;
        // The option list is consumed (and freed) by the call it is passed to: build one only.
        auto copyOptions = vips::VImage::option();
        if (lab) {
            copyOptions->set("coding", VIPS_CODING_LABQ)->set("interpretation", VIPS_INTERPRETATION_LABQ);
        } else {
            copyOptions->set("interpretation", interpretation);
        }
        if (document.xResolution > 0 && document.yResolution > 0)
            copyOptions->set("xres", document.xResolution)->set("yres", document.yResolution);
        image = image.copy(copyOptions);
        if (!document.iccProfile.empty()) {
            vips_image_set_blob_copy(image.get_image(), "icc-profile-data",
                                     document.iccProfile.data(), document.iccProfile.size());
        }
        const char* suffix = ".png";
        auto saveOptions = vips::VImage::option();
        switch (format) {
        case FileFormat::Png: suffix = ".png"; break;
        case FileFormat::Jpeg: suffix = ".jpg"; saveOptions->set("Q", 92); break;
        case FileFormat::Tiff: suffix = ".tif"; break;
        case FileFormat::WebP: suffix = ".webp"; saveOptions->set("lossless", true); break;
        }
        void* buffer = nullptr;
        size_t size = 0;
        image.write_to_buffer(suffix, &buffer, &size, saveOptions);
        std::unique_ptr<void, VipsFree> owned(buffer);
        return writeFileAtomically(path, buffer, size, error);
    } catch (const vips::VError& failure) {
        vips_error_clear();
        std::string message = failure.what();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        error = "cannot write " + path + ": " + message;
        return false;
    }
}

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size,
                         std::string& error) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string temporary = folder + "/.smudra-XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file owner-only; give it the mode a plain create would have.
    fchmod(descriptor, 0666 & ~currentUmask());
    const auto* cursor = static_cast<const uint8_t*>(bytes);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(descriptor, cursor, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        cursor += written;
        left -= static_cast<size_t>(written);
    }
    const int savedErrno = errno;
    if (ok && fsync(descriptor) != 0) ok = false;
    if (::close(descriptor) != 0) ok = false;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + path + ": " + std::strerror(errno ? errno : savedErrno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace smudra::editor
