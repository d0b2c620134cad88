// An owned array from the module's allocator. It reads as the pointer it owns, so the kernels
// index and step through a grid as through any row-major array; only its owner resets it, and
// it frees its block when it ends.
#pragma once

#include <cstddef>
#include <utility>

#include "core/ErrData.h"
#include "core/Memory.h"

namespace smudra {

template <typename T>
class BlockArray {
public:
    BlockArray() = default;
    // `count` uninitialised elements; throws ErrData{-108} when they cannot be had.
    explicit BlockArray(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw ErrData{-108};
        data_ = static_cast<T*>(allocBlock(count * sizeof(T)));
    }
    ~BlockArray() { freeBlock(data_); }
    BlockArray(BlockArray&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    BlockArray& operator=(BlockArray&& other) noexcept {
        BlockArray(std::move(other)).swap(*this);
        return *this;
    }
    BlockArray(const BlockArray&) = delete;
    BlockArray& operator=(const BlockArray&) = delete;

    operator T*() const noexcept { return data_; }
    T* get() const noexcept { return data_; }
    void reset() noexcept { freeBlock(std::exchange(data_, nullptr)); }
    void swap(BlockArray& other) noexcept { std::swap(data_, other.data_); }
    friend void swap(BlockArray& a, BlockArray& b) noexcept { a.swap(b); }

private:
    T* data_ = nullptr;
};

}  // namespace smudra
