// Fonts through fontconfig and FreeType, text measurement and text drawing. Glyphs are
// rendered with 8-bit coverage and blended in the text colour; a face fontconfig does not
// really have falls back to the narrow interface face dialogs are laid out for, else to
// DejaVu Sans, so the same request gives the same pixels.
#include "GraphicsInternal.h"

#include "platform/Kernel.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_BITMAP_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace platform {
namespace detail {

// One code point rendered at its font's size and cached. left is the bitmap's offset right of the
// pen, top its rise above the baseline, and advance the pen step in whole pixels. A code FreeType
// cannot load stays cached with no coverage and an advance of 0.
struct Glyph {
    int32_t left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> coverage;   // width × rows
    bool inked = false;              // some coverage is not zero (a space's bitmap has none)
};

// One opened face at one pixel height, with its glyphs cached by code point. Ascent and descent
// are whole pixels, rounded up. emboldenGlyphs makes bold by synthesis when the face itself is not
// bold.
struct FontData {
    FT_Face face = nullptr;
    int32_t pixelHeight = 0;
    bool emboldenGlyphs = false;
    int32_t ascent = 0, descent = 0;
    std::unordered_map<uint32_t, Glyph> glyphs;
};

namespace {

// Used for a null or empty face name, for the caption and system fonts, and as the last match in
// openFont.
constexpr const char* kFallbackFace = "DejaVu Sans";

// Dialog layouts are measured in the classic narrow 8-point dialog face; DejaVu Sans is far
// wider and cuts their texts. Debian's fonts-wine carries a metric-compatible copy (bitmap
// strikes of 13, 16 and 20 pixels) outside fontconfig's own folders.
constexpr const char* kInterfaceFace = "MS Sans Serif";
// Read only by interfaceFonts; when the file is absent, that step of openFont's fallback finds
// nothing.
constexpr const char* kInterfaceFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// Returned by reference so that FT_Init_FreeType in openFont can fill it on first use; null until
// then.
FT_Library& library()
{
    static FT_Library instance = nullptr;
    return instance;
}

// Compares with ASCII case folded by setting bit 0x20, and is true only when both strings end
// together: "dejavu sans" matches "DejaVu Sans", but "DejaVu" does not, because b still has "
// Sans" left.
bool sameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20))
            return false;
    return *a == *b;
}

// The font file fontconfig has for exactly this family, or false.
bool matchFace(FcConfig* config, const char* family, int32_t weight, bool italic,
               bool mustMatchFamily, std::string& file, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // OpenType weights run 1 to 1000, so the request is clamped before fontconfig converts it to
    // its own scale.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // A bitmap face is taken only by its exact name: the nearest strike stands in for the size.
    if (!mustMatchFamily)
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Config substitution and then default filling must come before matching; without them
    // FcFontMatch compares against an incomplete pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // fontconfig returns its nearest font even when the family differs, so an exact request is
    // checked by name below.
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcChar8* matchedFamily = nullptr;
    FcChar8* matchedFile = nullptr;
    int matchedIndex = 0;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &matchedFile) == FcResultMatch &&
              FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch;
    // FC_INDEX may be absent; the face index then stays 0.
    FcPatternGetInteger(match, FC_INDEX, 0, &matchedIndex);
    if (ok && mustMatchFamily)
        ok = sameName(reinterpret_cast<const char*>(matchedFamily), family);
    if (ok) {
        file = reinterpret_cast<const char*>(matchedFile);
        index = matchedIndex;
    }
    // The file and family strings point into match, so file is copied into the std::string before
    // match is destroyed.
    FcPatternDestroy(match);
    return ok;
}

