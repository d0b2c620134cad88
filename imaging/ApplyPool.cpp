// The apply spread over worker threads, every host call still made by the calling thread.
#include "imaging/ApplyPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/BlockAllocator.h"
#include "core/ErrData.h"
#include "core/Memory.h"
#include "imaging/ApplyRun.h"

namespace smudra {
namespace {

std::atomic<int> gThreads{0};

// Every container of the pool takes its memory from the module's allocator, as every other
// block of a run does: from the host while it lends buffers, and an allocation that fails
// raises the run's out-of-memory failure rather than one the run cannot name.
template <typename T>
using BlockVector = std::vector<T, BlockAllocator<T>>;

// One tile of one channel, in the order a single thread takes them.
struct Task {
    const ChannelDesc* channel;
    std::int32_t x, y;
    std::int64_t area;           // its pixels inside the filter rectangle, for progress
    std::int32_t offsetX, offsetY;  // the channel's bounds origin less the document's
};

// A worker's read, waiting for the calling thread to make it.
struct ReadRequest {
    ChannelReadPort port;
    const ChannelScaling* scaling;
    const Rect32* writeRect;
    const PixelMemoryDesc* destination;
    Rect32* wroteRect;
    HostResult result = 0;
    bool done = false;
};

// Each task's tile travels in one of a few buffers: the calling thread reads it (ahead of
// the workers, so their warps rarely wait for a read), a worker warps it, the calling thread
// writes it and the buffer is free again. Tasks from nextWrite up to nextRead hold one each.
struct Pool {
    std::mutex mutex;
    std::condition_variable toCaller, toWorkers;
    // Oldest first. Each worker waits on at most one read, and room for one per worker is
    // reserved before they start, so a worker never allocates here.
    BlockVector<ReadRequest*> reads;
    BlockVector<TileBuffer*> spares;  // buffers holding no task's tile
    BlockVector<TileBuffer*> loaded;  // per task: its buffer, once read
    BlockVector<TileBuffer*> ready;   // per task: its buffer, once warped
    std::size_t nextRead = 0;         // the next task whose tile the calling thread reads
    std::size_t nextTask = 0;         // the next task a worker takes
    std::size_t nextWrite = 0;        // the next task the calling thread writes
    // After an abort or a failure: no new task, no more writes, and reads are refused without
    // asking the host, so no channel call follows the abort or the failure.
    bool stop = false;
    bool aborted = false;
    int running = 0;               // workers not yet finished
    std::exception_ptr failure;    // the first failure, raised again on the calling thread
};

thread_local Pool* tPool = nullptr;

// The workers' channel procedures: a read goes to the calling thread and waits for it.
HostResult readThroughCaller(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                             const PixelMemoryDesc* destination, Rect32* wroteRect) {
    Pool& pool = *tPool;
    ReadRequest request{port, scaling, writeRect, destination, wroteRect};
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.reads.push_back(&request);
    pool.toCaller.notify_one();
    pool.toWorkers.wait(lock, [&] { return request.done; });
    return request.result;
}

// Workers never write; the calling thread writes their tiles. Present only because a run
// refuses procedures without a write.
HostResult noWrite(ChannelWritePort, const Rect32*, const PixelMemoryDesc*) { return -1; }

// A worker's own run: its record points at the relaying procedures and reports no progress.
struct Lane : BlockAllocated {
    Lane(const FilterRecord& base, ChannelPortProcs& relay, const ApplyGrid& grid)
        : record(withRelay(base, relay)), run(record, grid, result) {}

    static FilterRecord withRelay(const FilterRecord& base, ChannelPortProcs& relay) {
        FilterRecord own = base;
        own.channelPortProcs = &relay;
        own.progressProc = nullptr;
        own.abortProc = nullptr;
        return own;
    }

