// Allocation over host buffers or the process heap with the 8-byte origin header.
#include "core/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/ErrData.h"

namespace smudra {
namespace {

// Each block starts with an 8-byte header just before the address the caller gets: byte 0 holds
// the origin, bytes 4 to 7 the host buffer id, and the rest is zero.
constexpr std::size_t kHeaderSize = 8;
constexpr std::uint8_t kOriginHost = 0;
constexpr std::uint8_t kOriginHeap = 1;

constinit HostBlockSource* gHostBlocks = nullptr;

}  // namespace

void setHostBlockSource(HostBlockSource* source) { gHostBlocks = source; }

void* allocBlock(std::size_t size) {
    // This check keeps size plus header from wrapping; a request of SIZE_MAX - 3 would otherwise
    // become a 4-byte allocation.
    if (size > SIZE_MAX - kHeaderSize) throw ErrData{-108};
    unsigned char* header = nullptr;
    if (gHostBlocks != nullptr && gHostBlocks->available()) {
        // Host blocks, header included, must fit in INT32_MAX bytes; a larger request throws
        // instead of falling back to the heap.
        if (size + kHeaderSize > static_cast<std::size_t>(INT32_MAX)) throw ErrData{-108};
        std::int32_t id = 0;
        header = static_cast<unsigned char*>(gHostBlocks->allocate(size + kHeaderSize, id));
        if (header == nullptr) throw ErrData{-108};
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
    // Any origin byte other than the host marker goes back to the heap.
    if (header[0] != kOriginHost) {
        std::free(header);
        return;
    }
    // The id is read with memcpy, just as it was written, so the header bytes are never
    // reinterpreted as an int32 in place.
    std::int32_t id = 0;
    std::memcpy(&id, header + 4, sizeof id);
    // A host block without a source would be a block nobody can free: it leaks.
    if (gHostBlocks != nullptr) gHostBlocks->release(id);
}

}  // namespace smudra
