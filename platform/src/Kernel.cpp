// Kernel services: layer threads with cooperative suspension, critical sections, sleeping and
// the clock, heap and global memory, the last error and message tables.
#include "Core.h"

#include "platform/Kernel.h"
#include "platform/Module.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <utility>

namespace platform {
namespace {

// Thread handles and global memory handles both come from this one counter, which only increases,
// so one value never names both a thread and a memory block.
std::atomic<uintptr_t> gNextKernelHandle{1u << 20};

// State shared by a created thread and the threads that control it. Every field is read and
// written under mutex, and changed is notified by resumeThread and when the thread finishes.
struct ThreadRec {
    std::mutex mutex;
    std::condition_variable changed;
    // Outstanding suspensions. The thread stops only at threadSafePoint, and only while this is
    // above zero.
    int32_t suspendCount = 0;
    bool finished = false;
    uint32_t exitCode = 0;
    ThreadProc procedure = nullptr;
    void* argument = nullptr;
    bool parked = false;        // stopped at a safe point
    // Set by whoever counted a lockstep pass for this thread. The thread takes it with
    // beginGrantedPass, so that its later endPass gives the count back.
    bool passGranted = false;   // the headless UI thread waits for its next pass
};

std::mutex gThreadsMutex;
// Maps handle values to records. The table is allocated once and never deleted, so it stays usable
// by threads that still run while statics are destroyed.
std::unordered_map<uintptr_t, std::shared_ptr<ThreadRec>>& threads()
{
    static auto* table = new std::unordered_map<uintptr_t, std::shared_ptr<ThreadRec>>;
    return *table;
}

// Only threadMain sets this, so threads not made by createThread (the UI thread among them) see
// nullptr, and threadSafePoint and suspendedNow do nothing for them.
thread_local ThreadRec* tCurrentThread = nullptr;
// Each thread has its own last error. A setLastError on one thread is never seen by another.
thread_local uint32_t tLastError = 0;

// Returns a shared owner, so the record outlives a closeThread that erases the table entry while
// the caller still uses it.
std::shared_ptr<ThreadRec> findThread(ThreadHandle handle)
{
    std::lock_guard lock(gThreadsMutex);
    auto it = threads().find(reinterpret_cast<uintptr_t>(handle));
    return it == threads().end() ? nullptr : it->second;
}

void* threadMain(void* start)
{
    // The creator allocated this holder for the new thread. It is moved out and deleted here, so
    // the thread's own reference keeps the record alive until it exits.
    auto* holder = static_cast<std::shared_ptr<ThreadRec>*>(start);
    std::shared_ptr<ThreadRec> self = std::move(*holder);
    delete holder;
    tCurrentThread = self.get();
    {
        std::lock_guard lock(self->mutex);
        // If createThread counted a lockstep pass, this thread is now inside it.
        if (std::exchange(self->passGranted, false))
            detail::beginGrantedPass();
    }
    threadSafePoint();   // a thread created suspended waits here for its first resume
    // The procedure runs with no lock held.
    uint32_t code = self->procedure(self->argument);
    {
        std::lock_guard lock(self->mutex);
        self->finished = true;
        self->exitCode = code;
    }
    // Notified after the mutex is released. Waiters in waitForThread re-check finished under the
    // lock.
    self->changed.notify_all();
    // Ends the lockstep pass if this thread is in one, which releases a UI thread blocked in
    // waitForPasses.
    detail::endPass();
    tCurrentThread = nullptr;
    return nullptr;
}

// Heap blocks carry their size in a 16-byte header (keeps 16-byte alignment).
struct HeapHeader {
    size_t size;
    size_t magic;
};
constexpr size_t kHeapMagic = 0x534D5544u;

struct GlobalRec {
    void* block = nullptr;
    size_t size = 0;
    uint32_t flags = 0;
    int32_t locks = 0;
};
std::mutex gGlobalMutex;
std::unordered_map<uintptr_t, GlobalRec>& globals()
{
    static auto* table = new std::unordered_map<uintptr_t, GlobalRec>;
    return *table;
}

}  // namespace

// ---- Threads -----------------------------------------------------------------------------------

ThreadHandle createThread(ThreadProc procedure, void* argument, size_t stackSize, bool suspended)
{
    if (procedure == nullptr) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    auto record = std::make_shared<ThreadRec>();
    record->procedure = procedure;
    record->argument = argument;
    // A suspended start makes the thread stop at its first safe point until resumeThread brings
    // the count to zero.
    record->suspendCount = suspended ? 1 : 0;
    // Started from the headless UI thread, a running thread has its first pass in lockstep.
    bool lockstep = false;
    // Only a thread that starts running gets a lockstep pass at once. A suspended one gets its
    // pass when it is resumed.
    if (!suspended) {
        detail::ensureStarted();
        detail::Lock lock = detail::lockLayer();
        if (detail::headlessUiThread()) {
            lockstep = true;
            record->passGranted = true;
            // The pass is counted before the thread exists, so its end cannot be missed.
            ++detail::layer().runningPasses;
        }
    }
    uintptr_t value = gNextKernelHandle++;
    {
        std::lock_guard lock(gThreadsMutex);
        threads().emplace(value, record);
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Small requested stacks are raised: sanitizers and the drawing code need room.
    size_t size = std::max<size_t>(stackSize, 256 * 1024);
    size = std::max<size_t>(size, PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attributes, size);
    // Detached, so nothing joins the thread. waitForThread relies on the record's finished flag
    // instead.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    auto* holder = new std::shared_ptr<ThreadRec>(record);
    int failed = pthread_create(&thread, &attributes, threadMain, holder);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete holder;
        // No thread will ever end the counted pass, so it is taken back here.
        if (lockstep) {
            detail::Lock lock = detail::lockLayer();
            if (detail::layer().runningPasses > 0)
                --detail::layer().runningPasses;
        }
        std::lock_guard lock(gThreadsMutex);
        // The table entry is removed so the failed handle never becomes valid.
        threads().erase(value);
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    // Blocks until the new thread's first pass ends (it parks, sleeps or exits), or until
    // waitForPasses gives up after its patience.
    if (lockstep) {
        detail::Lock lock = detail::lockLayer();
        detail::waitForPasses(lock);
    }
    return reinterpret_cast<ThreadHandle>(value);
}

// Returns the previous count, or -1 for an unknown handle. The target does not stop at once: it
// stops when it next reaches threadSafePoint, which sleepFor also calls.
int32_t suspendThread(ThreadHandle thread)
{
    auto record = findThread(thread);
    if (record == nullptr)
        return -1;
    std::lock_guard lock(record->mutex);
    return record->suspendCount++;
}

// Returns the count before the call. A result of 1 means this call released the thread, and 0
// means it was not suspended and nothing changed.
int32_t resumeThread(ThreadHandle thread)
{
    auto record = findThread(thread);
    if (record == nullptr)
        return -1;
    // A parked thread woken by the headless UI thread runs its pass in lockstep. The pass is
    // counted before the thread can wake (and end it), and taken back if it does not wake.
    bool ui = false;
    {
        detail::Lock layerLock = detail::lockLayer();
        ui = detail::headlessUiThread();
        if (ui)
            ++detail::layer().runningPasses;
    }
    int32_t previous;
    bool lockstep = false;
    {
        std::lock_guard lock(record->mutex);
        previous = record->suspendCount;
        if (record->suspendCount > 0)
            --record->suspendCount;
        // Only a thread already parked at a safe point is granted a new pass. A thread still
        // running simply continues its current pass.
        if (ui && record->suspendCount == 0 && record->parked) {
            lockstep = true;
            record->passGranted = true;
        }
    }
    record->changed.notify_all();
    // The pass counted above goes unused, so it is taken back.
    if (ui && !lockstep) {
        detail::Lock lock = detail::lockLayer();
        if (detail::layer().runningPasses > 0)
            --detail::layer().runningPasses;
    }
    if (lockstep) {
        detail::Lock lock = detail::lockLayer();
        detail::waitForPasses(lock);
    }
    return previous;
}

// Called by a thread on itself. It blocks for as long as the thread's suspendCount is above zero.
void threadSafePoint()
{
    ThreadRec* self = tCurrentThread;
    if (self == nullptr)
        return;
    std::unique_lock lock(self->mutex);
    if (self->suspendCount == 0)
        return;
    // Stopping ends the current pass: the UI thread need not wait for a parked thread. Parked
    // is set first, so a resume that comes at once still grants the next pass.
    self->parked = true;
    lock.unlock();
    // endPass takes the layer lock, so the record mutex is dropped first. This keeps the layer
    // lock ahead of a record mutex, the order waitForThread uses.
    detail::endPass();
    lock.lock();
    self->changed.wait(lock, [self] { return self->suspendCount == 0; });
    self->parked = false;
    // A pass granted by resumeThread while this thread was parked begins here.
    if (std::exchange(self->passGranted, false))
        detail::beginGrantedPass();
}

namespace {

bool suspendedNow()
{
    ThreadRec* self = tCurrentThread;
    if (self == nullptr)
        return false;
    std::lock_guard lock(self->mutex);
    return self->suspendCount > 0;
}

}  // namespace

// Returns true once the thread has finished, and false for an unknown handle or on timeout. A
// negative timeout waits without limit.
bool waitForThread(ThreadHandle thread, int32_t timeoutMs)
{
    auto record = findThread(thread);
    if (record == nullptr)
        return false;
    {
        detail::Lock layerLock = detail::lockLayer();
        // On the headless UI thread, the virtual clock advances to each sleeper's wake time in
        // turn until the thread finishes. The timeout is still measured in real time.
        if (detail::headlessUiThread()) {
            // The UI thread waiting is time passing: sleeping threads wake in turn.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            for (;;) {
                {
                    std::lock_guard lock(record->mutex);
                    if (record->finished)
                        return true;
                }
                if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
                    return false;
                uint64_t next = detail::nextSleeperWake();
                if (next != UINT64_MAX) {
                    detail::advanceClockTo(layerLock, next);
                    continue;
                }
                // With no sleeper left to wake, the layer lock is released so the awaited thread
                // can make progress, and the finished flag is polled every 5 ms.
                layerLock.unlock();
                {
                    std::unique_lock lock(record->mutex);
                    record->changed.wait_for(lock, std::chrono::milliseconds(5),
                                             [&] { return record->finished; });
                }
                layerLock.lock();
            }
        }
    }
    // Any other caller, or any other backend, waits on the condition in real time.
    std::unique_lock lock(record->mutex);
    if (timeoutMs < 0) {
        record->changed.wait(lock, [&] { return record->finished; });
        return true;
    }
    return record->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return record->finished; });
}

