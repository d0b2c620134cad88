// Dialog-support set-up and the capability warnings of the host's support library.
#include "support/PluginSupport.h"

#include "platform/Window.h"  // before the controls header, which needs Message
#include "platform/controls/MessageBox.h"

namespace support {
namespace {

DialogSupportCounts gCounts{};
WarningPresenter gPresenter = nullptr;
const char* gLastWarning = "";

// Shown when the host lacks a procedure the plug-in cannot work without.
constexpr const char* kIncompatibleHost =
    "Plug-in-programmet är inte kompatibelt med den här versionen av Corvane Imagora";

// The host's name heads its warnings.
constexpr const char* kWarningCaption = "Corvane Imagora";

void warn(const char* text) {
    gLastWarning = text;
    if (gPresenter != nullptr)
        gPresenter(text);
    else
        platform::messageBox(nullptr, text, kWarningCaption, platform::kBoxOk | platform::kBoxIconWarning);
}

}  // namespace

DialogSupportCounts dialogSupportCounts() { return gCounts; }
void setWarningPresenter(WarningPresenter presenter) { gPresenter = presenter; }
const char* lastWarning() { return gLastWarning; }

}  // namespace support

int InitializePIExpressDialogs(const BasicSuite* basicSuite) {
    // Dialog support reaches the host through its basic suite; without one it cannot serve.
    if (basicSuite == nullptr || basicSuite->acquireSuite == nullptr ||
        basicSuite->releaseSuite == nullptr) {
        ++support::gCounts.refused;
        return 1;
    }
    ++support::gCounts.initialised;
    ++support::gCounts.active;
    return 0;
}

void DeinitializePIExpressDialogs(const BasicSuite*) {
    ++support::gCounts.deinitialised;
    if (support::gCounts.active > 0) --support::gCounts.active;
}

uint8_t WarnHostAdvanceStateAvailable(AdvanceStateProc advanceState) {
    if (advanceState != nullptr) return 1;
    support::warn(support::kIncompatibleHost);
    return 0;
}

uint8_t WarnHostBufferProcsAvailable(const BufferProcs* bufferProcs) {
    if (bufferProcs != nullptr && bufferProcs->allocateProc != nullptr &&
        bufferProcs->lockProc != nullptr && bufferProcs->unlockProc != nullptr &&
        bufferProcs->freeProc != nullptr)
        return 1;
    support::warn(support::kIncompatibleHost);
    return 0;
}
