// The installed dialog roles.
#include "tools/DialogRoles.h"

#include <cassert>

#include "core/ErrData.h"
#include "sdk/Types.h"

namespace smudra {
namespace {

// Pointers because the set is replaced as a whole; all null or all set.
struct InstalledRoles {
    PanelRole* panel = nullptr;
    ToolBarRole* toolBar = nullptr;
    ViewRole* view = nullptr;
    OutlineRole* outline = nullptr;
    DialogRole* dialog = nullptr;
};
// Constant-initialized to all null, so a role asked for before any installation reaches the null
// check rather than an unset pointer.
constinit InstalledRoles gRoles{};

template <typename Role>
Role& installed(Role* role) {
    assert(role != nullptr && "a dialog role was reached while no dialog is open");
    if (role == nullptr) throw ErrData{kResultBadParameters};
    return *role;
}

}  // namespace

PanelRole& panelRole() { return installed(gRoles.panel); }
ToolBarRole& toolBarRole() { return installed(gRoles.toolBar); }
ViewRole& viewRole() { return installed(gRoles.view); }
OutlineRole& outlineRole() { return installed(gRoles.outline); }
DialogRole& dialogRole() { return installed(gRoles.dialog); }
// Checking the dialog pointer alone is enough, since the five are installed and cleared together.
bool dialogRolesInstalled() { return gRoles.dialog != nullptr; }

void installDialogRoles(const DialogRoles& roles) {
    // Only the role objects' addresses are kept: those objects must outlive the installation until
    // clearDialogRoles, while the DialogRoles struct itself may be a temporary.
    gRoles = InstalledRoles{&roles.panel, &roles.toolBar, &roles.view, &roles.outline, &roles.dialog};
}
void clearDialogRoles() { gRoles = InstalledRoles{}; }

}  // namespace smudra
