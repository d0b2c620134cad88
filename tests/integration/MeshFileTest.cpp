// Named mesh files with the real filter: a mesh made in one run and stored with --mesh-out
// warps a second picture of the same size the same way under --mesh-in (applied in batch), a
// picture whose preview takes another grid is refused with its message, and runs whose input
// did not all happen write nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "editor/ImageIO.h"
#include "editor/MeshFile.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

struct MeshFileTest : ::testing::Test {
    ScratchFolder scratch;
    std::map<std::string, std::string> environment{{"XDG_CACHE_HOME", scratch.file("cache")},
                                                   {"XDG_CONFIG_HOME", scratch.file("config")}};

    // Saves a picture whose bands are the pattern's, turned by `rotate` places (R,G,B → G,B,R).
    std::string picture(const std::string& name, std::int32_t width, std::int32_t height, int rotate = 0) {
        auto document = patternDocument(width, height);
        auto planes = compositePlanes(*document);
        for (int band = 0; band < 3; ++band)
            document->channelsWithRole(editor::ChannelRole::Composite)[band]->pixels = planes[(band + rotate) % 3];
        std::string error;
        EXPECT_TRUE(editor::saveDocument(*document, scratch.file(name), editor::FileFormat::Png, error)) << error;
        return scratch.file(name);
    }
    std::vector<std::vector<std::uint8_t>> planesOf(const std::string& path) {
        std::string error;
        auto document = editor::loadDocument(path, error);
        EXPECT_NE(document, nullptr) << error;
        return document ? compositePlanes(*document) : std::vector<std::vector<std::uint8_t>>{};
    }
    std::string session(const std::string& name, const std::string& text) {
        std::ofstream(scratch.file(name)) << text;
        return scratch.file(name);
    }
    CommandResult run(std::vector<std::string> arguments) {
        arguments.push_back("--quiet");
        return runProgram(SMUDRA_PROGRAM, arguments, environment, scratch);
    }
    // A run whose dialog is confirmed with Enter, as a user keeping the picture would.
    CommandResult confirmed(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--session", session("confirm.session", "wait 100\nkey Enter\n")});
        return run(std::move(arguments));
    }
};

