// Module-wide state of the loaded plug-in: one instance per library, plain and unsynchronised
// because the host calls the entry point on one thread at a time.
#pragma once

#include <cstdint>

#include "platform/ModuleAbi.h"
#include "sdk/FilterRecord.h"

namespace smudra {

struct ModuleState {
    ModuleHandle instance = nullptr;        // set at library attach; used for resource lookups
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
