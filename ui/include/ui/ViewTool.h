// The preview view's tool: the object behind the view window in which the user paints. The
// mesh creates it (createView) and keeps it as its view; the mesh, the brushes and the commands
// call these to show a change and to choose the cursor. Rectangles are in proxy pixels.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "tools/Tool.h"

namespace smudra {

class ViewTool : public Tool {
public:
    // The whole client area, background included.
    void invalidateAll();
    // `pixels` moved onto the image's place in the view, without background erase.
    void invalidateImageRect(const Rect& pixels);
    void invalidateImage();
    // Paints the invalidated area at once (a change shown without waiting for the loop).
    void paint();
    // The cursor inside the view for the current tool (a cursor resource id; 0: none).
    void setToolCursor(std::int32_t cursorId);
    // The pointer entered (inside) or left the view.
    void enterView(bool inside);
    // Shows the tool's cursor again if the pointer is over the view (after a busy phase).
    void restoreCursor();
};

}  // namespace smudra
