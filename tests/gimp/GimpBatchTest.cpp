// plug-in-smudra inside GIMP: one gimp-console batch loads several pictures, calls the plug-in
// non-interactively on each with a session or a stored mesh, and saves them; every result must
// hold exactly the pixels the smudra command writes for the same picture, session and
// selection. A cancelled session must leave the picture as it was, and a failure must reach
// GIMP's batch log with the plug-in's reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "IntegrationSupport.h"
#include "editor/ImageIO.h"
#include "editor/MeshFile.h"

namespace {

using namespace smudra;
using integration::CommandResult;
using integration::PrivateDisplay;
using integration::ScratchFolder;

constexpr int32_t kWidth = 64, kHeight = 48;
// Selected: the left half, as a hard-edged rectangle (GIMP's and the mask file's agree exactly).
constexpr int32_t kSelectedWidth = 32;

const char* const kWarpSession =
    "wait 100\nkey W\ndrag 476 351 556 351 steps 20 ms 400 @WarpViewClass\nwait 50\nkey Enter\n";
const char* const kEscapeSession = "wait 100\nkey Escape\n";

// A picture of `colours` (1 grey, 3 RGB) channels of the pattern, with a transparency channel
// of pattern values when `alpha`.
std::unique_ptr<editor::Document> picture(int colours, bool alpha) {
    auto document = std::make_unique<editor::Document>();
    document->width = kWidth;
    document->height = kHeight;
    document->imageMode = colours == 3 ? kModeRGBColor : kModeGrayScale;
    document->filterRect = Rect32{0, 0, kHeight, kWidth};
    const int16_t rgb[] = {kChannelRed, kChannelGreen, kChannelBlue};
    const char* const names[] = {"Red", "Green", "Blue"};
    for (int band = 0; band < colours + (alpha ? 1 : 0); ++band) {
        std::vector<uint8_t> plane(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                plane[size_t(y) * kWidth + x] = integration::patternByte(x, y, band % 3);
        const bool isAlpha = band == colours;
        if (isAlpha)  // never fully transparent, yet far from opaque
            for (auto& value : plane) value = static_cast<uint8_t>(40 + value * 215 / 255);
        editor::Channel& channel =
            isAlpha ? document->addChannel(editor::ChannelRole::Transparency, kChannelTransparency,
                                           "Transparency", std::move(plane))
                    : document->addChannel(editor::ChannelRole::Composite,
                                           colours == 3 ? rgb[band] : int16_t(kChannelBlack),
                                           colours == 3 ? names[band] : "Gray", std::move(plane));
        channel.targeted = channel.writable = channel.saved = true;
    }
    return document;
}

std::vector<std::vector<uint8_t>> planesOf(const std::string& path) {
    std::string error;
    auto document = editor::loadDocument(path, error);
    EXPECT_NE(document, nullptr) << error;
    std::vector<std::vector<uint8_t>> planes;
    if (document == nullptr) return planes;
    EXPECT_EQ(document->width, kWidth);
    EXPECT_EQ(document->height, kHeight);
    for (const auto& channel : document->channels) planes.push_back(channel->pixels);
    return planes;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
}

// Script-Fu strings: the scratch paths hold no quotes or backslashes, but check it.
std::string quoted(const std::string& text) {
    EXPECT_EQ(text.find_first_of("\"\\"), std::string::npos) << text;
    return "\"" + text + "\"";
}

struct BatchCase {
    const char* name;
    int colours;
    bool alpha;
    const char* session;  // written as the case's session file; null: none
    bool mesh;            // the stored mesh is passed
    bool selectLeftHalf;
    bool cancelled;  // the session backs out: the picture stays as it was
    // Called with last values: repeats the previous successful call's session and mesh (the
    // session above is what the expected picture is made with).
    bool lastValues = false;
};

class GimpBatch : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(SMUDRA_GIMP_CONSOLE).empty() || !exists(SMUDRA_GIMP_CONSOLE))
            GTEST_SKIP() << "gimp-console-2.10 is not installed (scripts/setup-deps installs it)";
    }

    // The environment every program of the test runs in: private settings, caches and GIMP
    // profile, and no babl cache to write (it costs seconds per GIMP process).
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> env = {
            {"HOME", scratch_.file("home")},
            {"XDG_CONFIG_HOME", scratch_.file("config")},
            {"XDG_CACHE_HOME", scratch_.file("cache")},
            {"GIMP2_DIRECTORY", scratch_.file("gimp-profile")},
            {"BABL_INHIBIT_CACHE", "1"},
            {"LSAN_OPTIONS", std::string("suppressions=") + SMUDRA_LSAN_SUPPRESSIONS},
        };
        return env;
    }

    CommandResult smudra(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = arguments;
        all.insert(all.end(), {"--quiet", "--fresh"});
        return integration::runProgram(SMUDRA_PROGRAM, all, environment(), scratch_);
    }

    // Runs gimp-console on the batch commands, each its own -b, under a timeout: gimp-console
    // never ends without (gimp-quit 0), and exits 0 even when a command failed.
    CommandResult gimp(const std::vector<std::string>& commands, const std::string& display = "") {
        ::mkdir(scratch_.file("home").c_str(), 0700);
        ::mkdir(scratch_.file("plug-ins").c_str(), 0700);
        // GIMP starts the program named like its folder; the link keeps the filter library
        // beside the real program, out of GIMP's plug-in folders.
        ::mkdir(scratch_.file("plug-ins/smudra-gimp").c_str(), 0700);
        EXPECT_EQ(::symlink(SMUDRA_GIMP_PLUGIN, scratch_.file("plug-ins/smudra-gimp/smudra-gimp").c_str()), 0);
        writeText(scratch_.file("gimprc"), "(plug-in-path \"${gimp_dir}/plug-ins:${gimp_plug_in_dir}/plug-ins:" +
                                               scratch_.file("plug-ins") + "\")\n");
        std::vector<std::string> arguments = {"300", SMUDRA_GIMP_CONSOLE, "-i", "-n", "-d", "-f",
                                              "-g", scratch_.file("gimprc")};
        for (const std::string& command : commands) arguments.insert(arguments.end(), {"-b", command});
        arguments.insert(arguments.end(), {"-b", "(gimp-quit 0)"});
        auto env = environment();
        if (!display.empty()) env["DISPLAY"] = display;
        return integration::runProgram("/usr/bin/timeout", arguments, env, scratch_);
    }

    // Loads `input`, calls the plug-in as `call` says (with `image` and `drawable` bound),
    // saves to `output` and closes the picture.
    static std::string loadCallSave(const std::string& input, const std::string& call, const std::string& output) {
        return "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE " + quoted(input) + " " + quoted(input) +
               ")))(drawable (car (gimp-image-get-active-drawable image))))" + call +
               // Colour values under transparency are saved too, so every byte can be compared.
               "(file-png-save2 RUN-NONINTERACTIVE image drawable " + quoted(output) + " " + quoted(output) +
               " 0 9 0 0 0 0 0 0 1)(gimp-image-delete image))";
    }

    ScratchFolder scratch_;
};

