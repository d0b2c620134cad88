// Reference-counted base of the run's objects (mesh, brush, pictures). Each object has one
// owner; that owner's single release (or a direct destroy) ends it.
#pragma once

#include <cstdint>

#include "core/Memory.h"

namespace smudra {

class Obj : public BlockAllocated {
public:
    Obj() = default;
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;

    // Runs the destructor and, when bit 0 of `flags` is set, frees the object's memory.
    void destroy(int flags = 1) {
        if ((flags & 1) != 0)
            delete this;
        else
            this->~Obj();
    }

    // Drops one reference; at 0 or below the object destroys itself.
    virtual void release() {
        if (--referenceCount <= 0) destroy(1);
    }

    std::int32_t referenceCount = 0;

protected:
    virtual ~Obj() = default;
};

}  // namespace smudra
