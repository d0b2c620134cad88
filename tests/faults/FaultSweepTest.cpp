// Failures injected into whole start calls of the real plug-in, loaded and hosted as the editor
// does: the k-th host buffer allocation or lock fails, the n-th channel read or write fails, or
// the n-th abort test answers yes, for every k and n a run reaches. Every such run must end
// with the code that names its failure, give every buffer and suite back, leave the host window
// enabled and have nothing committed; tiles written before the failure hold the right pixels,
// and no channel call follows the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/ChannelPorts.h"
#include "editor/FilterDriver.h"
#include "editor/FilterHost.h"
#include "platform/Platform.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::faults {
namespace {

using integration::compositePlanes;
using integration::fileBytes;
using integration::meshFilePath;
using integration::patternDocument;
using integration::ScratchFolder;
using integration::writeMeshFile;

// What a host answers when a read or write of its own fails (a disk error behind a tiled
// document, say); anything non-zero is a failure.
constexpr HostResult kHostFailure = -1;

// Larger than one 256 × 256 tile both ways, so every channel takes four tiles of which three
// are partial; taller than half the preview of the default screen, so the proxy is not
// enlarged (its build reads every proxy row from the host, which is most of a run's time).
// A selection with a frozen corner makes the mesh read its masks too.
constexpr std::int32_t kWidth = 300, kHeight = 400;
// A shift by a fraction of a proxy pixel takes the bilinear path everywhere.
constexpr float kNodeDx = 2.5f, kNodeDy = -1.25f;
// One in this many of the preview's channel reads is broken (they are all alike).
constexpr std::int64_t kPreviewStride = 151;

// What one run is to break (1-based call numbers; 0 breaks nothing) and what it asked for.
struct Faults {
    std::int64_t failAllocation = 0, failLock = 0, failRead = 0, failWrite = 0, abortAt = 0;

