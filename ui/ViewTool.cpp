// The preview view ("WarpViewClass"): shows the mesh's display picture centred in its client
// area on the interface background, turns pointer activity into tool events in proxy pixels,
// dabs while a button rests through a 10 ms timer, and picks the cursor after the host's
// paint-cursor preference, working with the brush outline thread.
#include "ui/ViewTool.h"

#include <algorithm>
#include <map>

#include "imaging/Palette.h"
#include "imaging/Pic.h"
#include "mesh/Mesh.h"
#include "module/ModuleState.h"
#include "platform/Graphics.h"
#include "platform/Window.h"
#include "sdk/FilterRecord.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/BrushOutline.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/MainWindow.h"
#include "ui/OptionsPanel.h"
#include "ui/Messages.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace {

// Period of the resting timer: onButtonDown starts it with the first held button, and onTimer sets
// it again after every tick while a button stays held, so a resting button produces a tool event
// about every 10 ms.
constexpr std::uint32_t kButtonTimerPeriodMs = 10;
// Both values are indices passed to interfaceColour in onPaint: the background fills the bands
// around the image, and the frame colour draws the one-pixel border just outside it.
constexpr std::int32_t kBackgroundColour = 1;  // interface colours
constexpr std::int32_t kFrameColour = 11;


// Converts position and size to exclusive edges. For example, Rect{10, 20, 30, 40} becomes
// Bounds{10, 20, 40, 60}; rectOf below does the reverse.
platform::Bounds boundsOf(const Rect& rect) {
    return platform::Bounds{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

Rect rectOf(const platform::Bounds& bounds) {
    return Rect{bounds.left, bounds.top, bounds.width(), bounds.height()};
}

// Id 0 gives a null handle, which means no cursor; setToolCursor chooses it while the brush
// outline runs. Arrow and wait come from the system and are never cached. Other ids are loaded
// from the module once and kept in dialogState().viewCursors. A failed load is not cached, so the
// next call tries again.
platform::CursorHandle cursorFor(std::int32_t cursorId) {
    if (cursorId == 0) return nullptr;
    if (cursorId == kArrowCursor || cursorId == kWaitCursor)
        return platform::loadCursor(nullptr, static_cast<std::uint32_t>(cursorId));
    std::map<std::int32_t, platform::CursorHandle>& cursors = dialogState().viewCursors;
    auto found = cursors.find(cursorId);
    if (found != cursors.end()) return found->second;
    platform::CursorHandle loaded =
        platform::loadCursor(gModule.instance, static_cast<std::uint32_t>(cursorId));
    // A missing resource shows the arrow rather than no cursor at all.
    if (loaded == nullptr) return platform::loadCursor(nullptr, platform::kCursorArrow);
    cursors.emplace(cursorId, loaded);
    return loaded;
}

// A cursor that is on screen is swapped for the arrow before it is destroyed, so the platform
// never keeps showing a destroyed handle. The map is emptied, so the next cursorFor loads the
// cursor again.
void freeCursors() {
    std::map<std::int32_t, platform::CursorHandle>& cursors = dialogState().viewCursors;
    for (auto& [id, cursor] : cursors) {
        if (platform::getCursor() == cursor)
            platform::setCursor(platform::loadCursor(nullptr, platform::kCursorArrow));
        platform::destroyCursor(cursor);
    }
    cursors.clear();
}

// Reads the ViewTool that viewProcedure stored in the window's user data on kMsgCreate; the value
// is null until then.
ViewTool* toolOf(platform::WindowHandle window) {
    return reinterpret_cast<ViewTool*>(platform::getWindowValue(window, platform::kValueUserData));
}

// The halves are split as signed values, so a captured pointer to the left of or above the client
// area gives negative coordinates rather than large ones.
platform::Point pointOf(platform::MsgLong position) {
    return platform::Point{platform::lowSigned(position), platform::highSigned(position)};
}

platform::MsgResult viewProcedure(platform::WindowHandle window, std::uint32_t message,
                                  platform::MsgWord word, platform::MsgLong param) {
    // The ViewTool comes as the create parameter of openViewWindow's createWindow call. It is
    // stored before the dispatch below, so the same kMsgCreate already reaches onCreate. Messages
    // that arrive before it go to the default procedure, because toolOf returns null.
    if (message == platform::kMsgCreate) {
        const auto* info = reinterpret_cast<const platform::CreateInfo*>(param);
        platform::setWindowValue(window, platform::kValueUserData,
                                 reinterpret_cast<intptr_t>(info->createParam));
    }
    ViewTool* view = toolOf(window);
    if (view == nullptr) return platform::defaultWindowProc(window, message, word, param);
    switch (message) {
    case platform::kMsgCreate:
        view->onCreate(window);
        return 0;
    case platform::kMsgSize:
        view->onSize(platform::lowSigned(param), platform::highSigned(param));
        return 0;
    case platform::kMsgMouseMove:
        view->onPointerMove(word, param);
        return 0;
    case platform::kMsgLeftButtonDown:
    case platform::kMsgLeftButtonDoubleClick:
    case platform::kMsgRightButtonDown:
    case platform::kMsgRightButtonDoubleClick:
        view->onButtonDown(message, word, param);
        return 0;
    case platform::kMsgLeftButtonUp:
    case platform::kMsgRightButtonUp:
        view->onButtonUp(message, word, param);
        return 0;
    case platform::kMsgTimer:
        // Only the view's own timer is handled here; other timer ids go to the default procedure.
        if (word != kViewTimerId) break;
        view->onTimer();
        return 0;
    case platform::kMsgPaint:
        view->onPaint();
        return 0;
    case platform::kMsgDestroy:
        view->onDestroy();
        return 0;
    default:
        break;
    }
    return platform::defaultWindowProc(window, message, word, param);
}

}  // namespace

// ---- Creation ----------------------------------------------------------------------------------

bool ViewTool::openViewWindow(platform::WindowHandle parent, const Rect& viewRect) {
    // State 0 is neither inside nor outside, so the first enterView always applies a cursor. The
    // host's paint-cursor preference replaces the standard kind only when hostPaintCursorKind
    // reports one.
    cursorState = 0;
    cursor = kViewCursor;
    paintCursorKind = kPaintCursorStandard;
    std::int32_t kind = 0;
    if (hostPaintCursorKind(kind)) paintCursorKind = kind;
    imageRect = mesh_.imageRect;
    // The client size is preset from viewRect, so imageOrigin is right even before the first
    // kMsgSize arrives.
    clientRect = Rect{0, 0, viewRect.width, viewRect.height};
    const platform::WindowHandle created = platform::createWindow(
        0, kViewWindowClass, "", platform::kStyleChild | platform::kStyleVisible, viewRect.x,
        viewRect.y, viewRect.width, viewRect.height, parent, 0, gModule.instance, this);
    // The window handle itself is recorded by onCreate during creation; here only success is
    // reported.
    return created != nullptr;
}

void ViewTool::onCreate(platform::WindowHandle created) {
    window = created;
    buttonsHeld = 0;
    // Points the brush outline at this window; onDestroy clears it again.
    setOutlineTarget(created);
    dialogState().previewWindow = created;
}

void ViewTool::onSize(std::int32_t width, std::int32_t height) {
    clientRect = Rect{0, 0, width, height};
}

// stopButtonHold returns early on a null window, so it must run before window is cleared below.
void ViewTool::onDestroy() {
    // The window goes with its parent at the dialog's end: nothing may keep pointing at it.
    stopButtonHold();
    if (dialogState().previewWindow == window) dialogState().previewWindow = nullptr;
    setOutlineTarget(nullptr);
    window = nullptr;
}

// If the window cannot be opened, the view is destroyed here and null is returned. Otherwise the
// caller owns the view and ends it with destroyViewTool.
ViewTool* createViewToolIn(Mesh& mesh, platform::WindowHandle parent, const Rect& viewRect) {
    ViewTool* view = new ViewTool(mesh);
    if (!view->openViewWindow(parent, viewRect)) {
        view->destroy(1);
        return nullptr;
    }
    return view;
}

ViewTool* createViewTool(Mesh& mesh) {
    const platform::WindowHandle main = mainWindow();
    if (main == nullptr) return nullptr;
    return createViewToolIn(mesh, main, dialogState().layout.w[kLayoutView]);
}

// The window may already be gone with its parent, hence the isWindow check. Destroying it runs
// onDestroy first; then the object is destroyed, and the cached cursors are freed last.
void destroyViewTool(ViewTool* view) {
    if (view == nullptr) return;
    if (view->window != nullptr && platform::isWindow(view->window))
        platform::destroyWindow(view->window);
    view->destroy(1);
    freeCursors();
}

// Stage 1 registers the view class with room for one window value; stage 2 unregisters it and
// frees the cursor cache. Any other stage does nothing.
void previewViewStage(std::int32_t stage) {
    switch (stage) {
    case 1: {
        platform::WindowClass viewClass;
        viewClass.name = kViewWindowClass;
        viewClass.style = platform::kClassRedrawHorizontal | platform::kClassRedrawVertical;
        viewClass.procedure = &viewProcedure;
        viewClass.windowExtraBytes = 4;
        viewClass.module = gModule.instance;
        platform::registerClass(viewClass);
        return;
    }
    case 2:
        platform::unregisterClass(kViewWindowClass, gModule.instance);
        freeCursors();
        return;
    default:
        return;
    }
}

platform::WindowHandle viewWindow() { return dialogState().previewWindow; }

// ---- Geometry and invalidation -----------------------------------------------------------------

platform::Point ViewTool::imageOrigin() const {
    // Centres the image, truncating odd differences. A 500×400 client with a 300×200 image gives
    // origin (100, 100). An image larger than the client gives a negative origin, and its edges
    // are clipped.
    return platform::Point{(clientRect.width - imageRect.width) / 2,
                           (clientRect.height - imageRect.height) / 2};
}

void ViewTool::invalidateAll() {
    if (window != nullptr) platform::invalidateBounds(window, nullptr, true);
}

// Image pixels are shifted by the origin into client coordinates. Erasing is off because onPaint
// itself covers the whole invalid area.
void ViewTool::invalidateImageRect(const Rect& pixels) {
    if (window == nullptr || pixels.empty()) return;
    const platform::Point origin = imageOrigin();
    const platform::Bounds bounds =
        platform::offsetBounds(boundsOf(pixels), origin.x, origin.y);
    platform::invalidateBounds(window, &bounds, false);
}

void ViewTool::invalidateImage() { invalidateImageRect(imageRect); }

// Paints any pending invalid area now instead of waiting for the next paint message.
void ViewTool::paint() {
    if (window != nullptr) platform::updateWindow(window);
}

// ---- Pointer, buttons and the resting timer ------------------------------------------------------

// What the view does with the buttons (left or right alike):
//
//   event                 | held before | capture, timer         | tool event      | held after
//   press, panel accepts  | 0           | taken, started         | sent            | 1
//   press, panel accepts  | n > 0       | kept                   | sent            | n + 1
//   press, panel refuses  | 0           | released, stopped      | none            | 0
//   press, panel refuses  | n > 0       | kept                   | none            | n
//   release               | 0           | timer stopped          | none            | 0
//   release               | 1           | released, stopped      | sent            | 0
//   release               | n > 1       | timer stopped          | sent            | n - 1
//   timer tick            | any         | restarted              | timer, in place | same
void ViewTool::sendEvent(std::uint32_t message, platform::Point client, std::uint32_t keys) {
    // Client coordinates become image pixel coordinates: with origin (100, 100), client (150, 130)
    // is sent as (50, 30). Points outside the image pass through as negative or out-of-range
    // values.
    const platform::Point origin = imageOrigin();
    dispatchPointer(message,
                    ToolPoint{static_cast<double>(client.x - origin.x),
                              static_cast<double>(client.y - origin.y), 0.0},
                    keys);
}

void ViewTool::onPointerMove(platform::MsgWord keys, platform::MsgLong position) {
    // Called on every move; enterView returns early when already inside, so the cursor is applied
    // only when the state changes.
    enterView(true);
    sendEvent(platform::kMsgMouseMove, pointOf(position), static_cast<std::uint32_t>(keys));
}

void ViewTool::onButtonDown(std::uint32_t message, platform::MsgWord keys,
                            platform::MsgLong position) {
    // Tells the outline the brush's size again and rebuilds a table only stored so far.
    if (mesh_.brush) mesh_.brush->refreshSize();
    // Capture and the timer are taken only for the first held button, so a second button pressed
    // meanwhile shares them.
    const bool first = buttonsHeld == 0;
    if (first) {
        platform::setCapture(window);
        platform::setTimer(window, kViewTimerId, kButtonTimerPeriodMs);
    }
    if (!commitAndReleaseFocus()) {
        // The panel refused (it shows why): nothing is held, so nothing may stay captured.
        if (first) stopButtonHold();
        return;
    }
    ++buttonsHeld;
    sendEvent(message, pointOf(position), static_cast<std::uint32_t>(keys));
}

void ViewTool::onButtonUp(std::uint32_t message, platform::MsgWord keys,
                          platform::MsgLong position) {
    // The timer stops on every release, even while another button stays down; ticks resume only
    // after a later first press. A release with nothing held sends nothing, for example after a
    // refused press.
    platform::killTimer(window, kViewTimerId);
    if (buttonsHeld <= 0) return;
    sendEvent(message, pointOf(position), static_cast<std::uint32_t>(keys));
    // The tool may have ended the dialog and the window with it.
    if (buttonsHeld == 1 && window != nullptr) platform::releaseCapture();
    // The count drops after the event is sent: with one button held, the event goes out, capture
    // is released, and the count becomes 0.
    --buttonsHeld;
}

void ViewTool::onTimer() {
    // The timer carries no position, so the pointer is read in screen coordinates and converted;
    // keys are sent as 0. The timer is set again only if the window still exists and a button is
    // still held, since the tool may have ended the dialog.
    platform::Point client = platform::getPointerPosition();
    platform::screenToClient(window, &client);
    sendEvent(platform::kMsgTimer, client, 0);
    if (window != nullptr && buttonsHeld > 0)
        platform::setTimer(window, kViewTimerId, kButtonTimerPeriodMs);
}

// Capture is released only if this window holds it. On a null window nothing changes, not even the
// count.
void ViewTool::stopButtonHold() {
    if (window == nullptr) return;
    platform::killTimer(window, kViewTimerId);
    if (platform::getCapture() == window) platform::releaseCapture();
    buttonsHeld = 0;
}

// ---- Paint --------------------------------------------------------------------------------------

void ViewTool::onPaint() {
    platform::PaintInfo info;
    const platform::ContextHandle context = platform::beginPaint(window, &info);
    // The paint area is the invalid part of the client area. inside is the part of it covered by
    // the image; if it differs from the area, some of the area lies outside the image.
    if (context == nullptr) return;
    const platform::Bounds area = info.paint;
    if (!area.isEmpty()) {
        const platform::Point origin = imageOrigin();
        const platform::Bounds image = platform::offsetBounds(boundsOf(imageRect), origin.x, origin.y);
        const platform::Bounds inside = platform::intersect(area, image);
        if (inside != area) {
            // The four bands around the image: above and below over the full width.
            const platform::Bounds bands[4] = {
                {area.left, area.top, area.right, image.top},
                {area.left, image.top, image.left, image.bottom},
                {image.right, image.top, area.right, image.bottom},
                {area.left, image.bottom, area.right, area.bottom},
            };
            // The outline is hidden while pixels under it change and shown again afterwards. For a
            // 500×400 client with the image at (100, 100)–(400, 300), a full repaint fills the
            // bands (0,0,500,100), (0,100,100,300), (400,100,500,300) and (0,300,500,400). Bands
            // that end up inverted when the image passes the area's edge become empty after the
            // intersection and are skipped.
            hideOutline();
            bool filled = false;
            for (const platform::Bounds& band : bands) {
                const platform::Bounds part = platform::intersect(band, area);
                if (part.isEmpty()) continue;
                platform::fillBounds(context, part, interfaceColour(kBackgroundColour));
                filled = true;
            }
            // The frame lies one pixel outside the image, in band territory, so it is redrawn only
            // when a band was painted.
            if (filled) {
                const platform::Bounds frame{image.left - 1, image.top - 1, image.right + 1,
                                             image.bottom + 1};
                platform::frameBounds(context, frame, interfaceColour(kFrameColour));
            }
            showOutline();
        }
        if (!inside.isEmpty()) {
            hideOutline();
            copyToScreen(context, rectOf(inside));
            showOutline();
        }
    }
    platform::endPaint(window, &info);
}

namespace {

// What the host's display procedure is told about the alpha byte of each pixel.
struct DisplayMask {
    // Its address goes to the host inside the pixel map, as both mat and masks, and the host reads
    // these fields directly.
    void* next = nullptr;
    void* data = nullptr;
    std::int32_t rowBytes = 0;
    std::int32_t colBytes = 0;
    std::int32_t kind = 0;
};

}  // namespace

// `part` in client coordinates, inside the image.
void ViewTool::copyToScreen(platform::ContextHandle context, const Rect& part) {
    const Pic* picture = mesh_.displayPic.get();
    if (picture == nullptr || picture->pixels == nullptr) return;
    const platform::Point origin = imageOrigin();
    // Shifts the client part back into picture coordinates, the inverse of the offset in
    // sendEvent.
    const Rect from{part.x - origin.x, part.y - origin.y, part.width, part.height};
    const FilterRecord* record = gModule.filterRecord;
    // The host path is taken only for a screen of 8 bits per pixel or fewer, a host display
    // procedure, and a 32-bit picture.
    if (isPaletteDisplay() && record != nullptr && record->displayPixels != nullptr &&
        picture->bitsPerPixel == 32) {
        // The host dithers the picture to the palette screen.
        std::uint8_t* first = picture->pixels;
        DisplayMask mask;
        // The mask starts at byte 3 of the first pixel and steps 4 bytes per pixel. The row step
        // is stride × 4, so stride counts pixels: a stride of 300 gives 1200 bytes per row.
        mask.data = first + 3;
        mask.rowBytes = picture->stride * 4;
        mask.colBytes = 4;
        mask.kind = 3;
        PixelMap map{};
        map.version = 1;
        // Host rectangles are ordered top, left, bottom, right, hence y before x here and in
        // source below. The destination is likewise given as top, then left.
        map.bounds = Rect32{imageRect.y, imageRect.x, imageRect.y + imageRect.height,
                            imageRect.x + imageRect.width};
        map.imageMode = kModeRGBColor;
        map.rowBytes = picture->stride * 4;
        map.colBytes = 4;
        map.planeBytes = 1;
        map.baseAddr = first;
        map.mat = &mask;
        map.masks = &mask;
        const Rect32 source{from.y, from.x, from.y + from.height, from.x + from.width};
        // A result of 0 means the host drew the part.
        if (record->displayPixels(&map, &source, part.y, part.x, context) == 0) return;
        // A host that cannot show it: the direct copy is better than nothing.
    }
    picture->blitTo(from, part, context);
}

// ---- Cursors ------------------------------------------------------------------------------------

void ViewTool::setToolCursor(std::int32_t cursorId) {
    // Only records the cursor id; enterView and restoreCursor put it on screen. The precise
    // preference replaces whatever the tool asked for.
    switch (paintCursorKind) {
    case kPaintCursorPrecise:
        cursor = kPreciseCursor;
        return;
    case kPaintCursorBrushSize:
        // The outline circle stands for the cursor while its thread runs.
        cursor = isOutlineRunning() ? 0 : kViewCursor;
        return;
    default:
        cursor = cursorId;
        return;
    }
}

// Sets both the window's class cursor and the current cursor, so the change shows at once and
// stays with the window.
void ViewTool::applyCursor(std::int32_t cursorId) {
    if (window == nullptr) return;
    platform::CursorHandle handle = cursorFor(cursorId);
    platform::setClassCursor(window, handle);
    platform::setCursor(handle);
}

// cursorState 1 means inside and 2 means outside; each state applies its cursor only on entry.
// Entering with the brush-size preference also redraws the outline.
void ViewTool::enterView(bool inside) {
    if (inside) {
        if (cursorState == 1) return;
        cursorState = 1;
        applyCursor(cursor);
        if (paintCursorKind == kPaintCursorBrushSize) redrawOutline();
        return;
    }
    if (cursorState == 2) return;
    cursorState = 2;
    applyCursor(kArrowCursor);
}

// Applies the view's cursor only while the pointer is over this window, leaving the cursor alone
// over other windows.
void ViewTool::restoreCursor() {
    if (window == nullptr) return;
    if (platform::windowFromPoint(platform::getPointerPosition()) == window) applyCursor(cursor);
}

// ---- The role ---------------------------------------------------------------------------------

namespace {

// The current mesh's view, as the tools reach it.
class PreviewViewRole final : public ViewRole {
public:
    // Each call reaches whichever mesh is current at the time and does nothing when there is no
    // mesh or no view. The busy cursor is set without going through the view.
    void setToolCursor(std::int32_t cursorId) override {
        if (ViewTool* view = currentView()) view->setToolCursor(cursorId);
    }
    void showBusyCursor() override { setBusyCursor(true); }
    void restoreCursor() override {
        if (ViewTool* view = currentView()) view->restoreCursor();
    }
    void showArrowCursor() override {
        if (ViewTool* view = currentView()) view->applyCursor(kArrowCursor);
    }

private:
    static ViewTool* currentView() { return gCurrentMesh != nullptr ? gCurrentMesh->view.get() : nullptr; }
};

// One static instance serves all tools; previewViewRole hands out a reference to it.
PreviewViewRole gRole;

}  // namespace

ViewRole& previewViewRole() { return gRole; }

}  // namespace smudra
