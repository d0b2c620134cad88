// Test helpers: scratch folders, pattern documents, the mesh temporary file, running a program.
#include "tests/integration/IntegrationSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace smudra::integration {

// mkdtemp replaces the trailing XXXXXX of the pattern in place and creates the folder, so `path_`
// is taken from the edited buffer only after it succeeds.
ScratchFolder::ScratchFolder() {
    std::string pattern = ::testing::TempDir() + "smudra-integration-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// The error_code overload keeps the destructor from throwing when the folder is already gone or
// cannot be fully removed.
ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Each band adds its own x and y steps to a base and wraps at 256; for example, pixel (2, 1) gives
// red 2·3 + 17 = 23 and green 2·11 + 5 + 40 = 67.
std::uint8_t patternByte(std::int32_t x, std::int32_t y, std::int32_t band) {
    static constexpr std::int32_t kStepX[3] = {3, 11, 7};
    static constexpr std::int32_t kStepY[3] = {17, 5, 13};
    static constexpr std::int32_t kBase[3] = {0, 40, 90};
    return static_cast<std::uint8_t>((x * kStepX[band] + y * kStepY[band] + kBase[band]) & 255);
}

std::unique_ptr<editor::Document> patternDocument(std::int32_t width, std::int32_t height) {
    auto document = std::make_unique<editor::Document>();
    document->width = width;
    document->height = height;
    document->imageMode = kModeRGBColor;
    document->filterRect = Rect32{0, 0, height, width};
    const std::int16_t types[3] = {kChannelRed, kChannelGreen, kChannelBlue};
    const char* names[3] = {"Red", "Green", "Blue"};
    for (std::int32_t band = 0; band < 3; ++band) {
        std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * height);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                plane[static_cast<std::size_t>(y) * width + x] = patternByte(x, y, band);
        // The plane is moved in, so it must not be read after this call.
        editor::Channel& channel =
            document->addChannel(editor::ChannelRole::Composite, types[band], names[band], std::move(plane));
        channel.targeted = channel.writable = channel.saved = true;
    }
    return document;
}

std::vector<std::vector<std::uint8_t>> compositePlanes(const editor::Document& document) {
    std::vector<std::vector<std::uint8_t>> planes;
    for (const editor::Channel* channel : document.channelsWithRole(editor::ChannelRole::Composite))
        planes.push_back(channel->pixels);
    return planes;
}

// Only pixels inside both the filter rectangle and the image are rewritten, and each reads from
// the untouched `planes`, so earlier writes never feed later ones.
std::vector<std::vector<std::uint8_t>> shiftedPlanes(const std::vector<std::vector<std::uint8_t>>& planes,
                                                     std::int32_t width, std::int32_t height, const Area& filter,
                                                     std::int32_t dx, std::int32_t dy) {
    std::vector<std::vector<std::uint8_t>> shifted = planes;
    for (std::size_t band = 0; band < planes.size(); ++band) {
        for (std::int32_t y = filter.y; y < filter.y + filter.height && y < height; ++y) {
            for (std::int32_t x = filter.x; x < filter.x + filter.width && x < width; ++x) {
                // Sources are clamped to the filter rectangle, not the image; with filter x 0..63
                // and dx 2, pixel 62 and pixel 63 both take column 63.
                const std::int32_t sx = std::clamp(x + dx, filter.x, filter.x + filter.width - 1);
                const std::int32_t sy = std::clamp(y + dy, filter.y, filter.y + filter.height - 1);
                shifted[band][static_cast<std::size_t>(y) * width + x] =
                    planes[band][static_cast<std::size_t>(sy) * width + sx];
            }
        }
    }
    return shifted;
}

std::string meshFilePath(const std::string& cacheHome) { return cacheHome + "/smudra/Smudra.tmp"; }

std::vector<std::uint8_t> meshFileBytes(std::int32_t width, std::int32_t height, std::int64_t nodeCount,
                                        float dx, float dy) {
    // The layout is a 12-byte header of three int32 values (tag, width, height), then two floats
    // per node in native byte order; 65 × 49 nodes make 12 + 3185·8 = 25492 bytes.
    std::vector<std::uint8_t> bytes(12 + static_cast<std::size_t>(nodeCount) * 8);
    const std::int32_t header[3] = {1, width, height};
    std::memcpy(bytes.data(), header, sizeof header);
    for (std::int64_t node = 0; node < nodeCount; ++node) {
        const float values[2] = {dx, dy};
        std::memcpy(bytes.data() + 12 + node * 8, values, sizeof values);
    }
    return bytes;
}

