// The smudra command applying a stored mesh while one host call fails: the first and last
// channel read and write of the apply, a write in between, an abort after the first and the
// last tile, the first and last host buffer (the fault sweep breaks every one of them in
// process; where the failure happens does not change what the command must do). Each such run
// ends with its exit status and says that nothing was written; a picture edited in place stays
// byte-identical, a new output is never created, and no temporary is left beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/CommandLine.h"
#include "editor/FilterDriver.h"
#include "editor/FilterHost.h"
#include "editor/ImageIO.h"
#include "editor/MeshFile.h"
#include "platform/Platform.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::faults {
namespace {

using integration::CommandResult;
using integration::fileBytes;
using integration::meshFilePath;
using integration::patternDocument;
using integration::runProgram;
using integration::ScratchFolder;

// Four tiles per channel, three of them partial.
constexpr std::int32_t kWidth = 300, kHeight = 264;

// What the fault module saw in one run.
struct Seen {
    std::map<std::string, long long> counts;
    long long operator[](const std::string& key) const {
        auto found = counts.find(key);
        return found != counts.end() ? found->second : -1;
    }
};

Seen readReport(const std::string& path) {
    Seen seen;
    std::ifstream file(path);
    std::string key;
    long long value = 0;
    while (file >> key >> value) seen.counts[key] = value;
    return seen;
}

// The grid of this picture's preview: a start call with Shift held and no stored mesh stores
// its resting grid, whose header says.
bool probeGrid(const std::string& cacheHome, std::int32_t& gridWidth, std::int32_t& gridHeight) {
    platform::PlatformConfig config;
    config.backend = platform::Backend::Headless;
    if (!platform::initialise(config)) return false;
    bool found = false;
    {
        std::string error;
        auto plugin = editor::LoadedPlugin::load(SMUDRA_FILTER_PATH, error);
        if (plugin != nullptr) {
            platform::input::keyDown(platform::kKeyShift);
            platform::Message message;
            while (platform::getMessage(&message, nullptr, 0, 0)) platform::dispatchMessage(&message);
            const char* previous = std::getenv("XDG_CACHE_HOME");
            const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
            std::filesystem::create_directories(cacheHome);
            ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
            auto document = patternDocument(kWidth, kHeight);
            alignas(8) std::int32_t block[15] = {0, 0, 0, 0, 40023, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};
            intptr_t data = reinterpret_cast<intptr_t>(block);
            {
                editor::FilterHost host(*document, {});
                editor::runFilterSelectors(*plugin, host, data);
            }
            platform::input::clearEvents();
            if (kept) ::setenv("XDG_CACHE_HOME", kept->c_str(), 1);
            else ::unsetenv("XDG_CACHE_HOME");
            const std::vector<std::uint8_t> stored = fileBytes(meshFilePath(cacheHome));
            if (stored.size() >= 12) {
                std::memcpy(&gridWidth, stored.data() + 4, sizeof gridWidth);
                std::memcpy(&gridHeight, stored.data() + 8, sizeof gridHeight);
                found = gridWidth > 1 && gridHeight > 1;
            }
        }
    }
    platform::shutdown();
    return found;
}

class EditorFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::int32_t gridWidth = 0, gridHeight = 0;
        ASSERT_TRUE(probeGrid(scratch_.file("probe-cache"), gridWidth, gridHeight));
        editor::MeshGrid grid;
        grid.gridWidth = gridWidth;
        grid.gridHeight = gridHeight;
        for (std::int64_t node = 0; node < std::int64_t{gridWidth} * gridHeight; ++node)
            grid.nodes.insert(grid.nodes.end(), {2.5f, -1.25f});
        std::string error;
        ASSERT_TRUE(editor::writeMeshFile(mesh_, grid, error)) << error;
        ASSERT_TRUE(editor::saveDocument(*patternDocument(kWidth, kHeight), picture_, editor::FileFormat::Png, error))
            << error;
        original_ = fileBytes(picture_);
    }

    // Applies the mesh to a fresh copy of the picture, in place or into a new file.
    CommandResult run(const std::string& fault, bool inPlace, std::string& output) {
        const std::string input = scratch_.file("work/in.png");
        std::filesystem::create_directories(scratch_.file("work"));
        std::filesystem::remove(scratch_.file("work/out.png"));
        std::filesystem::copy_file(picture_, input, std::filesystem::copy_options::overwrite_existing);
        output = inPlace ? input : scratch_.file("work/out.png");
        std::map<std::string, std::string> environment{
            {"SMUDRA_FAULT_REPORT", report_},
            {"XDG_CONFIG_HOME", scratch_.file("config")},
            {"XDG_CACHE_HOME", scratch_.file("cache")},
            // Call numbers name the same call in every run only in one thread's order.
            {"SMUDRA_THREADS", "1"},
        };
        if (!fault.empty()) environment["SMUDRA_FAULT"] = fault;
        std::filesystem::remove(report_);
        return runProgram(SMUDRA_PROGRAM,
                          {input, "-o", output, "--mesh-in", mesh_, "--plugin", SMUDRA_FAULT_FILTER_PATH,
                           "--headless", "--quiet"},
                          environment, scratch_);
    }

    bool temporaryLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(scratch_.file("work")))
            if (entry.path().filename().string().rfind(".smudra", 0) == 0) return true;
        return false;
    }

    ScratchFolder scratch_;
    std::string picture_ = scratch_.file("picture.png");
    std::string mesh_ = scratch_.file("shift.smudramesh");
    std::string report_ = scratch_.file("report.txt");
    std::vector<std::uint8_t> original_;
};

