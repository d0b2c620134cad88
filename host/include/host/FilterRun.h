// The filtering run of the start selector and the scripting parameters. The run reaches the
// mesh, the dialog and the tools through the run context the entry point passes down.
#pragma once

#include <cstdint>

#include "host/RunContext.h"

namespace smudra {

// The start selector's body: works on the module-wide state (record, data value, result).
void runFilter(RunContext& run);

// Whether to show the dialog: always, the filter never replays recorded values.
bool readScriptParams();
// Writes an empty scripting descriptor with record option 1; false with `error` set on failure.
bool writeScriptParams(std::int16_t* error);

// The mesh's temporary-file operations: only while Shift is held. Loading a file whose checks
// fail leaves the grid cleared; problems never fail the run.
void loadFromTempFile(RunContext& run);
void saveToTempFile(RunContext& run);

}  // namespace smudra
