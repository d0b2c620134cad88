// Start calls of the real plug-in, loaded through the platform's loader and driven by the
// editor's host on an in-memory RGB document: the mesh is built for the document, the
// temporary file is read into it only while Shift is held and only when its grid matches, a
// warped mesh reaches the channels through the apply, and the file is written back on the way
// out while Shift is held. Each run's dialog is confirmed with Enter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "editor/FilterDriver.h"
#include "editor/FilterHost.h"
#include "platform/InputDriver.h"
#include "platform/Platform.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

// A 64 × 48 filter rectangle fits the preview many times over: the proxy enlarges it by the
// largest factor, 4, to 256 × 192 pixels, which gives a grid of 65 × 49 nodes.
constexpr std::int32_t kFilterWidth = 64, kFilterHeight = 48;
constexpr std::int32_t kGridWidth = 65, kGridHeight = 49;
constexpr std::int64_t kNodes = std::int64_t{kGridWidth} * kGridHeight;
// Every node moved by (8, −4) proxy pixels: two image pixels right and one up at scale 4.
constexpr float kNodeDx = 8.0f, kNodeDy = -4.0f;
constexpr std::int32_t kImageDx = 2, kImageDy = -1;
// The run's guard pulls the top row and right edge nodes of that shift back into the 256 × 192
// proxy picture: the top and right image cells (4 pixels at the proxy's ×4) are stretched.
constexpr std::int32_t kProxyWidth = 256, kProxyHeight = 192;
constexpr std::int32_t kGuardedCell = 4;

// The settings block the host keeps: the defaults, as a first run leaves them.
alignas(8) std::int32_t gSettingsBlock[15];
constexpr std::int32_t kDefaultSettings[15] = {0, 0, 0, 0, 40023, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};

class StartCallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::PlatformConfig config;
        config.backend = platform::Backend::Headless;
        ASSERT_TRUE(platform::initialise(config));
        std::string error;
        plugin_ = editor::LoadedPlugin::load(SMUDRA_FILTER_PATH, error);
        ASSERT_NE(plugin_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        plugin_.reset();  // unloaded while the platform still runs
        platform::shutdown();
    }

    void SetUp() override {
        ASSERT_NE(plugin_, nullptr);
        if (const char* previous = std::getenv("XDG_CACHE_HOME")) previousCache_ = previous;
        cacheHome_ = scratch_.file("cache");
        std::filesystem::create_directories(cacheHome_);
        ::setenv("XDG_CACHE_HOME", cacheHome_.c_str(), 1);
        holdShift(false);
    }
    void TearDown() override {
        holdShift(false);
        if (previousCache_) ::setenv("XDG_CACHE_HOME", previousCache_->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }

    // Presses or releases Shift through the input driver and lets the layer take it in, so
    // the plug-in's asynchronous key state sees it.
    static void holdShift(bool down) {
        if (down) platform::input::keyDown(platform::kKeyShift);
        else platform::input::keyUp(platform::kKeyShift);
        platform::Message message;
        while (platform::getMessage(&message, nullptr, 0, 0)) platform::dispatchMessage(&message);
        ASSERT_EQ(platform::getAsyncKeyState(platform::kKeyShift) < 0, down);
    }

    struct Outcome {
        std::int16_t result = 0;
        bool descriptorWritten = false;  // the run ended with its scripting descriptor
    };
    // One run of the selectors on `document`. `adjust` may change the host's record first.
    Outcome run(editor::Document& document, editor::HostSettings settings = {},
                const std::function<void(FilterRecord&)>& adjust = {}) {
        std::memcpy(gSettingsBlock, kDefaultSettings, sizeof gSettingsBlock);
        intptr_t data = reinterpret_cast<intptr_t>(gSettingsBlock);
        editor::FilterHost host(document, std::move(settings));
        if (adjust) adjust(*host.record());
        // The user confirms the filter's dialog with Enter once it is up; a run that fails
        // before the dialog leaves the keys unplayed.
        const std::uint32_t exhausted = platform::input::scriptExhaustedCount();
        platform::input::wait(50);
        platform::input::keyDown(platform::kKeyEnter);
        platform::input::keyUp(platform::kKeyEnter);
        const editor::RunResult result = editor::runFilterSelectors(*plugin_, host, data);
        platform::input::clearEvents();
        EXPECT_EQ(platform::input::scriptExhaustedCount(), exhausted) << "the dialog never waited in vain";
        EXPECT_EQ(host.liveBufferCount(), 0) << "every host buffer was given back";
        EXPECT_EQ(host.heldSuiteCount(), 0) << "every suite was released";
        EXPECT_EQ(data, reinterpret_cast<intptr_t>(gSettingsBlock)) << "the host's block is kept";
        return Outcome{result.result, host.descriptorWritten()};
    }

    static inline std::unique_ptr<editor::LoadedPlugin> plugin_;
    ScratchFolder scratch_;
    std::string cacheHome_;
    std::optional<std::string> previousCache_;
};

