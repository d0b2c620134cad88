// The smudra command given damaged pictures: for PNG, JPEG and TIFF, a good file is cut short
// at several points, emptied, given a corrupt or absurd header, or named with another format's
// extension. Each is refused before the filter runs, with the file's name and a reason, and
// nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/CommandLine.h"
#include "editor/MeshFile.h"
#include "tests/editor/TestSupport.h"

namespace smudra::editor::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives each pixel and band a byte that varies across the picture, wrapping modulo 256, so the
// good files are not flat colour.
uint8_t pattern(int x, int y, int band) { return static_cast<uint8_t>(x * 13 + y * 7 + band * 60); }

// Writes the most significant byte first, so 0x40 written at 16 gives 00 00 00 40. at() throws if
// the four bytes do not fit.
void putBig32(Bytes& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<uint8_t>(value >> (24 - 8 * k));
}
void putBig16(Bytes& bytes, size_t at, uint16_t value) {
    bytes.at(at) = static_cast<uint8_t>(value >> 8);
    bytes.at(at + 1) = static_cast<uint8_t>(value);
}
// Writes the least significant byte first, as a little-endian TIFF stores its values.
void putLittle32(Bytes& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<uint8_t>(value >> (8 * k));
}
// Reads from byte at+3 down to at, so the bytes 40 00 00 00 give 0x40.
uint32_t little32(const Bytes& bytes, size_t at) {
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = (value << 8) | bytes.at(at + k);
    return value;
}
uint16_t little16(const Bytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

// A size past the end keeps the whole file.
Bytes cut(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + std::min(size, bytes.size())); }
// The kept size is truncated: for a 1000-byte file, 0.34 keeps 340 bytes.
Bytes cutFraction(const Bytes& bytes, double kept) { return cut(bytes, static_cast<size_t>(bytes.size() * kept)); }

// ---- PNG: signature, then IHDR (length, "IHDR", width, height, ..., CRC) from byte 8 ----------

// Sets the IHDR's width and height and gives the chunk a matching CRC, so only the sizes are wrong.
Bytes pngWithSize(Bytes png, uint32_t width, uint32_t height) {
    // The width sits at bytes 16 to 19 and the height at bytes 20 to 23, after the 8-byte
    // signature, the 4-byte chunk length and "IHDR".
    putBig32(png, 16, width);
    putBig32(png, 20, height);
    putBig32(png, 29, meshChecksum(png.data() + 12, 17));  // CRC over "IHDR" and its 13 bytes
    return png;
}

// ---- JPEG: the start-of-frame segment holds the height and width --------------------------

size_t jpegFrame(const Bytes& jpeg) {
    // The search starts after the two-byte start marker and looks for a baseline (C0) or
    // progressive (C2) frame marker with at least nine more bytes after it. A result of 0 means
    // none was found, which a real hit cannot give since the search starts at 2.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) return at;
    return 0;
}
Bytes jpegWithSize(Bytes jpeg, uint16_t width, uint16_t height) {
    const size_t frame = jpegFrame(jpeg);
    // After the marker come a 2-byte length and a 1-byte precision, so the height is at +5 and the
    // width at +7, both big-endian.
    putBig16(jpeg, frame + 5, height);
    putBig16(jpeg, frame + 7, width);
    return jpeg;
}

// ---- TIFF (little-endian as written here): the first directory's ImageWidth entry ---------

size_t tiffWidthEntry(const Bytes& tiff) {
    // Byte 4 holds the first directory's offset. The directory starts with a 16-bit entry count,
    // followed by 12-byte entries whose first 16 bits are the tag; 256 is ImageWidth. A result of
    // 0 means not found.
    const uint32_t directory = little32(tiff, 4);
    const uint16_t entries = little16(tiff, directory);
    for (uint16_t k = 0; k < entries; ++k) {
        const size_t entry = directory + 2 + size_t(k) * 12;
        if (little16(tiff, entry) == 256) return entry;
    }
    return 0;
}
Bytes tiffWithWidth(Bytes tiff, uint32_t width) {
    const size_t entry = tiffWidthEntry(tiff);
    // The entry's type decides the width's size: type 3 is a 16-bit SHORT, and any other type is
    // written as 32 bits.
    const uint16_t type = little16(tiff, entry + 2);
    if (type == 3) width = std::min<uint32_t>(width, 65535);  // a SHORT entry holds 16 bits
    if (type == 3) {
        // A SHORT value sits in the first two bytes of the entry's value field, low byte first.
        tiff.at(entry + 8) = static_cast<uint8_t>(width);
        tiff.at(entry + 9) = static_cast<uint8_t>(width >> 8);
    } else {
        putLittle32(tiff, entry + 8, width);
    }
    return tiff;
}

