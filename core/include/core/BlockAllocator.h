// A standard-library allocator over the module's allocator, so containers follow the same
// host-buffer or heap rule as every other block of the module.
#pragma once

#include <cstddef>
#include <new>

#include "core/ErrData.h"
#include "core/Memory.h"

namespace smudra {

template <typename T>
struct BlockAllocator {
    using value_type = T;

    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw ErrData{-108};
        return static_cast<T*>(allocBlock(count * sizeof(T)));
    }
    void deallocate(T* address, std::size_t) noexcept { freeBlock(address); }

    template <typename U>
    friend bool operator==(const BlockAllocator&, const BlockAllocator<U>&) {
        return true;
    }
};

}  // namespace smudra