TEST_F(GimpBatch, TheFilterInGimpWritesWhatTheCommandWrites) {
    const BatchCase cases[] = {
        {"rgb", 3, false, kWarpSession, false, false, false},
        {"rgb-repeat", 3, false, kWarpSession, false, false, false, true},
        {"rgba", 3, true, kWarpSession, false, false, false},
        {"grey", 1, false, kWarpSession, false, false, false},
        {"grey-alpha", 1, true, kWarpSession, false, false, false},
        {"rgb-selection", 3, false, kWarpSession, false, true, false},
        {"rgba-mesh", 3, true, nullptr, true, false, false},
        {"rgba-escape", 3, true, kEscapeSession, false, false, true},
    };

    // The stored mesh: a warp confirmed with Shift held.
    std::string error;
    ASSERT_TRUE(editor::saveDocument(*picture(3, false), scratch_.file("mesh-source.png"),
                                     editor::FileFormat::Png, error)) << error;
    writeText(scratch_.file("mesh.session"), std::string("key Shift down\n") + kWarpSession);
    const CommandResult made = smudra({scratch_.file("mesh-source.png"), "-o", scratch_.file("mesh-source-out.png"),
                                       "--session", scratch_.file("mesh.session"), "--mesh-out",
                                       scratch_.file("stored.mesh")});
    ASSERT_EQ(made.status, 0) << made.errors;

    std::vector<uint8_t> leftHalf(size_t(kWidth) * kHeight, 0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kSelectedWidth; ++x) leftHalf[size_t(y) * kWidth + x] = 255;
    editor::Document mask;
    mask.width = kWidth;
    mask.height = kHeight;
    mask.imageMode = kModeGrayScale;
    mask.addChannel(editor::ChannelRole::Composite, kChannelBlack, "Gray", leftHalf).saved = true;
    ASSERT_TRUE(editor::saveDocument(mask, scratch_.file("left-half.png"), editor::FileFormat::Png, error)) << error;

    std::vector<std::string> commands;
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const std::string input = scratch_.file(name + ".png");
        ASSERT_TRUE(editor::saveDocument(*picture(c.colours, c.alpha), input, editor::FileFormat::Png, error)) << error;
        const std::string session = c.session ? scratch_.file(name + ".session") : "";
        const std::string passedSession = c.lastValues ? "" : session;
        if (c.session) writeText(session, c.session);
        const std::string mesh = c.mesh ? scratch_.file("stored.mesh") : "";

        std::vector<std::string> arguments = {input, "-o", scratch_.file(name + "-expected.png")};
        if (c.session) arguments.insert(arguments.end(), {"--session", session});
        if (c.mesh) arguments.insert(arguments.end(), {"--mesh-in", mesh});
        if (c.selectLeftHalf) arguments.insert(arguments.end(), {"--selection", scratch_.file("left-half.png")});
        const CommandResult expected = smudra(arguments);
        ASSERT_EQ(expected.status, c.cancelled ? 1 : 0) << expected.errors;

        const std::string output = scratch_.file(name + "-gimp.png");
        std::string call = std::string("(plug-in-smudra ") +
                           (c.lastValues ? "RUN-WITH-LAST-VALS" : "RUN-NONINTERACTIVE") + " image drawable " +
                           quoted(passedSession) + " " + quoted(mesh) + ")";
        // Script-Fu counts a cancelled call as an error; the picture is saved all the same.
        if (c.cancelled) call = "(catch #f " + call + ")";
        if (c.selectLeftHalf)
            // With a channel of the image too: offered to the filter's freeze list, not changed.
            call = "(gimp-image-select-rectangle image CHANNEL-OP-REPLACE 0 0 " + std::to_string(kSelectedWidth) +
                   " " + std::to_string(kHeight) + ")"
                   "(gimp-image-insert-channel image (car (gimp-channel-new image 20 10 \"Sky mask\" 50 '(0 0 0)))"
                   " 0 0)" + call;
        commands.push_back(loadCallSave(input, call, output));
    }
    // A failure: a session file that is not there reaches GIMP as an error with the reason.
    const std::string missing = scratch_.file("missing.session");
    commands.push_back(loadCallSave(scratch_.file("rgb.png"),
                                    "(plug-in-smudra RUN-NONINTERACTIVE image drawable " + quoted(missing) + " \"\")",
                                    scratch_.file("missing-gimp.png")));

    // A layer group has no pixels of its own: refused before the filter's window opens.
    commands.push_back("(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE " + quoted(scratch_.file("rgb.png")) +
                       " " + quoted(scratch_.file("rgb.png")) + ")))(group (car (gimp-layer-group-new image))))"
                       "(gimp-image-insert-layer image group 0 -1)"
                       "(plug-in-smudra RUN-NONINTERACTIVE image group " + quoted(scratch_.file("rgb.session")) +
                       " \"\"))");

    // A mesh the filter refuses (one node pushed far beyond the picture) fails the call with the
    // reason and leaves the image as it was: no undo step, so it is not dirty either.
    editor::MeshGrid refused;
    ASSERT_TRUE(editor::readMeshFile(scratch_.file("stored.mesh"), refused, error)) << error;
    refused.nodes[0] = -100000.0f;
    ASSERT_TRUE(editor::writeMeshFile(scratch_.file("refused.mesh"), refused, error)) << error;
    commands.push_back("(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE " + quoted(scratch_.file("rgb.png")) +
                       " " + quoted(scratch_.file("rgb.png")) + ")))(drawable (car (gimp-image-get-active-drawable "
                       "image))))(gimp-image-clean-all image)(catch #f (plug-in-smudra RUN-NONINTERACTIVE image drawable \"\" " +
                       quoted(scratch_.file("refused.mesh")) + "))(gimp-message (if (= 0 (car (gimp-image-is-dirty "
                       "image))) \"refused mesh: image clean\" \"refused mesh: image dirty\")))");

    const CommandResult run = gimp(commands);
    const std::string log = run.output + run.errors;
    // The plug-in process's faults show only in GIMP's log (under the sanitizers, or a crash
    // after the result was merged).
    for (const char* fault : {"Sanitizer", "runtime error", "crashed"})
        EXPECT_EQ(log.find(fault), std::string::npos) << log;
    ASSERT_EQ(run.status, 0) << log;  // 124: the timeout ended GIMP
    // Exactly two commands failed, each with its reason: the missing session and the group.
    const std::string failed = "batch command experienced an execution error";
    const size_t first = log.find(failed);
    ASSERT_NE(first, std::string::npos) << log;
    const size_t second = log.find(failed, first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.find(failed, second + 1), std::string::npos) << log;
    EXPECT_NE(log.find(missing, first), std::string::npos) << log;
    EXPECT_NE(log.find("a layer group has no pixels of its own", second), std::string::npos) << log;
    EXPECT_FALSE(exists(scratch_.file("missing-gimp.png")));
    EXPECT_NE(log.find("cancelled; nothing written"), std::string::npos) << log;
    EXPECT_NE(log.find("the filter refuses such a mesh"), std::string::npos) << log;
    EXPECT_NE(log.find("refused mesh: image clean"), std::string::npos) << log;

    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const std::string output = scratch_.file(name + "-gimp.png");
        ASSERT_TRUE(exists(output)) << log;
        const auto written = planesOf(output);
        const auto input = planesOf(scratch_.file(name + ".png"));
        ASSERT_EQ(written.size(), size_t(c.colours + (c.alpha ? 1 : 0)));
        if (c.cancelled) {
            EXPECT_EQ(written, input);
            continue;
        }
        const auto expected = planesOf(scratch_.file(name + "-expected.png"));
        ASSERT_EQ(expected.size(), written.size());
        // The run really distorted the picture, so the comparison means something.
        EXPECT_NE(expected, input);
        for (size_t band = 0; band < written.size(); ++band) EXPECT_EQ(written[band], expected[band]) << "band " << band;
    }
}