// Returns a reference into the cache. References to unordered_map elements survive rehashing, so
// one stays valid while more glyphs are added.
const Glyph& glyphOf(FontData& font, uint32_t code)
{
    auto it = font.glyphs.find(code);
    if (it != font.glyphs.end())
        return it->second;
    Glyph glyph;
    FT_Face face = font.face;
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0) {
        if (font.emboldenGlyphs)
            FT_GlyphSlot_Embolden(face->glyph);
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            // A bitmap face's glyphs come one bit a pixel (or emboldened, two grey levels);
            // coverage is 8 bits, so they are widened and scaled to 0-255.
            FT_Bitmap grey;
            FT_Bitmap_Init(&grey);
            const FT_Bitmap* bitmap = &face->glyph->bitmap;
            // Only 8-bit grey with 256 levels is copied as it is. Mono and other grey depths are
            // converted, with alignment 1, so each row is exactly width bytes.
            bool converted = bitmap->pixel_mode != FT_PIXEL_MODE_GRAY || bitmap->num_grays != 256;
            if (converted && FT_Bitmap_Convert(library(), bitmap, &grey, 1) == 0)
                bitmap = &grey;
            glyph.left = face->glyph->bitmap_left;
            glyph.top = face->glyph->bitmap_top;
            glyph.width = int32_t(bitmap->width);
            glyph.rows = int32_t(bitmap->rows);
            glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
            for (int32_t y = 0; y < glyph.rows; ++y)
                std::memcpy(glyph.coverage.data() + size_t(y) * size_t(glyph.width),
                            bitmap->buffer + ptrdiff_t(y) * bitmap->pitch, size_t(glyph.width));
            // Converted levels run from 0 to num_grays - 1 and are stretched to 0-255. With 2
            // levels, 1 becomes 255; with 4 levels, 1 becomes 85 and 3 becomes 255.
            if (bitmap == &grey && grey.num_grays > 1 && grey.num_grays != 256)
                for (uint8_t& value : glyph.coverage)
                    value = uint8_t(value * 255 / (grey.num_grays - 1));
            FT_Bitmap_Done(library(), &grey);
            glyph.inked = std::any_of(glyph.coverage.begin(), glyph.coverage.end(),
                                      [](uint8_t value) { return value != 0; });
        }
        // The advance is in 26.6 fixed point; adding 32 before the shift rounds to the nearest
        // pixel. 608 (9.5 px) gives 640 >> 6 = 10.
        glyph.advance = int32_t((face->glyph->advance.x + 32) >> 6);
    }
    return font.glyphs.emplace(code, std::move(glyph)).first->second;
}

// Decodes one UTF-8 sequence and moves i past it, always by at least one byte. The lead byte sets
// the count of continuation bytes and the mask for its own payload. C3 A9 gives 0x03, then (0x03
// << 6) | 0x29 = 0xE9. A sequence cut short at length ends early, and continuation bytes are not
// checked.
uint32_t nextCode(const char* text, size_t length, size_t& i)
{
    uint8_t c = uint8_t(text[i++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 0; k < extra && i < length; ++k)
        code = (code << 6) | (uint8_t(text[i++]) & 0x3F);
    return code;
}

// A negative byte count means the text runs to its NUL; null text has length 0.
size_t lengthOf(const char* text, int32_t bytes)
{
    if (text == nullptr)
        return 0;
    return bytes < 0 ? std::strlen(text) : size_t(bytes);
}

// Plain sum of rounded glyph advances, with no kerning; drawRun steps the pen by the same amounts,
// so measured and drawn widths agree.
int32_t advanceOf(FontData& font, const char* text, size_t length)
{
    int32_t width = 0;
    for (size_t i = 0; i < length;)
        width += glyphOf(font, nextCode(text, length, i)).advance;
    return width;
}

// y is the top of the line. Each glyph's rows start top pixels above the baseline, which lies
// ascent below y. Glyphs with no coverage, such as spaces, only move the pen.
void drawRun(ContextRec& context, FontData& font, int32_t x, int32_t y, const char* text,
             size_t length, uint32_t pixel)
{
    int32_t baseline = y + font.ascent;
    for (size_t i = 0; i < length;) {
        const Glyph& glyph = glyphOf(font, nextCode(text, length, i));
        if (!glyph.coverage.empty())
            blendCoverage(context, x + glyph.left, baseline - glyph.top, glyph.coverage.data(),
                          glyph.width, glyph.rows, glyph.width, pixel);
        x += glyph.advance;
    }
}

// A configuration of its own for the interface face's file: the system's configuration
// usually rejects bitmap faces, and this one is wanted exactly for its strikes.
FcConfig* interfaceFonts()
{
    // Built once on first call. It stays null when the font file cannot be added.
    static FcConfig* config = [] {
        FcConfig* created = FcConfigCreate();
        if (created != nullptr &&
            !FcConfigAppFontAddFile(created, reinterpret_cast<const FcChar8*>(kInterfaceFontFile))) {
            FcConfigDestroy(created);
            created = nullptr;
        }
        return created;
    }();
    return config;
}

// Scales an outline face to the height; a bitmap face takes its strike nearest to it (the
// smaller one on a tie), as a font mapper does.
bool setSize(FT_Face face, int32_t pixelHeight)
{
    // Outline faces scale exactly; a width of 0 means the same as the height.
    if (FT_IS_SCALABLE(face))
        return FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) == 0;
    int nearest = -1;
    int32_t nearestDistance = 0;
    for (int k = 0; k < face->num_fixed_sizes; ++k) {
        // Strike heights are in 26.6 fixed point and are rounded to whole pixels. Only a strictly
        // smaller distance replaces the pick, so the first listed strike wins a tie: with strikes
        // 13, 16 and 20 and a request of 18, 16 is kept.
        int32_t size = int32_t((face->available_sizes[k].y_ppem + 32) >> 6);
        int32_t distance = std::abs(size - pixelHeight);
        if (nearest < 0 || distance < nearestDistance) {
            nearest = k;
            nearestDistance = distance;
        }
    }
    return nearest >= 0 && FT_Select_Size(face, nearest) == 0;
}

