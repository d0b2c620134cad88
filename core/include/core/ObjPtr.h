// The owning handle of the module's objects: an Obj descendant ends through its own release(),
// its one owner's single release.
#pragma once

#include <memory>

#include "core/Obj.h"

namespace smudra {

struct ObjRelease {
    void operator()(Obj* object) const noexcept { object->release(); }
};

// The single owner of an Obj descendant.
template <typename T>
using ObjPtr = std::unique_ptr<T, ObjRelease>;

}  // namespace smudra
