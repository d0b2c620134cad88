// The apply's one host loop: channels in groups, tiles, reads, warps, writes, progress and the
// abort test. The calling thread makes every host call. It reads each reached tile a little
// ahead of the warps into one of a few slots, answers the source reads the warps ask for, and
// writes the warped tiles in task order; with worker threads they warp, without them it warps
// between its reads and writes. So the bytes and every write are the same for any number of
// workers.
#include "imaging/ApplyRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/BlockAllocator.h"
#include "core/ErrData.h"
#include "core/Memory.h"
#include "sdk/Types.h"

namespace smudra {
namespace {

std::atomic<int> gThreads{0};

// Every container of the driver takes its memory from the module's allocator, as every other
// block of a run does: from the host while it lends buffers, and an allocation that fails
// raises the run's out-of-memory failure rather than one the run cannot name.
template <typename T>
using BlockVector = std::vector<T, BlockAllocator<T>>;

constexpr std::int32_t kTileSize = ApplyTileWarper::kTileSize;
constexpr std::int32_t kCellSize = ApplyTileWarper::kCellSize;

// The channels whose tiles travel together and share one plan of each tile's cells. A group
// of a colour picture's channels with its transparency and mask fits; each slot holds a tile
// of every channel of the group.
constexpr std::int32_t kChannelsPerGroup = 8;

struct Channel {
    const ChannelDesc* desc;
    std::int32_t offsetX, offsetY;  // the channel's bounds origin less the document's
};

// One tile of one group of channels, in the order the writes follow.
struct Task {
    std::int32_t firstChannel, channelCount;
    Rect tile;           // the tile's valid rectangle, image coordinates
    bool reached;        // some displaced cell may write it
};

// The tiles of one task in flight, one per channel of its group.
struct Slot : BlockAllocated {
    Slot(std::int32_t channels, const Rect& filter) {
        tiles.reserve(static_cast<std::size_t>(channels));
        for (std::int32_t c = 0; c < channels; ++c)
            tiles.push_back(std::make_unique<TileBuffer>(kTileSize, kTileSize, 1, filter));
    }
    BlockVector<std::unique_ptr<TileBuffer>> tiles;
};

// A worker's source read, waiting for the calling thread to make it.
struct ReadRequest {
    const Channel* channel;
    TileBuffer* window;
    Rect part;
    std::exception_ptr failure;
    bool done = false;
};

std::int64_t areaOf(const Rect32& r) {
    const std::int64_t width = static_cast<std::int64_t>(r.right) - r.left;
    const std::int64_t height = static_cast<std::int64_t>(r.bottom) - r.top;
    return width > 0 && height > 0 ? width * height : 0;
}

// The pixels announced to the host: every channel with both ports, targeted or not, counts
// the selection's bounds when there is a selection, else its own bounds.
std::int32_t progressTotalOf(const DocumentDesc& document) {
    std::int64_t total = 0;
    const ChannelDesc* lists[4] = {document.targetCompositeChannels, document.targetTransparency,
                                   document.targetLayerMask, document.alphaChannels};
    for (const ChannelDesc* list : lists)
        for (const ChannelDesc* c = list; c != nullptr; c = c->next) {
            if (c->port == nullptr || c->writePort == nullptr) continue;
            total += document.selection != nullptr ? areaOf(document.selection->bounds) : areaOf(c->bounds);
        }
    // The host's progress counts are 32-bit.
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

class Driver {
public:
    Driver(FilterRecord& record, const ApplyGrid& grid, const Rect& filter)
        : record_(record), procs_(*record.channelPortProcs), grid_(grid), filter_(filter) {}

    void run(std::int16_t& resultCode, int workers);

private:
    // Reads through the host on the calling thread.
    class DirectReader final : public SourceReader {
    public:
        DirectReader(const ChannelPortProcs& procs, const Channel& channel) : procs_(procs), channel_(channel) {}
        void readSource(TileBuffer& window, const Rect& part) override {
            window.readPart(procs_, channel_.desc->port, channel_.offsetX, channel_.offsetY, part);
        }

    private:
        const ChannelPortProcs& procs_;
        const Channel& channel_;
    };

    // A worker's reads, handed to the calling thread.
    class RelayReader final : public SourceReader {
    public:
        RelayReader(Driver& driver, const Channel& channel) : driver_(driver), channel_(channel) {}
        void readSource(TileBuffer& window, const Rect& part) override {
            ReadRequest request{&channel_, &window, part, nullptr};
            {
                std::unique_lock<std::mutex> lock(driver_.mutex_);
                driver_.reads_.push_back(&request);
                driver_.toCaller_.notify_one();
                driver_.toWorkers_.wait(lock, [&] { return request.done; });
            }
            if (request.failure) std::rethrow_exception(request.failure);
        }

    private:
        Driver& driver_;
        const Channel& channel_;
    };

    void collectTasks();
    // Warps task k's tiles in `slot` with `warper`, each channel's source read through a
    // Reader: DirectReader on the calling thread, RelayReader on a worker.
    template <class Reader>
    void warpTask(std::size_t k, ApplyTileWarper& warper, Slot& slot);
    void work(ApplyTileWarper& warper);
    // The next task a warp takes, past those no cell reaches; the lock is held.
    void skipUnreached() {
        while (nextTask_ < tasks_.size() && !tasks_[nextTask_].reached) ++nextTask_;
    }
    // One of the calling thread's host calls, made with the lock released. A failure becomes the
    // run's (the first one wins) and stops it; false then.
    template <class Call>
    bool callHost(std::unique_lock<std::mutex>& lock, Call&& call);
    // Progress by `pixels`, reported, then the abort test; true when it asks to stop.
    bool reportAndTest(std::int64_t pixels);

    FilterRecord& record_;
    const ChannelPortProcs& procs_;
    ApplyGrid grid_;
    Rect filter_;
    BlockVector<Channel> channels_;
    BlockVector<Task> tasks_;
    std::int32_t progressTotal_ = 0;
    std::int32_t progressDone_ = 0;

    std::mutex mutex_;
    std::condition_variable toCaller_, toWorkers_;
    // Oldest first. Each worker waits on at most one read, and room for one per worker is
    // reserved before they start, so a worker never allocates here.
    BlockVector<ReadRequest*> reads_;
    BlockVector<Slot*> spares_;   // slots holding no task's tiles
    BlockVector<Slot*> loaded_;   // per task: its slot, once read
    BlockVector<char> ready_;     // per task: warped (or reached by no cell)
    std::size_t nextRead_ = 0;    // the next task whose tiles the calling thread reads
    std::size_t nextTask_ = 0;    // the next task a warp takes
    std::size_t nextWrite_ = 0;   // the next task the calling thread writes
    // After an abort or a failure: no new task, no more writes, and reads are refused without
    // asking the host, so no channel call follows the abort or the failure.
    bool stop_ = false;
    bool aborted_ = false;
    int running_ = 0;             // workers not yet finished
    std::exception_ptr failure_;  // the first failure, raised again on the calling thread
};

void Driver::collectTasks() {
    const DocumentDesc& document = *record_.documentInfo;
    const ChannelDesc* lists[4] = {document.targetCompositeChannels, document.targetTransparency,
                                   document.targetLayerMask, document.alphaChannels};
    for (const ChannelDesc* list : lists)
        for (const ChannelDesc* c = list; c != nullptr; c = c->next) {
            if (c->port == nullptr || c->writePort == nullptr || c->target == 0) continue;
            channels_.push_back(Channel{c, c->bounds.left - document.bounds.left, c->bounds.top - document.bounds.top});
        }
    // Whether a tile is reached depends on the mesh alone: found once for every group.
    BlockVector<Task> tiles;
    for (std::int32_t y = filter_.y; y < filter_.bottom(); y += kTileSize)
        for (std::int32_t x = filter_.x; x < filter_.right(); x += kTileSize) {
            const Rect tile = intersect(Rect{x, y, kTileSize, kTileSize}, filter_);
            const std::int32_t columns = (tile.width + kCellSize - 1) / kCellSize;
            const std::int32_t rows = (tile.height + kCellSize - 1) / kCellSize;
            const bool reached = tileMoves(grid_, (x - filter_.x) / kCellSize, (y - filter_.y) / kCellSize, columns, rows);
            tiles.push_back(Task{0, 0, tile, reached});
        }
    const auto count = static_cast<std::int32_t>(channels_.size());
    for (std::int32_t first = 0; first < count; first += kChannelsPerGroup)
        for (Task task : tiles) {
            task.firstChannel = first;
            task.channelCount = std::min(kChannelsPerGroup, count - first);
            tasks_.push_back(task);
        }
}

template <class Reader>
void Driver::warpTask(std::size_t k, ApplyTileWarper& warper, Slot& slot) {
    const Task& task = tasks_[k];
    if (!warper.planTile(task.tile)) return;
    for (std::int32_t c = 0; c < task.channelCount; ++c) {
        const Channel& channel = channels_[static_cast<std::size_t>(task.firstChannel + c)];
        TileBuffer& tile = *slot.tiles[static_cast<std::size_t>(c)];
        if constexpr (std::is_same_v<Reader, RelayReader>) {
            RelayReader reader(*this, channel);
            warper.warp(&channel, tile, reader);
        } else {
            DirectReader reader(procs_, channel);
            warper.warp(&channel, tile, reader);
        }
    }
}

void Driver::work(ApplyTileWarper& warper) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        toWorkers_.wait(lock, [&] {
            skipUnreached();
            return stop_ || nextTask_ >= tasks_.size() || nextTask_ < nextRead_;
        });
        if (stop_ || nextTask_ >= tasks_.size()) break;
        const std::size_t k = nextTask_++;
        Slot* slot = loaded_[k];
        lock.unlock();
        try {
            warpTask<RelayReader>(k, warper, *slot);
        } catch (...) {
            lock.lock();
            // A read refused after an abort is no failure of the run's.
            if (!failure_ && !aborted_) failure_ = std::current_exception();
            stop_ = true;
            break;
        }
        lock.lock();
        ready_[k] = 1;
        toCaller_.notify_one();
    }
    --running_;
    toCaller_.notify_one();
}

template <class Call>
bool Driver::callHost(std::unique_lock<std::mutex>& lock, Call&& call) {
    lock.unlock();
    std::exception_ptr failure;
    try {
        call();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    if (!failure) return true;
    if (!failure_) failure_ = failure;
    stop_ = true;
    return false;
}

bool Driver::reportAndTest(std::int64_t pixels) {
    const std::int64_t done = static_cast<std::int64_t>(progressDone_) + pixels;
    progressDone_ = static_cast<std::int32_t>(std::min<std::int64_t>(done, INT32_MAX));
    if (record_.progressProc != nullptr) record_.progressProc(progressDone_, progressTotal_);
    return record_.abortProc != nullptr && record_.abortProc() != 0;
}

void Driver::run(std::int16_t& resultCode, int workers) {
    progressTotal_ = progressTotalOf(*record_.documentInfo);
    collectTasks();
    if (tasks_.empty()) return;
    loaded_.assign(tasks_.size(), nullptr);
    ready_.assign(tasks_.size(), 0);

    // The warpers and slots are made here: their buffers may come from the host. Without a
    // reached tile nothing is warped, and the walk only counts progress and asks for aborts.
    const auto reached = static_cast<std::size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.reached; }));
    const std::size_t lanes = std::min(static_cast<std::size_t>(std::max(workers, 0)), reached);
    BlockVector<std::unique_ptr<ApplyTileWarper>> warpers;
    BlockVector<std::unique_ptr<Slot>> slots;
    if (reached > 0) {
        const std::size_t warperCount = std::max<std::size_t>(lanes, 1);
        warpers.reserve(warperCount);
        for (std::size_t i = 0; i < warperCount; ++i) warpers.push_back(std::make_unique<ApplyTileWarper>(grid_, filter_));
        // Enough tasks in flight that a worker finding the next tile slow goes on with others.
        const std::size_t slotCount = lanes == 0 ? 1 : 4 * lanes;
        const std::int32_t width = std::min(kChannelsPerGroup, static_cast<std::int32_t>(channels_.size()));
        slots.reserve(slotCount);
        spares_.reserve(slotCount);
        for (std::size_t i = 0; i < slotCount; ++i) {
            slots.push_back(std::make_unique<Slot>(width, filter_));
            spares_.push_back(slots.back().get());
        }
    }

    reads_.reserve(lanes);
    BlockVector<std::thread> threads;
    threads.reserve(lanes);
    for (std::size_t i = 0; i < lanes; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++running_;
        }
        try {
            threads.emplace_back(&Driver::work, this, std::ref(*warpers[i]));
        } catch (...) {
            // A worker that cannot be started leaves its share to the others, or to the
            // calling thread when none started.
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
            break;
        }
    }
    const bool callerWarps = threads.empty();

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!reads_.empty()) {
            ReadRequest* request = reads_.front();
            reads_.erase(reads_.begin());
            if (stop_) {
                request->failure = std::make_exception_ptr(ErrData{kResultOutOfMemory});
            } else {
                lock.unlock();
                try {
                    DirectReader(procs_, *request->channel).readSource(*request->window, request->part);
                } catch (...) {
                    request->failure = std::current_exception();
                }
                lock.lock();
                // The worker raises the failure; nothing more goes to the host.
                if (request->failure) stop_ = true;
            }
            request->done = true;
            toWorkers_.notify_all();
            continue;
        }
        if (!stop_ && nextWrite_ < tasks_.size() && ready_[nextWrite_] != 0) {
            const std::size_t k = nextWrite_;
            const Task& task = tasks_[k];
            Slot* slot = loaded_[k];
            bool abortNow = false;
            const bool written = callHost(lock, [&] {
                if (!task.reached) {
                    abortNow = reportAndTest(static_cast<std::int64_t>(task.tile.width) * task.tile.height * task.channelCount);
                    return;
                }
                for (std::int32_t c = 0; c < task.channelCount && !abortNow; ++c) {
                    const Channel& channel = channels_[static_cast<std::size_t>(task.firstChannel + c)];
                    slot->tiles[static_cast<std::size_t>(c)]->write(procs_, channel.desc->writePort, channel.offsetX,
                                                                    channel.offsetY);
                    abortNow = reportAndTest(static_cast<std::int64_t>(task.tile.width) * task.tile.height);
                }
            });
            if (written) {
                if (slot != nullptr) spares_.push_back(slot);
                nextWrite_ = k + 1;
                if (abortNow) aborted_ = stop_ = true;
            }
            toWorkers_.notify_all();
            continue;
        }
        if (!stop_ && nextRead_ < tasks_.size() && (!tasks_[nextRead_].reached || !spares_.empty())) {
            const std::size_t k = nextRead_;
            const Task& task = tasks_[k];
            if (!task.reached) {
                ready_[k] = 1;
                nextRead_ = k + 1;
                continue;
            }
            Slot* slot = spares_.back();
            spares_.pop_back();
            // Each tile starts with its channel's pixels: cells without displacement keep them.
            const bool read = callHost(lock, [&] {
                for (std::int32_t c = 0; c < task.channelCount; ++c) {
                    const Channel& channel = channels_[static_cast<std::size_t>(task.firstChannel + c)];
                    TileBuffer& tile = *slot->tiles[static_cast<std::size_t>(c)];
                    tile.moveTo(task.tile.x, task.tile.y);
                    tile.read(procs_, channel.desc->port, channel.offsetX, channel.offsetY);
                }
            });
            if (read) {
                loaded_[k] = slot;
                nextRead_ = k + 1;
            } else {
                spares_.push_back(slot);
            }
            toWorkers_.notify_all();
            continue;
        }
        if (callerWarps && !stop_) {
            skipUnreached();
            if (nextTask_ < nextRead_) {
                const std::size_t k = nextTask_++;
                if (callHost(lock, [&] { warpTask<DirectReader>(k, *warpers.front(), *loaded_[k]); })) ready_[k] = 1;
                continue;
            }
        }
        if (running_ == 0 && (stop_ || nextWrite_ >= tasks_.size())) break;
        toCaller_.wait(lock);
    }
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
    if (failure_) std::rethrow_exception(failure_);
    if (aborted_) resultCode = kResultUserCanceled;
}