FontData* openFont(const char* faceName, int32_t pixelHeight, int32_t weight, bool italic)
{
    // FreeType and fontconfig start on the first font request.
    if (library() == nullptr) {
        if (FT_Init_FreeType(&library()) != 0)
            return nullptr;
        FcInit();
    }
    std::string file;
    int index = 0;
    const char* family = faceName != nullptr && faceName[0] != '\0' ? faceName : kFallbackFace;
    // Three tries in order. First the requested family by exact name in the system configuration.
    // Then the interface face from its own file. Last, the fallback face, where any scalable font
    // fontconfig picks is accepted whatever its family.
    if (!matchFace(nullptr, family, weight, italic, true, file, index) &&
        !matchFace(interfaceFonts(), kInterfaceFace, weight, italic, true, file, index) &&
        !matchFace(nullptr, kFallbackFace, weight, italic, false, file, index))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library(), file.c_str(), index, &face) != 0)
        return nullptr;
    if (!setSize(face, std::clamp(pixelHeight, 1, 1000))) {
        FT_Done_Face(face);
        return nullptr;
    }
    // The caller owns the result and frees it with destroyFontData.
    auto* font = new FontData;
    font->face = face;
    font->pixelHeight = pixelHeight;
    font->emboldenGlyphs = weight >= 600 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    // Metrics are 26.6 fixed point; adding 63 rounds up. 720 (11.25 px) gives 783 >> 6 = 12. The
    // descender is negative, so it is negated first.
    font->ascent = int32_t((face->size->metrics.ascender + 63) >> 6);
    font->descent = int32_t((-face->size->metrics.descender + 63) >> 6);
    return font;
}

// The graphics record takes ownership of data; stock marks the shared system font.
GraphicsObject makeFontObject(FontData* data, bool stock)
{
    auto record = std::make_unique<GraphicsRec>();
    record->kind = GraphicsRec::Kind::Font;
    record->font.reset(data);
    record->stock = stock;
    return addObject(std::move(record));
}

// Opened once and kept for the process. A failed open leaves it null, so the next call tries
// again.
FontData* captionFont()
{
    static FontData* font = nullptr;
    if (font == nullptr)
        font = openFont(kFallbackFace, 12, kWeightBold, false);
    return font;
}

}  // namespace

void destroyFontData(FontData* font)
{
    if (font == nullptr)
        return;
    if (font->face != nullptr)
        FT_Done_Face(font->face);
    delete font;
}

void shutdownFonts()
{
    // The caption font and the FreeType library stay for the process: other threads may still
    // be measuring when the layer shuts down and starts again.
}

// Falls back to the system font when the context's font handle is stale or names another kind of
// object; returns null only if that font is missing too.
FontData* fontOf(ContextRec& context)
{
    GraphicsRec* record = findObject(context.font);
    if (record == nullptr || record->kind != GraphicsRec::Kind::Font)
        record = findObject(systemFont());
    return record != nullptr ? record->font.get() : nullptr;
}

