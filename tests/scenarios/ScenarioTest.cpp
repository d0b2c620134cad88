// What a person does in the filter's window, end to end: each scenario plays a session file of
// sessions/ through the smudra command and the real plug-in, headless, and checks what the user
// would see afterwards: the exit status, whether the output file exists, and its pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/CommandLine.h"
#include "editor/ImageIO.h"
#include "editor/MeshFile.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

std::string sessionFile(const std::string& name) { return std::string(SCENARIO_SESSIONS) + "/" + name; }

using Planes = std::vector<std::vector<std::uint8_t>>;

struct ScenarioTest : ::testing::Test {
    ScratchFolder scratch;
    // The C locale: the dialog speaks its own Swedish whatever the machine's language.
    std::map<std::string, std::string> environment{{"XDG_CACHE_HOME", scratch.file("cache")},
                                                   {"XDG_CONFIG_HOME", scratch.file("config")},
                                                   {"LANGUAGE", ""},
                                                   {"LC_ALL", ""},
                                                   {"LC_MESSAGES", ""},
                                                   {"LANG", "C"}};

    std::string save(const editor::Document& document, const std::string& name, editor::FileFormat format) {
        std::string error;
        EXPECT_TRUE(editor::saveDocument(document, scratch.file(name), format, error)) << error;
        return scratch.file(name);
    }
    std::string patternPicture(const std::string& name = "in.png") {
        return save(*patternDocument(64, 48), name, editor::FileFormat::Png);
    }
    Planes planesOf(const std::string& path) {
        std::string error;
        auto document = editor::loadDocument(path, error);
        EXPECT_NE(document, nullptr) << error;
        return document ? compositePlanes(*document) : Planes{};
    }
    std::string bytesOf(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // Plays `session` on `input`, writing `output` (removed first, so a stale file never counts).
    CommandResult play(const std::string& input, const std::string& output, const std::string& session,
                       std::vector<std::string> extra = {}) {
        std::filesystem::remove(output);
        std::vector<std::string> arguments = {input, "-o", output, "--session", sessionFile(session), "--quiet"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runProgram(SMUDRA_PROGRAM, arguments, environment, scratch);
    }
    // A mesh file moving every node of the 64 x 48 picture's 65 x 49 grid by (8, -4) preview
    // pixels: the picture is shown four times enlarged, so it moves two pixels right, one up.
    std::string shiftMesh() {
        editor::MeshGrid grid;
        grid.gridWidth = 65;
        grid.gridHeight = 49;
        for (int node = 0; node < 65 * 49; ++node) grid.nodes.insert(grid.nodes.end(), {8.0f, -4.0f});
        std::string error;
        EXPECT_TRUE(editor::writeMeshFile(scratch.file("shift.smudramesh"), grid, error)) << error;
        return scratch.file("shift.smudramesh");
    }
    std::string settingsFile() { return scratch.file("config") + "/smudra/filter-data"; }
};

// How the dialog ends decides what the user gets: OK writes the picture, Escape and the close
// box write nothing and answer with the cancel status, Alt with the close box resets the
// distortion so the OK after it writes the picture undistorted, and a script that runs out
// before the dialog is closed is a failure that writes nothing. The runs start from a stored
// distortion, so an ending that kept or lost it by mistake shows in the pixels.
TEST_F(ScenarioTest, TheWayTheDialogEndsDecidesWhatIsWritten) {
    const std::string in = patternPicture();
    const std::string mesh = shiftMesh();
    const Planes original = planesOf(in);
    const struct {
        const char* session;
        int status;
        bool written;
        bool warped;
    } cases[] = {
        {"ok.session", 0, true, true},
        {"escape.session", 1, false, false},
        {"close.session", 1, false, false},
        {"alt-close-then-ok.session", 0, true, false},
        {"ends-early.session", 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        const std::string out = scratch.file("out.png");
        const CommandResult result = play(in, out, c.session, {"--mesh-in", mesh});
        EXPECT_EQ(result.status, c.status) << result.errors;
        ASSERT_EQ(std::filesystem::exists(out), c.written);
        if (!c.written) continue;
        const Planes written = planesOf(out);
        if (c.warped) {
            // Two pixels right and one up, away from the stretched top row and right column.
            for (int band = 0; band < 3; ++band)
                for (std::int32_t y = 8; y < 40; ++y)
                    for (std::int32_t x = 8; x < 56; ++x)
                        ASSERT_EQ(written[band][y * 64 + x], original[band][(y - 1) * 64 + x + 2])
                            << "band " << band << " at " << x << "," << y;
        } else {
            EXPECT_EQ(written, original);
        }
    }
}

// Without any stroke OK gives the picture back exactly, in every colour mode the editor opens:
// the filter's pass over CMYK and Lab planes must not convert or round them.
TEST_F(ScenarioTest, ConfirmingAnUntouchedPictureLeavesEveryModeUnchanged) {
    const struct {
        const char* name;
        std::int32_t mode;
        std::vector<std::int16_t> channels;
    } modes[] = {
        {"RGB", kModeRGBColor, {kChannelRed, kChannelGreen, kChannelBlue}},
        {"CMYK", kModeCMYKColor, {kChannelCyan, kChannelMagenta, kChannelYellow, kChannelBlack}},
        {"Lab", kModeLabColor, {kChannelL, kChannelA, kChannelB}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        editor::Document document;
        document.width = 64;
        document.height = 48;
        document.imageMode = m.mode;
        document.filterRect = Rect32{0, 0, 48, 64};
        for (std::size_t band = 0; band < m.channels.size(); ++band) {
            std::vector<std::uint8_t> plane(64 * 48);
            for (std::int32_t y = 0; y < 48; ++y)
                for (std::int32_t x = 0; x < 64; ++x)
                    plane[y * 64 + x] = patternByte(x + static_cast<std::int32_t>(band), y, band % 3);
            editor::Channel& channel =
                document.addChannel(editor::ChannelRole::Composite, m.channels[band], "band", std::move(plane));
            channel.targeted = channel.writable = channel.saved = true;
        }
        const std::string in = save(document, std::string(m.name) + ".tif", editor::FileFormat::Tiff);
        const std::string out = scratch.file(std::string(m.name) + "-out.tif");
        const CommandResult result = play(in, out, "ok.session");
        ASSERT_EQ(result.status, 0) << result.errors;
        std::string error;
        auto written = editor::loadDocument(out, error);
        ASSERT_NE(written, nullptr) << error;
        EXPECT_EQ(written->imageMode, m.mode);
        EXPECT_EQ(compositePlanes(*written), planesOf(in));
    }
}

// The tool, the settings and the window's place come back on the next invocation through the
// editor's stored data value: a confirmed run that picked the pucker tool is remembered, the
// next run shows the dialog as the first left it and keeps the same settings, and --fresh
// starts from the defaults again. A cancelled run does not change what is stored.
TEST_F(ScenarioTest, SettingsComeBackOnTheNextInvocation) {
    const std::string in = patternPicture();
    const std::string out = scratch.file("out.png");

    ASSERT_EQ(play(in, out, "look-ok.session").status, 0);
    const std::string defaults = bytesOf(settingsFile());
    const std::string defaultScreen = bytesOf(scratch.file("opened.png"));
    ASSERT_FALSE(defaults.empty()) << "a confirmed run stores the filter's settings";

    ASSERT_EQ(play(in, out, "pick-pucker-ok.session").status, 0);
    const std::string pucker = bytesOf(settingsFile());
    const std::string puckerScreen = bytesOf(scratch.file("chosen.png"));
    ASSERT_NE(pucker, defaults) << "the P shortcut picks the pucker tool, which is stored";

    // The next run opens as the last one ended and stores the settings it was given.
    ASSERT_EQ(play(in, out, "look-ok.session").status, 0);
    EXPECT_EQ(bytesOf(scratch.file("opened.png")), puckerScreen);
    EXPECT_EQ(bytesOf(settingsFile()), pucker);

    // Backing out leaves the stored settings as they were.
    ASSERT_EQ(play(in, out, "escape.session").status, 1);
    EXPECT_EQ(bytesOf(settingsFile()), pucker);

    ASSERT_EQ(play(in, out, "look-ok.session", {"--fresh"}).status, 0);
    EXPECT_EQ(bytesOf(scratch.file("opened.png")), defaultScreen);
    EXPECT_EQ(bytesOf(settingsFile()), defaults);
}

// Where the dialog stands on a saved screen: the top-left pixel of its caption, the first
// pixel of the active caption's navy in reading order (the editor's own caption is grey).
std::pair<std::int32_t, std::int32_t> captionCorner(const std::string& screenshot) {
    std::string error;
    auto screen = editor::loadDocument(screenshot, error);
    EXPECT_NE(screen, nullptr) << error;
    if (!screen) return {-1, -1};
    const Planes planes = compositePlanes(*screen);
    for (std::int32_t y = 0; y < screen->height; ++y)
        for (std::int32_t x = 0; x < screen->width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * screen->width + x;
            if (planes[0][at] == 0 && planes[1][at] == 0 && planes[2][at] == 128) return {x, y};
        }
    return {-1, -1};
}

// The dialog opens where the user left it: its rectangle is part of the stored settings, and
// --fresh puts it back in its first place.
TEST_F(ScenarioTest, TheWindowOpensWhereItWasLeft) {
    const std::string in = patternPicture();
    const std::string out = scratch.file("out.png");
    ASSERT_EQ(play(in, out, "look-ok.session").status, 0);
    const auto atFirst = captionCorner(scratch.file("opened.png"));

    const CommandResult moved = play(in, out, "move-window-ok.session");
    ASSERT_EQ(moved.status, 0) << moved.errors;
    const auto afterMove = captionCorner(scratch.file("moved.png"));
    EXPECT_EQ(afterMove, std::make_pair(atFirst.first + 50, atFirst.second + 30));

    ASSERT_EQ(play(in, out, "look-ok.session").status, 0);
    EXPECT_EQ(captionCorner(scratch.file("opened.png")), afterMove);

    ASSERT_EQ(play(in, out, "look-ok.session", {"--fresh"}).status, 0);
    EXPECT_EQ(captionCorner(scratch.file("opened.png")), atFirst);
}

// After the dialog has been dragged by its caption, Enter still confirms it: the drag's end
// reaches the dialog, whose loop then sees the button up before the key comes.
TEST_F(ScenarioTest, EnterConfirmsRightAfterTheWindowWasMoved) {
    const std::string in = patternPicture();
    const std::string out = scratch.file("out.png");
    const CommandResult result = play(in, out, "move-window-enter.session");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// Shift held when the filter is invoked loads the mesh an earlier Shift run kept, and Shift
// still held at OK keeps it again: two such runs warp the picture alike, while a run without
// Shift starts undistorted and leaves the kept mesh alone.
TEST_F(ScenarioTest, ShiftAtInvocationLoadsTheStoredMesh) {
    const std::string in = patternPicture();
    // What an earlier run kept: every node moved by (8, -4) preview pixels.
    writeMeshFile(scratch.file("cache"), 65, 49, 65 * 49, 8.0f, -4.0f);

    const std::string first = scratch.file("first.png");
    const CommandResult withShift = play(in, first, "shift-ok.session");
    ASSERT_EQ(withShift.status, 0) << withShift.errors;
    const Planes warped = planesOf(first);
    EXPECT_EQ(warped[0][20 * 64 + 20], planesOf(in)[0][19 * 64 + 22]) << "two pixels right and one up";

    const std::string plain = scratch.file("plain.png");
    ASSERT_EQ(play(in, plain, "ok.session").status, 0);
    EXPECT_EQ(planesOf(plain), planesOf(in));

    const std::string again = scratch.file("again.png");
    ASSERT_EQ(play(in, again, "shift-ok.session").status, 0);
    EXPECT_EQ(planesOf(again), warped);
}

// Pictures for the brushes: white, with one black feature in the middle that shows where the
// content went. Small, so the preview shows it four times enlarged and a run stays quick.
enum class Feature { VerticalLine, HorizontalLine, Disc };
constexpr std::int32_t kBrushWidth = 64, kBrushHeight = 48;

editor::Document featureDocument(Feature feature) {
    editor::Document document;
    document.width = kBrushWidth;
    document.height = kBrushHeight;
    document.imageMode = kModeRGBColor;
    document.filterRect = Rect32{0, 0, kBrushHeight, kBrushWidth};
    std::vector<std::uint8_t> plane(kBrushWidth * kBrushHeight, 255);
    for (std::int32_t y = 0; y < kBrushHeight; ++y)
        for (std::int32_t x = 0; x < kBrushWidth; ++x) {
            const std::int32_t dx = x - kBrushWidth / 2, dy = y - kBrushHeight / 2;
            const bool dark = feature == Feature::VerticalLine     ? dx >= -2 && dx < 2
                              : feature == Feature::HorizontalLine ? dy >= -2 && dy < 2
                                                                   : dx * dx + dy * dy < 5 * 5;
            if (dark) plane[y * kBrushWidth + x] = 0;
        }
    for (std::int16_t type : {kChannelRed, kChannelGreen, kChannelBlue}) {
        editor::Channel& channel = document.addChannel(editor::ChannelRole::Composite, type, "band", plane);
        channel.targeted = channel.writable = channel.saved = true;
    }
    return document;
}

// The mean position of the dark pixels along row `y` (an x), or along column `x` (a y).
double darkAlongRow(const Planes& planes, std::int32_t y) {
    double sum = 0, weight = 0;
    for (std::int32_t x = 0; x < kBrushWidth; ++x) {
        const double darkness = 255 - planes[0][y * kBrushWidth + x];
        sum += darkness * x;
        weight += darkness;
    }
    return weight > 0 ? sum / weight : -1;
}
double darkAlongColumn(const Planes& planes, std::int32_t x) {
    double sum = 0, weight = 0;
    for (std::int32_t y = 0; y < kBrushHeight; ++y) {
        const double darkness = 255 - planes[0][y * kBrushWidth + x];
        sum += darkness * y;
        weight += darkness;
    }
    return weight > 0 ? sum / weight : -1;
}
double darkArea(const Planes& planes) {
    double area = 0;
    for (std::uint8_t value : planes[0]) area += (255 - value) / 255.0;
    return area;
}

// What a user looks for after a scenario: the line moved one way or the other (by at least a
// pixel), the disc shrank or grew, or the picture came back unchanged.
enum class Expect { LineRight, LineDownRightOfMiddle, LineUpRightOfMiddle, Shrinks, Grows, MiddleUnchanged, Unchanged };

struct BrushScenario {
    const char* session;
    Feature feature;
    Expect expect;
};

// Each brush doing what its name says, freeze protecting and thaw releasing an area, and the
// ways back to the undistorted picture (Ctrl+Z, Revert, Alt with Cancel).
TEST_F(ScenarioTest, BrushesDoWhatTheirNamesSay) {
    const BrushScenario scenarios[] = {
        {"warp-right.session", Feature::VerticalLine, Expect::LineRight},
        {"shift-pixels-down.session", Feature::VerticalLine, Expect::LineRight},
        {"reflection-down.session", Feature::VerticalLine, Expect::LineRight},
        {"twirl-clockwise.session", Feature::HorizontalLine, Expect::LineDownRightOfMiddle},
        {"twirl-counter-clockwise.session", Feature::HorizontalLine, Expect::LineUpRightOfMiddle},
        {"pucker.session", Feature::Disc, Expect::Shrinks},
        {"bloat.session", Feature::Disc, Expect::Grows},
        {"freeze-then-warp.session", Feature::VerticalLine, Expect::MiddleUnchanged},
        {"freeze-thaw-then-warp.session", Feature::VerticalLine, Expect::LineRight},
        {"freeze-enter-on-thaw-all-then-warp.session", Feature::VerticalLine, Expect::LineRight},
        {"warp-undo.session", Feature::VerticalLine, Expect::Unchanged},
        {"warp-undo-redo.session", Feature::VerticalLine, Expect::LineRight},
        {"warp-revert.session", Feature::VerticalLine, Expect::Unchanged},
        {"warp-alt-cancel.session", Feature::VerticalLine, Expect::Unchanged},
    };
    for (const BrushScenario& c : scenarios) {
        SCOPED_TRACE(c.session);
        const std::string in = save(featureDocument(c.feature), "feature.png", editor::FileFormat::Png);
        const std::string out = scratch.file("out.png");
        const CommandResult result = play(in, out, c.session, {"--fresh"});
        ASSERT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;
        const Planes before = planesOf(in), after = planesOf(out);
        const std::int32_t middleRow = kBrushHeight / 2, rightOfMiddle = kBrushWidth / 2 + 6;
        switch (c.expect) {
        case Expect::LineRight: EXPECT_GT(darkAlongRow(after, middleRow), darkAlongRow(before, middleRow) + 1); break;
        case Expect::LineDownRightOfMiddle:
            EXPECT_GT(darkAlongColumn(after, rightOfMiddle), darkAlongColumn(before, rightOfMiddle) + 1);
            break;
        case Expect::LineUpRightOfMiddle:
            EXPECT_LT(darkAlongColumn(after, rightOfMiddle), darkAlongColumn(before, rightOfMiddle) - 1);
            break;
        case Expect::Shrinks: EXPECT_LT(darkArea(after), darkArea(before) * 0.9); break;
        case Expect::Grows: EXPECT_GT(darkArea(after), darkArea(before) * 1.1); break;
        case Expect::MiddleUnchanged:
            // The frozen disc: a few pixels around the middle, well inside the freeze brush.
            for (std::int32_t y = middleRow - 3; y < middleRow + 3; ++y)
                for (std::int32_t x = kBrushWidth / 2 - 3; x < kBrushWidth / 2 + 3; ++x)
                    EXPECT_EQ(after[0][y * kBrushWidth + x], before[0][y * kBrushWidth + x]) << x << "," << y;
            break;
        case Expect::Unchanged: EXPECT_EQ(after, before); break;
        }
    }
}

// The language changes what the dialog says, never what a session does: the same keys and
// strokes write the same bytes in Swedish and in English. --lang wins over the locale
// variables, which choose English even when that locale is not installed, and the C locale
// keeps the dialog's own Swedish.
TEST_F(ScenarioTest, TheSameSessionWritesTheSamePictureInEitherLanguage) {
    const std::string in = save(featureDocument(Feature::VerticalLine), "feature.png", editor::FileFormat::Png);
    struct Run {
        const char* name;
        std::vector<std::string> options;
        const char* lang;
        const char* language;
    };
    const Run runs[] = {
        {"--lang sv", {"--lang", "sv"}, "C", ""},
        {"--lang en", {"--lang", "en"}, "C", ""},
        {"LANG=en_US.UTF-8", {}, "en_US.UTF-8", ""},
        {"LANGUAGE=en over LANG=sv_SE.UTF-8", {}, "sv_SE.UTF-8", "en"},
        {"--lang sv over LANG=en_US.UTF-8", {"--lang", "sv"}, "en_US.UTF-8", ""},
        {"the C locale", {}, "C", ""},
    };
    std::map<std::string, std::string> pictures, screens;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        environment["LANG"] = run.lang;
        environment["LANGUAGE"] = run.language;
        std::vector<std::string> options = {"--fresh"};
        options.insert(options.end(), run.options.begin(), run.options.end());
        std::filesystem::remove(scratch.file("look.png"));
        const CommandResult result = play(in, scratch.file("out.png"), "warp-right-look.session", options);
        ASSERT_EQ(result.status, 0) << result.errors;
        pictures[run.name] = bytesOf(scratch.file("out.png"));
        screens[run.name] = bytesOf(scratch.file("look.png"));
        ASSERT_FALSE(screens[run.name].empty()) << "no screenshot";
    }
    EXPECT_NE(pictures["--lang sv"], bytesOf(in)) << "the stroke did nothing";
    for (const Run& run : runs) EXPECT_EQ(pictures[run.name], pictures["--lang sv"]) << run.name;
    EXPECT_NE(screens["--lang en"], screens["--lang sv"]) << "the dialog looks the same in both languages";
    EXPECT_EQ(screens["LANG=en_US.UTF-8"], screens["--lang en"]);
    EXPECT_EQ(screens["LANGUAGE=en over LANG=sv_SE.UTF-8"], screens["--lang en"]);
    EXPECT_EQ(screens["--lang sv over LANG=en_US.UTF-8"], screens["--lang sv"]);
    EXPECT_EQ(screens["the C locale"], screens["--lang sv"]);
}

// A stroke written in the picture's own pixels (@image) is the same stroke whatever the screen's
// size: the dialog and its preview sit elsewhere on a smaller screen, the picture's pixels are
// found where the preview shows them when the line plays.
TEST_F(ScenarioTest, APictureStrokeIsTheSameOnEveryScreenSize) {
    const std::string in = save(featureDocument(Feature::VerticalLine), "feature.png", editor::FileFormat::Png);
    const Planes before = planesOf(in);
    std::string first;
    for (const char* size : {"1280x800", "1024x640"}) {
        SCOPED_TRACE(size);
        const std::string out = scratch.file(std::string("out-") + size + ".png");
        const CommandResult result = play(in, out, "warp-image.session", {"--fresh", "--screen", size});
        ASSERT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;
        const Planes after = planesOf(out);
        EXPECT_GT(darkAlongRow(after, kBrushHeight / 2), darkAlongRow(before, kBrushHeight / 2) + 1);
        if (first.empty()) first = bytesOf(out);
        else EXPECT_EQ(bytesOf(out), first);
    }
}

// Behind the filter's dialog the editor's window shows the document, never a black window. A
// wide picture fills the window's width, so the strips left and right of the dialog show it;
// above and below it the window's own grey shows.
TEST_F(ScenarioTest, TheEditorsWindowShowsTheDocumentBehindTheDialog) {
    constexpr std::int32_t kWidth = 2000, kHeight = 1000;
    constexpr std::uint8_t kColour[3] = {200, 40, 90};
    editor::Document document;
    document.width = kWidth;
    document.height = kHeight;
    document.imageMode = kModeRGBColor;
    document.filterRect = Rect32{0, 0, kHeight, kWidth};
    int band = 0;
    for (std::int16_t type : {kChannelRed, kChannelGreen, kChannelBlue}) {
        editor::Channel& channel = document.addChannel(editor::ChannelRole::Composite, type, "band",
                                                       std::vector<std::uint8_t>(kWidth * kHeight, kColour[band++]));
        channel.targeted = channel.writable = channel.saved = true;
    }
    const std::string in = save(document, "wide.png", editor::FileFormat::Png);
    const CommandResult result = play(in, scratch.file("out.png"), "look-cancel.session", {"--fresh"});
    ASSERT_EQ(result.status, editor::kExitCancelled) << result.errors;

    std::string error;
    const auto screen = editor::loadDocument(scratch.file("shown.png"), error);
    ASSERT_NE(screen, nullptr) << error;
    const Planes planes = compositePlanes(*screen);
    ASSERT_EQ(planes.size(), 3u);
    auto colourAt = [&](std::int32_t x, std::int32_t y) {
        const size_t at = size_t(y) * size_t(screen->width) + size_t(x);
        return std::vector<int>{planes[0][at], planes[1][at], planes[2][at]};
    };
    auto near = [](const std::vector<int>& shown, const std::vector<int>& expected) {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(shown[c] - expected[c]) > 2) return false;
        return true;
    };
    const std::vector<int> picture{kColour[0], kColour[1], kColour[2]}, grey{64, 64, 64};
    const std::int32_t middle = screen->height / 2;
    // 2000 x 1000 fitted to the window's width (1280 less its frame) is about 640 rows tall,
    // centred; the dialog leaves a strip of about 20 pixels on either side.
    for (std::int32_t x : {8, 14, screen->width - 14, screen->width - 8}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(near(colourAt(x, middle), picture)) << colourAt(x, middle)[0] << "," << colourAt(x, middle)[1];
        EXPECT_TRUE(near(colourAt(x, middle - 300), picture));
        EXPECT_TRUE(near(colourAt(x, middle + 300), picture));
        EXPECT_TRUE(near(colourAt(x, middle - 340), grey)) << "above the picture";
        EXPECT_TRUE(near(colourAt(x, screen->height - 30), grey)) << "below the picture";
    }
}

// The reconstruct brush held where a warp went brings the picture back towards the original,
// and a selection keeps the warp out of what it does not cover.
TEST_F(ScenarioTest, ReconstructBrushAndSelectionLimitAWarp) {
    const std::string in = save(featureDocument(Feature::VerticalLine), "line.png", editor::FileFormat::Png);
    const Planes original = planesOf(in);
    const std::string warped = scratch.file("warped.png"), restored = scratch.file("restored.png");
    ASSERT_EQ(play(in, warped, "warp-right.session", {"--fresh"}).status, 0);
    ASSERT_EQ(play(in, restored, "warp-then-reconstruct.session", {"--fresh"}).status, 0);
    const double rest = darkAlongRow(original, kBrushHeight / 2);
    const double warpShift = darkAlongRow(planesOf(warped), kBrushHeight / 2) - rest;
    ASSERT_GT(warpShift, 1.0);
    EXPECT_LT(std::fabs(darkAlongRow(planesOf(restored), kBrushHeight / 2) - rest), warpShift / 2);

    // Selected: the left half only, so the right half of the picture stays as it was.
    editor::Document mask = featureDocument(Feature::VerticalLine);
    for (editor::Channel* channel : mask.channelsWithRole(editor::ChannelRole::Composite))
        for (std::int32_t y = 0; y < kBrushHeight; ++y)
            for (std::int32_t x = 0; x < kBrushWidth; ++x)
                channel->pixels[y * kBrushWidth + x] = x < kBrushWidth / 2 ? 255 : 0;
    const std::string selection = save(mask, "selection.png", editor::FileFormat::Png);
    const std::string limited = scratch.file("limited.png");
    ASSERT_EQ(play(in, limited, "warp-right.session", {"--fresh", "--selection", selection}).status, 0);
    const Planes after = planesOf(limited), full = planesOf(warped);
    bool leftChanged = false;
    for (std::int32_t y = 0; y < kBrushHeight; ++y)
        for (std::int32_t x = 0; x < kBrushWidth; ++x) {
            const std::size_t at = y * kBrushWidth + x;
            if (x >= kBrushWidth / 2) ASSERT_EQ(after[0][at], original[0][at]) << x << "," << y;
            else leftChanged = leftChanged || after[0][at] != original[0][at];
        }
    EXPECT_TRUE(leftChanged) << "the warp still reaches the selected half";
    EXPECT_NE(full, original);
}

// "Rekonstruera" relaxes the whole mesh with the chosen method: each of the five methods that
// have a whole-mesh form takes back part of a warp, and a held space bar stops the passes early.
TEST_F(ScenarioTest, WholeMeshReconstructionReducesAWarp) {
    const std::string in = save(featureDocument(Feature::VerticalLine), "line.png", editor::FileFormat::Png);
    const std::int32_t row = kBrushHeight / 2;
    const double rest = darkAlongRow(planesOf(in), row);
    const std::string out = scratch.file("out.png");
    ASSERT_EQ(play(in, out, "warp-right.session", {"--fresh"}).status, 0);
    const double warpShift = darkAlongRow(planesOf(out), row) - rest;
    ASSERT_GT(warpShift, 4.0);

    // The method list's entries are 15 pixels apart below the closed list (13-pixel lines of the
    // interface face and two pixels); the first five are the methods with a whole-mesh form.
    const char* methods[] = {"Återställ", "Fast", "Stram", "Jämn", "Lös"};
    for (int method = 0; method < 5; ++method) {
        SCOPED_TRACE(methods[method]);
        const std::string session = scratch.file("whole-mesh.session");
        std::ofstream(session) << "wait 100\nkey W\ndrag 476 351 556 351 steps 20 ms 400 @WarpViewClass\n"
                               << "click @ComboBox:1\nwait 50\nclick 25 " << 29 + 15 * method << " @ComboBox:1\n"
                               << "wait 50\nclick @#162\nwait 50\nkey Enter\n";
        std::filesystem::remove(out);
        const CommandResult result = runProgram(
            SMUDRA_PROGRAM, {in, "-o", out, "--session", session, "--fresh", "--quiet"}, environment, scratch);
        ASSERT_EQ(result.status, 0) << result.errors;
        EXPECT_LT(std::fabs(darkAlongRow(planesOf(out), row) - rest), warpShift * 0.95);
    }

    // With the space bar held the revert passes stop early: far from the full revert's result.
    ASSERT_EQ(play(in, out, "space-stops-reconstruct.session", {"--fresh"}).status, 0);
    EXPECT_GT(darkAlongRow(planesOf(out), row) - rest, warpShift / 2);
}

// An alpha channel of the document chosen as the freeze mask protects what it holds (black in
// the channel is frozen): the warp through the middle leaves the bottom half alone and still
// moves the line above it.
TEST_F(ScenarioTest, AFreezeMaskFromADocumentChannelProtectsItsArea) {
    const std::string in = save(featureDocument(Feature::VerticalLine), "line.png", editor::FileFormat::Png);
    editor::Document mask = featureDocument(Feature::VerticalLine);
    for (editor::Channel* channel : mask.channelsWithRole(editor::ChannelRole::Composite))
        for (std::int32_t y = 0; y < kBrushHeight; ++y)
            for (std::int32_t x = 0; x < kBrushWidth; ++x) channel->pixels[y * kBrushWidth + x] = y < kBrushHeight / 2 ? 255 : 0;
    const std::string channel = save(mask, "bottom-frozen.png", editor::FileFormat::Png);
    const std::string out = scratch.file("out.png");
    const CommandResult result =
        play(in, out, "channel-freeze-then-warp.session", {"--fresh", "--channel", "Skydd=" + channel});
    ASSERT_EQ(result.status, 0) << result.errors;
    const Planes before = planesOf(in), after = planesOf(out);
    for (std::int32_t y = kBrushHeight / 2; y < kBrushHeight; ++y)
        for (std::int32_t x = 0; x < kBrushWidth; ++x)
            ASSERT_EQ(after[0][y * kBrushWidth + x], before[0][y * kBrushWidth + x]) << x << "," << y;
    EXPECT_GT(darkAlongRow(after, kBrushHeight / 2 - 4), darkAlongRow(before, kBrushHeight / 2 - 4) + 1);
}

// OK is refused while the brush size field holds no number: the same message comes back and
// the dialog stays open for the rest of the session; once the field is corrected OK writes.
TEST_F(ScenarioTest, AnInvalidNumberFieldBlocksOkUntilCorrected) {
    const std::string in = patternPicture();
    const std::string out = scratch.file("out.png");
    const CommandResult result = play(in, out, "invalid-size-then-ok.session", {"--fresh"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(bytesOf(scratch.file("blocked.png")), bytesOf(scratch.file("typed.png")));
}

// The arrow keys step the active number field: Shift+Up from 145 would leave the range and
// changes nothing, Up gives 146. Judged on what the next invocation starts from (the stored
// settings), against the same values typed directly.
TEST_F(ScenarioTest, ArrowKeysStepTheSizeFieldOnlyWithinItsRange) {
    const std::string in = patternPicture();
    const std::string out = scratch.file("out.png");
    const auto storedAfter = [&](const char* session) {
        const CommandResult result = play(in, out, session, {"--fresh"});
        EXPECT_EQ(result.status, 0) << session << ": " << result.errors;
        return bytesOf(settingsFile());
    };
    const std::string typed145 = storedAfter("size-145-typed.session");
    const std::string typed146 = storedAfter("size-146.session");
    ASSERT_NE(typed145, typed146) << "the size is part of the stored settings";
    EXPECT_EQ(storedAfter("size-145.session"), typed145) << "Shift+Up at 145 does nothing";
    EXPECT_EQ(storedAfter("size-145-step.session"), typed146) << "Up at 145 gives 146";
}

// Letters pick tools only while no number field is active. B typed into the brush size field is
// text there (the field reports it), so the drag after it still warps, exactly as a plain warp
// drag does; once Tab has left the number fields B picks bloat, exactly as from the start. Had
// the letter picked bloat inside the field, Enter would have confirmed at once, unwarped.
TEST_F(ScenarioTest, LettersPickToolsOnlyWhileNoNumberFieldIsActive) {
    const struct {
        const char* session;
        const char* reference;  // the same stroke with the tool picked plainly
        Feature feature;
    } cases[] = {
        {"letter-in-size-field-then-warp.session", "warp-right.session", Feature::VerticalLine},
        {"size-field-left-then-bloat.session", "bloat.session", Feature::Disc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        const std::string in = save(featureDocument(c.feature), "feature.png", editor::FileFormat::Png);
        const std::string reference = scratch.file("reference.png");
        ASSERT_EQ(play(in, reference, c.reference, {"--fresh"}).status, 0);
        ASSERT_NE(planesOf(reference), planesOf(in)) << "the reference stroke changes the picture";
        const std::string out = scratch.file("out.png");
        const CommandResult result = play(in, out, c.session, {"--fresh"});
        ASSERT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;
        EXPECT_EQ(planesOf(out), planesOf(reference));
    }
}

// Enter and Escape belong to an open drop-down list or popup slider: Escape closes it, Enter
// takes the highlighted item or the slider's value, and the dialog stays open with the stroke
// made before. Every case ends with Enter on the dialog, so a key that confirmed or cancelled
// too early leaves that line unplayed and nothing written. Escape changes no setting, Enter
// keeps the one chosen, as the stored settings show next to a plain warp's.
TEST_F(ScenarioTest, EnterAndEscapeActOnAnOpenListOrSliderNotOnTheDialog) {
    const std::string in = save(featureDocument(Feature::VerticalLine), "line.png", editor::FileFormat::Png);
    const std::string reference = scratch.file("reference.png");
    ASSERT_EQ(play(in, reference, "warp-right.session", {"--fresh"}).status, 0);
    const std::string referenceSettings = bytesOf(settingsFile());
    const Planes warped = planesOf(reference);
    ASSERT_NE(warped, planesOf(in)) << "the stroke changes the picture";

    const struct {
        const char* what;
        const char* opener;  // the click that opens it
        const char* key;
        bool changesSetting;
    } cases[] = {
        {"method list, Escape", "click @ComboBox:1", "key Escape", false},
        {"method list, Enter", "click @ComboBox:1\nkey Down", "key Enter", true},
        {"mesh size list, Escape", "click @ComboBox:2", "key Escape", false},
        {"mesh size list, Enter", "click @ComboBox:2\nkey Down", "key Enter", true},
        {"mesh colour list, Escape", "click @ComboBox:3", "key Escape", false},
        {"mesh colour list, Enter", "click @ComboBox:3\nkey Up", "key Enter", true},
        {"freeze colour list, Escape", "click @ComboBox:4", "key Escape", false},
        {"freeze colour list, Enter", "click @ComboBox:4\nkey Down", "key Enter", true},
        {"size slider, Escape", "click @#141\nkey Up", "key Escape", false},
        {"size slider, Enter", "click @#141\nkey Up", "key Enter", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string session = scratch.file("open-then-key.session");
        std::ofstream(session) << "wait 100\nkey W\ndrag 476 351 556 351 steps 20 ms 400 @WarpViewClass\nwait 50\n"
                               << c.opener << "\nwait 50\n" << c.key << "\nwait 50\nkey Enter\n";
        const std::string out = scratch.file("out.png");
        std::filesystem::remove(out);
        const CommandResult result = runProgram(
            SMUDRA_PROGRAM, {in, "-o", out, "--session", session, "--fresh", "--quiet"}, environment, scratch);
        EXPECT_EQ(result.status, 0) << result.errors;
        if (result.status != 0) continue;
        EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;
        EXPECT_EQ(planesOf(out), warped);
        EXPECT_EQ(bytesOf(settingsFile()) != referenceSettings, c.changesSetting);
    }
}

}  // namespace
}  // namespace smudra::integration
