// The owning handle of an Obj descendant whose holder sees its type only declared (the mesh
// holds pictures of a layer it cannot include). The Obj base is taken when the object is handed
// over, where its type is complete, and the handle's end releases through that base.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "core/Obj.h"

namespace smudra {

template <typename T>
class ObjHandle {
public:
    ObjHandle() = default;
    ObjHandle(std::nullptr_t) {}
    // Takes over `object`, which must be a complete Obj descendant here.
    template <typename U>
    explicit ObjHandle(U* object) : object_(object), base_(object) {
        static_assert(std::is_base_of_v<Obj, U>, "an ObjHandle holds an Obj descendant");
    }
    ObjHandle(ObjHandle&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), base_(std::exchange(other.base_, nullptr)) {}
    ObjHandle& operator=(ObjHandle&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
            base_ = std::exchange(other.base_, nullptr);
        }
        return *this;
    }
    ObjHandle(const ObjHandle&) = delete;
    ObjHandle& operator=(const ObjHandle&) = delete;
    ~ObjHandle() { reset(); }

    // Releases the object, if any. The handle is empty before the release runs, so whatever
    // the release reaches sees it empty.
    void reset() noexcept {
        Obj* base = std::exchange(base_, nullptr);
        object_ = nullptr;
        if (base != nullptr) base->release();
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    friend bool operator==(const ObjHandle& handle, std::nullptr_t) noexcept { return handle.object_ == nullptr; }

private:
    T* object_ = nullptr;
    Obj* base_ = nullptr;
};

}  // namespace smudra