// Every run writes to out.png, whatever the input's format.
struct DamagedFileTest : ::testing::Test {
    ScratchFolder scratch;
    std::string report = scratch.file("report.txt");
    std::string out = scratch.file("out.png");

    // Removes the report first, so filterRan sees only this run.
    CommandResult run(const std::string& input) {
        std::remove(report.c_str());
        return runSmudra(scratch, {input, "-o", out, "--plugin", FIXTURE_PLUGIN, "--quiet"},
                         {{"SMUDRA_FIXTURE_ACTION", "invert"}, {"SMUDRA_FIXTURE_REPORT", report}});
    }
    // Looks for the fixture's start call, "selector 3", the same marker CommandTest uses.
    bool filterRan() const { return fileText(report).find("selector 3\n") != std::string::npos; }
    // Writes a 64 × 48 RGB picture in the format its extension names, and returns its bytes for
    // damaging.
    Bytes good(const char* extension) {
        const std::string path = scratch.file(std::string("good.") + extension);
        writeImage(path, 64, 48, 3, Kind::Rgb, pattern);
        return fileBytes(path);
    }
};

TEST_F(DamagedFileTest, DamagedPicturesOfEveryFormatAreRefusedWithTheirReasonAndNothingIsWritten) {
    const Bytes png = good("png"), jpeg = good("jpg"), tiff = good("tif");
    // Preconditions for the damaging helpers: a frame marker exists, the TIFF is little-endian
    // ("II*\0"), and the TIFF has an ImageWidth entry.
    ASSERT_NE(jpegFrame(jpeg), 0u);
    ASSERT_EQ(std::string(tiff.begin(), tiff.begin() + 4), std::string("II*\0", 4));
    ASSERT_NE(tiffWidthEntry(tiff), 0u);

    const char* const notAPicture = "not a PNG, JPEG, TIFF or WebP file";
    const char* const tooLarge = "larger than the filter's 16-bit coordinates allow";
    Bytes pngBadCrc = png;
    // Byte 17 is the second byte of the width, so 00 00 00 40 becomes 00 40 00 40 (4194368 wide)
    // while the stored CRC still matches the old value.
    pngBadCrc[17] ^= 0x40;  // the width changes, the chunk's CRC no longer matches
    Bytes jpegNoComponents = jpeg;
    // The byte after the width is the frame's component count.
    jpegNoComponents.at(jpegFrame(jpeg) + 9) = 0;
    Bytes tiffLostDirectory = tiff;
    // The directory offset now points 4096 bytes past the end of the file.
    putLittle32(tiffLostDirectory, 4, static_cast<uint32_t>(tiff.size() + 4096));
    Bytes tiffZeroWidth = tiffWithWidth(tiff, 0);

    // 40000 on a side fails the 16-bit coordinate check, while 32767 passes it and is refused for
    // another reason. Cutting the TIFF at its directory offset + 6 keeps the entry count and only
    // the first four bytes of the first entry.
    const struct Case {
        const char* name;
        const char* file;  // the damaged file's name: its extension is what the user sees
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"PNG, empty", "empty.png", {}, notAPicture},
        {"PNG, signature only", "a.png", cut(png, 8), "the PNG file is damaged (not enough data)"},
        {"PNG, cut inside the header", "b.png", cut(png, 20), "the PNG file is damaged"},
        {"PNG, cut to a third", "c.png", cutFraction(png, 0.34), "the PNG file is damaged"},
        {"PNG, cut to two thirds", "d.png", cutFraction(png, 0.67), "the PNG file is damaged"},
        {"PNG, header CRC wrong", "e.png", pngBadCrc, "the PNG file is damaged"},
        {"PNG, zero width", "f.png", pngWithSize(png, 0, 48), "the PNG file is damaged"},
        {"PNG, 2^31-1 on each side", "g.png", pngWithSize(png, 0x7FFFFFFF, 0x7FFFFFFF), "the PNG file is damaged"},
        {"PNG, 40000 x 40000 in a tiny file", "h.png", pngWithSize(png, 40000, 40000), tooLarge},
        {"PNG, 32767 x 32767 in a tiny file", "i.png", pngWithSize(png, 32767, 32767),
         "more than the editor opens"},
        {"JPEG, empty", "empty.jpg", {}, notAPicture},
        {"JPEG, start marker only", "a.jpg", cut(jpeg, 3), "the JPEG file is damaged"},
        {"JPEG, cut inside the headers", "b.jpg", cut(jpeg, 40), "the JPEG file is damaged"},
        {"JPEG, cut to a third", "c.jpg", cutFraction(jpeg, 0.34), "the JPEG file is damaged"},
        {"JPEG, cut to two thirds", "d.jpg", cutFraction(jpeg, 0.67), "the JPEG file is damaged"},
        {"JPEG, frame without components", "e.jpg", jpegNoComponents, "the JPEG file is damaged"},
        {"JPEG, zero height", "f.jpg", jpegWithSize(jpeg, 64, 0), "the JPEG file is damaged"},
        {"JPEG, 65535 x 65535", "g.jpg", jpegWithSize(jpeg, 65535, 65535), "the JPEG file is damaged"},
        {"JPEG, 40000 x 40000", "h.jpg", jpegWithSize(jpeg, 40000, 40000), tooLarge},
        {"TIFF, empty", "empty.tif", {}, notAPicture},
        {"TIFF, byte order only", "a.tif", cut(tiff, 4), "the TIFF file is damaged"},
        {"TIFF, cut inside the directory", "b.tif", cut(tiff, little32(tiff, 4) + 6), "the TIFF file is damaged"},
        {"TIFF, cut to a third", "c.tif", cutFraction(tiff, 0.34), "the TIFF file is damaged"},
        {"TIFF, cut to two thirds", "d.tif", cutFraction(tiff, 0.67), "the TIFF file is damaged"},
        {"TIFF, directory past the end", "e.tif", tiffLostDirectory, "the TIFF file is damaged"},
        {"TIFF, zero width", "f.tif", tiffZeroWidth, "the TIFF file is damaged"},
        {"TIFF, 65535 wide", "g.tif", tiffWithWidth(tiff, 65535), tooLarge},
        {"damaged PNG named .jpg", "png.jpg", cutFraction(png, 0.5), "the PNG file is damaged"},
        {"damaged JPEG named .tif", "jpeg.tif", cutFraction(jpeg, 0.5), "the JPEG file is damaged"},
        {"damaged TIFF named .png", "tiff.png", cutFraction(tiff, 0.5), "the TIFF file is damaged"},
        {"text named .png", "text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, notAPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = scratch.file(c.file);
        writeFileBytes(input, c.bytes);
        // Removing any output first makes the later existence check about this case alone.
        std::filesystem::remove(out);
        const CommandResult result = run(input);
        EXPECT_EQ(result.status, kExitRefused) << result.errors;
        // The error must contain the input's full path.
        EXPECT_NE(result.errors.find(input), std::string::npos) << "names the file: " << result.errors;
        EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("nothing written"), std::string::npos) << result.errors;
        // A reason in words, and nothing of the decoder's own output on the terminal.
        EXPECT_EQ(result.errors.find("damaged ()"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find("WARNING"), std::string::npos) << result.errors;
        EXPECT_FALSE(filterRan()) << "refused before the filter";
        EXPECT_FALSE(std::filesystem::exists(out));
        // The input must still hold exactly the damaged bytes.
        EXPECT_EQ(fileBytes(input), c.bytes) << "the input is not touched";
        // No temporary file whose name starts with ".smudra" may be left in the scratch folder.
        const auto entries = scratch.entries();
        EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                                 [](const std::string& name) { return name.rfind(".smudra", 0) == 0; }));
    }
}

// The extension is not trusted either way: a good picture named as another format is read by
// what its bytes are.
TEST_F(DamagedFileTest, AGoodPictureUnderAnotherFormatsNameIsReadByItsContent) {
    // Each case pairs a good picture's real format with a file name carrying another format's
    // extension.
    const struct Case {
        const char* name;
        const char* extension;
        const char* file;
    } cases[] = {{"PNG named .jpg", "png", "png.jpg"}, {"JPEG named .tif", "jpg", "jpeg.tif"},
                 {"TIFF named .png", "tif", "tiff.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = scratch.file(c.file);
        writeFileBytes(input, good(c.extension));
        std::filesystem::remove(out);
        const CommandResult result = run(input);
        // The saved status and the filter's start call show the picture was read and filtered, and
        // the output's width of 64 confirms the decoded size.
        EXPECT_EQ(result.status, kExitSaved) << result.errors;
        EXPECT_TRUE(filterRan());
        EXPECT_EQ(readImage(out).width, 64);
    }
}

}  // namespace
}  // namespace smudra::editor::testing
