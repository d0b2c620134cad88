// The preview view's tool: the object behind the view window ("WarpViewClass") in which the user
// paints. The mesh creates it (createView) and keeps it as its view; the mesh, the brushes and
// the commands call these to show a change and to choose the cursor. Rectangles are in proxy
// pixels unless said otherwise.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "platform/Messages.h"
#include "platform/Types.h"
#include "tools/DialogRoles.h"
#include "tools/Tool.h"

namespace smudra {

class Mesh;

inline constexpr const char* kViewWindowClass = "WarpViewClass";
// The cursors the view chooses between besides the tools' own.
inline constexpr std::int32_t kViewCursor = 1016;     // round brush, also under brush-size kind
inline constexpr std::int32_t kPreciseCursor = 31001; // crosshair
inline constexpr std::int32_t kArrowCursor = 32512;   // the system's
inline constexpr std::int32_t kWaitCursor = 32514;    // the system's

class ViewTool : public Tool {
public:
    explicit ViewTool(Mesh& mesh) : mesh_(mesh) {}

    // Asks the host for the paint-cursor kind and creates the window as a visible child of
    // `parent` at `viewRect` (parent client coordinates). False when it cannot be created.
    bool openViewWindow(platform::WindowHandle parent, const Rect& viewRect);

    // The whole client area, background included.
    void invalidateAll();
    // `pixels` moved onto the image's place in the view, without background erase.
    void invalidateImageRect(const Rect& pixels);
    void invalidateImage();
    // Paints the invalidated area at once (a change shown without waiting for the loop).
    void paint();
    // The cursor inside the view for the current tool (a cursor resource id; 0: none), after
    // the host's paint-cursor preference.
    void setToolCursor(std::int32_t cursorId);
    // Loads the cursor (the system's for the arrow and wait ids, else the module's), makes it
    // the class cursor and shows it; 0 shows none.
    void applyCursor(std::int32_t cursorId);
    // The pointer entered (inside) or left the view.
    void enterView(bool inside);
    // Shows the tool's cursor again if the pointer is over the view (after a busy phase).
    void restoreCursor();

    // Where the image's top-left pixel lies in the client area.
    platform::Point imageOrigin() const;

    platform::WindowHandle window = nullptr;
    Rect clientRect;   // (0, 0, client width, client height)
    Rect imageRect;    // the mesh's image rectangle
    std::int32_t buttonsHeld = 0;
    std::int32_t cursorState = 0;    // 0 at creation, 1 inside the view, 2 outside
    std::int32_t cursor = kViewCursor;
    std::int32_t paintCursorKind = 1;  // 1 standard, 2 precise, 3 brush size

    // ---- The window procedure's handlers ----------------------------------------------------
    void onCreate(platform::WindowHandle created);
    void onSize(std::int32_t width, std::int32_t height);
    void onPointerMove(platform::MsgWord keys, platform::MsgLong position);
    void onButtonDown(std::uint32_t message, platform::MsgWord keys, platform::MsgLong position);
    void onButtonUp(std::uint32_t message, platform::MsgWord keys, platform::MsgLong position);
    void onTimer();
    void onPaint();
    void onDestroy();

private:
    void sendEvent(std::uint32_t message, platform::Point client, std::uint32_t keys);
    void copyToScreen(platform::ContextHandle context, const Rect& part);
    void stopButtonHold();

    Mesh& mesh_;
};

// The mesh's createView: a view tool whose window is a child of the main window at w2, showing
// the mesh's display picture. Null when no main window exists.
ViewTool* createViewTool(Mesh& mesh);
// The same under any parent window, at `viewRect` in its client area; null when the window
// cannot be created.
ViewTool* createViewToolIn(Mesh& mesh, platform::WindowHandle parent, const Rect& viewRect);
// Destroys the view's window (if still there) and the tool.
void destroyViewTool(ViewTool* view);
// Module stages: 1 registers "WarpViewClass"; 2 unregisters it.
void previewViewStage(std::int32_t stage);
// The view window while one exists; null otherwise.
platform::WindowHandle viewWindow();

// The view of the current mesh as the tools see it.
ViewRole& previewViewRole();

}  // namespace smudra
