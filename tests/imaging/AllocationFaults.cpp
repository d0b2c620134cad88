// The test program's operator new, which refuses the allocation AllocationFaults names; every
// other allocation is served from the heap as usual.
#include "AllocationFaults.h"

#include <cstdlib>
#include <new>

namespace smudra {
thread_local AllocationFaults* tFaults = nullptr;
}  // namespace smudra

void* operator new(std::size_t size) {
    if (smudra::tFaults != nullptr && !smudra::tFaults->grant()) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
