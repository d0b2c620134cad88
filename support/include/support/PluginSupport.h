// The host's plug-in support library: dialog-support set-up, capability warnings, string
// loading by id and host buffers. Linked into the plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ModuleAbi.h"
#include "sdk/FilterRecord.h"

// Non-zero: the host refused dialog support for this call.
int InitializePIExpressDialogs(const BasicSuite* basicSuite);
void DeinitializePIExpressDialogs(const BasicSuite* basicSuite);

// False (0) when the host lacks the service; a warning has then been shown.
uint8_t WarnHostAdvanceStateAvailable(AdvanceStateProc advanceState);
uint8_t WarnHostBufferProcsAvailable(const BufferProcs* bufferProcs);

// Fills `buffer` (capacity `size` bytes, always NUL-terminated when size > 0) with string
// `id` of `module`; an unknown id gives an empty text.
void PIZLoadString(ModuleHandle module, uint32_t id, char* buffer, std::size_t size);

HostResult HostAllocateBuffer(const BufferProcs* procs, int32_t size, BufferId* outId);
void* HostLockBuffer(const BufferProcs* procs, BufferId id, uint8_t moveHigh);
void HostUnlockBuffer(const BufferProcs* procs, BufferId id);
void HostFreeBuffer(const BufferProcs* procs, BufferId id);
