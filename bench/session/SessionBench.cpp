// A whole batch session against a plain copy of the same file: the smudra command opens a
// 24-megapixel JPEG, plays a session (ten strokes and OK, OK alone, or a stored swirl mesh
// applied without a window) and writes a JPEG; the
// peer is libvips loading and saving the same JPEG, which is what `vips copy` does, without
// its process start. Run with: build-bench/bin/bench_session
#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;  // 24 megapixels

// A scratch folder with the input picture, made once for every benchmark of the run.
const std::string& inputPicture() {
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "smudra-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        // Smooth gradients with a fine grid: neither trivial to compress nor noise.
        vips::VImage xy = vips::VImage::xyz(kWidth, kHeight);
        vips::VImage x = xy[0], y = xy[1];
        vips::VImage red = x * (255.0 / kWidth);
        vips::VImage green = y * (255.0 / kHeight);
        vips::VImage blue = ((x + y) % 64) * 4;
        vips::VImage picture = red.bandjoin(green).bandjoin(blue).cast(VIPS_FORMAT_UCHAR).copy(
            vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        const std::string file = folder + "/input.jpg";
        picture.jpegsave(file.c_str(), vips::VImage::option()->set("Q", 90));
        return file;
    }();
    return path;
}

std::string beside(const std::string& file, const std::string& name) {
    return std::filesystem::path(file).parent_path().string() + "/" + name;
}

// Runs smudra on the input with the session file at `sessionPath`; its stored mesh lives in
// the scratch folder's cache.
int runSmudraWith(const std::string& sessionPath) {
    const std::string input = inputPicture();
    const std::string output = beside(input, "smudra-out.jpg");
    std::string config = "XDG_CONFIG_HOME=" + beside(input, "config");
    std::string cache = "XDG_CACHE_HOME=" + beside(input, "cache");
    std::vector<std::string> arguments = {SMUDRA_PROGRAM, input, "-o", output, "--session", sessionPath,
                                          "--fresh", "--quiet"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    envp.push_back(config.data());
    envp.push_back(cache.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string errors = beside(input, "smudra.err");
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, SMUDRA_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runSmudra(const std::string& session) { return runSmudraWith(std::string(SESSION_FOLDER) + "/" + session); }

int runProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void smudraSession(benchmark::State& state, const char* session) {
    inputPicture();  // made before the clock runs
    for (auto _ : state) {
        const int status = runSmudra(session);
        if (status != 0) {
            std::ifstream errors(beside(inputPicture(), "smudra.err"));
            std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
            state.SkipWithError(("smudra ended with status " + std::to_string(status) + ": " + text).c_str());
            break;
        }
    }
}

// The batch apply of a stored mesh: with Shift held from the start, the filter reads its
// stored mesh and applies it without a window. A first run stores the resting mesh, the demo's
// helper makes it a swirl, then every timed run applies that swirl to the whole picture.
// `turn` is the swirl's angle at its centre in radians: the demo's 2.2 squeezes many cells
// into filtered samples; 0.9, the angle of bench_imaging's swirl, far fewer.
void storedSwirl(benchmark::State& state, const char* turn) {
    const std::string input = inputPicture();
    const std::string shift = beside(input, "shift.session");
    {
        std::ofstream file(shift);
        file << "key shift down\nwait 100\nkey Enter\n";
    }
    std::filesystem::create_directories(beside(input, "cache"));
    std::filesystem::permissions(beside(input, "cache"), std::filesystem::perms::owner_all);
    const std::string mesh = beside(input, "cache") + "/smudra/Smudra.tmp";
    std::filesystem::remove(mesh);
    if (runSmudraWith(shift) != 0 || runProgram({SMUDRA_SWIRLMESH, "swirl", mesh, turn}) != 0) {
        state.SkipWithError("the stored swirl mesh could not be made");
        return;
    }
    for (auto _ : state) {
        if (runSmudraWith(shift) != 0) {
            state.SkipWithError("smudra failed on the stored mesh");
            break;
        }
    }
    std::filesystem::remove(mesh);
}

// `vips copy` as it runs by default (JPEG quality 75), and at the quality `smudra` saves a JPEG
// with (92), which costs the encoder more: the fair peer for the whole command.
void vipsCopy(benchmark::State& state, const char* saveOptions) {
    const std::string input = inputPicture();
    const std::string output = beside(input, "vips-out.jpg") + saveOptions;
    for (auto _ : state) {
        vips::VImage picture =
            vips::VImage::new_from_file(input.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        picture.write_to_file(output.c_str());
    }
}

BENCHMARK_CAPTURE(vipsCopy, default_quality, "")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(vipsCopy, smudras_quality_92, "[Q=92]")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(smudraSession, confirm_only, "confirm.session")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(smudraSession, ten_strokes, "ten-strokes.session")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(storedSwirl, demo_2_2_rad, "2.2")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(storedSwirl, mild_0_9_rad, "0.9")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(inputPicture()).parent_path(), ignored);
    return 0;
}
