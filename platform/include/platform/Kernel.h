// Kernel services: threads that start suspended and stop at safe points, recursive critical
// sections, sleeping, the millisecond clock, heap and movable global memory, the per-thread
// last error and the system message table.
#pragma once

#include "platform/ModuleAbi.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {

// ---- Threads -------------------------------------------------------------------------------

using ThreadProc = uint32_t (*)(void* argument);

// POSIX cannot stop a thread anywhere, so suspension is cooperative: a suspended thread stops
// at its next safe point, which is every sleepFor and threadSafePoint call made on it (and a
// thread created suspended stops before its procedure runs). stackSize 0 takes the default;
// smaller sizes are raised to the system minimum.
ThreadHandle createThread(ThreadProc procedure, void* argument, size_t stackSize,
                          bool suspended);
// Both return the previous suspend count, or -1 for an unknown handle.
int32_t suspendThread(ThreadHandle thread);
// On the headless UI thread, a resume that lets a stopped thread go waits for its next pass.
int32_t resumeThread(ThreadHandle thread);
// Stops here while the calling layer thread's suspend count is above zero.
void threadSafePoint();
// Waits for the thread to end (timeoutMs < 0: forever, else real milliseconds); true when it
// has ended. On the headless UI thread the virtual clock moves on while it waits.
bool waitForThread(ThreadHandle thread, int32_t timeoutMs = -1);
bool getThreadExitCode(ThreadHandle thread, uint32_t* code);
// Forgets the handle; a running thread is detached and goes on.
bool closeThread(ThreadHandle thread);

// ---- Critical sections ---------------------------------------------------------------------

// Recursive: the owning thread may enter again and must leave as often.
struct CriticalSection {
    std::recursive_mutex mutex;
};
void enterCriticalSection(CriticalSection* section);
bool tryEnterCriticalSection(CriticalSection* section);
void leaveCriticalSection(CriticalSection* section);

// ---- Time ----------------------------------------------------------------------------------

// Sleeps for ms milliseconds and is a safe point for suspension. On the headless backend the
// UI thread's sleep advances the virtual clock, and other threads sleep on that clock in
// lockstep: whenever the UI thread moves the clock (waiting for messages, sleeping, waiting
// for a thread), each thread whose sleep ends wakes at its own time and runs until its next
// sleep, stop or end before the UI thread goes on; starting or resuming a thread from the UI
// thread runs its first pass the same way. Background drawing is then as repeatable as the
// rest of a headless run. On the SDL backend every sleep is real.
void sleepFor(uint32_t ms);
// The millisecond clock (virtual on the headless backend), wrapping at 2^32.
uint32_t tickCount();

// ---- Memory --------------------------------------------------------------------------------

// The process heap. heapAlloc answers null when out of memory; zero clears the block.
void* heapAlloc(size_t size, bool zero = false);
bool heapFree(void* block);
// The requested size of a live block, or 0.
size_t heapSize(const void* block);

// Movable global memory: lock to get an address, unlock when done; reallocation may move an
// unlocked block.
enum : uint32_t { kGlobalFixed = 0x0000, kGlobalMovable = 0x0002, kGlobalZero = 0x0040 };
GlobalHandle globalAlloc(uint32_t flags, size_t size);
void* globalLock(GlobalHandle memory);
bool globalUnlock(GlobalHandle memory);
size_t globalSize(GlobalHandle memory);
GlobalHandle globalReAlloc(GlobalHandle memory, size_t size, uint32_t flags);
// Null on success, the handle itself on failure.
GlobalHandle globalFree(GlobalHandle memory);

// ---- Errors and message tables -------------------------------------------------------------

enum : uint32_t {
    kErrorNone = 0,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidParameter = 87,
    kErrorMessageNotFound = 317,
    kErrorResourceTypeNotFound = 1813,
    kErrorResourceNotFound = 1814,
    kErrorInvalidWindow = 1400,
    kErrorInvalidIndex = 1413,
    kErrorClassExists = 1410,
    kErrorClassNotFound = 1411,
    kErrorClassHasWindows = 1412,
    kErrorInvalidHandle = 6,
};
uint32_t lastError();
void setLastError(uint32_t code);

// Copies message `id` (UTF-8) of a module's message table (resource type "MESSAGETABLE", one
// resource per message id) into buffer, NUL-terminated and cut like loadString; with a null
// module, the system's message table, which holds no messages. Returns the bytes copied, 0
// with last error kErrorMessageNotFound when there is no such message. `language` is accepted
// for its shape; a table holds one language.
int formatMessage(ModuleHandle module, uint32_t id, uint32_t language, char* buffer, int size);

}  // namespace platform
