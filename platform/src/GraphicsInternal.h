// Graphics objects and drawing contexts as the layer keeps them.
#pragma once

#include "Core.h"

#include <memory>

namespace platform::detail {

struct FontData;
void destroyFontData(FontData* font);
struct FontDataDeleter {
    void operator()(FontData* font) const { destroyFontData(font); }
};

struct GraphicsRec {
    enum class Kind { Bitmap, Palette, Font } kind;
    Surface surface;                       // bitmaps
    ContextHandle selectedIn = nullptr;    // bitmaps: the memory context holding it
    std::vector<PaletteEntry> entries;     // palettes
    std::unique_ptr<FontData, FontDataDeleter> font;
    bool stock = false;                    // shared objects that are never deleted
    bool section = false;                  // caller-visible pixel memory
};

struct ContextRec {
    enum class Kind { Window, Screen, Memory } kind;
    WindowHandle window = nullptr;
    GraphicsObject bitmap = nullptr;       // memory contexts
    GraphicsObject font = nullptr;
    PaletteHandle palette = nullptr;
    Point origin;                          // surface position of the context's (0, 0)
    bool clipped = false;                  // memory contexts start unclipped
    Region clip;                           // surface coordinates
    // Window contexts: the paint region and intersectClip calls, in client coordinates. The
    // window's visible part is taken anew for every drawing call (refreshWindowClip), since
    // windows may move, show or hide above it between two calls on one context.
    bool hasClientClip = false;
    Region clientClip;
    Color textColor = rgb(0, 0, 0);
    Color backgroundColor = rgb(255, 255, 255);
    BackgroundMode mode = BackgroundMode::Opaque;
};

GraphicsRec* findObject(GraphicsObject object);
ContextRec* findContext(ContextHandle context);
// The entry openings for contexts and objects (see withFound).
template <typename Failure, typename Body>
decltype(auto) withContext(ContextHandle context, Failure failure, Body&& body)
{
    return withFound(findContext, context, failure, body);
}
template <typename Failure, typename Body>
decltype(auto) withObject(GraphicsObject object, Failure failure, Body&& body)
{
    return withFound(findObject, object, failure, body);
}
Surface* targetOf(ContextRec& context);
// The surface rectangles a drawing in `area` (context coordinates) may touch, in surface
// coordinates.
std::vector<Bounds> clipPieces(ContextRec& context, const Bounds& area);
// A window context's origin and clip from the window as it is now; nothing for other kinds.
void refreshWindowClip(ContextRec& context);
// Blends an 8-bit coverage mask in `rgbColor` at context position (x, y).
void blendCoverage(ContextRec& context, int32_t x, int32_t y, const uint8_t* coverage,
                   int32_t width, int32_t height, int32_t pitch, uint32_t rgbColor);
// Pixel form (0x00RRGGBB) of a colour drawn through a context.
uint32_t contextColor(ContextRec& context, Color color);
uint8_t nearestIndexIn(const std::vector<uint32_t>& colorTable, uint32_t pixel);
GraphicsObject addObject(std::unique_ptr<GraphicsRec> record);
FontData* fontOf(ContextRec& context);

}  // namespace platform::detail