    FilterRecord record;
    std::int16_t result = 0;
    ApplyRun run;
};

void work(Pool& pool, Lane& lane, const BlockVector<Task>& tasks) {
    tPool = &pool;
    const ChannelDesc* current = nullptr;
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.toWorkers.wait(lock, [&] { return pool.stop || pool.nextTask >= tasks.size() || pool.nextTask < pool.nextRead; });
        if (pool.stop || pool.nextTask >= tasks.size()) break;
        const std::size_t k = pool.nextTask++;
        TileBuffer* tile = pool.loaded[k];
        lock.unlock();
        try {
            if (tasks[k].channel != current) {
                current = tasks[k].channel;
                lane.run.beginChannel(*current);
            }
            lane.run.warpTileIn(*tile);
        } catch (...) {
            lock.lock();
            // A read refused after an abort is no failure of the run's.
            if (!pool.failure && !pool.aborted) pool.failure = std::current_exception();
            pool.stop = true;
            break;
        }
        lock.lock();
        pool.ready[k] = tile;
        pool.toCaller.notify_one();
    }
    --pool.running;
    pool.toCaller.notify_one();
}

BlockVector<Task> tasksOf(const FilterRecord& record) {
    const DocumentDesc* document = record.documentInfo;
    const Rect16& f = record.filterRect;
    const Rect filter{f.left, f.top, f.right - f.left, f.bottom - f.top};
    BlockVector<Task> tasks;
    const ChannelDesc* lists[4] = {document->targetCompositeChannels, document->targetTransparency,
                                   document->targetLayerMask, document->alphaChannels};
    for (const ChannelDesc* list : lists) {
        for (const ChannelDesc* c = list; c != nullptr; c = c->next) {
            if (c->port == nullptr || c->writePort == nullptr || c->target == 0) continue;
            for (std::int32_t y = filter.y; y < filter.bottom(); y += ApplyRun::kTileSize) {
                for (std::int32_t x = filter.x; x < filter.right(); x += ApplyRun::kTileSize) {
                    const Rect tile = intersect(Rect{x, y, ApplyRun::kTileSize, ApplyRun::kTileSize}, filter);
                    tasks.push_back(Task{c, x, y, static_cast<std::int64_t>(tile.width) * tile.height,
                                         c->bounds.left - document->bounds.left, c->bounds.top - document->bounds.top});
                }
            }
        }
    }
    return tasks;
}

}  // namespace

void setApplyThreads(int count) { gThreads.store(std::max(count, 0)); }

int threadsFromEnvironment() {
    const char* text = std::getenv("SMUDRA_THREADS");
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Anything but a plain count leaves the choice to the machine.
    if (*end != '\0' || value < 1) return 0;
    return static_cast<int>(std::min<long>(value, kMaxApplyThreads));
}

int applyThreads() {
    int count = gThreads.load();
    if (count == 0) count = threadsFromEnvironment();
    if (count == 0) count = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(count, 1, kMaxApplyThreads);
}

