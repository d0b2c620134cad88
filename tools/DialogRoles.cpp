// The installed dialog roles, with do-nothing defaults while no dialog is open.
#include "tools/DialogRoles.h"

namespace smudra {
namespace {

PanelRole gNoPanel;
ToolBarRole gNoToolBar;
ViewRole gNoView;
OutlineRole gNoOutline;
DialogRole gNoDialog;
constinit DialogRoles gRoles{};

}  // namespace

PanelRole& panelRole() { return gRoles.panel != nullptr ? *gRoles.panel : gNoPanel; }
ToolBarRole& toolBarRole() { return gRoles.toolBar != nullptr ? *gRoles.toolBar : gNoToolBar; }
ViewRole& viewRole() { return gRoles.view != nullptr ? *gRoles.view : gNoView; }
OutlineRole& outlineRole() { return gRoles.outline != nullptr ? *gRoles.outline : gNoOutline; }
DialogRole& dialogRole() { return gRoles.dialog != nullptr ? *gRoles.dialog : gNoDialog; }

void installDialogRoles(const DialogRoles& roles) { gRoles = roles; }
void clearDialogRoles() { gRoles = DialogRoles{}; }

}  // namespace smudra
