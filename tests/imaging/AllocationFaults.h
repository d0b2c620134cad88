// Allocation failures on demand for the imaging tests: while a thread's AllocationFaults is
// armed, its n-th allocation is refused, both those of the module's allocator (through a host
// block source the test installs) and those of the program's operator new.
#pragma once

#include <cstdint>

namespace smudra {

struct AllocationFaults {
    bool armed = false;
    std::int64_t count = 0;   // allocations seen while armed
    std::int64_t failAt = 0;  // the one to refuse, 1-based; 0 refuses none
    bool injected = false;

    // Counts one allocation; false when it is to be refused.
    bool grant() {
        if (!armed) return true;
        if (++count != failAt) return true;
        injected = true;
        return false;
    }
};

// The calling thread's plan; null on every other thread, whose allocations are never refused.
extern thread_local AllocationFaults* tFaults;

}  // namespace smudra
