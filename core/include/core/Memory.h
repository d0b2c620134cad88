// The module's allocator: host buffers while a host with buffer procedures is current, the
// process heap otherwise. Every block carries an 8-byte header that says where it came from,
// so it can be freed the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace smudra {

// Returns `size` uninitialised bytes; throws ErrData{-108} when no memory is available.
void* allocBlock(std::size_t size);
// Frees a block from allocBlock; null is ignored.
void freeBlock(void* address);

// Where host memory comes from. The allocator knows no host record: the module above installs
// a source that answers for the host call in progress.
class HostBlockSource {
public:
    virtual ~HostBlockSource() = default;
    // Whether a host with buffer procedures is current (otherwise blocks come from the heap).
    virtual bool available() const = 0;
    // A locked host block of `size` bytes and its id; null when the host refuses or the
    // buffer cannot be locked (the source gives such a buffer back itself).
    virtual void* allocate(std::size_t size, std::int32_t& id) = 0;
    // Unlocks and frees buffer `id`. Without a current host the block leaks rather than being
    // handed to a host that no longer knows it.
    virtual void release(std::int32_t id) = 0;
};

// Installs the host memory source for the module's lifetime; null: heap only.
void setHostBlockSource(HostBlockSource* source);

// Base for objects allocated through the module's allocator.
struct BlockAllocated {
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void* operator new[](std::size_t size) { return allocBlock(size); }
    static void operator delete(void* address) noexcept { freeBlock(address); }
    static void operator delete[](void* address) noexcept { freeBlock(address); }
};

}  // namespace smudra
