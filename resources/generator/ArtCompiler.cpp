// Text pixel art to resource bytes. The art files are read strictly: a wrong character, a row of
// the wrong length or a hot spot outside its cursor stops the build with file and line.
#include "ArtCompiler.h"

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

namespace art {
namespace {

// Compiles strict text pixel art into two binary resources and a preview: cursor records, and a
// 4-bit bitmap of tool button faces. Both compilers split the text with linesOf, take each
// non-blank line as a header, and then consume the picture rows that pictureAfter gathers beneath
// it. Cursor art becomes an eight-byte size and hot-spot header followed by one palette index per
// pixel. Tool glyphs are drawn three times each onto a FaceCanvas of key indices, which bmpFile
// then serialises. contactSheet reads both outputs back and renders them into a scaled PNG, and
// every input error is reported by throwing with the file and line.
[[noreturn]] void fail(const std::string& path, int line, const std::string& why) {
    throw std::runtime_error(path + ":" + std::to_string(line) + ": " + why);
}

// The art's lines with their numbers; comment lines and trailing comments are dropped, blank
// lines kept (they end a picture).
struct Line {
    int number;
    std::string text;
    // Text after the first '#', with leading spaces removed; compileCursors uses it as the
    // cursor's name.
    std::string comment;
};

// Numbers lines from 1 so errors point at the source line. A line whose '#' follows spaces ends up
// with empty text, so it is kept as a blank line and ends a picture.
std::vector<Line> linesOf(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        // Drops the carriage return of CRLF files so it is not taken for a pixel.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line{number, raw, ""};
        const std::size_t hash = raw.find('#');
        if (hash != std::string::npos) {
            line.text = raw.substr(0, hash);
            line.comment = raw.substr(hash + 1);
        }
        while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
        const std::size_t from = line.comment.find_first_not_of(' ');
        line.comment = from == std::string::npos ? "" : line.comment.substr(from);
        // Only a '#' in the first column makes a whole-line comment; such lines are skipped but
        // still counted, so later line numbers stay right.
        if (hash == 0) continue;  // a comment line
        lines.push_back(line);
    }
    return lines;
}

// Splits on any whitespace; empty or all-space text gives no words.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Accepts only 1 to 9 decimal digits, so the largest value, 999999999, fits an int and stoi cannot
// overflow. Signs, spaces and an empty string are rejected.
int numberOf(const std::string& text, const std::string& path, int line) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        fail(path, line, "bad number '" + text + "'");
    return std::stoi(text);
}

// The picture rows that follow a header line, up to a blank line or the next header.
std::vector<Line> pictureAfter(const std::vector<Line>& lines, std::size_t& at) {
    std::vector<Line> rows;
    // A picture row is a single word with no spaces. Any other line stops the picture and is left
    // at 'at' for the caller to parse as the next header.
    while (at < lines.size() && !lines[at].text.empty() && wordsOf(lines[at].text).size() == 1 &&
           lines[at].text.find(' ') == std::string::npos)
        rows.push_back(lines[at++]);
    return rows;
}

