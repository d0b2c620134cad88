// The module's allocator: host buffers while a filter record with buffer procedures is
// current, the process heap otherwise. Every block carries an 8-byte header that says where
// it came from, so it can be freed the same way.
#pragma once

#include <cstddef>
#include <new>

namespace smudra {

// Returns `size` uninitialised bytes; throws ErrData{-108} when no memory is available.
void* allocBlock(std::size_t size);
// Frees a block from allocBlock; null is ignored.
void freeBlock(void* address);

// Base for objects allocated through the module's allocator.
struct BlockAllocated {
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void* operator new[](std::size_t size) { return allocBlock(size); }
    static void operator delete(void* address) noexcept { freeBlock(address); }
    static void operator delete[](void* address) noexcept { freeBlock(address); }
};

}  // namespace smudra