TEST_F(MeshFileTest, AStoredMeshWarpsAnotherPictureOfTheSameSizeAlike) {
    const std::string first = picture("first.png", 64, 48);
    const std::string second = picture("second.png", 64, 48, 1);
    // A hand-made grid moving every node by (8, -4) preview pixels: the 64 x 48 picture is
    // shown 4 times enlarged on a 65 x 49 grid, so the picture moves 2 pixels right and 1 up.
    // Applied in batch it is also kept (Shift is held to the end), and --mesh-out stores it.
    editor::MeshGrid handMade;
    handMade.gridWidth = 65;
    handMade.gridHeight = 49;
    for (int node = 0; node < 65 * 49; ++node) handMade.nodes.insert(handMade.nodes.end(), {8.0f, -4.0f});
    std::string error;
    ASSERT_TRUE(editor::writeMeshFile(scratch.file("hand.smudramesh"), handMade, error)) << error;
    const std::string mesh = scratch.file("stored.smudramesh");
    const CommandResult made = confirmed({first, "-o", scratch.file("first-out.png"), "--mesh-in",
                                    scratch.file("hand.smudramesh"), "--mesh-out", mesh});
    ASSERT_EQ(made.status, 0) << made.errors;
    const auto firstOut = planesOf(scratch.file("first-out.png"));
    // The filter's guard pulls the top row and the right edge's nodes back into the 256 x 192
    // preview, so those cells are stretched rather than shifted: compare them as written.
    auto expected = shiftedPlanes(planesOf(first), 64, 48, Area{0, 0, 64, 48}, 2, -1);
    takeGuardedBorder(expected, firstOut, 64, Area{0, 0, 64, 48}, 4, 4);
    EXPECT_EQ(firstOut, expected);
    editor::MeshGrid stored;
    ASSERT_TRUE(editor::readMeshFile(mesh, stored, error)) << error;
    // What is stored is the grid the filter held: the hand-made one, guarded.
    const std::vector<std::uint8_t> guarded = guardedMeshFileBytes(65, 49, 8.0f, -4.0f, 256, 192);
    std::vector<float> guardedNodes(static_cast<std::size_t>(65) * 49 * 2);
    std::memcpy(guardedNodes.data(), guarded.data() + 12, guardedNodes.size() * sizeof(float));
    EXPECT_EQ(stored.nodes, guardedNodes);
    // The user's own temporary file is neither made nor replaced by the hand-off.
    EXPECT_FALSE(std::filesystem::exists(meshFilePath(scratch.file("cache"))));

    // Applied in batch (no session, no screen) to the first picture and to the second.
    const CommandResult again = confirmed({first, "-o", scratch.file("again.png"), "--mesh-in", mesh});
    ASSERT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(planesOf(scratch.file("again.png")), firstOut);
    const CommandResult other = confirmed({second, "-o", scratch.file("second-out.png"), "--mesh-in", mesh});
    ASSERT_EQ(other.status, 0) << other.errors;
    const auto secondOut = planesOf(scratch.file("second-out.png"));
    ASSERT_EQ(secondOut.size(), 3u);
    for (int band = 0; band < 3; ++band) EXPECT_EQ(secondOut[band], firstOut[(band + 1) % 3]) << "band " << band;

    // A picture whose preview takes another grid is refused with the sizes, and nothing is
    // written.
    const std::string larger = picture("larger.png", 80, 60);
    const CommandResult misfit = confirmed({larger, "-o", scratch.file("larger-out.png"), "--mesh-in", mesh});
    EXPECT_EQ(misfit.status, 3) << misfit.errors;
    EXPECT_NE(misfit.errors.find("grid, but this picture's preview takes"), std::string::npos) << misfit.errors;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("larger-out.png")));

    // A damaged mesh file is refused before the filter runs.
    auto bytes = fileBytes(mesh);
    bytes[bytes.size() / 2] ^= 0x40;
    std::ofstream(scratch.file("damaged.smudramesh"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const CommandResult damaged =
        confirmed({first, "-o", scratch.file("damaged-out.png"), "--mesh-in", scratch.file("damaged.smudramesh")});
    EXPECT_EQ(damaged.status, 2) << damaged.errors;
    EXPECT_NE(damaged.errors.find("checksum"), std::string::npos) << damaged.errors;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("damaged-out.png")));
}