// Bold text uses the caption font. Otherwise the new context's font falls through fontOf to the
// system font. Drawing is limited to clip.
void drawTextOnScreen(const Region& clip, int32_t x, int32_t y, const std::string& text,
                      uint32_t pixel, bool bold)
{
    FontData* font = bold ? captionFont() : nullptr;
    ContextRec context;
    context.kind = ContextRec::Kind::Screen;
    context.clipped = true;
    context.clip = clip;
    if (font == nullptr)
        font = fontOf(context);
    if (font != nullptr)
        drawRun(context, *font, x, y, text.data(), text.size(), pixel);
}

}  // namespace detail

using namespace detail;

// Null when no face in openFont's fallback chain opens at the requested size.
FontHandle createFont(const char* face, int32_t pixelHeight, int32_t weight, bool italic)
{
    return withLayer([&]() -> FontHandle {
        FontData* data = openFont(face, pixelHeight, weight, italic);
        return data != nullptr ? makeFontObject(data, false) : nullptr;
    });
}

FontHandle systemFont()
{
    return withLayer([&]() -> FontHandle {
        Layer& l = layer();
        // Opened on first use, and opened again if the stored handle no longer names a live
        // object.
        if (findObject(l.systemFont) == nullptr) {
            FontData* data = openFont(kFallbackFace, 13, kWeightNormal, false);
            l.systemFont = data != nullptr ? makeFontObject(data, true) : nullptr;
        }
        return l.systemFont;
    });
}

bool getTextMetrics(ContextHandle context, TextMetrics* metrics)
{
    return withContext(context, false, [&](ContextRec* c) {
        FontData* font = fontOf(*c);
        if (font == nullptr || metrics == nullptr)
            return false;
        metrics->ascent = font->ascent;
        metrics->descent = font->descent;
        metrics->height = font->ascent + font->descent;
        // The advance of 'x' stands in for an average width.
        metrics->averageCharWidth = glyphOf(*font, 'x').advance;
        metrics->maxCharWidth = int32_t((font->face->size->metrics.max_advance + 63) >> 6);
        // The extra height above the requested pixel height, never negative: an ascent of 12 and a
        // descent of 3 at 13 pixels gives 2.
        metrics->internalLeading = std::max(0, metrics->height - font->pixelHeight);
        return true;
    });
}

Size measureText(ContextHandle context, const char* text, int32_t bytes)
{
    return withContext(context, Size{}, [&](ContextRec* c) -> Size {
        FontData* font = fontOf(*c);
        if (font == nullptr)
            return Size{};
        // Height is the full line height whatever the characters; null text measures 0 wide.
        return Size{advanceOf(*font, text, lengthOf(text, bytes)), font->ascent + font->descent};
    });
}

// The union of inked glyph boxes, relative to the line's top-left with the baseline at ascent.
// Text with no ink, such as only spaces or empty text, gives empty Bounds.
Bounds measureTextInk(ContextHandle context, const char* text, int32_t bytes)
{
    return withContext(context, Bounds{}, [&](ContextRec* c) -> Bounds {
        FontData* font = fontOf(*c);
        Bounds ink{};
        if (font == nullptr)
            return ink;
        size_t length = lengthOf(text, bytes);
        int32_t x = 0;
        for (size_t i = 0; i < length;) {
            const Glyph& glyph = glyphOf(*font, nextCode(text, length, i));
            if (glyph.inked) {
                Bounds box{x + glyph.left, font->ascent - glyph.top, x + glyph.left + glyph.width,
                           font->ascent - glyph.top + glyph.rows};
                ink = ink.isEmpty() ? box
                                    : Bounds{std::min(ink.left, box.left), std::min(ink.top, box.top),
                                             std::max(ink.right, box.right), std::max(ink.bottom, box.bottom)};
            }
            x += glyph.advance;
        }
        return ink;
    });
}

bool drawTextAt(ContextHandle context, int32_t x, int32_t y, const char* text, int32_t bytes)
{
    return withContext(context, false, [&](ContextRec* c) {
        FontData* font = fontOf(*c);
        if (font == nullptr || text == nullptr)
            return false;
        size_t length = lengthOf(text, bytes);
        // The background fills the whole advance box first, so the glyphs blend over it.
        if (c->mode == BackgroundMode::Opaque) {
            Bounds box{x, y, x + advanceOf(*font, text, length), y + font->ascent + font->descent};
            fillBounds(context, box, c->backgroundColor);
        }
        drawRun(*c, *font, x, y, text, length, contextColor(*c, c->textColor));
        return true;
    });
}