void applyInParallel(FilterRecord& record, const ApplyGrid& grid, std::int16_t& resultCode, int threads) {
    const ChannelPortProcs* procs = record.channelPortProcs;
    if (procs == nullptr || procs->readPixelsProc == nullptr || procs->writeBasePixelsProc == nullptr)
        throw ErrData{-30900};
    const Rect16& f = record.filterRect;
    if (record.documentInfo == nullptr || f.right <= f.left || f.bottom <= f.top) return;
    if (resultCode != 0) return;
    const BlockVector<Task> tasks = tasksOf(record);
    if (tasks.empty()) return;

    Pool pool;
    pool.loaded.assign(tasks.size(), nullptr);
    pool.ready.assign(tasks.size(), nullptr);
    ChannelPortProcs relay = *procs;
    relay.readPixelsProc = readThroughCaller;
    relay.writeBasePixelsProc = noWrite;
    // The runs are made here: their buffers may come from the host.
    const std::size_t laneCount = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), tasks.size());
    BlockVector<std::unique_ptr<Lane>> lanes;
    lanes.reserve(laneCount);
    for (std::size_t i = 0; i < laneCount; ++i) {
        lanes.push_back(std::make_unique<Lane>(record, relay, grid));
        lanes.back()->run.prepare();
    }
    const std::int32_t progressTotal = lanes.front()->run.progressTotal;
    // Enough tiles in flight that a worker finding the next tile slow goes on with others.
    BlockVector<std::unique_ptr<TileBuffer>> buffers;
    buffers.reserve(4 * laneCount);
    pool.spares.reserve(4 * laneCount);
    const Rect filter{f.left, f.top, f.right - f.left, f.bottom - f.top};
    for (std::size_t i = 0; i < 4 * laneCount; ++i) {
        buffers.push_back(std::make_unique<TileBuffer>(ApplyRun::kTileSize, ApplyRun::kTileSize, 1, filter));
        pool.spares.push_back(buffers.back().get());
    }

    pool.reads.reserve(laneCount);
    BlockVector<std::thread> workers;
    workers.reserve(laneCount);
    for (auto& lane : lanes) {
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            ++pool.running;
        }
        try {
            workers.emplace_back(work, std::ref(pool), std::ref(*lane), std::cref(tasks));
        } catch (...) {
            std::lock_guard<std::mutex> lock(pool.mutex);
            --pool.running;
            break;
        }
    }
    if (workers.empty()) {
        ApplyRun run(record, grid, resultCode);
        run.run();
        return;
    }

    // The calling thread: the workers' reads, then their tiles' writes in task order, each
    // followed by progress and the abort test, then reads of the tiles to come, until every
    // worker has finished.
    std::int32_t progressDone = 0;
    std::unique_lock<std::mutex> lock(pool.mutex);
    // One of the calling thread's host calls, made with the pool unlocked. A failure becomes
    // the run's (the first one wins) and stops it; false then.
    auto callHost = [&](auto&& call) {
        lock.unlock();
        std::exception_ptr failure;
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (!failure) return true;
        if (!pool.failure) pool.failure = failure;
        pool.stop = true;
        return false;
    };
    for (;;) {
        if (!pool.reads.empty()) {
            ReadRequest* request = pool.reads.front();
            pool.reads.erase(pool.reads.begin());
            if (pool.stop) {
                request->result = -1;
            } else {
                lock.unlock();
                request->result = procs->readPixelsProc(request->port, request->scaling, request->writeRect,
                                                        request->destination, request->wroteRect);
                lock.lock();
                // The worker raises the failure; nothing more goes to the host.
                if (request->result != 0) pool.stop = true;
            }
            request->done = true;
            pool.toWorkers.notify_all();
            continue;
        }
        if (!pool.stop && pool.nextWrite < tasks.size() && pool.ready[pool.nextWrite] != nullptr) {
            const std::size_t k = pool.nextWrite;
            TileBuffer* tile = pool.ready[k];
            const Task& task = tasks[k];
            bool abortNow = false;
            const bool written = callHost([&] {
                tile->write(*procs, task.channel->writePort, task.offsetX, task.offsetY);
                const std::int64_t done = static_cast<std::int64_t>(progressDone) + task.area;
                progressDone = static_cast<std::int32_t>(std::min<std::int64_t>(done, INT32_MAX));
                if (record.progressProc != nullptr) record.progressProc(progressDone, progressTotal);
                abortNow = record.abortProc != nullptr && record.abortProc() != 0;
            });
            if (written) {
                pool.spares.push_back(tile);
                pool.nextWrite = k + 1;
                if (abortNow) pool.aborted = pool.stop = true;
            }
            pool.toWorkers.notify_all();
            continue;
        }
        if (!pool.stop && pool.nextRead < tasks.size() && !pool.spares.empty()) {
            const std::size_t k = pool.nextRead;
            TileBuffer* tile = pool.spares.back();
            pool.spares.pop_back();
            const Task& task = tasks[k];
            const bool read = callHost([&] {
                tile->moveTo(task.x, task.y);
                tile->read(*procs, task.channel->port, task.offsetX, task.offsetY);
            });
            if (read) {
                pool.loaded[k] = tile;
                pool.nextRead = k + 1;
            }
            pool.toWorkers.notify_all();
            continue;
        }
        if (pool.running == 0) break;
        pool.toCaller.wait(lock);
    }
    lock.unlock();
    for (std::thread& worker : workers) worker.join();
    if (pool.failure) std::rethrow_exception(pool.failure);
    if (pool.aborted) resultCode = -128;
}

}  // namespace smudra
