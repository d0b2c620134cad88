// libvips in and out: interleaved 8-bit bands become the document's planes and back.
#include "editor/ImageIO.h"

#include <fcntl.h>
#include <libintl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>

#include <vips/vips8>

#include "editor/FileAccess.h"
#include "editor/TemporaryFileGuard.h"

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

// The format the file's first bytes name; the extension is not trusted, and a damaged file of
// a known format must reach that format's own loader (libvips would otherwise hand it to a
// generic loader and call it unsupported).
bool formatForSignature(const uint8_t* head, size_t size, FileFormat& format) {
    auto starts = [&](const char* signature, size_t length, size_t at = 0) {
        return size >= at + length && std::memcmp(head + at, signature, length) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) format = FileFormat::Png;
    else if (starts("\xff\xd8\xff", 3)) format = FileFormat::Jpeg;
    else if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        format = FileFormat::Tiff;
    else if (starts("RIFF", 4) && starts("WEBP", 4, 8)) format = FileFormat::WebP;
    else return false;
    return true;
}

// The loader's words for what went wrong, on one line.
std::string failureText(const std::string& text) {
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    for (char& c : message)
        if (c == '\n') c = ';';
    return message;
}

// Opens `path` (a regular file, never blocking) with the loader of the format its signature
// names. Decoder failures (and JPEG's warnings) count as damage, so a damaged file is refused
// rather than read as black. `what` names the file in messages ("" for the input, "mask" for a mask).
bool openImage(const std::string& path, const std::string& what, vips::VImage& image,
               FileFormat& format, std::string& error) {
    const std::string named = what.empty() ? path : what + " " + path;
    const int descriptor = openRegularFile(path, what, error);
    if (descriptor < 0) return false;
    uint8_t head[12] = {};
    const ssize_t got = ::pread(descriptor, head, sizeof head, 0);
    if (got < 0 || !formatForSignature(head, static_cast<size_t>(got), format)) {
        ::close(descriptor);
        error = named + ": not a PNG, JPEG, TIFF or WebP file (only those can be opened)";
        return false;
    }
    vips_error_clear();
    // libvips' warnings would reach the terminal raw; the first one is kept as the reason when
    // the loader's error says nothing (a PNG that ends after its signature).
    std::string warning;
    const guint quiet = g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer kept) {
            auto& first = *static_cast<std::string*>(kept);
            if (first.empty() && message != nullptr) first = message;
        },
        &warning);
    struct QuietEnd {
        guint handler;
        ~QuietEnd() { g_log_remove_handler("VIPS", handler); }
    } quietEnd{quiet};
    try {
        // The source keeps its own copy of the descriptor.
        vips::VSource source = vips::VSource::new_from_descriptor(descriptor);
        ::close(descriptor);
        // JPEG reports corrupt scan data only as a warning. libpng's and libtiff's warnings
        // are mostly benign (a known-bad sRGB profile, an unknown private tag), and their real
        // damage reaches the error buffer, which decodePlanes checks.
        auto options = vips::VImage::option()
                           ->set("access", VIPS_ACCESS_SEQUENTIAL)
                           ->set("fail_on", format == FileFormat::Jpeg ? VIPS_FAIL_ON_WARNING
                                                                      : VIPS_FAIL_ON_ERROR);
        switch (format) {
        case FileFormat::Png: image = vips::VImage::pngload_source(source, options); break;
        case FileFormat::Jpeg: image = vips::VImage::jpegload_source(source, options); break;
        case FileFormat::Tiff: image = vips::VImage::tiffload_source(source, options); break;
        case FileFormat::WebP: image = vips::VImage::webpload_source(source, options); break;
        }
        return true;
    } catch (const vips::VError& failure) {
        vips_error_clear();
        std::string reason = failureText(failure.what());
        if (reason.empty()) reason = failureText(warning);
        if (reason.empty()) reason = "its decoder gave no reason";
        error = "cannot read " + named + ": the " + formatName(format) + " file is damaged (" + reason + ")";
        return false;
    }
}