// The interactive call opens the filter's window over GIMP on a real X display (an Xvfb of our
// own); a stored mesh and a session given to it play in that window. A brush stroke on a real
// display depends on timing, so the window confirms a stored mesh (Shift held as the filter
// starts), which must come out exactly as the smudra command applies it.
class GimpOnDisplay : public GimpBatch {
protected:
    static void SetUpTestSuite() {
        skipReason_ = xserver_.start();
        display_ = xserver_.name();
    }
    static void TearDownTestSuite() { xserver_.stop(); }
    void SetUp() override {
        GimpBatch::SetUp();
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    }

    static inline PrivateDisplay xserver_;
    static inline std::string display_;
    static inline std::string skipReason_;
};

TEST_F(GimpOnDisplay, TheInteractiveCallShowsTheWindowAndAppliesWhatIsConfirmedThere) {
    std::string error;
    const std::string input = scratch_.file("in.png");
    ASSERT_TRUE(editor::saveDocument(*picture(3, true), input, editor::FileFormat::Png, error)) << error;
    writeText(scratch_.file("mesh.session"), std::string("key Shift down\n") + kWarpSession);
    const CommandResult made = smudra({input, "-o", scratch_.file("mesh-source-out.png"), "--session",
                                       scratch_.file("mesh.session"), "--mesh-out", scratch_.file("stored.mesh")});
    ASSERT_EQ(made.status, 0) << made.errors;
    writeText(scratch_.file("ok.session"), "wait 100\nkey Enter\n");
    const CommandResult expected = smudra({input, "-o", scratch_.file("expected.png"), "--session",
                                           scratch_.file("ok.session"), "--mesh-in", scratch_.file("stored.mesh")});
    ASSERT_EQ(expected.status, 0) << expected.errors;

    const CommandResult run =
        gimp({loadCallSave(input,
                           "(plug-in-smudra RUN-INTERACTIVE image drawable " + quoted(scratch_.file("ok.session")) +
                               " " + quoted(scratch_.file("stored.mesh")) + ")",
                           scratch_.file("gimp.png"))},
             display_);
    const std::string log = run.output + run.errors;
    // The plug-in process's faults show only in GIMP's log (under the sanitizers, or a crash
    // after the result was merged).
    for (const char* fault : {"Sanitizer", "runtime error", "crashed"})
        EXPECT_EQ(log.find(fault), std::string::npos) << log;
    ASSERT_EQ(run.status, 0) << log;
    EXPECT_EQ(log.find("batch command experienced"), std::string::npos) << log;
    ASSERT_TRUE(exists(scratch_.file("gimp.png"))) << log;
    const auto written = planesOf(scratch_.file("gimp.png"));
    EXPECT_NE(written, planesOf(input));
    EXPECT_EQ(written, planesOf(scratch_.file("expected.png")));
}

}  // namespace