int32_t drawTextInBounds(ContextHandle context, const char* text, int32_t bytes, Bounds* bounds,
                         uint32_t format)
{
    return withContext(context, 0, [&](ContextRec* c) -> int32_t {
        FontData* font = fontOf(*c);
        if (font == nullptr || text == nullptr || bounds == nullptr)
            return 0;
        size_t length = lengthOf(text, bytes);
        int32_t lineHeight = font->ascent + font->descent;
        int32_t boxWidth = bounds->width();

        // Break into lines: at '\n' unless single-line, and between words when asked to.
        struct Line {
            size_t start, length;
            int32_t width;
        };
        std::vector<Line> lines;
        size_t start = 0;
        // Using <= lets text ending in '\n' give a trailing empty line. "a\n" gives "a" and then
        // an empty line, and empty text gives one empty line, so the height is never 0.
        while (start <= length) {
            size_t end = start;
            while (end < length && (text[end] != '\n' || (format & kTextSingleLine)))
                ++end;
            size_t lineStart = start;
            while (lineStart <= end) {
                size_t lineEnd = end;
                // When the rest of a hard line is too wide, it breaks at the last space whose
                // prefix fits, and the space is dropped. If no space fits, the rest stays one line
                // wider than the box.
                if ((format & kTextWordBreak) && !(format & kTextSingleLine) &&
                    advanceOf(*font, text + lineStart, end - lineStart) > boxWidth) {
                    size_t fit = lineStart;
                    for (size_t i = lineStart; i < end; ++i)
                        if (text[i] == ' ' && advanceOf(*font, text + lineStart, i - lineStart) <= boxWidth)
                            fit = i;
                    if (fit > lineStart)
                        lineEnd = fit;
                }
                size_t count = lineEnd - lineStart;
                // A '\r' before '\n' is not drawn or measured.
                if (count > 0 && text[lineStart + count - 1] == '\r')
                    --count;
                lines.push_back({lineStart, count, advanceOf(*font, text + lineStart, count)});
                lineStart = lineEnd + 1;
                if (lineEnd == end)
                    break;
            }
            start = end + 1;
            if (end >= length)
                break;
        }
        int32_t totalHeight = int32_t(lines.size()) * lineHeight;
        // Measuring only widens or narrows bounds to the widest line and the total height; nothing
        // is drawn.
        if (format & kTextMeasure) {
            int32_t widest = 0;
            for (const Line& line : lines)
                widest = std::max(widest, line.width);
            bounds->right = bounds->left + widest;
            bounds->bottom = bounds->top + totalHeight;
            return totalHeight;
        }
        int32_t y = bounds->top;
        // Text taller than the box starts above bounds->top when centred.
        if (format & kTextVerticalCenter)
            y = bounds->top + (bounds->height() - totalHeight) / 2;
        else if (format & kTextBottom)
            y = bounds->bottom - totalHeight;

        // The clip is saved because intersectClip narrows the context's own clip; it is restored
        // after drawing so the change does not outlive this call.
        bool savedClipped = c->clipped;
        Region savedClip = c->clip;
        bool savedHasClientClip = c->hasClientClip;
        Region savedClientClip = c->clientClip;
        if ((format & kTextNoClip) == 0)
            intersectClip(context, *bounds);
        uint32_t pixel = contextColor(*c, c->textColor);
        for (const Line& line : lines) {
            int32_t x = bounds->left;
            // Integer halving: a 41-pixel line in a 100-pixel box starts 29 pixels in.
            if (format & kTextCenter)
                x = bounds->left + (boxWidth - line.width) / 2;
            else if (format & kTextRight)
                x = bounds->right - line.width;
            if (c->mode == BackgroundMode::Opaque)
                fillBounds(context, Bounds{x, y, x + line.width, y + lineHeight}, c->backgroundColor);
            drawRun(*c, *font, x, y, text + line.start, line.length, pixel);
            y += lineHeight;
        }
        c->clipped = savedClipped;
        c->clip = savedClip;
        c->hasClientClip = savedHasClientClip;
        c->clientClip = savedClientClip;
        return totalHeight;
    });
}

}  // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// fontconfig leaves a few bytes of its configuration parse unreachable, and the session-bus
// library SDL opens keeps a buffer of its own; they are not ours to free, and every program
// that draws text or opens an SDL window would otherwise fail its leak check.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    // LeakSanitizer's suppression format, one rule per line, each matching leaks whose stack
    // passes through the named library.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