    std::int64_t allocations = 0, locks = 0, reads = 0, writes = 0, abortTests = 0, progressReports = 0;
    // The first read of the apply: an unscaled 256 × 256 tile. Reads before it build the proxy
    // and the masks.
    std::int64_t firstApplyRead = 0;
    bool injected = false;
    // Channel reads and writes made after the injected failure.
    std::int64_t channelCallsAfter = 0;
    // Progress reports must grow toward one total.
    std::int32_t lastDone = -1, total = -1;
    bool progressInOrder = true;
    // What reached the host's channels: channel and rectangle of every forwarded write.
    std::vector<std::pair<const editor::Channel*, Rect32>> written;
};

Faults gFaults;
BufferProcs gHostBuffers{};
ChannelPortProcs gHostPorts{};
AbortProc gHostAbort = nullptr;
ProgressProc gHostProgress = nullptr;

bool isApplyTile(const ChannelScaling& scaling, const Rect32& writeRect) {
    auto size = [](const Rect32& r, std::int32_t side) {
        return r.right - r.left == side && r.bottom - r.top == side;
    };
    return writeRect.right > writeRect.left && size(scaling.sourceRect, 256) && size(scaling.destinationRect, 256);
}

// The wrapped procedures: count, fail at the planned call, otherwise answer as the host does.
struct Wrapped {
    static HostResult allocate(int32_t size, BufferId* id) {
        if (++gFaults.allocations == gFaults.failAllocation) {
            gFaults.injected = true;
            if (id != nullptr) *id = 0;
            return kResultOutOfMemory;
        }
        return gHostBuffers.allocateProc(size, id);
    }
    static void* lock(BufferId id, uint8_t moveHigh) {
        if (++gFaults.locks == gFaults.failLock) {
            gFaults.injected = true;
            return nullptr;
        }
        return gHostBuffers.lockProc(id, moveHigh);
    }
    static HostResult read(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                           const PixelMemoryDesc* destination, Rect32* wroteRect) {
        ++gFaults.reads;
        if (gFaults.injected) ++gFaults.channelCallsAfter;
        if (gFaults.firstApplyRead == 0 && scaling != nullptr && writeRect != nullptr &&
            isApplyTile(*scaling, *writeRect))
            gFaults.firstApplyRead = gFaults.reads;
        if (gFaults.reads == gFaults.failRead) {
            gFaults.injected = true;
            if (wroteRect != nullptr) *wroteRect = Rect32{0, 0, 0, 0};
            return kHostFailure;
        }
        return gHostPorts.readPixelsProc(port, scaling, writeRect, destination, wroteRect);
    }
    static HostResult write(ChannelWritePort port, const Rect32* writeRect, const PixelMemoryDesc* source) {
        ++gFaults.writes;
        if (gFaults.injected) ++gFaults.channelCallsAfter;
        if (gFaults.writes == gFaults.failWrite) {
            gFaults.injected = true;
            return kHostFailure;
        }
        const HostResult result = gHostPorts.writeBasePixelsProc(port, writeRect, source);
        if (result == 0 && port != nullptr && writeRect != nullptr) gFaults.written.emplace_back(port->channel, *writeRect);
        return result;
    }
    static uint8_t abort() {
        if (++gFaults.abortTests == gFaults.abortAt) {
            gFaults.injected = true;
            return 1;
        }
        return gHostAbort();
    }
    static void progress(int32_t done, int32_t total) {
        ++gFaults.progressReports;
        if (gFaults.total < 0) gFaults.total = total;
        if (total != gFaults.total || done <= gFaults.lastDone || done > total) gFaults.progressInOrder = false;
        gFaults.lastDone = done;
        gHostProgress(done, total);
    }
};

BufferProcs gWrappedBuffers{};
ChannelPortProcs gWrappedPorts{};

// Puts the counting procedures between the plug-in and the host's own.
void wrap(FilterRecord& record) {
    gHostBuffers = *record.bufferProcs;
    gWrappedBuffers = gHostBuffers;
    gWrappedBuffers.allocateProc = &Wrapped::allocate;
    gWrappedBuffers.lockProc = &Wrapped::lock;
    record.bufferProcs = &gWrappedBuffers;
    gHostPorts = *record.channelPortProcs;
    gWrappedPorts = gHostPorts;
    gWrappedPorts.readPixelsProc = &Wrapped::read;
    gWrappedPorts.writeBasePixelsProc = &Wrapped::write;
    record.channelPortProcs = &gWrappedPorts;
    gHostAbort = record.abortProc;
    record.abortProc = &Wrapped::abort;
    gHostProgress = record.progressProc;
    record.progressProc = &Wrapped::progress;
}

using Planes = std::vector<std::vector<std::uint8_t>>;

// The settings block the host keeps: the defaults, as a first run leaves them.
alignas(8) std::int32_t gSettingsBlock[15];
constexpr std::int32_t kDefaultSettings[15] = {0, 0, 0, 0, 40023, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};

platform::MsgResult hostWindowProcedure(platform::WindowHandle window, uint32_t message, platform::MsgWord word,
                                        platform::MsgLong param) {
    return platform::defaultWindowProc(window, message, word, param);
}

class FaultSweepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The sweep numbers every host call; a number names the same call in every run only in
        // one thread's order (the threads' own failures are tested beside the pool). The buffer
        // sweep also runs with two workers: the pool takes all its memory on the calling thread,
        // before they start, so its buffers are numbered alike in every run.
        ::setenv("SMUDRA_THREADS", "1", 1);
        platform::PlatformConfig config;
        config.backend = platform::Backend::Headless;
        ASSERT_TRUE(platform::initialise(config));
        platform::WindowClass windowClass;
        windowClass.name = "FaultSweepHost";
        windowClass.procedure = hostWindowProcedure;
        platform::registerClass(windowClass);
        hostWindow_ = platform::createWindow(0, "FaultSweepHost", "host",
                                             platform::kStylePopup | platform::kStyleVisible, 0, 0, 640, 480,
                                             nullptr, 0, nullptr, nullptr);
        ASSERT_NE(hostWindow_, nullptr);
        std::string error;
        plugin_ = editor::LoadedPlugin::load(SMUDRA_FILTER_PATH, error);
        ASSERT_NE(plugin_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        plugin_.reset();  // unloaded while the platform still runs
        if (hostWindow_ != nullptr) platform::destroyWindow(hostWindow_);
        platform::unregisterClass("FaultSweepHost", nullptr);
        platform::shutdown();
    }

