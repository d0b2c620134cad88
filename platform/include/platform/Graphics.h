// Drawing contexts over windows and bitmaps, bitmaps (32-bit sections, 8-bit palette-indexed,
// monochrome), logical palettes, block transfers, rectangles, lines, fonts and text, display
// capabilities and system colours.
//
// Pixel memory of 32-bit bitmaps is blue, green, red, alpha per pixel (a little-endian
// 0xAARRGGBB word); the screen uses the same layout.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- Contexts ------------------------------------------------------------------------------

// A context over the window's client area, clipped to it and its ancestors and to the
// top-level windows above it. Release it with releaseContext.
ContextHandle getContext(WindowHandle window);
// A context over the whole screen (window null) is also available.
bool releaseContext(WindowHandle window, ContextHandle context);
// A memory context: draws into the bitmap selected into it (initially a 1 × 1 monochrome one).
ContextHandle createCompatibleContext(ContextHandle reference);
bool deleteContext(ContextHandle context);

// Selects a bitmap (memory contexts only) or font; returns the previous object of that kind,
// null on failure. A bitmap can be selected into one context at a time.
GraphicsObject selectObject(ContextHandle context, GraphicsObject object);
// Deleting an object that is still selected fails.
bool deleteObject(GraphicsObject object);
bool isGraphicsObject(GraphicsObject object);

Color setTextColor(ContextHandle context, Color color);
Color setBackgroundColor(ContextHandle context, Color color);
enum class BackgroundMode { Transparent = 1, Opaque = 2 };
BackgroundMode setBackgroundMode(ContextHandle context, BackgroundMode mode);

// The bounding box of the context's clip region in its own coordinates.
bool getClipBounds(ContextHandle context, Bounds* bounds);
// Narrows the clip region to a rectangle (context coordinates).
bool intersectClip(ContextHandle context, const Bounds& bounds);

// ---- Palettes ------------------------------------------------------------------------------

struct PaletteEntry {
    uint8_t red, green, blue, flags;
};
// 1 to 256 entries.
PaletteHandle createPalette(const PaletteEntry* entries, uint32_t count);
uint32_t getPaletteEntries(PaletteHandle palette, uint32_t first, uint32_t count,
                           PaletteEntry* out);
// Returns the previous palette of the context.
PaletteHandle selectPalette(ContextHandle context, PaletteHandle palette, bool background);
// On an 8-bit screen makes the selected palette the screen's (beside the 20 static colours)
// and returns the number of entries changed, posting kMsgPaletteChanged to the top-level
// windows when there were any; on a 32-bit screen 0.
uint32_t realizePalette(ContextHandle context);
// The screen's 256 entries (8-bit screen) or 0.
uint32_t getSystemPaletteEntries(uint32_t first, uint32_t count, PaletteEntry* out);

// ---- Bitmaps -------------------------------------------------------------------------------

// The 40-byte device-independent bitmap header (the layout of the BMP file format). A
// negative height means rows stored top down.
struct BitmapHeader {
    uint32_t headerSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;        // 1, 4, 8, 24 or 32
    uint32_t compression = 0;     // only 0 (none)
    uint32_t imageSize = 0;
    int32_t xPixelsPerMeter = 0;
    int32_t yPixelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};
static_assert(sizeof(BitmapHeader) == 40);

// A header with its colour table: 4-byte (blue, green, red, 0) entries, or, with
// ColorUsage::PaletteIndices, 16-bit indices into the context's selected palette.
struct BitmapInfo {
    BitmapHeader header;
    uint32_t colors[256];
};
enum class ColorUsage { Rgb = 0, PaletteIndices = 1 };

// Bytes per row of a bitmap (rows padded to 4 bytes).
uint32_t bitmapStride(int32_t width, uint32_t bitCount);

// A bitmap section of 8 or 32 bits whose pixel memory the caller may write (*bits). The colour
// table of an 8-bit section is resolved when it is created (palette indices through the
// context's palette). Rows are top down when the header's height is negative.
BitmapHandle createBitmapSection(ContextHandle context, const BitmapInfo* info, ColorUsage usage,
                                 void** bits);
// A monochrome bitmap; `bits` (may be null: cleared) has rows of ((width + 15) / 16) * 2
// bytes, leftmost pixel in the most significant bit.
BitmapHandle createMonochromeBitmap(int32_t width, int32_t height, const void* bits);
// A bitmap like the screen (32 bits), cleared to black.
BitmapHandle createCompatibleBitmap(ContextHandle reference, int32_t width, int32_t height);
struct BitmapDesc {
    int32_t width, height;
    uint32_t bitCount;
    uint32_t stride;
    void* bits;          // null for monochrome and compatible bitmaps
    bool topDown;
};
bool getBitmapDesc(BitmapHandle bitmap, BitmapDesc* desc);