// Decodes `image` strip by strip straight into one plane per kept band, so the whole picture
// is never held twice. libvips reports some decode failures (a truncated PNG row, corrupt JPEG
// scan data) only in its error buffer while handing back zeros, so the buffer is checked too.
bool decodePlanes(vips::VImage& image, int keptBands, std::vector<std::vector<uint8_t>>& planes,
                  std::string& failure) {
    const int width = image.width(), height = image.height(), bands = image.bands();
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Each plane is sized in place: no zeroed prototype copied into every band.
    planes.clear();
    planes.resize(static_cast<size_t>(keptBands));
    for (auto& plane : planes) plane.resize(pixelCount);
    // Strips of about a megabyte of interleaved pixels keep the decoder's window small.
    const int stripRows = std::max(1, std::min(height, (1 << 20) / std::max(1, width * bands)));
    // The reason reaches the caller through the error buffer; libvips' own "error in tile"
    // lines on standard error would only repeat it, once per strip.
    const guint quiet = g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING,
                                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    struct QuietEnd {
        guint handler;
        ~QuietEnd() { g_log_remove_handler("VIPS", handler); }
    } quietEnd{quiet};
    try {
        vips::VRegion region = vips::VRegion::new_from_image(image);
        for (int top = 0; top < height; top += stripRows) {
            const int rows = std::min(stripRows, height - top);
            region.prepare(0, top, width, rows);
            if (vips_error_buffer()[0] != '\0') break;
            for (int y = 0; y < rows; ++y) {
                const auto* pixel = static_cast<const uint8_t*>(
                    static_cast<const void*>(region.addr(0, top + y)));
                const size_t rowStart = static_cast<size_t>(top + y) * static_cast<size_t>(width);
                // One band at a time through the row: a plain strided loop the compiler keeps
                // in registers, rather than a lookup of every plane for every pixel.
                for (int b = 0; b < keptBands; ++b) {
                    uint8_t* to = planes[static_cast<size_t>(b)].data() + rowStart;
                    const uint8_t* from = pixel + b;
                    if (bands == 1) {
                        std::memcpy(to, from, static_cast<size_t>(width));
                    } else if (bands == 3) {
                        for (int x = 0; x < width; ++x) to[x] = from[3 * x];
                    } else if (bands == 4) {
                        for (int x = 0; x < width; ++x) to[x] = from[4 * x];
                    } else {
                        for (int x = 0; x < width; ++x) to[x] = from[static_cast<size_t>(x) * bands];
                    }
                }
            }
        }
    } catch (const vips::VError& thrown) {
        failure = failureText(thrown.what());
        vips_error_clear();
        planes.clear();
        return false;
    }
    failure = failureText(vips_error_buffer());
    vips_error_clear();
    if (!failure.empty()) planes.clear();
    return failure.empty();
}

// The metadata a photo carries that the editor keeps: EXIF (the block and the fields libvips
// parsed from it), XMP, IPTC and the orientation tag.
bool keptMetadata(const std::string& name) {
    return name.rfind("exif-", 0) == 0 || name == "xmp-data" || name == "iptc-data" ||
           name == "orientation";
}

