// The preview view's operations, until the view window lands.
#include "ui/ViewTool.h"

namespace smudra {

// FIXME: do-nothing until the preview view window (WarpViewClass) replaces them; no view is
// created yet, so nothing calls them during a run.
void ViewTool::invalidateAll() {}
void ViewTool::invalidateImageRect(const Rect& /*pixels*/) {}
void ViewTool::invalidateImage() {}
void ViewTool::paint() {}
void ViewTool::setToolCursor(std::int32_t /*cursorId*/) {}
void ViewTool::enterView(bool /*inside*/) {}
void ViewTool::restoreCursor() {}

}  // namespace smudra
