// The module state and the allocator's host memory: the buffer procedures of the record of the
// call in progress.
#include "module/ModuleState.h"

#include "core/Memory.h"
#include "support/PluginSupport.h"

namespace smudra {

constinit ModuleState gModule;

namespace {

const BufferProcs* currentBufferProcs() {
    FilterRecord* record = gModule.filterRecord;
    return record != nullptr ? record->bufferProcs : nullptr;
}

class RecordBlockSource final : public HostBlockSource {
public:
    bool available() const override { return currentBufferProcs() != nullptr; }

    void* allocate(std::size_t size, std::int32_t& id) override {
        const BufferProcs* procs = currentBufferProcs();
        BufferId buffer = 0;
        if (procs == nullptr || HostAllocateBuffer(procs, static_cast<int32_t>(size), &buffer) != 0)
            return nullptr;
        void* block = HostLockBuffer(procs, buffer, 0);
        if (block == nullptr) {
            // A buffer that cannot be locked is as good as none.
            HostFreeBuffer(procs, buffer);
            return nullptr;
        }
        id = buffer;
        return block;
    }

    void release(std::int32_t id) override {
        // Host buffers must be freed while their record is current.
        const BufferProcs* procs = currentBufferProcs();
        if (procs == nullptr) return;
        HostUnlockBuffer(procs, id);
        HostFreeBuffer(procs, id);
    }
};

RecordBlockSource gRecordBlocks;

struct BlockSourceInstaller {
    BlockSourceInstaller() { setHostBlockSource(&gRecordBlocks); }
};
const BlockSourceInstaller gInstaller;

}  // namespace

}  // namespace smudra
