// The brush outline thread: a one-bit circle of the brush's footprint, drawn by inverting the
// screen under it, that a background thread moves after the pointer about once per screen
// refresh. One lock keeps the dialog's thread and the outline thread from drawing at once.
#include "ui/BrushOutline.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "module/ModuleState.h"
#include "platform/Graphics.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "sdk/FilterRecord.h"

namespace smudra {
namespace {

constexpr std::uint32_t kDefaultIntervalMs = 13;

// Everything the lock guards, and the two flags it does not.
struct OutlineState {
    platform::CriticalSection lock;
    bool started = false;            // dialog thread only
    std::atomic<bool> run{false};    // the thread's loop goes on while set
    platform::ThreadHandle thread = nullptr;
    std::atomic<std::uint32_t> intervalMs{kDefaultIntervalMs};  // written under the lock
    platform::WindowHandle target = nullptr;
    bool painting = false;  // the view paints: the thread only erases

    OutlineShape source;  // built by setOutlineSize

    // The current shape: a monochrome bitmap made from a private copy of the source's bits.
    platform::BitmapHandle bitmap = nullptr;
    platform::ContextHandle memory = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t offsetX = 0;  // from the pointer to the bitmap's top-left pixel
    std::int32_t offsetY = 0;
    std::vector<std::uint8_t, BlockAllocator<std::uint8_t>> copy;
    std::int32_t copyRowBytes = 0;
    std::int32_t copyRows = 0;
    const std::uint8_t* sourceBits = nullptr;
    std::uint32_t checksum = 0;

    // What is on screen; `drawnMemory` null when nothing is.
    platform::WindowHandle drawnWindow = nullptr;
    platform::ContextHandle drawnMemory = nullptr;
    platform::BitmapHandle drawnBitmap = nullptr;
    platform::Point drawnAt;  // client coordinates of the drawn bitmap's top-left pixel
    std::int32_t drawnWidth = 0;
    std::int32_t drawnHeight = 0;