    void SetUp() override {
        ASSERT_NE(plugin_, nullptr);
        if (const char* previous = std::getenv("XDG_CACHE_HOME")) previousCache_ = previous;
        cacheHome_ = scratch_.file("cache");
        std::filesystem::create_directories(cacheHome_);
        ::setenv("XDG_CACHE_HOME", cacheHome_.c_str(), 1);

        // The grid this picture's preview takes: a run with Shift held and no stored mesh
        // stores its resting grid, whose header says.
        const Outcome probe = run(Faults{}, false);
        ASSERT_EQ(probe.result, 0);
        const std::vector<std::uint8_t> stored = fileBytes(meshFilePath(cacheHome_));
        ASSERT_GE(stored.size(), 12u);
        std::memcpy(&gridWidth_, stored.data() + 4, sizeof gridWidth_);
        std::memcpy(&gridHeight_, stored.data() + 8, sizeof gridHeight_);
        ASSERT_GT(gridWidth_, 1);
        ASSERT_GT(gridHeight_, 1);

        // The reference: the same run with nothing broken.
        reference_ = run(Faults{});
        ASSERT_EQ(reference_.result, 0);
        ASSERT_TRUE(reference_.document->hasPendingWrites()) << "the stored mesh reaches the pixels";
        ASSERT_GT(reference_.seen.firstApplyRead, 0);
        ASSERT_GT(reference_.seen.writes, 3) << "the apply walks several tiles";
        referencePending_ = pendingPlanes(*reference_.document);
        ASSERT_NE(referencePending_, original_);
    }
    void TearDown() override {
        platform::input::keyUp(platform::kKeyShift);
        pumpInput();
        if (previousCache_) ::setenv("XDG_CACHE_HOME", previousCache_->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }

    static void pumpInput() {
        platform::Message message;
        while (platform::getMessage(&message, nullptr, 0, 0)) platform::dispatchMessage(&message);
    }

    // The RGB pattern with a selection whose top-left corner is not selected. The pattern is
    // drawn once; every run takes a copy of its channels.
    std::unique_ptr<editor::Document> sweepDocument() {
        static const auto pattern = patternDocument(kWidth, kHeight);
        auto document = std::make_unique<editor::Document>();
        document->width = pattern->width;
        document->height = pattern->height;
        document->imageMode = pattern->imageMode;
        document->filterRect = pattern->filterRect;
        for (const editor::Channel* channel : pattern->channelsWithRole(editor::ChannelRole::Composite)) {
            editor::Channel& copy = document->addChannel(editor::ChannelRole::Composite, channel->channelType,
                                                         channel->name, channel->pixels);
            copy.targeted = channel->targeted;
            copy.writable = channel->writable;
            copy.saved = channel->saved;
        }
        std::vector<std::uint8_t> selection(static_cast<std::size_t>(kWidth) * kHeight, 255);
        for (std::int32_t y = 0; y < 40; ++y)
            std::fill_n(selection.begin() + static_cast<std::ptrdiff_t>(y) * kWidth, 50, std::uint8_t{0});
        document->addChannel(editor::ChannelRole::Selection, kChannelSelectionMask, "Selection", std::move(selection));
        return document;
    }

    struct Outcome {
        std::int16_t result = 0;
        bool descriptorWritten = false;
        Faults seen;
        std::unique_ptr<editor::Document> document;
    };

    // One start call, Shift held so the stored mesh is read; an Enter waits for a dialog that
    // asks for input (a run without one leaves it unread). Checks what every run must leave.
    Outcome run(const Faults& plan, bool storedMesh = true) {
        std::filesystem::remove_all(cacheHome_ + "/smudra");
        if (storedMesh)
            writeMeshFile(cacheHome_, gridWidth_, gridHeight_, std::int64_t{gridWidth_} * gridHeight_, kNodeDx,
                          kNodeDy);
        platform::input::keyDown(platform::kKeyShift);
        pumpInput();
        platform::input::keyDown(platform::kKeyEnter);
        platform::input::keyUp(platform::kKeyEnter);

        Outcome outcome;
        outcome.document = sweepDocument();
        if (original_.empty()) original_ = compositePlanes(*outcome.document);
        std::memcpy(gSettingsBlock, kDefaultSettings, sizeof gSettingsBlock);
        intptr_t data = reinterpret_cast<intptr_t>(gSettingsBlock);
        {
            editor::HostSettings settings;
            settings.hostWindow = reinterpret_cast<intptr_t>(hostWindow_);
            editor::FilterHost host(*outcome.document, std::move(settings));
            wrap(*host.record());
            gFaults = plan;
            outcome.result = editor::runFilterSelectors(*plugin_, host, data).result;
            outcome.seen = gFaults;
            outcome.descriptorWritten = host.descriptorWritten();
            EXPECT_EQ(host.liveBufferCount(), 0) << "every host buffer was given back";
            EXPECT_EQ(host.heldSuiteCount(), 0) << "every suite was released";
        }
        platform::input::clearEvents();
        EXPECT_TRUE(platform::isWindowEnabled(hostWindow_)) << "the host window is enabled again";
        EXPECT_EQ(data, reinterpret_cast<intptr_t>(gSettingsBlock)) << "the host's block is kept";
        EXPECT_EQ(compositePlanes(*outcome.document), original_) << "the originals are never written";
        EXPECT_TRUE(outcome.seen.progressInOrder) << "progress grows toward one total";
        return outcome;
    }

    // Each composite channel as the plug-in's writes left it (the original where none came).
    static Planes pendingPlanes(const editor::Document& document) {
        Planes planes;
        for (const editor::Channel* channel : document.channelsWithRole(editor::ChannelRole::Composite))
            planes.push_back(channel->pending.plane(channel->pixels));
        return planes;
    }

    // The channels of a run stopped part-way hold the reference pixels exactly where a write
    // reached the host, and the originals everywhere else.
    void expectOnlyWrittenTiles(const Outcome& outcome) {
        Planes expected = original_;
        const auto channels = outcome.document->channelsWithRole(editor::ChannelRole::Composite);
        for (std::size_t band = 0; band < channels.size(); ++band)
            for (const auto& [channel, rect] : outcome.seen.written) {
                if (channel != channels[band]) continue;
                for (std::int32_t y = rect.top; y < rect.bottom; ++y)
                    for (std::int32_t x = rect.left; x < rect.right; ++x) {
                        const std::size_t at = static_cast<std::size_t>(y) * kWidth + x;
                        expected[band][at] = referencePending_[band][at];
                    }
            }
        EXPECT_EQ(pendingPlanes(*outcome.document), expected);
    }

    // The editor's rule: a run that did not succeed commits nothing; one that did commits its
    // writes, which must then be the reference's.
    void expectCommittedAsTheEditorDoes(Outcome& outcome) {
        if (outcome.result != 0) {
            outcome.document->discardPendingWrites();
            EXPECT_EQ(compositePlanes(*outcome.document), original_);
            return;
        }
        EXPECT_EQ(pendingPlanes(*outcome.document), referencePending_);
    }

    struct Sweep {
        const char* name;
        std::int64_t Faults::*fail;   // the call to break
        std::int64_t Faults::*count;  // how many such calls a run made
    };

    // Runs once per call number (`next` gives the one after `call`) until a run makes fewer
    // such calls than the number; that last run broke nothing and must match the reference.
    // `expect` checks every broken run. Returns how many runs were broken.
    template <typename Check, typename Next>
    std::int64_t sweep(const Sweep& kind, Check expect, Next next) {
        std::int64_t call = 1, broken = 0;
        for (;; call = next(call)) {
            Faults plan;
            plan.*kind.fail = call;
            Outcome outcome = run(plan);
            if (outcome.seen.*kind.count < call) {
                EXPECT_EQ(outcome.result, 0) << kind.name << ": the run past the last call";
                EXPECT_FALSE(outcome.seen.injected);
                expectCommittedAsTheEditorDoes(outcome);
                break;
            }
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(call) + " of " +
                         std::to_string(reference_.seen.*kind.count));
            ++broken;
            EXPECT_TRUE(outcome.seen.injected);
            expect(call, outcome);
            expectCommittedAsTheEditorDoes(outcome);
            if (::testing::Test::HasFailure()) return broken;  // one failing call says enough
        }
        EXPECT_EQ(call, reference_.seen.*kind.count + 1) << kind.name << ": up to the last call of the reference run";
        std::printf("[  sweep   ] %s: %lld of %lld calls broken, one per run\n", kind.name,
                    static_cast<long long>(broken), static_cast<long long>(reference_.seen.*kind.count));
        RecordProperty(kind.name, static_cast<int>(broken));
        return broken;
    }
    template <typename Check>
    std::int64_t sweep(const Sweep& kind, Check expect) {
        return sweep(kind, expect, [](std::int64_t call) { return call + 1; });
    }