enum class StoredFile { None, Matching, OtherWidth, OtherHeight, TooFewNodes };

struct StartCase {
    const char* name;
    bool shift;
    StoredFile file;
    Area filter;   // inside a document of documentWidth × documentHeight
    bool shifted;  // the stored distortion reaches the pixels
};

constexpr std::int32_t kDocumentWidth = 80, kDocumentHeight = 60;
constexpr Area kCorner{0, 0, kFilterWidth, kFilterHeight};
constexpr Area kInside{8, 4, kFilterWidth, kFilterHeight};

TEST_F(StartCallTest, TheStoredMeshIsAppliedOnlyWithShiftAndAMatchingGrid) {
    const StartCase cases[] = {
        {"matching grid, Shift held", true, StoredFile::Matching, kCorner, true},
        {"matching grid, filter rectangle off the origin", true, StoredFile::Matching, kInside, true},
        {"matching grid, Shift up", false, StoredFile::Matching, kInside, false},
        {"grid one column narrower", true, StoredFile::OtherWidth, kInside, false},
        {"grid one row shorter", true, StoredFile::OtherHeight, kInside, false},
        {"right header, one node missing", true, StoredFile::TooFewNodes, kInside, false},
        {"no file, Shift held", true, StoredFile::None, kInside, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(cacheHome_ + "/smudra");
        switch (c.file) {
        case StoredFile::None: break;
        case StoredFile::Matching:
            writeMeshFile(cacheHome_, kGridWidth, kGridHeight, kNodes, kNodeDx, kNodeDy);
            break;
        case StoredFile::OtherWidth:
            writeMeshFile(cacheHome_, kGridWidth - 1, kGridHeight, kNodes - kGridHeight, kNodeDx, kNodeDy);
            break;
        case StoredFile::OtherHeight:
            writeMeshFile(cacheHome_, kGridWidth, kGridHeight - 1, kNodes - kGridWidth, kNodeDx, kNodeDy);
            break;
        case StoredFile::TooFewNodes:
            writeMeshFile(cacheHome_, kGridWidth, kGridHeight, kNodes - 1, kNodeDx, kNodeDy);
            break;
        }
        const std::vector<std::uint8_t> before = fileBytes(meshFilePath(cacheHome_));
        holdShift(c.shift);

        auto document = patternDocument(kDocumentWidth, kDocumentHeight);
        document->filterRect =
            Rect32{c.filter.y, c.filter.x, c.filter.y + c.filter.height, c.filter.x + c.filter.width};
        const auto original = compositePlanes(*document);
        const Outcome outcome = run(*document);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_TRUE(outcome.descriptorWritten);
        EXPECT_EQ(document->hasPendingWrites(), c.shifted);
        document->commitPendingWrites();
        auto expected = c.shifted ? shiftedPlanes(original, kDocumentWidth, kDocumentHeight, c.filter,
                                                  kImageDx, kImageDy)
                                  : original;
        const auto result = compositePlanes(*document);
        ASSERT_EQ(result.size(), 3u);
        if (c.shifted) takeGuardedBorder(expected, result, kDocumentWidth, c.filter, kGuardedCell, kGuardedCell);
        for (int band = 0; band < 3; ++band) EXPECT_EQ(result[band], expected[band]) << "band " << band;

        // With Shift the run stores its grid on the way out: the loaded one, or the cleared
        // one after a file that did not fit. Without Shift the file is not touched.
        const std::vector<std::uint8_t> after = fileBytes(meshFilePath(cacheHome_));
        if (!c.shift) EXPECT_EQ(after, before);
        else if (c.shifted)
            EXPECT_EQ(after, guardedMeshFileBytes(kGridWidth, kGridHeight, kNodeDx, kNodeDy, kProxyWidth,
                                                  kProxyHeight));
        else EXPECT_EQ(after, meshFileBytes(kGridWidth, kGridHeight, kNodes, 0.0f, 0.0f));
    }
}

// Failures and aborts reach the host as the run's result: a host without channel procedures
// fails the mesh build with "host service missing" before any pixel is written, and an abort
// after the first tile leaves only that tile written and answers "cancelled".
TEST_F(StartCallTest, FailuresAndAbortsReachTheHostAsTheRunsResult) {
    writeMeshFile(cacheHome_, kGridWidth, kGridHeight, kNodes, kNodeDx, kNodeDy);
    holdShift(true);
    const Area filter{0, 0, kFilterWidth, kFilterHeight};

    auto withoutPorts = patternDocument(kFilterWidth, kFilterHeight);
    const Outcome failed =
        run(*withoutPorts, {}, [](FilterRecord& record) { record.channelPortProcs = nullptr; });
    EXPECT_EQ(failed.result, kResultHostServiceMissing);
    EXPECT_FALSE(failed.descriptorWritten) << "a failed run skips the scripting step";
    EXPECT_FALSE(withoutPorts->hasPendingWrites());

    auto aborted = patternDocument(kFilterWidth, kFilterHeight);
    const auto original = compositePlanes(*aborted);
    editor::HostSettings abortAtOnce;
    abortAtOnce.abortRequested = [] { return true; };
    const Outcome cancelled = run(*aborted, std::move(abortAtOnce));
    EXPECT_EQ(cancelled.result, kResultUserCanceled);
    EXPECT_TRUE(cancelled.descriptorWritten);
    // The whole 64 × 48 channel is one tile: red is written, green and blue are not reached.
    const auto channels = aborted->channelsWithRole(editor::ChannelRole::Composite);
    ASSERT_EQ(channels.size(), 3u);
    auto shifted = shiftedPlanes(original, kFilterWidth, kFilterHeight, filter, kImageDx, kImageDy);
    const std::vector<uint8_t> red = channels[0]->pending.plane(channels[0]->pixels);
    takeGuardedBorder(shifted, {red}, kFilterWidth, filter, kGuardedCell, kGuardedCell);
    EXPECT_EQ(red, shifted[0]);
    EXPECT_TRUE(channels[1]->pending.empty());
    EXPECT_TRUE(channels[2]->pending.empty());
}

// The stored displacement is in proxy pixels: a reduced proxy scales it up to image pixels.
// A 2400 × 40 filter rectangle is wider than any preview area, so the proxy shrinks it; the
// grid the run stores says by how much, and a node shift of one proxy pixel then moves the
// image by exactly that factor.
TEST_F(StartCallTest, AReducedProxyScalesTheStoredShiftToImagePixels) {
    constexpr std::int32_t kWidth = 2400, kHeight = 40;
    holdShift(true);
    auto probe = patternDocument(kWidth, kHeight);
    ASSERT_EQ(run(*probe).result, 0);
    const std::vector<std::uint8_t> stored = fileBytes(meshFilePath(cacheHome_));
    ASSERT_GE(stored.size(), 12u);
    std::int32_t header[3];
    std::memcpy(header, stored.data(), sizeof header);
    ASSERT_EQ(header[0], 1);
    // gridWidth − 1 = proxy picture width / 4 with the picture width a multiple of 4 at least
    // the reduced width ⌈2400 / s⌉: the factor s is the smallest that fits those columns.
    const std::int32_t pictureWidth = (header[1] - 1) * 4;
    std::int32_t scale = 1;
    while ((kWidth + scale - 1) / scale > pictureWidth) ++scale;
    ASSERT_GT(scale, 1) << "the proxy is reduced";
    ASSERT_EQ(((kWidth + scale - 1) / scale + 3) / 4 * 4, pictureWidth);
    ASSERT_EQ(header[2], ((kHeight + scale - 1) / scale + 3) / 4 + 1);

    const std::int64_t nodes = std::int64_t{header[1]} * header[2];
    writeMeshFile(cacheHome_, header[1], header[2], nodes, 1.0f, 0.0f);
    auto document = patternDocument(kWidth, kHeight);
    const auto original = compositePlanes(*document);
    EXPECT_EQ(run(*document).result, 0);
    document->commitPendingWrites();
    auto expected = shiftedPlanes(original, kWidth, kHeight, Area{0, 0, kWidth, kHeight}, scale, 0);
    const auto result = compositePlanes(*document);
    // The guard pulls the nodes at the proxy's right edge back into it: the last two cells
    // (8 proxy pixels) are stretched instead.
    takeGuardedBorder(expected, result, kWidth, Area{0, 0, kWidth, kHeight}, 8 * scale, 0);
    for (int band = 0; band < 3; ++band) EXPECT_EQ(result[band], expected[band]) << "band " << band;
}

}  // namespace
}  // namespace smudra::integration