std::vector<std::uint8_t> guardedMeshFileBytes(std::int32_t width, std::int32_t height, float dx, float dy,
                                               std::int32_t pictureWidth, std::int32_t pictureHeight) {
    // The grid starts at rest, and every node is then overwritten with its clamped displacement.
    std::vector<std::uint8_t> bytes = meshFileBytes(width, height, std::int64_t{width} * height, 0.0f, 0.0f);
    for (std::int32_t j = 0; j < height; ++j)
        for (std::int32_t i = 0; i < width; ++i) {
            // Node i sits at proxy x = 4·i, and its move is kept between −4·i and the last picture
            // column; at i = 64 the upper bound is max(255 − 256, 0) = 0, so dx 8 becomes 0, and
            // at i = 62 it becomes 7.
            const float x = std::min(std::max(dx, static_cast<float>(-4 * i)),
                                     static_cast<float>(std::max(pictureWidth - 1 - 4 * i, 0)));
            // The same rule applies rows to dy: at j = 0 the lower bound is 0, so −4 becomes 0 and
            // the whole top row stays at rest.
            const float y = std::min(std::max(dy, static_cast<float>(-4 * j)),
                                     static_cast<float>(std::max(pictureHeight - 1 - 4 * j, 0)));
            const float values[2] = {x, y};
            std::memcpy(bytes.data() + 12 + (static_cast<std::size_t>(j) * width + i) * 8, values, sizeof values);
        }
    return bytes;
}

void takeGuardedBorder(std::vector<std::vector<std::uint8_t>>& into,
                       const std::vector<std::vector<std::uint8_t>>& from, std::int32_t width,
                       const Area& filter, std::int32_t right, std::int32_t top) {
    for (std::size_t band = 0; band < into.size() && band < from.size(); ++band)
        for (std::int32_t y = filter.y; y < filter.y + filter.height; ++y)
            for (std::int32_t x = filter.x; x < filter.x + filter.width; ++x) {
                // Interior pixels are skipped, so only the last `right` columns and the first
                // `top` rows are copied; for a 64 × 48 filter at the origin with 4 and 4, these
                // are columns 60–63 and rows 0–3.
                if (x < filter.x + filter.width - right && y >= filter.y + top) continue;
                const std::size_t at = static_cast<std::size_t>(y) * width + x;
                into[band][at] = from[band][at];
            }
}

void writeMeshFile(const std::string& cacheHome, std::int32_t width, std::int32_t height,
                   std::int64_t nodeCount, float dx, float dy) {
    // create_directories leaves the mode to the umask, so the mode is set explicitly afterwards. A
    // failed ASSERT here ends only this helper, not the calling test.
    std::filesystem::create_directories(cacheHome + "/smudra");
    // The plug-in reads only from a folder nobody else may write to.
    ASSERT_EQ(::chmod((cacheHome + "/smudra").c_str(), 0700), 0);
    const std::vector<std::uint8_t> bytes = meshFileBytes(width, height, nodeCount, dx, dy);
    // Truncation makes the file hold exactly these bytes even if a longer file was there before.
    std::ofstream file(meshFilePath(cacheHome), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file yields an empty vector rather than an error.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {

std::string readText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

CommandResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const ScratchFolder& scratch) {
    // Collecting the environment into a map lets later entries replace inherited ones by name and
    // gives the child a sorted environment without duplicates.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> environmentText;
    for (const auto& [name, value] : merged) environmentText.push_back(name + "=" + value);
    std::vector<char*> envp;
    // `envp` points into the strings of `environmentText`, so that vector must stay unchanged
    // until posix_spawn has returned.
    for (std::string& text : environmentText) envp.push_back(text.data());
    envp.push_back(nullptr);

    // argv[0] is the program path itself, and posix_spawn uses it as a path without searching
    // PATH.
    std::vector<std::string> argumentText{program};
    argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentText) argv.push_back(text.data());
    argv.push_back(nullptr);

    // Output goes to files, so a chatty program cannot block on a full pipe.
    const std::string outPath = scratch.file("program.out");
    const std::string errPath = scratch.file("program.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that reads input sees end of file instead of
    // waiting on the test.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    CommandResult result;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // When spawning fails, status stays −1 and the reason goes into `errors`, so callers see a
    // nonzero status.
    if (spawned != 0) {
        result.errors = "cannot start " + program + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    // The wait is retried when a signal interrupts it, so the child is always reaped before its
    // files are read.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus the signal number, for example 137 for SIGKILL,
    // so it can never look like exit 0.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = readText(outPath);
    result.errors = readText(errPath);
    return result;
}

std::string PrivateDisplay::start(const std::string& screen) {
    int channel[2];
    if (::pipe(channel) != 0) return "cannot make a pipe for Xvfb";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a killed test run
        ::close(channel[0]);
        const std::string fd = std::to_string(channel[1]);
        // The server's diagnostics are discarded; the child exits with 127 if stderr cannot be
        // reopened or if exec fails.
        if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(channel[1]);
    pid_ = pid;
    // Xvfb writes the display number it chose once it accepts connections; nothing comes when
    // it could not be started (not installed).
    std::string number;
    pollfd waiting{channel[0], POLLIN, 0};
    // Digits are collected until a newline, end of file or 15 seconds without a byte, whichever
    // comes first.
    while (::poll(&waiting, 1, 15000) == 1) {
        char c;
        if (::read(channel[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(channel[0]);
    // With no number, stop() also kills and reaps a server that started but never reported its
    // display.
    if (pid < 0 || number.empty()) {
        stop();
        return "Xvfb did not start (apt-get install xvfb)";
    }
    name_ = ":" + number;
    return {};
}

// Killing and then reaping avoids a zombie; resetting `pid_` makes a second call do nothing.
void PrivateDisplay::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    name_.clear();
}

}  // namespace smudra::integration