    static inline std::unique_ptr<editor::LoadedPlugin> plugin_;
    static inline platform::WindowHandle hostWindow_ = nullptr;
    ScratchFolder scratch_;
    std::string cacheHome_;
    std::optional<std::string> previousCache_;
    std::int32_t gridWidth_ = 0, gridHeight_ = 0;
    Planes original_;
    Outcome reference_;
    Planes referencePending_;
};

// Every buffer the run takes from the host, refused at allocation or at locking, ends the run
// out of memory with everything given back: a host buffer kept past the call would be lost.
TEST_F(FaultSweepTest, EveryRefusedHostBufferEndsTheRunOutOfMemoryAndCleanly) {
    const Sweep kinds[] = {
        {"buffer allocation", &Faults::failAllocation, &Faults::allocations},
        {"buffer lock", &Faults::failLock, &Faults::locks},
    };
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string(threads) + " apply thread(s)");
        ::setenv("SMUDRA_THREADS", threads, 1);
        // The pool's own buffers count among the host's: the reference of this thread count.
        reference_ = run(Faults{});
        ASSERT_EQ(reference_.result, 0);
        ASSERT_EQ(pendingPlanes(*reference_.document), referencePending_) << "the same pixels";
        for (const Sweep& kind : kinds) {
            sweep(kind, [](std::int64_t, const Outcome& outcome) {
                EXPECT_EQ(outcome.result, kResultOutOfMemory);
                EXPECT_FALSE(outcome.descriptorWritten) << "a failed run skips the scripting step";
            });
        }
    }
    ::setenv("SMUDRA_THREADS", "1", 1);
}

