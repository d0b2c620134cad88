// Test helpers: scratch folders, images through libvips, running the program.
#include "tests/editor/TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <vips/vips8>

#include "editor/ImageIO.h"

// Declared here so runProgram can walk the process environment and copy it into the child's
// environment.
extern char** environ;

namespace smudra::editor::testing {

// mkdtemp creates the folder and overwrites the XXXXXX in pattern in place, so pattern then holds
// the created path.
ScratchFolder::ScratchFolder() {
    std::string pattern = ::testing::TempDir() + "smudra-editor-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
// simply left behind.
ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Sorted so that tests can compare the list no matter what order the directory yields.
    std::sort(names.begin(), names.end());
    return names;
}

void writeImage(const std::string& path, int width, int height, int bands, Kind kind,
                const std::function<uint8_t(int, int, int)>& value, const std::vector<uint8_t>& icc) {
    initImageLibrary();
    // Lab needs four stored bands even though value fills only `bands` of them. For a 2 x 1 Lab
    // image with bands 3, the buffer is 8 bytes, and pixel 1's bytes sit at 4 to 6 while byte 7
    // stays 0.
    const int stored = kind == Kind::Lab ? 4 : bands;
    std::vector<uint8_t> bytes(size_t(width) * height * stored, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b) bytes[(size_t(y) * width + x) * stored + b] = value(x, y, b);
    // The memory_copy variant copies the buffer, so the image does not depend on the local vector.
    vips::VImage image(vips_image_new_from_memory_copy(bytes.data(), bytes.size(), width, height,
                                                      stored, VIPS_FORMAT_UCHAR));
    VipsInterpretation interpretation = VIPS_INTERPRETATION_sRGB;
    if (kind == Kind::Grey) interpretation = VIPS_INTERPRETATION_B_W;
    if (kind == Kind::Cmyk) interpretation = VIPS_INTERPRETATION_CMYK;
    if (kind == Kind::Lab) {
        image = image.copy(vips::VImage::option()
                               ->set("coding", VIPS_CODING_LABQ)
                               ->set("interpretation", VIPS_INTERPRETATION_LABQ));
    } else {
        image = image.copy(vips::VImage::option()->set("interpretation", interpretation));
    }
    // The profile is attached only when the caller gives one.
    if (!icc.empty())
        vips_image_set_blob_copy(image.get_image(), "icc-profile-data", icc.data(), icc.size());
    // libvips picks the file format from the extension of path.
    image.write_to_file(path.c_str());
}

Raster readImage(const std::string& path) {
    initImageLibrary();
    vips::VImage image = vips::VImage::new_from_file(path.c_str());
    Raster raster;
    raster.width = image.width();
    raster.height = image.height();
    raster.bands = image.bands();
    size_t size = 0;
    // The returned buffer belongs to the caller; it is copied into the Raster before g_free
    // releases it.
    void* memory = image.write_to_memory(&size);
    raster.bytes.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    g_free(memory);
    return raster;
}

std::vector<uint8_t> iccOf(const std::string& path) {
    initImageLibrary();
    vips::VImage image = vips::VImage::new_from_file(path.c_str());
    // A get_typeof of 0 means the image has no profile field, which gives an empty vector.
    if (image.get_typeof("icc-profile-data") == 0) return {};
    size_t size = 0;
    // The blob stays owned by the image, so it is copied out while the image is still alive.
    const auto* data = static_cast<const uint8_t*>(image.get_blob("icc-profile-data", &size));
    return std::vector<uint8_t>(data, data + size);
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string fileText(const std::string& path) {
    const auto bytes = fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

CommandResult runSmudra(const ScratchFolder& scratch, const std::vector<std::string>& arguments,
                        std::map<std::string, std::string> environment) {
    return runSmudraWith(scratch, arguments, std::move(environment), nullptr);
}

namespace {

// Starts the program; with a user, the child takes that user and group before it runs.
CommandResult runProgram(const ScratchFolder& scratch, const std::vector<std::string>& arguments,
                         std::map<std::string, std::string> environment,
                         const std::function<void(int pid)>& whileRunning, const uid_t* user, const gid_t* group) {
    // Unless the test sets it, the program's configuration folder points into the scratch folder,
    // so settings from the user running the tests are not read.
    if (environment.count("XDG_CONFIG_HOME") == 0) environment["XDG_CONFIG_HOME"] = scratch.file("config");
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        // Splitting at the first '=' keeps any later '=' in the value. The test's entries are
        // merged last, so they replace inherited ones.
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // The fixture's switches come only from the test.
    merged.erase("SMUDRA_FIXTURE_ACTION");
    merged.erase("SMUDRA_FIXTURE_REPORT");
    for (const auto& [key, value] : environment) merged[key] = value;
    std::vector<std::string> envText;
    for (const auto& [key, value] : merged) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    // envp and argv point into envText and argvText, which must stay alive until the spawn or
    // execve has happened.
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> argvText{SMUDRA_PROGRAM};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argvText) argv.push_back(text.data());
    argv.push_back(nullptr);

    // The capture files sit beside the scratch folder rather than inside it, so entries() never
    // lists them; for folder F they are F.stderr and F.stderr.out.
    const std::string errorsPath = scratch.path() + "/../" +
                                   std::filesystem::path(scratch.path()).filename().string() + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string outputPath = errorsPath + ".out";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    CommandResult result;
    bool started = false;
    if (user == nullptr) {
        started = posix_spawn(&child, SMUDRA_PROGRAM, &actions, nullptr, argv.data(), envp.data()) == 0;
    } else {
        // The child changes groups before the user, because once setuid drops root it can no
        // longer call setgroups or setgid. A setup failure exits with 126, and an execve that
        // returns exits with 127.
        child = fork();
        if (child == 0) {
            const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (errors < 0 || output < 0 || dup2(errors, STDERR_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
                setgroups(0, nullptr) != 0 || setgid(*group) != 0 || setuid(*user) != 0)
                _exit(126);
            execve(SMUDRA_PROGRAM, argv.data(), envp.data());
            _exit(127);
        }
        started = child > 0;
    }
    if (started) {
        // The callback runs while the child is alive and before the wait, so it can act on the
        // running process by pid.
        if (whileRunning) whileRunning(child);
        int status = 0;
        waitpid(child, &status, 0);
        // A death by signal is reported as 128 plus the signal number, so SIGKILL gives 137. If
        // the start failed, status stays -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.errors = fileText(errorsPath);
    result.output = fileText(outputPath);
    // Both capture files are read and then deleted, so a later run with the same scratch folder
    // starts with empty files.
    std::remove(errorsPath.c_str());
    std::remove(outputPath.c_str());
    return result;
}

}  // namespace

CommandResult runSmudraWith(const ScratchFolder& scratch, const std::vector<std::string>& arguments,
                            std::map<std::string, std::string> environment,
                            const std::function<void(int pid)>& whileRunning) {
    return runProgram(scratch, arguments, std::move(environment), whileRunning, nullptr, nullptr);
}

CommandResult runSmudraAs(const ScratchFolder& scratch, unsigned user, unsigned group,
                          const std::vector<std::string>& arguments, std::map<std::string, std::string> environment) {
    const uid_t asUser = user;
    const gid_t asGroup = group;
    // The ids are passed as pointers to locals that outlive the call; no callback is used here.
    return runProgram(scratch, arguments, std::move(environment), nullptr, &asUser, &asGroup);
}

}  // namespace smudra::editor::testing
