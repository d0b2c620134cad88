// Surfaces, drawing contexts, bitmaps, palettes, block transfers and the basic drawing
// operations. Every operation runs under the layer lock, so a second thread (the brush
// outline) can draw on the shared screen safely.
#include "GraphicsInternal.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <utility>
#include <cstring>

namespace platform {
namespace detail {
namespace {

// The 20 static colours of a palette display: entries 0-9 and 246-255.
const uint8_t kStaticColors[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// A classic grey scheme.
const Color kSystemColors[kColorCount] = {
    rgb(192, 192, 192), rgb(0, 128, 128),   rgb(0, 0, 128),     rgb(128, 128, 128),
    rgb(192, 192, 192), rgb(255, 255, 255), rgb(0, 0, 0),       rgb(0, 0, 0),
    rgb(0, 0, 0),       rgb(255, 255, 255), rgb(192, 192, 192), rgb(192, 192, 192),
    rgb(128, 128, 128), rgb(0, 0, 128),     rgb(255, 255, 255), rgb(192, 192, 192),
    rgb(128, 128, 128), rgb(128, 128, 128), rgb(0, 0, 0),       rgb(192, 192, 192),
    rgb(255, 255, 255), rgb(64, 64, 64),    rgb(223, 223, 223), rgb(0, 0, 0),
    rgb(255, 255, 225),
};

// Packs a colour as 0x00RRGGBB, the layout used on every surface: rgb(128, 0, 0) becomes 0x800000.
uint32_t toPixel(Color c)
{
    return (uint32_t(redOf(c)) << 16) | (uint32_t(greenOf(c)) << 8) | blueOf(c);
}

// Same 0x00RRGGBB packing for a palette entry; flags are dropped.
uint32_t entryPixel(const PaletteEntry& e)
{
    return (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
}

// Screen palette as packed pixels. It is empty unless resetGraphics set up an 8-bit screen, and
// realizePalette rewrites slots 10–245.
std::vector<uint32_t>& screenColors()
{
    static std::vector<uint32_t> colors;
    return colors;
}

// On an 8-bit screen every pixel written is one of the screen palette's colours.
uint32_t onScreen(uint32_t pixel)
{
    // With an empty list the pixel passes through unchanged; otherwise it is replaced by the
    // closest palette colour.
    const std::vector<uint32_t>& colors = screenColors();
    if (colors.empty())
        return pixel;
    return colors[nearestIndexIn(colors, pixel)];
}

bool isScreen(const Surface* surface)
{
    // Compared by address: only the layer's own screen surface counts.
    return surface == &layer().screen;
}

// Reads a pixel of an arbitrary bit depth from a row (colour table for 1, 4 and 8 bits).
uint32_t readPacked(const uint8_t* row, int32_t x, uint32_t bitCount,
                    const std::vector<uint32_t>& table)
{
    // Indexed depths look the value up in the table, and an index past its end reads as black (0).
    // One-bit rows are packed with the most significant bit first: x = 10 reads byte 1, bit 5.
    // Four-bit rows keep even x in the high nibble. 24-bit pixels are stored blue, green, red.
    switch (bitCount) {
    case 1: {
        uint32_t index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        return index < table.size() ? table[index] : 0;
    }
    case 4: {
        uint32_t index = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        return index < table.size() ? table[index] : 0;
    }
    case 8: return row[x] < table.size() ? table[row[x]] : 0;
    case 24:
        return (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
    default: {
        uint32_t value;
        // memcpy reads the 4-byte pixel without needing aligned access; the top byte is masked
        // off.
        std::memcpy(&value, row + size_t(x) * 4, 4);
        return value & 0xFFFFFF;
    }
    }
}

// Ops act bitwise on 24-bit pixels, so the results stay within 0xFFFFFF. An op value not listed
// returns the source.
uint32_t combine(uint32_t source, uint32_t destination, RasterOp op)
{
    switch (op) {
    case kRopCopy: return source;
    case kRopInvert: return (destination ^ source) & 0xFFFFFF;
    case kRopAnd: return destination & source;
    case kRopPaint: return (destination | source) & 0xFFFFFF;
    case kRopDestInvert: return ~destination & 0xFFFFFF;
    case kRopBlack: return 0;
    case kRopWhite: return 0xFFFFFF;
    }
    return source;
}

bool needsSource(RasterOp op)
{
    // These three ops ignore the source, so blockTransfer needs no source context for them.
    return op != kRopDestInvert && op != kRopBlack && op != kRopWhite;
}

bool validOp(uint32_t op)
{
    switch (op) {
    case kRopCopy: case kRopInvert: case kRopAnd: case kRopPaint: case kRopDestInvert:
    case kRopBlack: case kRopWhite: return true;
    default: return false;
    }
}

// The handle is kept in a function-static variable. When its record is no longer found, for
// example after shutdownGraphics clears the objects, a new stock palette of the 20 static colours
// (indices 0–19, in table order) is built.
PaletteHandle defaultPalette()
{
    static PaletteHandle palette = nullptr;
    if (findObject(palette) == nullptr) {
        auto record = std::make_unique<GraphicsRec>();
        record->kind = GraphicsRec::Kind::Palette;
        record->stock = true;
        for (const auto& c : kStaticColors)
            record->entries.push_back(PaletteEntry{c[0], c[1], c[2], 0});
        palette = addObject(std::move(record));
    }
    return palette;
}

// A 1 × 1 monochrome stock bitmap that every new memory context starts with; being stock, it can
// be selected into many contexts at once.
GraphicsObject defaultBitmap()
{
    static GraphicsObject bitmap = nullptr;
    if (findObject(bitmap) == nullptr) {
        auto record = std::make_unique<GraphicsRec>();
        record->kind = GraphicsRec::Kind::Bitmap;
        record->stock = true;
        record->surface.allocate(1, 1, 1);
        bitmap = addObject(std::move(record));
    }
    return bitmap;
}

// Every new context starts with the default palette, whatever its kind.
ContextHandle addContext(std::unique_ptr<ContextRec> record)
{
    uintptr_t value = newHandleValue();
    record->palette = defaultPalette();
    layer().contexts.emplace(value, std::move(record));
    return makeHandle<ContextHandle>(value);
}

}  // namespace

// ---- Surfaces ----------------------------------------------------------------------------------

void Surface::allocate(int32_t w, int32_t h, uint32_t bits)
{
    // One-bit surfaces pad rows to 2 bytes, other depths to 4: at width 10 the stride is 2 bytes
    // for 1 bit, whereas bitmapStride would give 4. Storage is zero-filled and top-down, and 1-bit
    // surfaces get a black-and-white table.
    width = w;
    height = h;
    bitCount = bits;
    stride = bits == 1 ? uint32_t(((w + 15) / 16) * 2) : bitmapStride(w, bits);
    storage.assign(size_t(stride) * size_t(h), 0);
    this->bits = storage.data();
    topDown = true;
    if (bits == 1)
        colorTable = {0x000000, 0xFFFFFF};
}

uint32_t Surface::read(int32_t x, int32_t y) const
{
    return readPacked(row(y), x, bitCount, colorTable);
}

uint8_t Surface::nearestIndex(uint32_t pixel) const
{
    return nearestIndexIn(colorTable, pixel);
}

// Picks by squared RGB distance; on a tie the earlier entry wins, an exact match stops the search,
// and only the first 256 entries are looked at. An empty table gives 0. For example, 0x808080
// against {0x000000, 0xFFFFFF} costs 49152 against 48387, so index 1 wins.
uint8_t nearestIndexIn(const std::vector<uint32_t>& colorTable, uint32_t pixel)
{
    int best = 0;
    int bestDistance = INT32_MAX;
    int r = int(pixel >> 16) & 0xFF, g = int(pixel >> 8) & 0xFF, b = int(pixel) & 0xFF;
    for (size_t i = 0; i < colorTable.size() && i < 256; ++i) {
        uint32_t c = colorTable[i];
        int dr = r - int(c >> 16 & 0xFF), dg = g - int(c >> 8 & 0xFF), db = b - int(c & 0xFF);
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
            if (distance == 0)
                break;
        }
    }
    return uint8_t(best);
}

// Indexed surfaces store the nearest table index. On 1-bit surfaces any nonzero index sets the
// bit. Every other depth is written as a 4-byte pixel.
void Surface::write(int32_t x, int32_t y, uint32_t pixel)
{
    uint8_t* line = row(y);
    switch (bitCount) {
    case 1: {
        uint8_t mask = uint8_t(0x80 >> (x & 7));
        if (nearestIndex(pixel) != 0)
            line[x >> 3] |= mask;
        else
            line[x >> 3] &= uint8_t(~mask);
        break;
    }
    case 8: line[x] = nearestIndex(pixel); break;
    default: {
        // On an 8-bit screen the value is snapped to the screen palette, so no other colour is
        // ever stored there.
        uint32_t value = isScreen(this) ? onScreen(pixel) : pixel & 0xFFFFFF;
        std::memcpy(line + size_t(x) * 4, &value, 4);
        break;
    }
    }
}

// Null when the handle's value is not in the layer's object map.
GraphicsRec* findObject(GraphicsObject object)
{
    auto& objects = layer().objects;
    auto it = objects.find(handleValue(object));
    return it == objects.end() ? nullptr : it->second.get();
}

ContextRec* findContext(ContextHandle context)
{
    auto& contexts = layer().contexts;
    auto it = contexts.find(handleValue(context));
    return it == contexts.end() ? nullptr : it->second.get();
}

// The map takes ownership of the record under a fresh handle value.
GraphicsObject addObject(std::unique_ptr<GraphicsRec> record)
{
    uintptr_t value = newHandleValue();
    layer().objects.emplace(value, std::move(record));
    return makeHandle<GraphicsObject>(value);
}

// Screen and window contexts draw on the one layer screen. A memory context draws on its selected
// bitmap's surface, or on nothing (null) if that bitmap record is gone.
Surface* targetOf(ContextRec& context)
{
    if (context.kind != ContextRec::Kind::Memory)
        return &layer().screen;
    GraphicsRec* bitmap = findObject(context.bitmap);
    return bitmap != nullptr ? &bitmap->surface : nullptr;
}

// Recomputed before each use, since the window may have moved or been covered since the last call.
// A window that no longer exists leaves the context clipped to an empty region, so nothing is
// drawn.
void refreshWindowClip(ContextRec& context)
{
    if (context.kind != ContextRec::Kind::Window)
        return;
    context.clipped = true;
    WindowRec* window = findWindow(context.window);
    if (window == nullptr) {
        context.clip.clear();
        return;
    }
    context.origin = clientOrigin(*window);
    context.clip = visibleClientRegion(*window);
    // The extra clip is kept in client coordinates and shifted by the client origin here before it
    // narrows the visible region.
    if (context.hasClientClip) {
        Region extra = context.clientClip;
        extra.offset(context.origin.x, context.origin.y);
        context.clip.intersect(extra);
    }
}

// Moves area from context coordinates to surface coordinates and cuts it to the surface and the
// clip. For example, with origin (100, 50) the area (0, 0, 10, 10) becomes (100, 50, 110, 60).
// screenChanges is counted only when some piece lands on the screen.
std::vector<Bounds> clipPieces(ContextRec& context, const Bounds& area)
{
    refreshWindowClip(context);
    std::vector<Bounds> pieces;
    Surface* surface = targetOf(context);
    if (surface == nullptr)
        return pieces;
    Bounds onSurface = intersect(offsetBounds(area, context.origin.x, context.origin.y),
                                 Bounds{0, 0, surface->width, surface->height});
    if (onSurface.isEmpty())
        return pieces;
    if (!context.clipped) {
        pieces.push_back(onSurface);
        if (isScreen(surface))
            ++layer().screenChanges;
        return pieces;
    }
    for (const Bounds& r : context.clip.rects()) {
        Bounds piece = intersect(r, onSurface);
        if (!piece.isEmpty())
            pieces.push_back(piece);
    }
    if (!pieces.empty() && isScreen(surface))
        ++layer().screenChanges;
    return pieces;
}

uint32_t resolveColor(Color color, PaletteHandle palette)
{
    // A top byte of 0x02 selects a system colour, whose index is in the low 16 bits.
    if ((color & 0xFF000000u) == 0x02000000u)
        return toPixel(getSystemColor(color & 0xFFFF));
    if (isPaletteIndexColor(color)) {
        GraphicsRec* p = findObject(palette);
        // A dead or non-palette handle falls back to the default palette, and an index past the
        // palette's end gives black.
        if (p == nullptr || p->kind != GraphicsRec::Kind::Palette)
            p = findObject(defaultPalette());
        uint32_t index = color & 0xFF;
        return index < p->entries.size() ? entryPixel(p->entries[index]) : 0;
    }
    return toPixel(color);
}

uint32_t contextColor(ContextRec& context, Color color)
{
    return resolveColor(color, context.palette);
}

// Writes 32-bit words directly, which relies on resetGraphics always allocating the screen at 32
// bits. The pixel is snapped to the palette once, before any filling.
void fillScreen(const Region& region, uint32_t pixel)
{
    Surface& screen = layer().screen;
    ++layer().screenChanges;
    uint32_t value = onScreen(pixel);
    for (const Bounds& r : region.rects()) {
        Bounds piece = intersect(r, Bounds{0, 0, screen.width, screen.height});
        for (int32_t y = piece.top; y < piece.bottom; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(screen.row(y));
            std::fill(line + piece.left, line + piece.right, value);
        }
    }
}

// Draws pixel through a coverage mask of width × height bytes, row pitch apart, whose top-left
// corner sits at context point (x, y). Coverage 0 skips the pixel, 255 writes pixel as it is, and
// values in between blend each channel with rounding.
void blendCoverage(ContextRec& context, int32_t x, int32_t y, const uint8_t* coverage,
                   int32_t width, int32_t height, int32_t pitch, uint32_t pixel)
{
    Surface* surface = targetOf(context);
    if (surface == nullptr)
        return;
    for (const Bounds& piece : clipPieces(context, Bounds{x, y, x + width, y + height})) {
        for (int32_t sy = piece.top; sy < piece.bottom; ++sy) {
            const uint8_t* line = coverage + size_t(sy - context.origin.y - y) * size_t(pitch);
            for (int32_t sx = piece.left; sx < piece.right; ++sx) {
                uint32_t a = line[sx - context.origin.x - x];
                if (a == 0)
                    continue;
                uint32_t result = pixel;
                if (a < 255) {
                    uint32_t d = surface->read(sx, sy);
                    result = 0;
                    for (int shift = 0; shift <= 16; shift += 8) {
                        uint32_t dc = (d >> shift) & 0xFF, sc = (pixel >> shift) & 0xFF;
                        // For example, a source channel of 255 over a destination of 0 at a = 128
                        // gives (32640 + 127) / 255 = 128.
                        result |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
                    }
                }
                surface->write(sx, sy, result);
            }
        }
    }
}

// The clip is computed once here, so the context starts with the window's current origin and
// visible region.
ContextHandle createWindowContext(WindowRec& window, const Region* clientClip)
{
    auto record = std::make_unique<ContextRec>();
    record->kind = ContextRec::Kind::Window;
    record->window = window.handle;
    if (clientClip != nullptr) {
        record->hasClientClip = true;
        record->clientClip = *clientClip;
    }
    refreshWindowClip(*record);
    record->font = systemFont();
    return addContext(std::move(record));
}

void releaseContextsOfWindow(WindowHandle window)
{
    auto& contexts = layer().contexts;
    // erase returns the next iterator, so records can be removed while walking the map.
    for (auto it = contexts.begin(); it != contexts.end();) {
        if (it->second->kind == ContextRec::Kind::Window && it->second->window == window)
            it = contexts.erase(it);
        else
            ++it;
    }
}

// In memory the screen is 32 bits in every mode. An 8-bit mode is imitated by a 256-entry system
// palette with the static colours in 0–9 and 246–255 and black elsewhere, mirrored into
// screenColors. The screen is then painted with the desktop colour.
void resetGraphics(const PlatformConfig& config)
{
    Layer& l = layer();
    l.screen.allocate(config.screenWidth, config.screenHeight, 32);
    screenColors().clear();
    l.systemPalette.clear();
    if (config.bitsPerPixel == 8) {
        l.systemPalette.assign(256, PaletteEntry{0, 0, 0, 0});
        for (int i = 0; i < 10; ++i) {
            l.systemPalette[i] = {kStaticColors[i][0], kStaticColors[i][1], kStaticColors[i][2], 0};
            l.systemPalette[246 + i] = {kStaticColors[10 + i][0], kStaticColors[10 + i][1],
                                        kStaticColors[10 + i][2], 0};
        }
        for (const PaletteEntry& e : l.systemPalette)
            screenColors().push_back(entryPixel(e));
    }
    fillScreen(Region(Bounds{0, 0, config.screenWidth, config.screenHeight}),
               toPixel(kSystemColors[kColorDesktop]));
}

// Contexts are cleared before objects.
void shutdownGraphics()
{
    Layer& l = layer();
    l.contexts.clear();
    l.objects.clear();
    l.systemFont = nullptr;
    shutdownFonts();
}

}  // namespace detail

using namespace detail;

uint32_t bitmapStride(int32_t width, uint32_t bitCount)
{
    // Rows are padded to whole 32-bit words: width 10 at 24 bits gives (240 + 31) / 32 = 8 words,
    // which is 32 bytes.
    return ((uint32_t(width) * bitCount + 31) / 32) * 4;
}

// ---- Contexts ----------------------------------------------------------------------------------

ContextHandle getContext(WindowHandle window)
{
    // A null window gives a screen context with no window clip. Otherwise the window gets a
    // context clipped to its visible client area.
    return withLayer([&]() -> ContextHandle {
        if (window == nullptr) {
            auto record = std::make_unique<ContextRec>();
            record->kind = ContextRec::Kind::Screen;
            record->font = systemFont();
            return addContext(std::move(record));
        }
        return withWindow<Missing::Report>(window, ContextHandle{}, [&](WindowRec* w) {
            return createWindowContext(*w, nullptr);
        });
    });
}

bool releaseContext(WindowHandle window, ContextHandle context)
{
    // Memory contexts are refused here and go through deleteContext. The window passed must equal
    // the one the context was made for.
    return withContext(context, false, [&](ContextRec* c) {
        if (c->kind == ContextRec::Kind::Memory || c->window != window)
            return false;
        layer().contexts.erase(handleValue(context));
        return true;
    });
}

ContextHandle createCompatibleContext(ContextHandle reference)
{
    // The new memory context holds the stock 1 × 1 bitmap until a real bitmap is selected into it.
    return withLayer([&]() -> ContextHandle {
        (void)reference;   // every context is compatible with the one screen
        auto record = std::make_unique<ContextRec>();
        record->kind = ContextRec::Kind::Memory;
        record->bitmap = defaultBitmap();
        record->font = systemFont();
        return addContext(std::move(record));
    });
}

bool deleteContext(ContextHandle context)
{
    // Only memory contexts can be deleted. Their non-stock bitmap is freed from its selection, so
    // it can be selected elsewhere or deleted.
    return withContext(context, false, [&](ContextRec* c) {
        if (c->kind != ContextRec::Kind::Memory)
            return false;
        if (GraphicsRec* bitmap = findObject(c->bitmap); bitmap != nullptr && !bitmap->stock)
            bitmap->selectedIn = nullptr;
        layer().contexts.erase(handleValue(context));
        return true;
    });
}

// Returns the previously selected object of the same kind, or null on refusal. A non-stock bitmap
// can be selected into only one memory context at a time; stock bitmaps can be shared. Selecting a
// bitmap drops any clip, because the old one described the previous surface.
GraphicsObject selectObject(ContextHandle context, GraphicsObject object)
{
    return withContext(context, nullptr, [&](ContextRec* c) -> GraphicsObject {
        GraphicsRec* o = findObject(object);
        if (o == nullptr)
            return nullptr;
        switch (o->kind) {
        case GraphicsRec::Kind::Bitmap: {
            if (c->kind != ContextRec::Kind::Memory)
                return nullptr;
            if (o->selectedIn != nullptr && o->selectedIn != context && !o->stock)
                return nullptr;
            GraphicsObject previous = c->bitmap;
            if (GraphicsRec* old = findObject(previous); old != nullptr && !old->stock)
                old->selectedIn = nullptr;
            if (!o->stock)
                o->selectedIn = context;
            c->bitmap = object;
            c->clipped = false;
            c->clip.clear();
            return previous;
        }
        case GraphicsRec::Kind::Font: {
            GraphicsObject previous = c->font;
            c->font = object;
            return previous;
        }
        case GraphicsRec::Kind::Palette:
            return nullptr;   // palettes go through selectPalette
        }
        return nullptr;
    });
}

bool deleteObject(GraphicsObject object)
{
    // Stock objects report success but are kept. An object still selected into a live context, or
    // used as the font or palette of any context, is refused.
    return withObject(object, false, [&](GraphicsRec* o) {
        if (o->stock)
            return true;
        if (o->selectedIn != nullptr && findContext(o->selectedIn) != nullptr)
            return false;
        for (auto& [value, c] : layer().contexts)
            if (c->font == object || c->palette == object)
                return false;
        layer().objects.erase(handleValue(object));
        return true;
    });
}

bool isGraphicsObject(GraphicsObject object)
{
    return withObject(object, false, [](GraphicsRec*) { return true; });
}

namespace {

// Swaps one drawing attribute of a context under the layer lock; `failed` for a dead handle.
template <typename Value>
Value exchangeAttribute(ContextHandle context, Value ContextRec::*attribute, Value value,
                        Value failed)
{
    // Returns the old value. A dead handle returns failed, and for setBackgroundMode that value
    // (Opaque) cannot be told apart from a real previous Opaque.
    return withContext(context, failed, [&](ContextRec* c) -> Value {
        return std::exchange(c->*attribute, value);
    });
}

}  // namespace

Color setTextColor(ContextHandle context, Color color)
{
    return exchangeAttribute(context, &ContextRec::textColor, color, kInvalidColor);
}

Color setBackgroundColor(ContextHandle context, Color color)
{
    return exchangeAttribute(context, &ContextRec::backgroundColor, color, kInvalidColor);
}

BackgroundMode setBackgroundMode(ContextHandle context, BackgroundMode mode)
{
    return exchangeAttribute(context, &ContextRec::mode, mode, BackgroundMode::Opaque);
}

bool getClipBounds(ContextHandle context, Bounds* bounds)
{
    // The result is in context coordinates; an unclipped context reports the whole surface,
    // shifted by its origin.
    return withContext(context, false, [&](ContextRec* c) {
        Surface* surface = targetOf(*c);
        if (surface == nullptr || bounds == nullptr)
            return false;
        refreshWindowClip(*c);
        Bounds box = c->clipped ? c->clip.boundingBox() : Bounds{0, 0, surface->width, surface->height};
        *bounds = offsetBounds(box, -c->origin.x, -c->origin.y);
        return true;
    });
}

bool intersectClip(ContextHandle context, const Bounds& bounds)
{
    // Window contexts keep the narrowed clip in client coordinates, and refreshWindowClip merges
    // it with the visible area later. Other contexts start from the whole surface on their first
    // call and clip in surface coordinates.
    return withContext(context, false, [&](ContextRec* c) {
        Surface* surface = targetOf(*c);
        if (surface == nullptr)
            return false;
        if (c->kind == ContextRec::Kind::Window) {
            // Kept in client coordinates: the window's own visible part is added per call.
            if (c->hasClientClip)
                c->clientClip.intersect(bounds);
            else
                c->clientClip = Region(bounds);
            c->hasClientClip = true;
            return true;
        }
        if (!c->clipped) {
            c->clip = Region(Bounds{0, 0, surface->width, surface->height});
            c->clipped = true;
        }
        c->clip.intersect(offsetBounds(bounds, c->origin.x, c->origin.y));
        return true;
    });
}

// ---- Palettes ----------------------------------------------------------------------------------

PaletteHandle createPalette(const PaletteEntry* entries, uint32_t count)
{
    // Between 1 and 256 entries are copied into a new, non-stock palette object.
    if (entries == nullptr || count == 0 || count > 256)
        return nullptr;
    return withLayer([&]() -> PaletteHandle {
        auto record = std::make_unique<GraphicsRec>();
        record->kind = GraphicsRec::Kind::Palette;
        record->entries.assign(entries, entries + count);
        return addObject(std::move(record));
    });
}

uint32_t getPaletteEntries(PaletteHandle palette, uint32_t first, uint32_t count,
                           PaletteEntry* out)
{
    // Clamps the count to what remains: with 20 entries, first 15 and count 10, it returns 5. A
    // null out only counts.
    return withObject(palette, 0, [&](GraphicsRec* p) -> uint32_t {
        if (p->kind != GraphicsRec::Kind::Palette || first >= p->entries.size())
            return 0;
        uint32_t n = std::min<uint32_t>(count, uint32_t(p->entries.size()) - first);
        if (out != nullptr)
            std::copy_n(p->entries.begin() + first, n, out);
        return n;
    });
}

PaletteHandle selectPalette(ContextHandle context, PaletteHandle palette, bool background)
{
    (void)background;   // one application owns the screen: foreground and background agree
    // The background flag has no effect. A handle that is not a palette is refused, and the
    // context keeps its old palette.
    return withContext(context, nullptr, [&](ContextRec* c) -> PaletteHandle {
        GraphicsRec* p = findObject(palette);
        if (p == nullptr || p->kind != GraphicsRec::Kind::Palette)
            return nullptr;
        return std::exchange(c->palette, palette);
    });
}

uint32_t realizePalette(ContextHandle context)
{
    // Has an effect only in 8-bit mode. It copies the logical palette's entries 10–245, as far as
    // the palette reaches, into the matching system slots and returns how many changed. A 20-entry
    // palette therefore touches only slots 10–19.
    return withContext(context, 0u, [&](ContextRec* c) -> uint32_t {
        Layer& l = layer();
        if (l.config.bitsPerPixel != 8)
            return 0;
        GraphicsRec* p = findObject(c->palette);
        if (p == nullptr)
            return 0;
        // Entries outside the 20 static colours take the logical palette's colours.
        uint32_t changed = 0;
        for (size_t i = 10; i < 246 && i < p->entries.size(); ++i) {
            PaletteEntry e = p->entries[i];
            e.flags = 0;
            PaletteEntry& slot = l.systemPalette[i];
            if (slot.red != e.red || slot.green != e.green || slot.blue != e.blue) {
                slot = e;
                ++changed;
            }
            // screenColors is rewritten even for unchanged slots, so it stays in step with
            // systemPalette.
            screenColors()[i] = entryPixel(e);
        }
        // Every top-level window hears that the screen's colours moved (posted: the realizing
        // window may be inside its own paint).
        if (changed > 0)
            for (WindowHandle h : l.topLevels)
                if (WindowRec* w = detail::findWindow(h))
                    postTo(*w, kMsgPaletteChanged, reinterpret_cast<MsgWord>(c->window), 0);
        return changed;
    });
}

uint32_t getSystemPaletteEntries(uint32_t first, uint32_t count, PaletteEntry* out)
{
    // Returns 0 unless the screen is 8-bit, because the system palette is empty otherwise.
    return withLayer([&]() -> uint32_t {
        auto& entries = layer().systemPalette;
        if (first >= entries.size())
            return 0;
        uint32_t n = std::min<uint32_t>(count, uint32_t(entries.size()) - first);
        if (out != nullptr)
            std::copy_n(entries.begin() + first, n, out);
        return n;
    });
}

// ---- Bitmaps -----------------------------------------------------------------------------------

namespace {

// Colour table of a header, as pixels; palette indices go through the context's palette.
bool readColorTable(const BitmapInfo* info, ColorUsage usage, ContextRec* context,
                    std::vector<uint32_t>& table)
{
    // Depths above 8 bits have no table. A colorsUsed of 0 means the full 2^bits entries, and a
    // larger count is rejected. The table always gets 2^bits slots, and those not listed stay
    // black.
    uint32_t bits = info->header.bitCount;
    if (bits > 8)
        return true;
    uint32_t count = info->header.colorsUsed != 0 ? info->header.colorsUsed : 1u << bits;
    if (count > (1u << bits))
        return false;
    table.assign(1u << bits, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (usage == ColorUsage::PaletteIndices) {
            // In palette-index mode the colour words are read as 16-bit indices, of which only the
            // low byte is used.
            const auto* indices = reinterpret_cast<const uint16_t*>(info->colors);
            uint16_t index = indices[i];
            table[i] = resolveColor(paletteIndexColor(uint8_t(index)),
                                    context != nullptr ? context->palette : nullptr);
        } else {
            table[i] = info->colors[i] & 0xFFFFFF;   // blue, green, red, 0 in memory
        }
    }
    return true;
}

// Accepts only uncompressed, single-plane images of 1, 4, 8, 24 or 32 bits with a header of at
// least 40 bytes. A negative height means top-down rows, and INT32_MIN is refused because its
// negation overflows.
bool validHeader(const BitmapHeader& h)
{
    if (h.headerSize < 40 || h.width <= 0 || h.height == 0 || h.height == INT32_MIN ||
        h.planes != 1 || h.compression != 0)
        return false;
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24 &&
        h.bitCount != 32)
        return false;
    // Keep every buffer size well inside 32 bits of bytes.
    uint64_t rows = uint64_t(h.height < 0 ? -int64_t(h.height) : h.height);
    // Caps the image at 1 GiB: a 65536-wide 32-bit image has a 262144-byte stride, so it may have
    // up to 4096 rows.
    return uint64_t(bitmapStride(h.width, h.bitCount)) * rows <= (1ull << 30) &&
           h.width <= 65536 && rows <= 65536;
}

}  // namespace

// Sections allow only 1, 8 or 32 bits. Their zero-filled storage belongs to the record, *bits
// receives its address, and the row order follows the sign of the header height.
BitmapHandle createBitmapSection(ContextHandle context, const BitmapInfo* info, ColorUsage usage,
                                 void** bits)
{
    if (bits != nullptr)
        *bits = nullptr;
    if (info == nullptr || !validHeader(info->header) ||
        (info->header.bitCount != 1 && info->header.bitCount != 8 &&
         info->header.bitCount != 32)) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return withLayer([&]() -> BitmapHandle {
        auto record = std::make_unique<GraphicsRec>();
        record->kind = GraphicsRec::Kind::Bitmap;
        record->section = true;
        int32_t height = info->header.height < 0 ? -info->header.height : info->header.height;
        Surface& s = record->surface;
        s.width = info->header.width;
        s.height = height;
        s.bitCount = info->header.bitCount;
        s.stride = bitmapStride(s.width, s.bitCount);
        s.storage.assign(size_t(s.stride) * size_t(height), 0);
        s.bits = s.storage.data();
        s.topDown = info->header.height < 0;
        if (!readColorTable(info, usage, findContext(context), s.colorTable)) {
            setLastError(kErrorInvalidParameter);
            return nullptr;
        }
        if (bits != nullptr)
            *bits = s.bits;
        return addObject(std::move(record));
    });
}

BitmapHandle createMonochromeBitmap(int32_t width, int32_t height, const void* bits)
{
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return withLayer([&]() -> BitmapHandle {
        auto record = std::make_unique<GraphicsRec>();
        record->kind = GraphicsRec::Kind::Bitmap;
        record->surface.allocate(width, height, 1);
        if (bits != nullptr)
            std::memcpy(record->surface.bits, bits, record->surface.storage.size());
        return addObject(std::move(record));
    });
}

BitmapHandle createCompatibleBitmap(ContextHandle reference, int32_t width, int32_t height)
{
    (void)reference;
    // Always 32 bits, whatever the reference context, and limited to 2^28 pixels.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536 ||
        uint64_t(width) * uint64_t(height) > (1ull << 28)) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return withLayer([&]() -> BitmapHandle {
        auto record = std::make_unique<GraphicsRec>();
        record->kind = GraphicsRec::Kind::Bitmap;
        record->surface.allocate(width, height, 32);
        return addObject(std::move(record));
    });
}

bool getBitmapDesc(BitmapHandle bitmap, BitmapDesc* desc)
{
    return withObject(bitmap, false, [&](GraphicsRec* b) {
        if (b->kind != GraphicsRec::Kind::Bitmap || desc == nullptr)
            return false;
        const Surface& s = b->surface;
        *desc = BitmapDesc{s.width, s.height, s.bitCount, s.stride, b->section ? s.bits : nullptr,
                           s.topDown};
        return true;
    });
}

// A 1-bit source maps 0 bits to the destination's text colour and 1 bits to its background colour.
// A colour source drawn into a 1-bit destination turns pixels equal to the source's background
// colour white and all others black. Ops that ignore the source need no source context.
bool blockTransfer(ContextHandle destination, int32_t x, int32_t y, int32_t width,
                   int32_t height, ContextHandle source, int32_t sourceX, int32_t sourceY,
                   RasterOp op)
{
    if (!validOp(op) || width <= 0 || height <= 0)
        return false;
    return withContext(destination, false, [&](ContextRec* d) {
        Surface* ds = targetOf(*d);
        if (ds == nullptr)
            return false;
        ContextRec* s = nullptr;
        Surface* ss = nullptr;
        if (needsSource(op)) {
            s = findContext(source);
            ss = s != nullptr ? targetOf(*s) : nullptr;
            if (ss == nullptr)
                return false;
            refreshWindowClip(*s);   // a source window may have moved since the last call
        }
        uint32_t monoZero = contextColor(*d, d->textColor);
        uint32_t monoOne = contextColor(*d, d->backgroundColor);
        uint32_t sourceBackground = s != nullptr ? contextColor(*s, s->backgroundColor) : 0;
        // Raw 32-bit rows can be copied only when no palette snapping is needed on the
        // destination.
        bool plainCopy = op == kRopCopy && ss != nullptr && ss->bitCount == 32 &&
                         ds->bitCount == 32 && (!isScreen(ds) || screenColors().empty());
        for (const Bounds& piece : clipPieces(*d, Bounds{x, y, x + width, y + height})) {
            if (plainCopy) {
                // Whole rows at once where the source covers them.
                int32_t dx = sourceX + s->origin.x - x - d->origin.x;
                int32_t dy = sourceY + s->origin.y - y - d->origin.y;
                Bounds inSource = intersect(offsetBounds(piece, dx, dy), Bounds{0, 0, ss->width, ss->height});
                for (int32_t sy = inSource.top; sy < inSource.bottom; ++sy) {
                    auto* to = reinterpret_cast<uint32_t*>(ds->row(sy - dy)) + (inSource.left - dx);
                    const auto* from = reinterpret_cast<const uint32_t*>(ss->row(sy)) + inSource.left;
                    for (int32_t k = 0; k < inSource.width(); ++k)
                        to[k] = from[k] & 0xFFFFFF;
                }
                continue;
            }
            for (int32_t py = piece.top; py < piece.bottom; ++py) {
                for (int32_t px = piece.left; px < piece.right; ++px) {
                    uint32_t sourcePixel = 0;
                    if (ss != nullptr) {
                        int32_t sx = px - d->origin.x - x + sourceX + s->origin.x;
                        int32_t sy = py - d->origin.y - y + sourceY + s->origin.y;
                        // Points outside the source surface leave the destination pixel as it was.
                        if (sx < 0 || sy < 0 || sx >= ss->width || sy >= ss->height)
                            continue;
                        if (ss->bitCount == 1) {
                            bool set = ((ss->row(sy)[sx >> 3] >> (7 - (sx & 7))) & 1) != 0;
                            sourcePixel = set ? monoOne : monoZero;
                        } else {
                            sourcePixel = ss->read(sx, sy);
                            if (ds->bitCount == 1)
                                sourcePixel = sourcePixel == sourceBackground ? 0xFFFFFF : 0;
                        }
                    }
                    // A plain copy does not need the old destination pixel, so it skips the read.
                    uint32_t destinationPixel = op == kRopCopy ? 0 : ds->read(px, py);
                    ds->write(px, py, combine(sourcePixel, destinationPixel, op));
                }
            }
        }
        return true;
    });
}

// Scales by nearest neighbour, and a negative width or height mirrors the picture. It returns
// sourceHeight once the destination context is live, even when everything is clipped away, and 0
// on failure.
int32_t stretchBits(ContextHandle destination, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                    int32_t sourceHeight, const void* bits, const BitmapInfo* info,
                    ColorUsage usage, RasterOp op)
{
    if (bits == nullptr || info == nullptr || !validHeader(info->header) || !validOp(op) ||
        width == 0 || height == 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return 0;
    const BitmapHeader& h = info->header;
    int32_t imageHeight = h.height < 0 ? -h.height : h.height;
    bool topDown = h.height < 0;
    // The source rectangle must lie inside the image.
    if (sourceX < 0 || sourceY < 0 || int64_t(sourceX) + sourceWidth > h.width ||
        int64_t(sourceY) + sourceHeight > imageHeight)
        return 0;
    return withContext(destination, 0, [&](ContextRec* d) -> int32_t {
        Surface* ds = targetOf(*d);
        if (ds == nullptr)
            return 0;
        std::vector<uint32_t> table;
        if (!readColorTable(info, usage, d, table))
            return 0;
        uint32_t stride = bitmapStride(h.width, h.bitCount);
        const auto* base = static_cast<const uint8_t*>(bits);
        int32_t columns = width < 0 ? -width : width;
        int32_t rows = height < 0 ? -height : height;
        int32_t stepX = width < 0 ? -1 : 1;
        int32_t stepY = height < 0 ? -1 : 1;
        // The destination box, whichever way it is mirrored.
        Bounds box{width < 0 ? x + width + 1 : x, height < 0 ? y + height + 1 : y,
                   width < 0 ? x + 1 : x + width, height < 0 ? y + 1 : y + height};
        for (const Bounds& piece : clipPieces(*d, box)) {
            for (int32_t py = piece.top; py < piece.bottom; ++py) {
                // Row j of the drawn picture, top first; sourceY counts memory rows in both
                // orders, and a bottom-up image shows its last memory row on top.
                int32_t j = (py - d->origin.y - y) * stepY;
                // Maps destination rows onto source rows by integer scaling: 100 drawn rows from
                // 50 source rows send j = 7 to v = 3.
                int32_t v = int32_t(int64_t(j) * sourceHeight / rows);
                int32_t memoryRow = topDown ? sourceY + v : sourceY + sourceHeight - 1 - v;
                const uint8_t* line = base + size_t(memoryRow) * stride;
                for (int32_t px = piece.left; px < piece.right; ++px) {
                    int32_t i = (px - d->origin.x - x) * stepX;
                    int32_t u = int32_t(int64_t(i) * sourceWidth / columns);
                    uint32_t sourcePixel = readPacked(line, sourceX + u, h.bitCount, table);
                    uint32_t destinationPixel = op == kRopCopy ? 0 : ds->read(px, py);
                    ds->write(px, py, combine(sourcePixel, destinationPixel, op));
                }
            }
        }
        return sourceHeight;
    });
}

// ---- Drawing -----------------------------------------------------------------------------------

bool fillBounds(ContextHandle context, const Bounds& bounds, Color color)
{
    return withContext(context, false, [&](ContextRec* c) {
        Surface* s = targetOf(*c);
        if (s == nullptr)
            return false;
        uint32_t pixel = contextColor(*c, color);
        for (const Bounds& piece : clipPieces(*c, bounds)) {
            if (s->bitCount == 32) {
                uint32_t value = isScreen(s) ? onScreen(pixel) : pixel;
                for (int32_t py = piece.top; py < piece.bottom; ++py) {
                    auto* line = reinterpret_cast<uint32_t*>(s->row(py));
                    std::fill(line + piece.left, line + piece.right, value);
                }
                continue;
            }
            for (int32_t py = piece.top; py < piece.bottom; ++py)
                for (int32_t px = piece.left; px < piece.right; ++px)
                    s->write(px, py, pixel);
        }
        return true;
    });
}

bool frameBounds(ContextHandle context, const Bounds& b, Color color)
{
    if (b.isEmpty())
        return false;
    // Four one-pixel-wide strips; the corners are filled twice, and the first failure stops the
    // rest.
    return fillBounds(context, Bounds{b.left, b.top, b.right, b.top + 1}, color) &&
           fillBounds(context, Bounds{b.left, b.bottom - 1, b.right, b.bottom}, color) &&
           fillBounds(context, Bounds{b.left, b.top, b.left + 1, b.bottom}, color) &&
           fillBounds(context, Bounds{b.right - 1, b.top, b.right, b.bottom}, color);
}

bool setPixel(ContextHandle context, int32_t x, int32_t y, Color color)
{
    return fillBounds(context, Bounds{x, y, x + 1, y + 1}, color);
}

Color getPixel(ContextHandle context, int32_t x, int32_t y)
{
    // Indexed surfaces report their table colour, so a 1-bit bitmap reads back as pure black or
    // white. Points outside the surface give kInvalidColor.
    return withContext(context, kInvalidColor, [&](ContextRec* c) -> Color {
        Surface* s = targetOf(*c);
        if (s == nullptr)
            return kInvalidColor;
        int32_t sx = x + c->origin.x, sy = y + c->origin.y;
        if (sx < 0 || sy < 0 || sx >= s->width || sy >= s->height)
            return kInvalidColor;
        uint32_t p = s->read(sx, sy);
        return rgb(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
    });
}

bool drawLine(ContextHandle context, Point from, Point to, Color color)
{
    // Each point goes through setPixel, and so gets its own clipping. For example, (0,0) to (3,1)
    // plots (0,0), (1,0) and (2,1), and a line whose start equals its end draws nothing.
    return withContext(context, false, [&](ContextRec*) {
        // Bresenham, the end point left out.
        int32_t dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
        int32_t sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
        int32_t error = dx + dy;
        Point p = from;
        while (p != to) {
            setPixel(context, p.x, p.y, color);
            int32_t e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                p.x += sx;
            }
            if (e2 <= dx) {
                error += dx;
                p.y += sy;
            }
        }
        return true;
    });
}

bool invertBounds(ContextHandle context, const Bounds& bounds)
{
    // Goes through read and write, so an indexed surface stores the nearest index to the inverted
    // colour rather than a flipped index.
    return withContext(context, false, [&](ContextRec* c) {
        Surface* s = targetOf(*c);
        if (s == nullptr)
            return false;
        for (const Bounds& piece : clipPieces(*c, bounds))
            for (int32_t py = piece.top; py < piece.bottom; ++py)
                for (int32_t px = piece.left; px < piece.right; ++px)
                    s->write(px, py, ~s->read(px, py) & 0xFFFFFF);
        return true;
    });
}

// ---- Capabilities and system colours ------------------------------------------------------------

int32_t getDeviceCaps(ContextHandle context, uint32_t capability)
{
    // The context is ignored. The palette-related values are nonzero only when the configuration
    // is 8 bits per pixel.
    return withLayer([&]() -> int32_t {
        (void)context;
        const PlatformConfig& config = layer().config;
        bool palette = config.bitsPerPixel == 8;
        switch (capability) {
        case kCapWidth: return layer().screen.width;
        case kCapHeight: return layer().screen.height;
        case kCapBitsPerPixel: return config.bitsPerPixel;
        case kCapRasterCaps: return palette ? kRasterPalette : 0;
        case kCapPaletteSize: return palette ? 256 : 0;
        case kCapReservedColors: return palette ? 20 : 0;
        case kCapVerticalRefresh: return config.refreshRate;
        default: return 0;
        }
    });
}

Color getSystemColor(uint32_t index)
{
    // An index past the table gives black.
    return index < kColorCount ? kSystemColors[index] : rgb(0, 0, 0);
}

}  // namespace platform
