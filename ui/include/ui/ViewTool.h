// The preview view's tool: the object behind the view window ("WarpViewClass") in which the user
// paints. The mesh creates it (createView) and keeps it as its view; the mesh, the brushes and
// the commands call these to show a change and to choose the cursor. Rectangles are in proxy
// pixels.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "platform/Types.h"
#include "tools/DialogRoles.h"
#include "tools/Tool.h"

namespace smudra {

class Mesh;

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

// The mesh's createView: a view tool whose window is a child of the main window at w2, showing
// the mesh's display picture. Null when no main window exists.
ViewTool* createViewTool(Mesh& mesh);
// Destroys the view's window (if still there) and the tool.
void destroyViewTool(ViewTool* view);
// Module stages: 1 registers "WarpViewClass"; 2 unregisters it.
void previewViewStage(std::int32_t stage);

// The view of the current mesh as the tools see it.
ViewRole& previewViewRole();

}  // namespace smudra