// A read that fails while the preview and masks are built is passed over: that row keeps what
// the buffer held, and the apply reads the image again, so the picture comes out as without
// the failure. One that fails in the apply is reported out of memory, and a failed write as the
// host service failing; after either the run touches no channel again, and only the tiles
// written before it have reached the host.
TEST_F(FaultSweepTest, EveryFailedChannelReadOrWriteEndsTheRunWithItsCodeAndWritesNoMore) {
    const std::int64_t firstApplyRead = reference_.seen.firstApplyRead;
    const Sweep reads{"channel read", &Faults::failRead, &Faults::reads};
    sweep(reads, [&](std::int64_t call, const Outcome& outcome) {
        if (call < firstApplyRead) {
            EXPECT_EQ(outcome.result, 0);
            EXPECT_TRUE(outcome.descriptorWritten);
            EXPECT_EQ(pendingPlanes(*outcome.document), referencePending_);
            return;
        }
        EXPECT_EQ(outcome.result, kResultOutOfMemory);
        EXPECT_EQ(outcome.seen.channelCallsAfter, 0);
        EXPECT_FALSE(outcome.descriptorWritten);
        expectOnlyWrittenTiles(outcome);
    }, [&](std::int64_t call) {
        // The preview's reads are one per proxy row and all alike: a sample of them (the first
        // few, then one in kPreviewStride) keeps the sweep short; every read of the apply is broken.
        return call < 8 || call + 1 >= firstApplyRead ? call + 1 : std::min(call + kPreviewStride, firstApplyRead);
    });
    const Sweep writes{"channel write", &Faults::failWrite, &Faults::writes};
    sweep(writes, [&](std::int64_t call, const Outcome& outcome) {
        EXPECT_EQ(outcome.result, kResultHostServiceMissing);
        EXPECT_EQ(outcome.seen.channelCallsAfter, 0);
        EXPECT_EQ(static_cast<std::int64_t>(outcome.seen.written.size()), call - 1);
        EXPECT_FALSE(outcome.descriptorWritten);
        expectOnlyWrittenTiles(outcome);
    });
}

// An abort asked for at any progress step stops the run there: cancelled, the tiles written
// so far exactly the reference's, no further channel call, and the run ends normally (its
// scripting step included).
TEST_F(FaultSweepTest, AnAbortAtEveryProgressStepKeepsOnlyTheTilesBeforeIt) {
    ASSERT_EQ(reference_.seen.abortTests, reference_.seen.progressReports) << "one abort test per progress step";
    const Sweep aborts{"abort test", &Faults::abortAt, &Faults::abortTests};
    sweep(aborts, [&](std::int64_t call, const Outcome& outcome) {
        EXPECT_EQ(outcome.result, kResultUserCanceled);
        EXPECT_EQ(outcome.seen.channelCallsAfter, 0);
        EXPECT_EQ(static_cast<std::int64_t>(outcome.seen.written.size()), call);
        EXPECT_EQ(outcome.seen.progressReports, call);
        EXPECT_TRUE(outcome.descriptorWritten);
        expectOnlyWrittenTiles(outcome);
    });
}

}  // namespace
}  // namespace smudra::faults
