// The module's one failure object: a host result code thrown to the run boundary.
#pragma once

#include <cstdint>

namespace smudra {

struct ErrData {
    std::int32_t code;  // host result code; the run reports its low 16 bits
};

}  // namespace smudra
