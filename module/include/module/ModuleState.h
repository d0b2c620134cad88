// The plug-in's one process-wide object: the loaded library's handle (for its resources) and
// the host call in progress, whose record the allocator's host memory source reads. One instance
// per library, plain and unsynchronised because the host calls the entry point on one thread at
// a time.
#pragma once

#include <cstdint>

#include "sdk/FilterRecord.h"

// The platform's module record (platform/ModuleAbi.h's ModuleHandle points at one); only its
// address is kept here, so the module state needs nothing of the platform.
struct ModuleRec;

namespace smudra {

struct ModuleState {
    ModuleRec* instance = nullptr;          // set at library attach; used for resource lookups
    FilterRecord* filterRecord = nullptr;   // record of the call in progress, or null
    intptr_t dataValue = 0;                 // address of the parameter block, or 0
    std::int16_t resultCode = 0;            // reported to the host at exit
    const MouseTrackingSuite* penSuite = nullptr;
    bool penSuiteHeld = false;
    std::uint8_t penPressureAvailable = 0;
};

// Defined with the allocator's host memory source, so every user of the module state also has
// its allocations served from the host's buffers while a record is current.
extern ModuleState gModule;

}  // namespace smudra