// Asking for the mesh file is asking to keep the mesh: it is stored however OK was given,
// with no Shift held, and it applies to the picture exactly as the run that made it did. The
// filter's own temporary slot keeps its Shift rule and is left alone.
TEST_F(MeshFileTest, TheConfirmedMeshIsStoredWhicheverWayOkWasGiven) {
    const std::string in = picture("in.png", 64, 48);
    const struct {
        const char* name;
        const char* confirm;
    } cases[] = {{"Enter", "key Enter\n"}, {"a click on OK", "click @#1\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mesh = scratch.file("kept.smudramesh");
        std::filesystem::remove(mesh);
        const std::string stroke = std::string("wait 100\nkey W\ndrag 20 24 40 24.5 steps 20 ms 400 @image\nwait 50\n") + c.confirm;
        const CommandResult made = run({in, "-o", scratch.file("made.png"), "--session", session("stroke.session", stroke),
                                        "--mesh-out", mesh, "--fresh"});
        ASSERT_EQ(made.status, 0) << made.errors;
        editor::MeshGrid kept;
        std::string error;
        ASSERT_TRUE(editor::readMeshFile(mesh, kept, error)) << error;
        EXPECT_NE(kept.nodes, std::vector<float>(kept.nodes.size(), 0.0f)) << "the stroke is in the mesh";
        EXPECT_FALSE(std::filesystem::exists(meshFilePath(scratch.file("cache"))));

        const CommandResult applied = run({in, "-o", scratch.file("applied.png"), "--mesh-in", mesh});
        ASSERT_EQ(applied.status, 0) << applied.errors;
        EXPECT_NE(planesOf(scratch.file("made.png")), planesOf(in));
        EXPECT_EQ(planesOf(scratch.file("applied.png")), planesOf(scratch.file("made.png")));
    }
}

// The filter lays its grid over the preview picture, whose sides are raised to whole 4-pixel
// cells; a preview side that is not a multiple of 4 gives one node more than its own length
// would. A mesh the filter stored is taken back on the same picture and warps it as the run
// that made it did, and a grid sized from the preview's unraised length is refused, never
// "saved" with the picture unchanged.
TEST_F(MeshFileTest, TheGridTheFilterStoresIsTheGridItTakes) {
    const struct {
        std::int32_t width, height;
        std::int32_t gridWidth, gridHeight;    // the filter's own grid
        std::int32_t shortWidth, shortHeight;  // the preview's length / 4 + 1, too short
    } cases[] = {
        {62, 47, 65, 49, 63, 48},          // enlarged 4 times: 248 x 188 on a 256 x 192 picture
        {2001, 1333, 252, 168, 251, 167},  // halved: 1001 x 667 on a 1004 x 668 picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string in = picture("in.png", c.width, c.height);
        const std::string mesh = scratch.file("kept.smudramesh");
        std::filesystem::remove(mesh);
        const std::string stroke = "wait 100\nkey W\ndrag 20 24 40 24.5 steps 20 ms 400 @image\nwait 50\nkey Enter\n";
        const CommandResult made = run({in, "-o", scratch.file("made.png"), "--session", session("stroke.session", stroke),
                                        "--mesh-out", mesh, "--fresh"});
        ASSERT_EQ(made.status, 0) << made.errors;
        editor::MeshGrid kept;
        std::string error;
        ASSERT_TRUE(editor::readMeshFile(mesh, kept, error)) << error;
        EXPECT_EQ(kept.gridWidth, c.gridWidth);
        EXPECT_EQ(kept.gridHeight, c.gridHeight);

        const CommandResult applied = run({in, "-o", scratch.file("applied.png"), "--mesh-in", mesh});
        EXPECT_EQ(applied.status, 0) << applied.errors;
        EXPECT_NE(planesOf(scratch.file("made.png")), planesOf(in));
        EXPECT_EQ(fileBytes(scratch.file("applied.png")), fileBytes(scratch.file("made.png")));

        // A grid sized from the preview's own length, one node short each way, is refused
        // before the filter runs.
        editor::MeshGrid shortGrid;
        shortGrid.gridWidth = c.shortWidth;
        shortGrid.gridHeight = c.shortHeight;
        shortGrid.nodes.assign(std::size_t(c.shortWidth) * std::size_t(c.shortHeight) * 2, 0.0f);
        shortGrid.nodes[0] = 2.0f;
        ASSERT_TRUE(editor::writeMeshFile(scratch.file("short.smudramesh"), shortGrid, error)) << error;
        const std::string out = scratch.file("short-out.png");
        std::filesystem::remove(out);
        const CommandResult refused = run({in, "-o", out, "--mesh-in", scratch.file("short.smudramesh")});
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.errors.find("grid, but this picture's preview takes " + std::to_string(c.gridWidth) + " x " +
                                      std::to_string(c.gridHeight)),
                  std::string::npos)
            << refused.errors;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The filter throws away a stored grid that shows a source position further outside the
// picture than any brush can move it, and starts from rest. Such a mesh must end the run
// refused, in batch and in a session alike, never as the picture saved unchanged.
TEST_F(MeshFileTest, AMeshTheFilterRefusesEndsTheRunRefused) {
    const std::string in = picture("in.png", 64, 48);
    const std::string out = scratch.file("out.png");
    const struct Case {
        const char* name;
        int node;
        float dx, dy;
        const char* session;  // "" for batch
    } cases[] = {
        {"the first node far to the left, in batch", 0, -300.0f, 0.0f, ""},
        {"the first node far to the left, in a session", 0, -300.0f, 0.0f, "wait 100\nkey Enter\n"},
        {"the last node far below, in batch", 65 * 49 - 1, 0.0f, 400.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor::MeshGrid mesh;
        mesh.gridWidth = 65;
        mesh.gridHeight = 49;
        mesh.nodes.assign(std::size_t{65} * 49 * 2, 0.0f);
        mesh.nodes[2 * std::size_t(c.node)] = c.dx;
        mesh.nodes[2 * std::size_t(c.node) + 1] = c.dy;
        std::string error;
        ASSERT_TRUE(editor::writeMeshFile(scratch.file("bad.smudramesh"), mesh, error)) << error;
        std::vector<std::string> arguments{in, "-o", out, "--mesh-in", scratch.file("bad.smudramesh")};
        if (*c.session != '\0') arguments.insert(arguments.end(), {"--session", session("bad.session", c.session)});
        else arguments.push_back("--headless");
        const CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 3) << result.errors;
        EXPECT_NE(result.errors.find("the filter refuses such a mesh"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find("saved"), std::string::npos) << result.errors;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// How the dialog ends decides what is written: OK applies the stored distortion, Escape and the
// close box cancel and write nothing, and the close box with Alt held resets the distortion
// and leaves the dialog open, so the OK after it writes the picture unchanged.
TEST_F(MeshFileTest, TheWayTheDialogEndsDecidesWhatIsWritten) {
    const std::string in = picture("in.png", 64, 48);
    editor::MeshGrid shifted;
    shifted.gridWidth = 65;
    shifted.gridHeight = 49;
    for (int node = 0; node < 65 * 49; ++node) shifted.nodes.insert(shifted.nodes.end(), {8.0f, -4.0f});
    std::string error;
    ASSERT_TRUE(editor::writeMeshFile(scratch.file("shift.smudramesh"), shifted, error)) << error;
    const auto original = planesOf(in);
    const struct {
        const char* name;
        const char* session;
        int status;
        bool written;
        bool changed;
    } cases[] = {
        {"OK", "wait 100\nkey Enter\n", 0, true, true},
        {"Escape", "wait 100\nkey Escape\n", 1, false, false},
        {"the close box", "wait 100\nclose\n", 1, false, false},
        {"the close box with Alt, then OK", "wait 100\nkey Alt down\nwait 50\nclose\nwait 50\nkey Alt up\nwait 50\nkey Enter\n",
         0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = scratch.file("out.png");
        std::filesystem::remove(out);
        const CommandResult result = run({in, "-o", out, "--mesh-in", scratch.file("shift.smudramesh"), "--session",
                                          session("end.session", c.session)});
        EXPECT_EQ(result.status, c.status) << result.errors;
        ASSERT_EQ(std::filesystem::exists(out), c.written);
        if (c.written) {
            EXPECT_EQ(planesOf(out) != original, c.changed);
        }
    }
}

TEST_F(MeshFileTest, RunsThatDidNotGetTheirInputWriteNothing) {
    const std::string in = picture("in.png", 64, 48);
    const std::string out = scratch.file("out.png");
    const struct Case {
        const char* name;
        const char* session;  // "" for none
        const char* says;
    } cases[] = {
        {"no screen and no session", "", "could not take input"},
        // Escape closes the dialog, so the stroke after it is never played (before the dialog
        // exists, nothing is played and the Escape line is the first one reported).
        {"a stroke after the dialog closed", "wait 20\nkey Escape\nwait 20\ndrag 60 60 90 90 @WarpViewClass\n",
         "the filter closed before this line was played"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{in, "-o", out};
        if (*c.session != '\0') arguments.insert(arguments.end(), {"--session", session("run.session", c.session)});
        else arguments.push_back("--headless");
        const CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 3) << result.errors;
        EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        EXPECT_FALSE(std::filesystem::exists(out));
    }

    // OK with Shift held keeps the mesh; where its folder cannot be made the filter says so in a
    // message box, which the session does not answer. That message is what the user needs.
    std::ofstream(scratch.file("cache-file")) << "not a folder";
    environment["XDG_CACHE_HOME"] = scratch.file("cache-file");
    const CommandResult unanswered =
        run({in, "-o", out, "--session", session("keep.session", "key Shift down\nwait 100\nkey Enter\n")});
    EXPECT_EQ(unanswered.status, 3) << unanswered.errors;
    EXPECT_NE(unanswered.errors.find("the filter's message waited for an answer: Tänjverk: Nätet kunde inte sparas."),
              std::string::npos)
        << unanswered.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace smudra::integration
