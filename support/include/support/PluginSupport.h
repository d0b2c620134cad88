// The host's plug-in support library: dialog-support set-up, capability warnings, string
// loading by id and host buffers. Linked into the plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ModuleAbi.h"
#include "sdk/FilterRecord.h"

// Non-zero: the host refused dialog support for this call (no usable basic suite).
int InitializePIExpressDialogs(const BasicSuite* basicSuite);
// Ends the dialog support of one call; also called after a refused initialisation, where it
// does nothing.
void DeinitializePIExpressDialogs(const BasicSuite* basicSuite);

// False (0) when the host lacks the service; a warning has then been shown.
uint8_t WarnHostAdvanceStateAvailable(AdvanceStateProc advanceState);
uint8_t WarnHostBufferProcsAvailable(const BufferProcs* bufferProcs);

// Fills `buffer` (capacity `size` bytes, always NUL-terminated when size > 0) with string
// `id` of `module`; an unknown id or module gives an empty text. UTF-8 sequences are never cut.
void PIZLoadString(ModuleHandle module, uint32_t id, char* buffer, std::size_t size);

HostResult HostAllocateBuffer(const BufferProcs* procs, int32_t size, BufferId* outId);
void* HostLockBuffer(const BufferProcs* procs, BufferId id, uint8_t moveHigh);
void HostUnlockBuffer(const BufferProcs* procs, BufferId id);
void HostFreeBuffer(const BufferProcs* procs, BufferId id);

namespace support {

// What the dialog support has been asked so far in this process; lets a host or a test check
// that every call was balanced.
struct DialogSupportCounts {
    int initialised;   // successful InitializePIExpressDialogs calls
    int refused;       // refused ones
    int deinitialised; // DeinitializePIExpressDialogs calls, balanced or not
    int active;        // initialisations not yet ended
};
DialogSupportCounts dialogSupportCounts();

// The capability checks warn with a modal message box (warning icon, OK), unless a presenter
// is installed to show the text another way (a batch host, tests).
using WarningPresenter = void (*)(const char* text);
void setWarningPresenter(WarningPresenter presenter);
const char* lastWarning();  // empty when no warning was shown

}  // namespace support
