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

ViewTool* createViewTool(Mesh& /*mesh*/) { return nullptr; }
void destroyViewTool(ViewTool* /*view*/) {}
void previewViewStage(std::int32_t /*stage*/) {}

namespace {

// FIXME: do-nothing with the view: the current mesh's view answers once the view lands.
class PreviewViewRole final : public ViewRole {};

PreviewViewRole gRole;

}  // namespace

ViewRole& previewViewRole() { return gRole; }

}  // namespace smudra