TEST_F(EditorFaultTest, AFailedHostCallInTheApplyLeavesThePictureOnDiskAsItWas) {
    std::string output;
    const CommandResult clean = run("", true, output);
    ASSERT_EQ(clean.status, editor::kExitSaved) << clean.errors;
    ASSERT_NE(fileBytes(output), original_) << "the stored mesh changes the picture";
    const Seen reference = readReport(report_);
    ASSERT_GT(reference["firstApplyRead"], 0);
    ASSERT_GT(reference["writes"], 3);

    struct Case {
        std::string fault;
        int status;
        const char* says;
    };
    const long long firstRead = reference["firstApplyRead"], lastRead = reference["reads"];
    const long long writes = reference["writes"], aborts = reference["abortTests"];
    const long long allocations = reference["allocations"];
    const std::string failed = "host service that is missing", noMemory = "out of memory";
    const Case cases[] = {
        {"read:" + std::to_string(firstRead), editor::kExitFailed, noMemory.c_str()},
        {"read:" + std::to_string(lastRead), editor::kExitFailed, noMemory.c_str()},
        {"write:1", editor::kExitFailed, failed.c_str()},
        {"write:" + std::to_string(writes / 2 + 1), editor::kExitFailed, failed.c_str()},
        {"write:" + std::to_string(writes), editor::kExitFailed, failed.c_str()},
        {"abort:1", editor::kExitCancelled, "cancelled"},
        {"abort:" + std::to_string(aborts), editor::kExitCancelled, "cancelled"},
        {"allocation:1", editor::kExitFailed, noMemory.c_str()},
        {"allocation:" + std::to_string(allocations), editor::kExitFailed, noMemory.c_str()},
    };
    bool inPlace = false;
    for (const Case& c : cases) {
        inPlace = !inPlace;
        SCOPED_TRACE(c.fault + (inPlace ? ", in place" : ", into a new file"));
        const CommandResult result = run(c.fault, inPlace, output);
        EXPECT_EQ(readReport(report_)["injected"], 1) << "the run reached the broken call";
        EXPECT_EQ(result.status, c.status) << result.errors;
        EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("nothing written"), std::string::npos) << result.errors;
        if (inPlace) EXPECT_EQ(fileBytes(output), original_) << "the picture edited in place is unchanged";
        else EXPECT_FALSE(std::filesystem::exists(output)) << "no output is created";
        EXPECT_FALSE(temporaryLeft());
        if (::testing::Test::HasFailure()) break;  // one failing call says enough
    }
}

}  // namespace
}  // namespace smudra::faults