// Raster operations of blockTransfer, by their classic codes.
enum RasterOp : uint32_t {
    kRopCopy = 0x00CC0020,       // destination = source
    kRopInvert = 0x00660046,     // destination ^= source (a monochrome set bit inverts)
    kRopAnd = 0x008800C6,
    kRopPaint = 0x00EE0086,      // destination |= source
    kRopDestInvert = 0x00550009, // destination = ~destination, source ignored
    kRopBlack = 0x00000042,
    kRopWhite = 0x00FF0062,
};
// Copies a block of the source context (a monochrome source maps 0 bits to the destination's
// text colour and 1 bits to its background colour: black and white by default).
bool blockTransfer(ContextHandle destination, int32_t x, int32_t y, int32_t width,
                   int32_t height, ContextHandle source, int32_t sourceX, int32_t sourceY,
                   RasterOp op);
// Draws raw pixel memory described by `info` (bottom-up rows when its height is positive). A
// negative destination width or height mirrors the picture; sizes that differ scale it by
// nearest neighbour. Returns the number of source rows drawn, 0 on failure.
int32_t stretchBits(ContextHandle destination, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                    int32_t sourceHeight, const void* bits, const BitmapInfo* info,
                    ColorUsage usage, RasterOp op);

// ---- Drawing -------------------------------------------------------------------------------

bool fillBounds(ContextHandle context, const Bounds& bounds, Color color);
// A one-pixel frame on the inside of bounds.
bool frameBounds(ContextHandle context, const Bounds& bounds, Color color);
// A one-pixel line from `from` up to, not including, `to`.
bool drawLine(ContextHandle context, Point from, Point to, Color color);
bool setPixel(ContextHandle context, int32_t x, int32_t y, Color color);
// The pixel's colour; kInvalidColor outside the context's surface.
constexpr Color kInvalidColor = 0xFFFFFFFFu;
Color getPixel(ContextHandle context, int32_t x, int32_t y);
// Inverts the colours inside bounds.
bool invertBounds(ContextHandle context, const Bounds& bounds);

// ---- Fonts and text ------------------------------------------------------------------------

enum : int32_t { kWeightNormal = 400, kWeightBold = 700 };
// A font by face (fontconfig name), pixel height (the em square) and weight. A face that does
// not exist falls back to the system face, DejaVu Sans. Null only when no face loads at all.
FontHandle createFont(const char* face, int32_t pixelHeight, int32_t weight, bool italic = false);
// The system font (selected into every new context); shared, not deleted.
FontHandle systemFont();

struct TextMetrics {
    int32_t height;            // ascent + descent
    int32_t ascent;
    int32_t descent;
    int32_t averageCharWidth;  // advance of 'x'
    int32_t maxCharWidth;
    int32_t internalLeading;
};
bool getTextMetrics(ContextHandle context, TextMetrics* metrics);
// Advance width and line height of UTF-8 text in the selected font (bytes < 0: to the NUL).
Size measureText(ContextHandle context, const char* text, int32_t bytes = -1);
// The pixels UTF-8 text really covers when drawn with its top-left corner at (0, 0): the union
// of its glyphs' bitmaps, which can reach past the advance width or the line height (accents,
// descenders, overhangs). Empty for text without ink.
Bounds measureTextInk(ContextHandle context, const char* text, int32_t bytes = -1);
// Draws UTF-8 text with its top-left corner at (x, y) in the text colour; with an opaque
// background mode the text's box is filled with the background colour first.
bool drawTextAt(ContextHandle context, int32_t x, int32_t y, const char* text,
                int32_t bytes = -1);

enum : uint32_t {
    kTextLeft = 0x0000,
    kTextCenter = 0x0001,
    kTextRight = 0x0002,
    kTextVerticalCenter = 0x0004,
    kTextBottom = 0x0008,
    kTextWordBreak = 0x0010,
    kTextSingleLine = 0x0020,
    kTextNoClip = 0x0100,
    kTextMeasure = 0x0400,     // only measure: bounds gets the text's box, nothing is drawn
};
// Formatted text in a box, lines broken at '\n' and, with kTextWordBreak, at spaces.
// Returns the height of the text.
int32_t drawTextInBounds(ContextHandle context, const char* text, int32_t bytes, Bounds* bounds,
                         uint32_t format);

// ---- Display capabilities and system colours -----------------------------------------------

enum : uint32_t {
    kCapWidth = 8,             // pixels
    kCapHeight = 10,
    kCapBitsPerPixel = 12,
    kCapRasterCaps = 38,       // kRasterPalette on a palette display
    kCapPaletteSize = 104,
    kCapReservedColors = 106,
    kCapVerticalRefresh = 116, // Hz
};
enum : int32_t { kRasterPalette = 0x0100 };
int32_t getDeviceCaps(ContextHandle context, uint32_t capability);

enum : uint32_t {
    kColorDesktop = 1,
    kColorActiveCaption = 2,
    kColorInactiveCaption = 3,
    kColorWindow = 5,
    kColorWindowFrame = 6,
    kColorWindowText = 8,
    kColorCaptionText = 9,
    kColorHighlight = 13,
    kColorHighlightText = 14,
    kColorFace = 15,           // button and dialog face
    kColorShadow = 16,
    kColorGrayText = 17,
    kColorButtonText = 18,
    kColorHighlightEdge = 20,
    kColorDarkShadow = 21,
    kColorLight = 22,
    kColorInfoText = 23,
    kColorInfoBackground = 24,
    kColorCount = 25,
};
Color getSystemColor(uint32_t index);

}  // namespace platform
