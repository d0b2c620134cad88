// Cursors: module CURSOR resources, the system arrow and wait cursors, the class cursor and the
// current cursor.
#include "Core.h"

#include "SdlScreen.h"
#include "platform/Kernel.h"
#include "platform/Module.h"

#include <algorithm>
#include <utility>
#include <cstring>

namespace platform {
namespace detail {
namespace {

// Upper limit on the width and height that loadCursor accepts from module data, so one loaded
// cursor holds at most 256 × 256 = 65536 pixel bytes.
constexpr int32_t kMaxCursorSide = 256;

// Stores the record under a fresh handle value in the layer's cursor map, which owns it from then
// on; loadCursor takes the layer lock before calling it.
CursorHandle addCursor(std::unique_ptr<CursorRec> record)
{
    uintptr_t value = newHandleValue();
    layer().cursors.emplace(value, std::move(record));
    return makeHandle<CursorHandle>(value);
}

// Returns null when the handle's value is not in the map, which is how callers tell a destroyed or
// unknown cursor from a live one.
CursorRec* findCursor(CursorHandle cursor)
{
    auto& cursors = layer().cursors;
    auto it = cursors.find(handleValue(cursor));
    return it == cursors.end() ? nullptr : it->second.get();
}

// Runs body with the cursor's record when findCursor finds it, and yields failure otherwise.
template <typename Failure, typename Body>
decltype(auto) withCursor(CursorHandle cursor, Failure failure, Body&& body)
{
    return withFound(findCursor, cursor, failure, body);
}

// A 12 × 19 arrow: black outline, white inside, hot spot at the tip.
std::unique_ptr<CursorRec> makeArrow()
{
    // hotX and hotY are left at CursorRec's defaults. Pixel value 1 marks the outline and 2 the
    // inside, and cells never written stay 0.
    auto arrow = std::make_unique<CursorRec>();
    arrow->width = 12;
    arrow->height = 19;
    arrow->system = true;
    arrow->pixels.assign(size_t(12 * 19), 0);
    for (int32_t y = 0; y < 19; ++y) {
        // Rows 0–11 widen by one cell per row (row 5 spans x 0–5), rows 12–15 form the narrowing
        // tail (right 6, 5, 4, 3), and rows 16–18 get right = -1, so the inner loop leaves them
        // empty.
        int32_t right = y < 12 ? y : (y < 16 ? 6 - (y - 12) : -1);
        for (int32_t x = 0; x <= right && x < 12; ++x)
            arrow->pixels[size_t(y * 12 + x)] = (x == 0 || x == right || y == 11) ? 1 : 2;
    }
    return arrow;
}

// A 16 × 16 hourglass with its hot spot in the middle.
std::unique_ptr<CursorRec> makeHourglass()
{
    auto glass = std::make_unique<CursorRec>();
    glass->width = 16;
    glass->height = 16;
    glass->hotX = 8;
    glass->hotY = 8;
    glass->system = true;
    glass->pixels.assign(256, 0);
    for (int32_t y = 0; y < 16; ++y) {
        // Rows close in by one cell from the top and bottom towards the middle: row 3 and row 12
        // both span x 3–12, while rows 7 and 8 span only x 7–8, so both of their cells are edge
        // cells.
        int32_t inset = y < 8 ? y : 15 - y;
        for (int32_t x = inset; x < 16 - inset; ++x) {
            bool edge = y == 0 || y == 15 || x == inset || x == 15 - inset;
            glass->pixels[size_t(y * 16 + x)] = edge ? 1 : 2;
        }
    }
    return glass;
}

}  // namespace
}  // namespace detail

using namespace detail;

// A null module selects the built-in cursors, which are built on first request and handed out
// again while their record is still in the map. Any other module is read as a CURSOR resource:
// four little-endian 16-bit words (width, height, hot x, hot y) followed by width × height pixel
// bytes.
CursorHandle loadCursor(ModuleHandle module, uint32_t id)
{
    ensureStarted();
    if (module == nullptr) {
        Lock lock = lockLayer();
        Layer& l = layer();
        if (id == kCursorArrow) {
            // destroyCursor refuses system cursors, so this rebuilds the arrow only when no live
            // record stands behind the stored handle.
            if (findCursor(l.arrowCursor) == nullptr)
                l.arrowCursor = addCursor(makeArrow());
            return l.arrowCursor;
        }
        if (id == kCursorWait) {
            if (findCursor(l.waitCursor) == nullptr)
                l.waitCursor = addCursor(makeHourglass());
            return l.waitCursor;
        }
        setLastError(kErrorResourceNotFound);
        return nullptr;
    }
    const ResourceEntry* entry = findResource(module, "CURSOR", id);
    // At least 8 bytes are needed for the header, and that check also keeps entry->size - 8 below
    // from wrapping.
    if (entry == nullptr || entry->data == nullptr || entry->size < 8) {
        setLastError(kErrorResourceNotFound);
        return nullptr;
    }
    const uint8_t* d = entry->data;
    // Little-endian: bytes 0x20 0x00 give 32. The result lies in 0–65535, so the hot spot can
    // never be negative.
    auto word = [d](int i) { return int32_t(d[i] | (d[i + 1] << 8)); };
    auto record = std::make_unique<CursorRec>();
    record->width = word(0);
    record->height = word(2);
    record->hotX = word(4);
    record->hotY = word(6);
    // Each side is at most 65535 here, so the product fits in size_t before the limits below are
    // checked. For example, a 32 × 32 cursor needs 1024 pixel bytes, so the resource must be at
    // least 1032 bytes long.
    size_t pixels = size_t(record->width) * size_t(record->height);
    // Sizes come from the module's bytes: check them before reading any pixel.
    if (record->width <= 0 || record->height <= 0 || record->width > kMaxCursorSide ||
        record->height > kMaxCursorSide || entry->size - 8 < pixels ||
        record->hotX >= record->width || record->hotY >= record->height) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    record->pixels.assign(d + 8, d + 8 + pixels);
    // Only pixel values 0–3 are accepted; a single larger byte rejects the whole cursor.
    if (std::any_of(record->pixels.begin(), record->pixels.end(), [](uint8_t p) { return p > 3; })) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    // The lock is taken only for the insertion, after all parsing is done.
    Lock lock = lockLayer();
    return addCursor(std::move(record));
}

// System cursors are refused. Before the record is erased, every reference is cleared: the current
// cursor, each class cursor and, on the UI thread only, the SDL screen's cached copy. This leaves
// no stale handle behind.
bool destroyCursor(CursorHandle cursor)
{
    return withCursor(cursor, false, [&](CursorRec* record) {
        if (record->system)
            return false;
        Layer& l = layer();
        if (l.cursor == cursor)
            l.cursor = nullptr;
        for (auto& c : l.classes)
            if (c->cursor == cursor)
                c->cursor = nullptr;
        if (l.sdl != nullptr && isUiThread())
            l.sdl->forgetCursor(cursor);
        l.cursors.erase(handleValue(cursor));
        return true;
    });
}

// Returns the previous cursor, or null if that one is no longer live. A handle that is not null
// but unknown is rejected, and the current cursor stays as it was. Null is accepted and stored.
CursorHandle setCursor(CursorHandle cursor)
{
    return withLayer([&]() -> CursorHandle {
        Layer& l = layer();
        CursorHandle previous = findCursor(l.cursor) != nullptr ? l.cursor : nullptr;
        if (cursor != nullptr && findCursor(cursor) == nullptr)
            return previous;
        l.cursor = cursor;
        // The SDL screen is refreshed only when it exists and the call comes from the UI thread.
        if (l.sdl != nullptr && isUiThread())
            l.sdl->updateCursor();
        return previous;
    });
}

// A stored handle whose record has been destroyed is reported as null.
CursorHandle getCursor()
{
    return withLayer([&]() -> CursorHandle {
        return findCursor(layer().cursor) != nullptr ? layer().cursor : nullptr;
    });
}

// Returns the class's previous cursor. An unknown cursor also returns null without changing
// anything, so a null result does not on its own tell failure from a previous null.
CursorHandle setClassCursor(WindowHandle window, CursorHandle cursor)
{
    return withWindow(window, nullptr, [&](WindowRec* w) -> CursorHandle {
        if ((cursor != nullptr && findCursor(cursor) == nullptr))
            return nullptr;
        // Changes the cursor stored on the window's class record, not anything stored on the
        // window itself.
        return std::exchange(w->windowClass->cursor, cursor);
    });
}

// The pixels pointer handed out points into the record's own vector and stays valid only while the
// cursor exists.
bool getCursorInfo(CursorHandle cursor, CursorInfo* info)
{
    return withCursor(cursor, false, [&](CursorRec* record) {
        if (info == nullptr)
            return false;
        *info = CursorInfo{record->width, record->height, record->hotX, record->hotY,
                           record->pixels.data()};
        return true;
    });
}

}  // namespace platform
