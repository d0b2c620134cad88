// Host buffers through the record's buffer procedures; a missing procedure answers as a
// failed call so callers take their error path.
#include "support/PluginSupport.h"

HostResult HostAllocateBuffer(const BufferProcs* procs, int32_t size, BufferId* outId) {
    if (procs == nullptr || procs->allocateProc == nullptr || outId == nullptr || size < 0)
        return -108;
    return procs->allocateProc(size, outId);
}

void* HostLockBuffer(const BufferProcs* procs, BufferId id, uint8_t moveHigh) {
    if (procs == nullptr || procs->lockProc == nullptr) return nullptr;
    return procs->lockProc(id, moveHigh);
}

void HostUnlockBuffer(const BufferProcs* procs, BufferId id) {
    if (procs != nullptr && procs->unlockProc != nullptr) procs->unlockProc(id);
}

void HostFreeBuffer(const BufferProcs* procs, BufferId id) {
    if (procs != nullptr && procs->freeProc != nullptr) procs->freeProc(id);
}
