// Allocation over host buffers or the process heap with the 8-byte origin header.
#include "host/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/ErrData.h"
#include "host/ModuleState.h"
#include "support/PluginSupport.h"

namespace smudra {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint8_t kOriginHost = 0;
constexpr std::uint8_t kOriginHeap = 1;

const BufferProcs* currentBufferProcs() {
    FilterRecord* record = gModule.filterRecord;
    return record != nullptr ? record->bufferProcs : nullptr;
}

}  // namespace

void* allocBlock(std::size_t size) {
    if (size > SIZE_MAX - kHeaderSize) throw ErrData{-108};
    unsigned char* header = nullptr;
    if (const BufferProcs* procs = currentBufferProcs()) {
        if (size + kHeaderSize > static_cast<std::size_t>(INT32_MAX)) throw ErrData{-108};
        BufferId id = 0;
        if (HostAllocateBuffer(procs, static_cast<int32_t>(size + kHeaderSize), &id) != 0)
            throw ErrData{-108};
        header = static_cast<unsigned char*>(HostLockBuffer(procs, id, 0));
        if (header == nullptr) {
            // A buffer that cannot be locked is as good as none.
            HostFreeBuffer(procs, id);
            throw ErrData{-108};
        }
        std::memset(header, 0, kHeaderSize);
        header[0] = kOriginHost;
        std::memcpy(header + 4, &id, sizeof id);
    } else {
        header = static_cast<unsigned char*>(std::malloc(size + kHeaderSize));
        if (header == nullptr) throw ErrData{-108};
        std::memset(header, 0, kHeaderSize);
        header[0] = kOriginHeap;
    }
    return header + kHeaderSize;
}

void freeBlock(void* address) {
    if (address == nullptr) return;
    unsigned char* header = static_cast<unsigned char*>(address) - kHeaderSize;
    if (header[0] != kOriginHost) {
        std::free(header);
        return;
    }
    BufferId id = 0;
    std::memcpy(&id, header + 4, sizeof id);
    const BufferProcs* procs = currentBufferProcs();
    // Host buffers must be freed while their record is current; without one the block leaks
    // rather than being handed to a host that no longer knows it.
    if (procs == nullptr) return;
    HostUnlockBuffer(procs, id);
    HostFreeBuffer(procs, id);
}

}  // namespace smudra