    platform::Point lastPointer;  // screen position of the last drawing
};

OutlineState& state() {
    static OutlineState instance;
    return instance;
}

class LockedSection {
public:
    LockedSection() { platform::enterCriticalSection(&state().lock); }
    ~LockedSection() { platform::leaveCriticalSection(&state().lock); }
    LockedSection(const LockedSection&) = delete;
    LockedSection& operator=(const LockedSection&) = delete;
};

void invertAt(platform::WindowHandle window, platform::ContextHandle memory,
              platform::Point at, std::int32_t width, std::int32_t height) {
    platform::ContextHandle context = platform::getContext(window);
    if (context == nullptr) return;
    platform::blockTransfer(context, at.x, at.y, width, height, memory, 0, 0, platform::kRopInvert);
    platform::releaseContext(window, context);
}

// Lock held. Inverting again restores exactly what was there.
void erase() {
    OutlineState& s = state();
    if (s.drawnMemory == nullptr) return;
    // A window that died took its pixels with it; only the bitmap is left to free.
    if (platform::isWindow(s.drawnWindow))
        invertAt(s.drawnWindow, s.drawnMemory, s.drawnAt, s.drawnWidth, s.drawnHeight);
    if (s.drawnMemory != s.memory) {
        platform::deleteContext(s.drawnMemory);
        platform::deleteObject(s.drawnBitmap);
    }
    s.drawnMemory = nullptr;
    s.drawnBitmap = nullptr;
    s.drawnWindow = nullptr;
}

// Lock held. The new circle goes on screen before the old one comes off: by inversion both
// stay right where they overlap.
void drawAt(platform::Point screen) {
    OutlineState& s = state();
    platform::Point at{screen.x + s.offsetX, screen.y + s.offsetY};
    if (!platform::screenToClient(s.target, &at)) return;
    invertAt(s.target, s.memory, at, s.width, s.height);
    erase();
    s.drawnWindow = s.target;
    s.drawnMemory = s.memory;
    s.drawnBitmap = s.bitmap;
    s.drawnAt = at;
    s.drawnWidth = s.width;
    s.drawnHeight = s.height;
}

// Lock held: the circle follows the pointer while it is over the view, and goes otherwise.
void updateAtPointer() {
    OutlineState& s = state();
    if (!platform::isWindowVisible(s.target)) return;
    const platform::Point pointer = platform::getPointerPosition();
    const platform::WindowHandle under = platform::windowFromPoint(pointer);
    if (s.memory != nullptr && !s.painting && under == s.target) {
        if (pointer == s.lastPointer && s.drawnMemory == s.memory) return;
        s.lastPointer = pointer;
        drawAt(pointer);
        return;
    }
    erase();
}

// Lock held. Frees the current bitmap unless it is the one on screen (erase frees that).
void releaseCurrentShape() {
    OutlineState& s = state();
    if (s.memory != nullptr && s.memory != s.drawnMemory) {
        platform::deleteContext(s.memory);
        platform::deleteObject(s.bitmap);
    }
    s.memory = nullptr;
    s.bitmap = nullptr;
    s.sourceBits = nullptr;
}

void setOutlineShape(const OutlineShape& shape) {
    OutlineState& s = state();
    if (!s.started || shape.bits.empty()) return;
    LockedSection locked;
    const std::int32_t width = shape.width();
    const std::int32_t height = shape.height();
    const std::size_t sourceBytes = static_cast<std::size_t>(shape.rowBytes) * shape.rows;
    if (s.memory != nullptr && s.sourceBits == shape.bits.data() && s.width == width &&
        s.height == height && outlineChecksum(shape.bits.data(), sourceBytes) == s.checksum) {
        return;  // the same circle: the thread keeps drawing it
    }
    // Word-aligned rows, as the monochrome bitmap takes them.
    const std::int32_t rowBytes = ((width + 15) >> 3) & ~1;
    releaseCurrentShape();
    if (s.copyRowBytes != rowBytes || s.copyRows != height) {
        s.copy.assign(static_cast<std::size_t>(rowBytes) * height, 0);
        s.copyRowBytes = rowBytes;
        s.copyRows = height;
    }
    const std::int32_t rowsToCopy = std::min(height, shape.rows);
    for (std::int32_t row = 0; row < height; ++row) {
        std::uint8_t* to = s.copy.data() + static_cast<std::size_t>(row) * rowBytes;
        std::memset(to, 0, rowBytes);
        if (row < rowsToCopy)
            std::memcpy(to, shape.bits.data() + static_cast<std::size_t>(row) * shape.rowBytes,
                        std::min(rowBytes, shape.rowBytes));
        // Bits beyond the width would invert pixels right of the circle's box.
        for (std::int32_t x = width; x < rowBytes * 8; ++x) to[x / 8] &= ~(0x80 >> (x % 8));
    }
    s.bitmap = platform::createMonochromeBitmap(width, height, s.copy.data());
    platform::ContextHandle screen = platform::getContext(nullptr);
    s.memory = platform::createCompatibleContext(screen);
    platform::releaseContext(nullptr, screen);
    if (s.bitmap == nullptr || s.memory == nullptr ||
        platform::selectObject(s.memory, s.bitmap) == nullptr) {
        if (s.memory != nullptr) platform::deleteContext(s.memory);
        if (s.bitmap != nullptr) platform::deleteObject(s.bitmap);
        s.memory = nullptr;
        s.bitmap = nullptr;
        return;
    }
    s.width = width;
    s.height = height;
    s.offsetX = shape.left;
    s.offsetY = shape.top;
    platform::ContextHandle display = platform::getContext(nullptr);
    const std::int32_t refresh = platform::getDeviceCaps(display, platform::kCapVerticalRefresh);
    platform::releaseContext(nullptr, display);
    if (refresh > 2) s.intervalMs = static_cast<std::uint32_t>(1000 / refresh);
    // The thread's first pass after a resume only sleeps, so resuming under the lock is safe.
    while (platform::resumeThread(s.thread) > 1) {
    }
    s.sourceBits = shape.bits.data();
    s.checksum = outlineChecksum(shape.bits.data(), sourceBytes);
}

std::uint32_t outlineThread(void*) {
    OutlineState& s = state();
    while (s.run.load()) {
        platform::sleepFor(s.intervalMs.load());
        LockedSection locked;
        if (platform::isWindowVisible(s.target)) updateAtPointer();
    }
    return 0;
}

}  // namespace

bool hostPaintCursorKind(std::int32_t& kind) {
    const FilterRecord* record = gModule.filterRecord;
    if (record == nullptr || record->propertyProcs == nullptr ||
        record->propertyProcs->getPropertyProc == nullptr)
        return false;
    intptr_t value = 0;
    if (record->propertyProcs->getPropertyProc(SDK_SIGNATURE, SDK_PROP_PAINT_CURSOR_KIND, 1,
                                               &value, nullptr) != 0)
        return false;
    // An answer outside the three kinds is taken as the plainest one.
    kind = value >= kPaintCursorStandard && value <= kPaintCursorBrushSize
               ? static_cast<std::int32_t>(value)
               : kPaintCursorStandard;
    return true;
}

void buildOutlineShape(std::int32_t diameter, OutlineShape& shape) {
    std::int32_t b = diameter / 8 > 0 ? diameter / 8 + 1 : 2;
    if (b % 2 != 0) ++b;
    const std::int32_t side = 8 * b;
    shape.rowBytes = b;
    shape.rows = side;
    shape.bits.assign(static_cast<std::size_t>(b) * side, 0);
    const std::int32_t c = (side - 1) / 2;
    shape.top = -c;
    shape.left = -c;
    shape.bottom = c + 1;
    shape.right = c + 1;
    if (diameter < 0 || diameter > side - 1) return;
    const auto set = [&shape, side](std::int32_t x, std::int32_t y) {
        if (x < 0 || y < 0 || x >= side || y >= side) return;
        shape.bits[static_cast<std::size_t>(y) * shape.rowBytes + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    };
    // A brush this small shows as four dots around the pointer, so it can still be found.
    if (diameter <= 4) {
        set(0, c);
        set(side - 2, c);
        set(c, 0);
        set(c, side - 2);
    }
    // Midpoint circle; the minus-one mirror images make it symmetric about m - 0.5.
    const std::int32_t r = (diameter - 2) / 2;
    const std::int32_t m = (side - 2) / 2;
    const auto eight = [&](std::int32_t x, std::int32_t y) {
        set(m + x, m + y);
        set(m + y, m + x);
        set(m + y, m - 1 - x);
        set(m + x, m - 1 - y);
        set(m - 1 - x, m - 1 - y);
        set(m - 1 - y, m - 1 - x);
        set(m - 1 - y, m + x);
        set(m - 1 - x, m + y);
    };
    std::int32_t x = 0;
    std::int32_t y = r;
    std::int32_t d = 3 - 2 * r;
    while (x < y) {
        eight(x, y);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    if (x == y) eight(x, y);
}

std::uint32_t outlineChecksum(const std::uint8_t* bits, std::size_t byteCount) {
    if (byteCount < 4 || reinterpret_cast<std::uintptr_t>(bits) % 4 != 0) {
        std::uint8_t lanes[4] = {};
        for (std::size_t i = 0; i < byteCount; ++i) lanes[i % 4] += bits[i];
        std::uint32_t sum = 0;
        std::memcpy(&sum, lanes, 4);
        return sum;
    }
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= byteCount; i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bits + i, 4);
        sum += word;
    }
    return sum;
}

void startOutline() {
    OutlineState& s = state();
    if (s.started) return;
    std::int32_t kind = kPaintCursorBrushSize;
    // Without an answer the brush-size circle is shown: it is the most telling cursor.
    if (hostPaintCursorKind(kind) && kind != kPaintCursorBrushSize) return;
    s.run.store(true);
    s.intervalMs = kDefaultIntervalMs;
    // The platform's default stack: the drawing calls need more than a token one. The thread
    // starts running rather than suspended: without a shape it only sleeps, and started from
    // the dialog's thread it takes its first pass before the dialog goes on, whereas a resume
    // that comes before a new thread has reached its first stop lets it run out of step with
    // the headless clock.
    s.thread = platform::createThread(&outlineThread, nullptr, 0, false);
    if (s.thread == nullptr) {
        s.run.store(false);
        return;
    }
    s.started = true;
    // The brush told its size before the dialog opened: show that circle from the start.
    setOutlineShape(s.source);
}

void stopOutline() {
    OutlineState& s = state();
    if (s.started) {
        s.run.store(false);
        // A parked thread must run once more to see the flag; its loop then returns within one
        // interval and one update, never inside the lock.
        while (platform::resumeThread(s.thread) > 1) {
        }
        platform::waitForThread(s.thread, -1);
        platform::closeThread(s.thread);
        s.thread = nullptr;
        LockedSection locked;
        erase();
        releaseCurrentShape();
        s.copy.clear();
        s.copy.shrink_to_fit();
        s.copyRowBytes = 0;
        s.copyRows = 0;
        s.painting = false;
        s.lastPointer = {};
        s.started = false;
    }
    s.source.bits.clear();
    s.source.bits.shrink_to_fit();
}

bool isOutlineRunning() { return state().started; }

void setOutlineTarget(platform::WindowHandle window) {
    LockedSection locked;
    OutlineState& s = state();
    if (s.target != window) erase();
    s.target = window;
}

void setOutlineSize(std::int32_t diameter) {
    OutlineState& s = state();
    // Built even before the thread starts: the brush tells its size when the run builds it,
    // before the dialog opens. The thread reads only the private copy, never the source.
    buildOutlineShape(diameter, s.source);
    setOutlineShape(s.source);
}

void hideOutline() {
    OutlineState& s = state();
    if (!s.started) return;
    LockedSection locked;
    s.painting = true;
    erase();
}

void showOutline() {
    OutlineState& s = state();
    if (!s.started) return;
    LockedSection locked;
    if (!s.painting) return;
    s.painting = false;
    updateAtPointer();
}

void redrawOutline() {
    OutlineState& s = state();
    if (!s.started) return;
    LockedSection locked;
    if (s.drawnMemory != nullptr || s.memory == nullptr || s.painting) return;
    const platform::Point pointer = platform::getPointerPosition();
    if (platform::windowFromPoint(pointer) != s.target) return;
    s.lastPointer = pointer;
    drawAt(pointer);
}

void eraseOutline() {
    if (!state().started) return;
    LockedSection locked;
    erase();
}

void parkOutline() {
    OutlineState& s = state();
    if (!s.started) return;
    LockedSection locked;
    // Suspended while the lock is held, so the thread stops at its next sleep, never inside
    // the locked section.
    platform::suspendThread(s.thread);
    erase();
    releaseCurrentShape();
}

namespace {

// The outline as the tools reach it.
class BrushOutlineRole final : public OutlineRole {
public:
    void parkOutline() override { smudra::parkOutline(); }
    void eraseOutline() override { smudra::eraseOutline(); }
};

BrushOutlineRole gRole;

}  // namespace

OutlineRole& brushOutlineRole() { return gRole; }

}  // namespace smudra