int threadsFromEnvironment() {
    const char* text = std::getenv("SMUDRA_THREADS");
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Anything but a plain count leaves the choice to the machine.
    if (*end != '\0' || value < 1) return 0;
    return static_cast<int>(std::min<long>(value, kMaxApplyThreads));
}

}  // namespace

void setApplyThreads(int count) { gThreads.store(std::max(count, 0)); }

int applyThreads() {
    int count = gThreads.load();
    if (count == 0) count = threadsFromEnvironment();
    if (count == 0) count = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(count, 1, kMaxApplyThreads);
}

void applyGrid(FilterRecord& record, const ApplyGrid& grid, std::int16_t& resultCode,
               void (*setBusyCursor)(bool on)) {
    const ChannelPortProcs* procs = record.channelPortProcs;
    if (procs == nullptr || procs->readPixelsProc == nullptr || procs->writeBasePixelsProc == nullptr)
        throw ErrData{kResultHostServiceMissing};
    const Rect16& f = record.filterRect;
    const Rect filter{f.left, f.top, f.right - f.left, f.bottom - f.top};
    if (setBusyCursor != nullptr) setBusyCursor(true);
    if (record.documentInfo != nullptr && !filter.empty() && resultCode == 0) {
        // One thread is the calling thread alone.
        const int threads = applyThreads();
        Driver(record, grid, filter).run(resultCode, threads > 1 ? threads : 0);
    }
    if (setBusyCursor != nullptr) setBusyCursor(false);
    record.outRect = Rect16{0, 0, 0, 0};
    record.maskRect = Rect16{0, 0, 0, 0};
}

}  // namespace smudra