// Little-endian: 300 gives 0x2C then 0x01.
void put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
// Little-endian, low byte first.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Key colours of the tool faces: the loader maps key k onto interface colour k.
struct Rgb {
    std::uint8_t red, green, blue;
};
// Palette order follows the Key values, so the 4-bit index stored per pixel is the key itself.
constexpr std::array<Rgb, 16> kKeyColours = {{
    {255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 0, 0}, {132, 132, 255}, {132, 132, 132},
    {132, 0, 132}, {132, 0, 0}, {0, 255, 255}, {0, 255, 0}, {0, 132, 132}, {0, 132, 0},
    {0, 0, 255}, {0, 0, 132}, {0, 0, 0}, {0, 0, 0},
}};
// The default interface colours, for the contact sheet only.
constexpr std::array<Rgb, 16> kShownKeys = {{
    {255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {255, 255, 255}, {255, 255, 255},
    {192, 192, 192}, {128, 128, 128}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
}};
enum Key : std::uint8_t {
    kLight = 0,      // interface colour 0: the light bevel edge
    kFace = 1,       // 1: button face
    kShadow = 2,     // 2: bevel shadow
    kHighlight = 3,  // 3: the white under a disabled glyph
    kWindow = 4,     // 4: window background (white fills in glyphs)
    kDark = 7,       // 7: the dark outer bevel edge
    kText = 11,      // 11: button text (the glyph)
    kGrey = 12,      // 12: grey text (glyph details)
};

constexpr int kGlyphWidth = 18;
constexpr int kGlyphHeight = 16;
constexpr int kGlyphX = 3;   // where a glyph sits in its face
constexpr int kGlyphY = 2;

using Glyph = std::array<std::array<char, kGlyphWidth>, kGlyphHeight>;

// Key indices, one per pixel and row-major, start as kFace everywhere. set does no range check, so
// callers keep coordinates inside the canvas.
struct FaceCanvas {
    std::vector<std::uint8_t> keys = std::vector<std::uint8_t>(kToolFacesWidth * kToolFacesHeight, kFace);
    void set(int x, int y, std::uint8_t key) { keys[static_cast<std::size_t>(y * kToolFacesWidth + x)] = key; }
    void fill(int x0, int y0, int width, int height, std::uint8_t key) {
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x) set(x, y, key);
    }
    // A raised bevel: light above and left, dark outside and shadow inside below and right.
    void raised(int x0, int y0) {
        // The order matters: the dark edges are drawn last and overwrite the ends of the light and
        // shadow lines. The light top row stops one short so the top-right corner ends up dark.
        fill(x0, y0, kFaceWidth, kFaceHeight, kFace);
        fill(x0, y0, kFaceWidth - 1, 1, kLight);
        fill(x0, y0, 1, kFaceHeight - 1, kLight);
        fill(x0 + 1, y0 + kFaceHeight - 2, kFaceWidth - 2, 1, kShadow);
        fill(x0 + kFaceWidth - 2, y0 + 1, 1, kFaceHeight - 2, kShadow);
        fill(x0, y0 + kFaceHeight - 1, kFaceWidth, 1, kDark);
        fill(x0 + kFaceWidth - 1, y0, 1, kFaceHeight, kDark);
    }
    // A pressed-in bevel around a checkered face, as a tool button that stays down shows.
    void sunken(int x0, int y0) {
        // The checker puts kLight where x + y is even, so the corner pixel of each face is light.
        for (int y = 0; y < kFaceHeight; ++y)
            for (int x = 0; x < kFaceWidth; ++x) set(x0 + x, y0 + y, (x + y) % 2 == 0 ? kLight : kFace);
        fill(x0, y0, kFaceWidth - 1, 1, kDark);
        fill(x0, y0, 1, kFaceHeight - 1, kDark);
        fill(x0 + 1, y0 + 1, kFaceWidth - 3, 1, kShadow);
        fill(x0 + 1, y0 + 1, 1, kFaceHeight - 3, kShadow);
        // The light bottom and right edges are drawn last, so they win the corners over the dark
        // top and left.
        fill(x0, y0 + kFaceHeight - 1, kFaceWidth, 1, kLight);
        fill(x0 + kFaceWidth - 1, y0, 1, kFaceHeight, kLight);
    }
    // Expects art to hold only '.', 'X', '+' or 'w'. Anything other than 'X' or '+' is drawn as
    // kWindow.
    void glyph(const Glyph& art, int x0, int y0, bool disabled) {
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x) {
                const char c = art[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                if (c == '.') continue;
                // The disabled form ignores which mark a pixel has; every non-'.' pixel is treated
                // alike.
                if (disabled) {
                    // Etched: white one pixel down and right, grey on top.
                    set(x0 + x + 1, y0 + y + 1, kHighlight);
                    continue;
                }
                set(x0 + x, y0 + y, c == 'X' ? kText : c == '+' ? kGrey : kWindow);
            }
        // The second pass covers the original positions with shadow, so the shifted highlight
        // survives only where it does not land on another glyph pixel.
        if (!disabled) return;
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x)
                if (art[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '.')
                    set(x0 + x, y0 + y, kShadow);
    }
};