std::vector<MetadataField> readMetadata(vips::VImage& image) {
    std::vector<MetadataField> fields;
    std::unique_ptr<char*, void (*)(char**)> names(vips_image_get_fields(image.get_image()), g_strfreev);
    for (char** name = names.get(); name != nullptr && *name != nullptr; ++name) {
        if (!keptMetadata(*name)) continue;
        MetadataField field;
        field.name = *name;
        const GType type = image.get_typeof(*name);
        if (type == VIPS_TYPE_BLOB) {
            size_t size = 0;
            const auto* bytes = static_cast<const uint8_t*>(image.get_blob(*name, &size));
            field.kind = MetadataField::Kind::Blob;
            field.blob.assign(bytes, bytes + size);
        } else if (type == G_TYPE_STRING || type == VIPS_TYPE_REF_STRING) {
            const char* text = nullptr;
            if (vips_image_get_as_string(image.get_image(), *name, const_cast<char**>(&text)) != 0) continue;
            field.kind = MetadataField::Kind::Text;
            field.text = text;
            g_free(const_cast<char*>(text));
        } else if (type == G_TYPE_INT) {
            field.kind = MetadataField::Kind::Integer;
            field.integer = image.get_int(*name);
        } else {
            continue;
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

void writeMetadata(VipsImage* image, const std::vector<MetadataField>& fields) {
    for (const MetadataField& field : fields) {
        switch (field.kind) {
        case MetadataField::Kind::Blob:
            vips_image_set_blob_copy(image, field.name.c_str(), field.blob.data(), field.blob.size());
            break;
        case MetadataField::Kind::Text: vips_image_set_string(image, field.name.c_str(), field.text.c_str()); break;
        case MetadataField::Kind::Integer: vips_image_set_int(image, field.name.c_str(), field.integer); break;
        }
    }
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
        // libvips loads its optional format modules (PDF, HEIF, JPEG XL, slide scans and
        // ImageMagick, each with its libraries) from its home's library folder as it starts. The
        // editor reads and writes only formats built into libvips, so a home without modules
        // saves their loading, about a tenth of a second and 7 MB of every run. The home also
        // names where libvips' message translations lie: they are bound back to the real one.
        // A home the user set is theirs and stays.
        const bool ownHome = std::getenv("VIPSHOME") == nullptr;
        std::string localeFolder;
        if (ownHome) {
            localeFolder = std::string(vips_guess_prefix("smudra", "VIPSHOME")) + "/share/locale";
            ::setenv("VIPSHOME", "/dev/null", 1);
        }
        const int started = VIPS_INIT("smudra");
        if (ownHome) {
            ::unsetenv("VIPSHOME");
            const std::string domain =
                "vips" + std::to_string(VIPS_MAJOR_VERSION) + "." + std::to_string(VIPS_MINOR_VERSION);
            bindtextdomain(domain.c_str(), localeFolder.c_str());
        }
        if (started != 0) vips_error_clear();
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
    vips::VImage image;
    FileFormat format;
    if (!openImage(path, "", image, format, error)) return nullptr;
    try {
        const int width = image.width(), height = image.height(), bands = image.bands();
        if (width < 1 || height < 1 || width > kMaxDocumentSide || height > kMaxDocumentSide) {
            error = path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is larger than the filter's 16-bit coordinates allow (at most " +
                    std::to_string(kMaxDocumentSide) + " on each side)";
            return nullptr;
        }
        // Only the first page would be edited and saved: the others would be lost.
        if (image.get_typeof(VIPS_META_N_PAGES) != 0 && image.get_int(VIPS_META_N_PAGES) > 1) {
            error = path + ": the file holds " + std::to_string(image.get_int(VIPS_META_N_PAGES)) +
                    " pages; smudra edits single-page pictures and would lose the others (save the page "
                    "to edit as a file of its own)";
            return nullptr;
        }
        // Checked from the header, before a single row is decoded.
        if (int64_t(width) * height > kMaxDocumentPixels) {
            error = path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is more than the editor opens (at most " +
                    std::to_string(kMaxDocumentPixels / 1000000) + " million pixels)";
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
        document->metadata = readMetadata(image);

        // Packed CIELAB's fourth byte holds only extra precision bits; it is not kept.
        std::vector<std::vector<uint8_t>> planes;
        std::string failure;
        if (!decodePlanes(image, labPacked ? 3 : bands, planes, failure)) {
            error = "cannot read " + path + ": the " + formatName(format) + " file is damaged (" +
                    failure + ")";
            return nullptr;
        }

        // Which leading bands are colour, and of what kind.
        std::vector<int16_t> colourTypes;
        if (labPacked) {
            // 8-bit CIELAB: L as stored; a and b are signed in the file and carried with an
            // offset of 128. The fourth packed byte holds only extra precision bits.
            document->imageMode = kModeLabColor;
            colourTypes = {kChannelL, kChannelA, kChannelB};
            for (int b : {1, 2})
                for (auto& value : planes[static_cast<size_t>(b)]) value ^= 0x80;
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
    vips::VImage image;
    FileFormat format;
    if (!openImage(path, "mask", image, format, error)) return false;
    try {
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
        std::vector<std::vector<uint8_t>> planes;
        std::string failure;
        if (!decodePlanes(image, 1, planes, failure)) {
            error = "cannot read mask " + path + ": the " + formatName(format) +
                    " file is damaged (" + failure + ")";
            return false;
        }
        mask = std::move(planes[0]);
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

namespace {

// Builds the libvips image of the document's saved channels and hands it, with the save suffix
// ("[Q=92,...]" after the format's extension), to `write`, which may throw vips::VError.
bool encodeWith(const Document& document, FileFormat format, const std::string& saveOptions,
                const std::function<void(vips::VImage&, const std::string&)>& write, std::string& error) {
    initImageLibrary();
    if (!canSave(document, format, error)) return false;
    const auto saved = savedChannels(document);
    const bool lab = document.imageMode == kModeLabColor;
    const int bands = lab ? 4 : static_cast<int>(saved.size());
    const size_t pixelCount =
        static_cast<size_t>(document.width) * static_cast<size_t>(document.height);
    for (const Channel* channel : saved) {
        if (channel->pixels.size() != pixelCount) {
            error = "internal error: channel " + channel->name + " has the wrong size";
            return false;
        }
    }
    // Packed Lab needs its a and b flipped and a fourth byte, so it is interleaved here. Every
    // other picture hands its planes to libvips as they stand and lets it interleave strip by
    // strip while it encodes: no second copy of the picture. The planes outlive the images
    // that borrow them, which end with this function.
    std::vector<uint8_t> interleaved;
    if (lab) {
        // The fourth packed byte (extra precision) stays zero.
        interleaved.assign(pixelCount * static_cast<size_t>(bands), 0);
        for (size_t b = 0; b < saved.size() && b < static_cast<size_t>(bands); ++b) {
            const auto& pixels = saved[b]->pixels;
            const uint8_t flip = b > 0 ? 0x80 : 0;
            for (size_t i = 0; i < pixelCount; ++i) interleaved[i * bands + b] = pixels[i] ^ flip;
        }
    }
    try {
        vips::VImage image;
        if (lab) {
            image = vips::VImage(vips_image_new_from_memory(interleaved.data(), interleaved.size(),
                                                           document.width, document.height, bands,
                                                           VIPS_FORMAT_UCHAR));
            if (image.get_image() == nullptr) throw vips::VError();
        } else {
            std::vector<vips::VImage> planes;
            for (const Channel* channel : saved) {
                vips::VImage plane(vips_image_new_from_memory(channel->pixels.data(), pixelCount,
                                                             document.width, document.height, 1,
                                                             VIPS_FORMAT_UCHAR));
                if (plane.get_image() == nullptr) throw vips::VError();
                planes.push_back(plane);
            }
            image = planes.size() == 1 ? planes[0] : vips::VImage::bandjoin(planes);
        }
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
        writeMetadata(image.get_image(), document.metadata);
        // The editor's defaults first, so options the user gives in brackets override them.
        std::string suffix;
        switch (format) {
        case FileFormat::Png: suffix = ".png["; break;
        case FileFormat::Jpeg: suffix = ".jpg[Q=92"; break;
        case FileFormat::Tiff: suffix = ".tif["; break;
        case FileFormat::WebP: suffix = ".webp[lossless"; break;
        }
        if (!saveOptions.empty()) suffix += (suffix.back() == '[' ? "" : ",") + saveOptions;
        suffix += "]";
        write(image, suffix);
        return true;
    } catch (const vips::VError& failure) {
        vips_error_clear();
        std::string message = failure.what();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        error = std::string("cannot encode the picture as ") + formatName(format) + ": " + message;
        return false;
    }
}

}  // namespace

bool encodeDocument(const Document& document, FileFormat format, const std::string& saveOptions,
                    std::vector<uint8_t>& bytes, std::string& error) {
    return encodeWith(document, format, saveOptions,
                      [&bytes](vips::VImage& image, const std::string& suffix) {
                          void* buffer = nullptr;
                          size_t size = 0;
                          image.write_to_buffer(suffix.c_str(), &buffer, &size);
                          std::unique_ptr<void, VipsFree> owned(buffer);
                          const auto* encoded = static_cast<const uint8_t*>(buffer);
                          bytes.assign(encoded, encoded + size);
                      },
                      error);
}

bool saveDocument(const Document& document, const std::string& path, FileFormat format,
                  std::string& error, const std::string& saveOptions) {
    // The encoder writes straight into the temporary file: the encoded picture is never held
    // in memory, once or twice, beside the planes.
    std::string why;
    const bool saved = writeFileAtomically(
        path,
        [&](int descriptor, std::string& failure) {
            return encodeWith(document, format, saveOptions,
                              [descriptor](vips::VImage& image, const std::string& suffix) {
                                  vips::VTarget target = vips::VTarget::new_to_descriptor(descriptor);
                                  image.write_to_target(suffix.c_str(), target);
                              },
                              failure);
        },
        why);
    if (!saved) error = why;
    return saved;
}

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size,
                         std::string& error) {
    return writeFileAtomically(
        path,
        [bytes, size](int descriptor, std::string& failure) {
            const auto* cursor = static_cast<const uint8_t*>(bytes);
            size_t left = size;
            while (left > 0) {
                const ssize_t written = ::write(descriptor, cursor, left);
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) {
                    failure = std::strerror(written < 0 ? errno : ENOSPC);
                    return false;
                }
                cursor += written;
                left -= static_cast<size_t>(written);
            }
            return true;
        },
        error);
}

bool writeFileAtomically(const std::string& path, const std::function<bool(int, std::string&)>& fill,
                         std::string& error) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    // A file being replaced keeps its mode (a private 0600 file stays private); a new one gets
    // what a plain create would give it.
    struct stat existing {};
    const bool replacing = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = replacing ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    std::string temporary = folder + "/.smudra-XXXXXX";
    // The signals wait until the guard knows the temporary's name.
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, number);
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    const int openErrno = errno;
    std::optional<TemporaryFileGuard> guard;
    if (descriptor >= 0) guard.emplace(temporary);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (descriptor < 0) {
        error = "cannot write " + path + ": " + std::strerror(openErrno);
        return false;
    }
    // The new file takes the place of the old one: it keeps its owner and group too, or the
    // old file stays (the owner is set before the mode, which a change of owner may clear).
    if (replacing && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
        const int why = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        guard->release();
        error = "cannot write " + path + ": it could not keep its owner and group (" + std::strerror(why) + ")";
        return false;
    }
    fchmod(descriptor, mode);
    std::string why;
    if (!fill(descriptor, why)) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        guard->release();
        error = "cannot write " + path + ": " + why;
        return false;
    }
    bool ok = true;
    int failure = 0;
    if (ok && fsync(descriptor) != 0) ok = false, failure = errno;
    if (::close(descriptor) != 0 && ok) ok = false, failure = errno;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false, failure = errno;
    if (!ok) {
        error = "cannot write " + path + ": " + std::strerror(failure);
        ::unlink(temporary.c_str());
    }
    guard->release();
    return ok;
}

}  // namespace smudra::editor
