// The tool registry's run-wide answers: the current tool and the pen pressure the pointer
// dispatch samples.
#pragma once

#include <cstdint>

namespace smudra {

// Command id of the current tool; false when there is none.
bool currentToolId(std::int32_t& id);

}  // namespace smudra