// Writes a 14-byte file header, a 40-byte info header, a 16-entry palette and 4-bit pixels.
std::vector<std::uint8_t> bmpFile(const FaceCanvas& canvas) {
    constexpr std::uint32_t kHeaders = 14 + 40;
    constexpr std::uint32_t kTable = 16 * 4;
    // Rows are padded to whole 32-bit words: a width of 60 gives 240 bits, (240 + 31) / 32 = 8
    // words, so 32 bytes.
    constexpr std::uint32_t kRowBytes = ((kToolFacesWidth * 4 + 31) / 32) * 4;
    constexpr std::uint32_t kPixels = kRowBytes * kToolFacesHeight;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // Total file size, followed by the reserved field and then the offset of the pixel data, which
    // contactSheet reads back from bytes 10 and 11.
    put32(out, kHeaders + kTable + kPixels);
    put32(out, 0);
    put32(out, kHeaders + kTable);
    put32(out, 40);
    put32(out, kToolFacesWidth);
    put32(out, kToolFacesHeight);   // positive: bottom-up rows
    put16(out, 1);
    put16(out, 4);
    put32(out, 0);   // no compression
    put32(out, kPixels);
    put32(out, 0);
    put32(out, 0);
    // The 16 colours in use, then 0 important colours.
    put32(out, 16);
    put32(out, 0);
    // Palette entries are stored blue, green, red, then a zero byte.
    for (const Rgb& key : kKeyColours) {
        out.push_back(key.blue);
        out.push_back(key.green);
        out.push_back(key.red);
        out.push_back(0);
    }
    // Stored bottom-up, so the canvas's last row is written first.
    for (int row = kToolFacesHeight - 1; row >= 0; --row) {
        std::vector<std::uint8_t> packed(kRowBytes, 0);
        for (int x = 0; x < kToolFacesWidth; ++x) {
            const std::uint8_t key = canvas.keys[static_cast<std::size_t>(row * kToolFacesWidth + x)];
            // The even pixel goes into the high nibble: keys 7 then 11 pack to 0x7B.
            packed[static_cast<std::size_t>(x / 2)] |= (x % 2 == 0) ? static_cast<std::uint8_t>(key << 4) : key;
        }
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

// ---- PNG ---------------------------------------------------------------------------------------

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    // PNG chunk length and CRC are big-endian.
    auto big32 = [&png](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    big32(static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    // The CRC covers the type and data but not the length.
    big32(static_cast<std::uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Expects width * height pixels in row-major order.
std::vector<std::uint8_t> pngOf(int width, int height, const std::vector<Rgb>& pixels) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);   // no filter
        for (int x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
            raw.insert(raw.end(), {p.red, p.green, p.blue});
        }
    }
    // Starts from zlib's worst-case bound, then shrinks the buffer to the size compress2 actually
    // produced.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> zlib(packedSize);
    if (compress2(zlib.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("cannot compress the contact sheet");
    zlib.resize(packedSize);

    // The fixed PNG signature, then IHDR, IDAT and IEND in the order readers require.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    for (std::uint32_t value : {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(value >> shift));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace

// Each picture becomes the width, height, hot X and hot Y as 16-bit values, then one byte per
// pixel. For example, the row "X." with hot 0 0 gives 02 00 01 00 00 00 00 00 01 00.
std::vector<CursorArt> compileCursors(const std::string& text, const std::string& path) {
    constexpr int kMaxSide = 32;   // the system's cursor size
    const std::vector<Line> lines = linesOf(text);
    std::vector<CursorArt> cursors;
    // Records the ids seen so far; a second use of an id fails at its header line.
    std::set<std::uint32_t> ids;
    for (std::size_t at = 0; at < lines.size();) {
        const Line& header = lines[at++];
        // Blank lines between pictures are skipped here.
        if (header.text.empty()) continue;
        const std::vector<std::string> words = wordsOf(header.text);
        if (words.size() != 5 || words[0] != "cursor" || words[2] != "hot")
            fail(path, header.number, "expected 'cursor ID hot X Y'");
        CursorArt cursor;
        cursor.id = static_cast<std::uint32_t>(numberOf(words[1], path, header.number));
        cursor.name = header.comment;
        if (!ids.insert(cursor.id).second) fail(path, header.number, "cursor " + words[1] + " twice");
        const int hotX = numberOf(words[3], path, header.number);
        const int hotY = numberOf(words[4], path, header.number);
        // Advances 'at' past the rows, so the next loop pass starts at the following header or
        // blank line.
        const std::vector<Line> rows = pictureAfter(lines, at);
        if (rows.empty() || rows.size() > kMaxSide) fail(path, header.number, "a cursor has 1-32 rows");
        const int width = static_cast<int>(rows[0].text.size());
        const int height = static_cast<int>(rows.size());
        // Only the first row sets the width; every other row must match it exactly.
        if (width > kMaxSide) fail(path, rows[0].number, "a cursor is at most 32 pixels wide");
        // numberOf already rules out negatives, so only the upper bounds need checking.
        if (hotX >= width || hotY >= height) fail(path, header.number, "the hot spot lies outside the cursor");
        // The header is written before the rows are validated; a bad row throws, so no partial
        // cursor is returned.
        put16(cursor.bytes, width);
        put16(cursor.bytes, height);
        put16(cursor.bytes, hotX);
        put16(cursor.bytes, hotY);
        for (const Line& row : rows) {
            if (static_cast<int>(row.text.size()) != width) fail(path, row.number, "row of another width");
            for (char c : row.text) {
                const std::string legend = ".Xo~";
                // The pixel value is its position in the legend: '.' 0, 'X' 1, 'o' 2, '~' 3.
                const std::size_t value = legend.find(c);
                if (value == std::string::npos) fail(path, row.number, std::string("unknown pixel '") + c + "'");
                cursor.bytes.push_back(static_cast<std::uint8_t>(value));
            }
        }
        cursors.push_back(std::move(cursor));
    }
    return cursors;
}

std::vector<std::uint8_t> compileToolFaces(const std::string& text, const std::string& path) {
    const std::vector<Line> lines = linesOf(text);
    // Indexed by tool number directly, so entry 0 stays unused.
    std::vector<Glyph> glyphs(kToolCount + 1);
    std::vector<bool> seen(kToolCount + 1, false);
    for (std::size_t at = 0; at < lines.size();) {
        const Line& header = lines[at++];
        if (header.text.empty()) continue;
        const std::vector<std::string> words = wordsOf(header.text);
        if (words.size() != 2 || words[0] != "tool") fail(path, header.number, "expected 'tool N'");
        const int image = numberOf(words[1], path, header.number);
        // A range check before indexing 'seen', which has kToolCount + 1 entries.
        if (image < 1 || image > kToolCount) fail(path, header.number, "tool images are 1-10");
        if (seen[static_cast<std::size_t>(image)]) fail(path, header.number, "tool " + words[1] + " twice");
        seen[static_cast<std::size_t>(image)] = true;
        const std::vector<Line> rows = pictureAfter(lines, at);
        if (rows.size() != kGlyphHeight) fail(path, header.number, "a tool glyph has 16 rows");
        for (std::size_t y = 0; y < rows.size(); ++y) {
            if (rows[y].text.size() != kGlyphWidth) fail(path, rows[y].number, "a tool glyph row has 18 pixels");
            for (std::size_t x = 0; x < kGlyphWidth; ++x) {
                const char c = rows[y].text[x];
                // The same four marks FaceCanvas::glyph understands.
                if (c != '.' && c != 'X' && c != '+' && c != 'w')
                    fail(path, rows[y].number, std::string("unknown pixel '") + c + "'");
                glyphs[static_cast<std::size_t>(image)][y][x] = c;
            }
        }
    }
    for (int image = 1; image <= kToolCount; ++image)
        if (!seen[static_cast<std::size_t>(image)]) fail(path, 0, "tool " + std::to_string(image) + " is missing");

    FaceCanvas canvas;
    for (int image = 1; image <= kToolCount; ++image) {
        // Each tool takes one band of kFaceHeight rows at image * kFaceHeight, so band 0 keeps the
        // canvas's initial kFace fill.
        const int y0 = image * kFaceHeight;
        const Glyph& glyph = glyphs[static_cast<std::size_t>(image)];
        // The three columns are up, down and disabled, left to right.
        canvas.raised(0, y0);
        canvas.glyph(glyph, kGlyphX, y0 + kGlyphY, false);
        // Down: the glyph moves one pixel down and right, as a pressed button's does.
        canvas.sunken(kFaceWidth, y0);
        canvas.glyph(glyph, kFaceWidth + kGlyphX + 1, y0 + kGlyphY + 1, false);
        // The disabled face uses the raised bevel with the etched glyph.
        canvas.raised(2 * kFaceWidth, y0);
        canvas.glyph(glyph, 2 * kFaceWidth + kGlyphX, y0 + kGlyphY, true);
    }
    return bmpFile(canvas);
}

// Expects cursors and toolFaces as produced by the two compilers, since it reads their headers
// back directly. The scale is an integer pixel-repeat factor.
std::vector<std::uint8_t> contactSheet(const std::vector<CursorArt>& cursors,
                                       const std::vector<std::uint8_t>& toolFaces, int scale) {
    // Cursors in a grid of four columns on the left, the tool faces on the right.
    constexpr int kMargin = 4;
    constexpr int kCell = 36;   // room for a 32-pixel cursor, its hot-spot ticks and a gap
    constexpr int kColumns = 4;
    // Rounds up: 5 cursors give (5 + 3) / 4 = 2 rows.
    const int cursorRows = (static_cast<int>(cursors.size()) + kColumns - 1) / kColumns;
    const int facesLeft = kMargin + kColumns * kCell + kMargin;
    const int width = facesLeft + kToolFacesWidth + kMargin;
    // The taller of the cursor grid and the faces column sets the height; the cursor grid has no
    // bottom margin because each 36-pixel cell holds the gap.
    const int height = std::max(kMargin + cursorRows * kCell, kMargin + kToolFacesHeight + kMargin);
    std::vector<Rgb> sheet(static_cast<std::size_t>(width * height), Rgb{96, 96, 96});
    auto set = [&](int x, int y, Rgb colour) {
        if (x >= 0 && y >= 0 && x < width && y < height) sheet[static_cast<std::size_t>(y * width + x)] = colour;
    };
    for (std::size_t c = 0; c < cursors.size(); ++c) {
        const std::vector<std::uint8_t>& bytes = cursors[c].bytes;
        // Decodes the little-endian header that compileCursors wrote.
        const int w = bytes[0] | bytes[1] << 8, h = bytes[2] | bytes[3] << 8;
        const int hotX = bytes[4] | bytes[5] << 8, hotY = bytes[6] | bytes[7] << 8;
        // The extra 2 pixels leave room for the hot-spot tick drawn at x0 - 2.
        const int x0 = kMargin + 2 + static_cast<int>(c) % kColumns * kCell;
        const int y0 = kMargin + static_cast<int>(c) / kColumns * kCell;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A checker behind shows what is transparent.
                const Rgb back = ((x / 2 + y / 2) % 2 == 0) ? Rgb{170, 170, 200} : Rgb{130, 130, 160};
                // Pixels follow the 8 header bytes, row by row.
                const std::uint8_t value = bytes[static_cast<std::size_t>(8 + y * w + x)];
                // Value 0 shows the 2x2 checker, 1 is black, 2 is white, and 3 is the inverse of
                // the checker beneath it.
                const Rgb shown = value == 1   ? Rgb{0, 0, 0}
                                  : value == 2 ? Rgb{255, 255, 255}
                                  : value == 3 ? Rgb{static_cast<std::uint8_t>(255 - back.red),
                                                     static_cast<std::uint8_t>(255 - back.green),
                                                     static_cast<std::uint8_t>(255 - back.blue)}
                                               : back;
                set(x0 + x, y0 + y, shown);
            }
        // Red ticks below and left of the cursor point at its hot spot.
        set(x0 + hotX, y0 + h + 1, Rgb{255, 0, 0});
        set(x0 - 2, y0 + hotY, Rgb{255, 0, 0});
    }
    // The tool faces, from the bitmap just as the loader reads it.
    constexpr int kRowBytes = ((kToolFacesWidth * 4 + 31) / 32) * 4;
    // Only the low 16 bits of the stored pixel offset are read.
    const std::size_t pixelsAt = toolFaces[10] | toolFaces[11] << 8;
    for (int y = 0; y < kToolFacesHeight; ++y)
        for (int x = 0; x < kToolFacesWidth; ++x) {
            // Flips the bottom-up storage so y counts down from the top, and picks the high nibble
            // for even x.
            const std::uint8_t packed =
                toolFaces[pixelsAt + static_cast<std::size_t>((kToolFacesHeight - 1 - y) * kRowBytes + x / 2)];
            const std::uint8_t key = x % 2 == 0 ? packed >> 4 : packed & 15;
            set(facesLeft + x, kMargin + y, kShownKeys[key]);
        }
    // Nearest-neighbour enlargement: with scale 3, each sheet pixel becomes a 3x3 block.
    std::vector<Rgb> scaled(static_cast<std::size_t>(width * scale * height * scale));
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x)
            scaled[static_cast<std::size_t>(y * width * scale + x)] =
                sheet[static_cast<std::size_t>((y / scale) * width + x / scale)];
    return pngOf(width * scale, height * scale, scaled);
}

}  // namespace art