bool getThreadExitCode(ThreadHandle thread, uint32_t* code)
{
    auto record = findThread(thread);
    if (record == nullptr || code == nullptr)
        return false;
    std::lock_guard lock(record->mutex);
    // A thread that has not finished yields false here, not an exit code.
    if (!record->finished)
        return false;
    *code = record->exitCode;
    return true;
}

// Removes only the handle. The thread keeps running on the reference it holds, and later calls
// with this handle fail as unknown.
bool closeThread(ThreadHandle thread)
{
    std::lock_guard lock(gThreadsMutex);
    return threads().erase(reinterpret_cast<uintptr_t>(thread)) == 1;
}

// ---- Critical sections ---------------------------------------------------------------------------

void enterCriticalSection(CriticalSection* section)
{
    // A null section is ignored here, as it is in leaving.
    if (section != nullptr)
        section->mutex.lock();
}

bool tryEnterCriticalSection(CriticalSection* section)
{
    return section != nullptr && section->mutex.try_lock();
}

void leaveCriticalSection(CriticalSection* section)
{
    if (section != nullptr)
        section->mutex.unlock();
}

// ---- Time --------------------------------------------------------------------------------------

void sleepFor(uint32_t ms)
{
    // A pending suspension stops the thread before it starts to sleep.
    threadSafePoint();
    detail::ensureStarted();
    {
        detail::Lock lock = detail::lockLayer();
        detail::Layer& l = detail::layer();
        // The headless UI thread never blocks. Its sleep moves the virtual clock by ms and runs
        // the passes of sleepers due in that stretch. For example, at virtual time 1000,
        // sleepFor(50) with a sleeper due at 1020 wakes that sleeper at 1020, waits for its pass,
        // and leaves the clock at 1050.
        if (l.backend == Backend::Headless && detail::isUiThread()) {
            detail::advanceClockTo(lock, l.virtualNow + ms);
            return;
        }
    }
    // virtualSleep returns false for 0 ms, for the UI thread and for non-headless backends, and
    // those cases fall through to a real sleep.
    if (detail::virtualSleep(ms, false)) {
        // A stop that came during the sleep takes effect here. Once resumed, the thread waits
        // for the clock to move again: its next pass then starts while the UI thread waits
        // for it, not inside the resume (whose caller may hold a lock the pass needs).
        while (suspendedNow()) {
            threadSafePoint();
            // Parks again until the UI thread next moves the clock, adding no sleep time of its
            // own.
            detail::virtualSleep(0, true);
        }
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // A suspension that arrived during the real sleep is honoured here.
    threadSafePoint();
}

uint32_t tickCount()
{
    // The clock value is truncated to 32 bits, so the count wraps around.
    return detail::withLayer([] { return uint32_t(detail::now()); });
}

// ---- Memory ------------------------------------------------------------------------------------

void* heapAlloc(size_t size, bool zero)
{
    // Guards the size plus header against overflow.
    if (size > SIZE_MAX - sizeof(HeapHeader))
        return nullptr;
    auto* header = static_cast<HeapHeader*>(zero ? std::calloc(1, sizeof(HeapHeader) + size)
                                                 : std::malloc(sizeof(HeapHeader) + size));
    if (header == nullptr) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    header->size = size;
    header->magic = kHeapMagic;
    // The caller gets the address just past the header. heapFree and heapSize step back one header
    // to find it.
    return header + 1;
}

bool heapFree(void* block)
{
    if (block == nullptr)
        return false;
    HeapHeader* header = static_cast<HeapHeader*>(block) - 1;
    // A block without the marker is refused and left alone.
    if (header->magic != kHeapMagic)
        return false;
    header->magic = 0;
    std::free(header);
    return true;
}

size_t heapSize(const void* block)
{
    if (block == nullptr)
        return 0;
    const HeapHeader* header = static_cast<const HeapHeader*>(block) - 1;
    // Gives 0 both for a block without the marker and for a zero-size block.
    return header->magic == kHeapMagic ? header->size : 0;
}

GlobalHandle globalAlloc(uint32_t flags, size_t size)
{
    // At least one byte is allocated even for size 0, while the recorded size stays as requested.
    void* block = (flags & kGlobalZero) ? std::calloc(1, std::max<size_t>(size, 1))
                                        : std::malloc(std::max<size_t>(size, 1));
    if (block == nullptr) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    uintptr_t value = gNextKernelHandle++;
    std::lock_guard lock(gGlobalMutex);
    globals().emplace(value, GlobalRec{block, size, flags, 0});
    return reinterpret_cast<GlobalHandle>(value);
}

// Each lock should be matched by a globalUnlock. While locks is above zero, globalReAlloc will not
// move the block.
void* globalLock(GlobalHandle memory)
{
    std::lock_guard lock(gGlobalMutex);
    auto it = globals().find(reinterpret_cast<uintptr_t>(memory));
    if (it == globals().end())
        return nullptr;
    ++it->second.locks;
    return it->second.block;
}

bool globalUnlock(GlobalHandle memory)
{
    std::lock_guard lock(gGlobalMutex);
    auto it = globals().find(reinterpret_cast<uintptr_t>(memory));
    if (it == globals().end() || it->second.locks == 0)
        return false;
    // Returns true while other locks remain, and false once the count reaches zero or when the
    // handle is unknown or already unlocked.
    return --it->second.locks > 0;
}

size_t globalSize(GlobalHandle memory)
{
    std::lock_guard lock(gGlobalMutex);
    auto it = globals().find(reinterpret_cast<uintptr_t>(memory));
    return it == globals().end() ? 0 : it->second.size;
}

// Returns the same handle on success and nullptr on failure. The handle stays the same even when
// the block moves.
GlobalHandle globalReAlloc(GlobalHandle memory, size_t size, uint32_t flags)
{
    std::lock_guard lock(gGlobalMutex);
    auto it = globals().find(reinterpret_cast<uintptr_t>(memory));
    if (it == globals().end())
        return nullptr;
    GlobalRec& record = it->second;
    // A locked block, or a fixed one, must not move under its users.
    if (record.locks > 0 || (record.flags & kGlobalMovable) == 0) {
        // A block resized in place can only shrink. For example, a fixed 100-byte block can be set
        // to 60 bytes but not to 120, and its allocation stays at full size.
        if (size > record.size)
            return nullptr;
        record.size = size;
        return memory;
    }
    void* block = std::realloc(record.block, std::max<size_t>(size, 1));
    if (block == nullptr) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    // Only the grown tail is cleared: growing from 100 to 160 bytes zeroes bytes 100 to 159.
    if ((flags & kGlobalZero) && size > record.size)
        std::memset(static_cast<uint8_t*>(block) + record.size, 0, size - record.size);
    record.block = block;
    record.size = size;
    return memory;
}

// Returns nullptr on success and the handle itself when it is unknown. Outstanding locks are not
// checked.
GlobalHandle globalFree(GlobalHandle memory)
{
    std::lock_guard lock(gGlobalMutex);
    auto it = globals().find(reinterpret_cast<uintptr_t>(memory));
    if (it == globals().end())
        return memory;
    std::free(it->second.block);
    globals().erase(it);
    return nullptr;
}

// ---- Errors and message tables -----------------------------------------------------------------

uint32_t lastError()
{
    return tLastError;
}

void setLastError(uint32_t code)
{
    tLastError = code;
}

int formatMessage(ModuleHandle module, uint32_t id, uint32_t language, char* buffer, int size)
{
    (void)language;
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    // The language argument plays no part: the entry is looked up by id alone.
    const ResourceEntry* entry =
        module != nullptr ? findResource(module, "MESSAGETABLE", id) : nullptr;
    if (entry == nullptr || entry->data == nullptr) {
        setLastError(kErrorMessageNotFound);
        return 0;
    }
    // At most size-1 bytes are copied, which leaves room for the terminator.
    size_t count = std::min<size_t>(entry->size, size_t(size) - 1);
    // When the text is cut short, the cut backs up over UTF-8 continuation bytes so no character
    // is split. For example, "abcé" is 5 bytes; with size 5, the count of 4 lands on the second
    // byte of é and drops to 3, giving "abc".
    if (count < entry->size)
        while (count > 0 && (entry->data[count] & 0xC0) == 0x80)
            --count;
    std::memcpy(buffer, entry->data, count);
    buffer[count] = '\0';
    // The result counts the bytes copied, not the terminator.
    return int(count);
}

}  // namespace platform
