// The `smudra` program end to end: real files, the platform's loader and the fixture plug-in,
// which inverts every targeted writable channel (or cancels, fails or aborts on request) and
// reports what it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <regex>

#include <vips/vips8>

#include "editor/ImageIO.h"
#include "tests/editor/TestSupport.h"

namespace smudra::editor::testing {
namespace {

// Gives each pixel and band a byte that varies across the picture, wrapping modulo 256 through the
// cast. For example, x 2, y 3, band 1 gives 32 + 15 + 70 = 117, so an inverting filter must
// produce 138 there.
uint8_t pattern(int x, int y, int band) { return static_cast<uint8_t>(x * 16 + y * 5 + band * 70); }

// Each test gets its own scratch folder and report file. The fixture plug-in learns the report's
// path from the environment and writes one line to it for each thing it observed.
struct CommandTest : ::testing::Test {
    ScratchFolder scratch;
    std::string report = scratch.file("report.txt");

    // Appends the plug-in and --quiet after the caller's arguments, and hands the fixture its
    // action and report path through environment variables. With no action given, the fixture
    // inverts.
    CommandResult run(std::vector<std::string> arguments, const std::string& action = "invert",
                      const std::string& plugin = FIXTURE_PLUGIN) {
        arguments.insert(arguments.end(), {"--plugin", plugin, "--quiet"});
        return runSmudra(scratch, arguments,
                         {{"SMUDRA_FIXTURE_ACTION", action}, {"SMUDRA_FIXTURE_REPORT", report}});
    }
    // Looks for the line followed by a newline, so "tooltips 1" does not match a report line
    // reading "tooltips 10". The whole report is read again on every call.
    bool reported(const std::string& line) {
        const std::string text = fileText(report);
        return text.find(line + "\n") != std::string::npos;
    }
};

// One picture format to round-trip. The file name's extension decides the format written, and the
// colour kind and band count describe the pattern stored in it.
struct RoundTrip {
    const char* name;
    const char* file;
    Kind kind;
    int bands;
    int tolerance;  // JPEG is lossy
};

TEST_F(CommandTest, FilterRunsEndToEndAndInvertsEveryTargetedChannel) {
    // Each case is a 9 × 7 picture. Only JPEG allows a difference, because its lossy coding shifts
    // values between what the filter wrote and what is read back.
    const RoundTrip cases[] = {
        {"RGBA PNG", "in.png", Kind::Rgb, 4, 0},   {"grey PNG", "grey.png", Kind::Grey, 1, 0},
        {"RGB JPEG", "in.jpg", Kind::Rgb, 3, 12},  {"CMYK TIFF", "cmyk.tif", Kind::Cmyk, 4, 0},
        {"Lab TIFF", "lab.tif", Kind::Lab, 3, 0},  {"RGB WebP", "in.webp", Kind::Rgb, 3, 0},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = scratch.file(c.file);
        const std::string output = scratch.file(std::string("out-") + c.file);
        // WebP inputs are not written by writeImage directly: a PNG of the pattern is saved first
        // and then converted through the image library.
        if (std::string(c.file).find("webp") != std::string::npos) {
            // Lossless so the input holds exactly the pattern.
            writeImage(scratch.file("tmp.png"), 9, 7, c.bands, c.kind, pattern);
            vips::VImage::new_from_file(scratch.file("tmp.png").c_str())
                .webpsave(input.c_str(), vips::VImage::option()->set("lossless", true));
        } else {
            writeImage(input, 9, 7, c.bands, c.kind, pattern);
        }
        // The input is read back from disk, so the expected inversion is of the values actually
        // stored (for JPEG, the values after its first lossy save).
        const Raster before = readImage(input);
        const CommandResult result = run({input, "-o", output});
        ASSERT_EQ(result.status, 0) << result.errors;
        const Raster after = readImage(output);
        ASSERT_EQ(after.bands, before.bands);
        ASSERT_EQ(after.width, 9);
        int worst = 0;
        // For Lab only the first three bands are compared. Every other kind compares all its
        // bands, so the RGBA PNG's alpha must be inverted as well.
        const int compared = c.kind == Kind::Lab ? 3 : before.bands;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                for (int b = 0; b < compared; ++b)
                    worst = std::max(worst, std::abs(255 - before.at(x, y, b) - after.at(x, y, b)));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(CommandTest, IccProfileIsKept) {
    initImageLibrary();
    VipsBlob* blob = nullptr;
    // Loads the image library's built-in sRGB profile as a blob. Its bytes are copied into a
    // vector before the reference is released, since the data belongs to the blob.
    ASSERT_EQ(vips_profile_load("srgb", &blob, nullptr), 0);
    size_t size = 0;
    const auto* data = static_cast<const uint8_t*>(vips_blob_get(blob, &size));
    const std::vector<uint8_t> icc(data, data + size);
    vips_area_unref(reinterpret_cast<VipsArea*>(blob));
    // The 4 × 4 TIFF carries that profile, and the filtered output must carry the same bytes back.
    writeImage(scratch.file("in.tif"), 4, 4, 3, Kind::Rgb, pattern, icc);
    ASSERT_EQ(run({scratch.file("in.tif"), "-o", scratch.file("out.tif")}).status, 0);
    EXPECT_EQ(iccOf(scratch.file("out.tif")), icc);
}

TEST_F(CommandTest, UnsuccessfulRunsLeaveTheOutputFileByteIdentical) {
    struct Case {
        const char* action;
        int status;
    } cases[] = {{"cancel", 1}, {"fail", 3}, {"abort-after-first", 1}};
    writeImage(scratch.file("in.png"), 8, 8, 3, Kind::Rgb, pattern);
    // An existing output file of five known bytes. It is rewritten before each case, so any write
    // to it, even a partial one, shows as a difference.
    const std::vector<uint8_t> previous{1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        writeFileBytes(scratch.file("out.png"), previous);
        const CommandResult result = run({scratch.file("in.png"), "-o", scratch.file("out.png")}, c.action);
        EXPECT_EQ(result.status, c.status) << result.errors;
        EXPECT_EQ(fileBytes(scratch.file("out.png")), previous);
        // Every unsuccessful run must also say that nothing was written.
        EXPECT_NE(result.errors.find("nothing written"), std::string::npos) << result.errors;
    }
    // No temporary file is left beside the output either.
    const auto entries = scratch.entries();
    // rfind at position 0 is a prefix test. Entries whose names begin with ".smudra" count as
    // temporary files, and none may remain after all three runs.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& name) { return name.rfind(".smudra", 0) == 0; }),
              0);
}

// A filter with a dialog, driven by a session: the verbs reach the dialog; a session that runs
// out while the dialog waits is a failure that writes nothing, and the dialog's window goes
// (its procedure still answering) before its module is unloaded.
TEST_F(CommandTest, SessionsDriveTheFilterDialogAndMayNotRunOut) {
    // One session script per case, with the exit status it must give, the lines the fixture's
    // dialog must report, and text the error output must contain.
    const struct Case {
        const char* name;
        const char* session;
        int status;
        std::vector<std::string> reportLines;
        const char* message;
    } cases[] = {
        {"close verb", "wait 20\nclose\n", 1, {"dialog close-command"}, "cancelled"},
        {"Alt+F4", "wait 20\nkey Alt+F4\n", 1, {"dialog close-command"}, "cancelled"},
        {"system colours",
         "wait 20\nsyscolors\nwait 20\nclose\n",
         1,
         {"dialog colours-changed", "dialog erased-after-colour-change", "dialog close-command"},
         "cancelled"},
        {"numbered class target", "wait 20\nclick @FixtureItem:2\nclick 5 5 @FixtureItem\nclose\n", 1,
         {"item second pressed", "item first pressed"}, "cancelled"},
        {"session runs out", "wait 50\n", 3, {"dialog open", "dialog destroyed"},
         "the session ended before the filter's dialog was closed"},
    };
    writeImage(scratch.file("in.png"), 8, 8, 3, Kind::Rgb, pattern);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The report is removed before each case, so lines written by an earlier case cannot
        // satisfy this one's checks.
        std::filesystem::remove(report);
        const std::string session = scratch.file("dialog.session");
        const std::string text = c.session;
        // The script is written to a file and passed with --session. The "dialog" action makes the
        // fixture open its dialog and report what reaches it.
        writeFileBytes(session, std::vector<uint8_t>(text.begin(), text.end()));
        const CommandResult result =
            run({scratch.file("in.png"), "-o", scratch.file("out.png"), "--session", session}, "dialog");
        EXPECT_EQ(result.status, c.status) << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("nothing written"), std::string::npos) << result.errors;
        // No case leaves an output file, not even a cancelled dialog.
        EXPECT_FALSE(std::filesystem::exists(scratch.file("out.png")));
        for (const std::string& line : c.reportLines) EXPECT_TRUE(reported(line)) << line << "\n" << fileText(report);
    }
}

TEST_F(CommandTest, InterruptInTheTerminalAbortsTheFilterAndWritesNothing) {
    writeImage(scratch.file("in.png"), 8, 8, 3, Kind::Rgb, pattern);
    // The callback receives the running program's process id, so the interrupt can be sent to that
    // program from outside.
    const CommandResult result = runSmudraWith(
        scratch, {scratch.file("in.png"), "-o", scratch.file("out.png"), "--plugin", FIXTURE_PLUGIN, "--quiet"},
        {{"SMUDRA_FIXTURE_ACTION", "wait-for-abort"}, {"SMUDRA_FIXTURE_REPORT", report}}, [&](int pid) {
            // Polls every 10 ms, for up to 2000 tries (about 20 seconds), until the fixture
            // reports "waiting". Only then is SIGINT sent, so the interrupt lands while the filter
            // runs rather than before it starts.
            for (int i = 0; i < 2000 && !reported("waiting"); ++i) usleep(10000);
            kill(pid, SIGINT);
        });
    // The fixture's report must show that it saw the abort. The run must exit 1 and leave no
    // output.
    EXPECT_TRUE(reported("aborted 1")) << fileText(report);
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("out.png")));
}

TEST_F(CommandTest, RefusedInputsExitTwoAndWriteNothing) {
    writeImage(scratch.file("in.png"), 8, 8, 3, Kind::Rgb, pattern);
    writeImage(scratch.file("small-mask.png"), 4, 4, 1, Kind::Grey, pattern);
    // Starts like a PNG signature but stops after seven bytes.
    writeFileBytes(scratch.file("garbage.png"), {0x89, 'P', 'N', 'G', 0, 1, 2});
    // A 16-bit greyscale PNG, refused because the editor wants 8 bits per band.
    vips::VImage::black(4, 4)
        .cast(VIPS_FORMAT_USHORT)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16))
        .pngsave(scratch.file("deep.png").c_str());
    // A float TIFF, refused for the same reason.
    vips::VImage::black(4, 4).cast(VIPS_FORMAT_FLOAT).tiffsave(scratch.file("float.tif").c_str());
    // 32768 columns is one more than a signed 16-bit coordinate holds, so even this one-row
    // picture is too large.
    vips::VImage::black(32768, 1).cast(VIPS_FORMAT_UCHAR).pngsave(scratch.file("wide.png").c_str());
    writeFileBytes(scratch.file("bad.session"), {'w', 'a', 'i', 't', ' ', '5', '\n', 'h', 'o', 'p', '\n'});
    const std::string in = scratch.file("in.png"), out = scratch.file("out.png");
    // Each refused invocation, with text its error output must contain. "rect outside" reads
    // 4,4,5,2 as x, y, width, height, as DocumentOptionsReachThePlugin shows, so it reaches column
    // 9 of an 8-wide picture.
    const struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {"missing file", {scratch.file("none.png"), "-o", out}, "cannot read"},
        {"unreadable file", {scratch.file("garbage.png"), "-o", out}, "garbage.png"},
        {"16-bit", {scratch.file("deep.png"), "-o", out}, "8 bits"},
        {"float", {scratch.file("float.tif"), "-o", out}, "8 bits"},
        {"too large", {scratch.file("wide.png"), "-o", out}, "16-bit coordinates"},
        {"mask size", {in, "-o", out, "--selection", scratch.file("small-mask.png")}, "4 x 4"},
        {"rect outside", {in, "-o", out, "--rect", "4,4,5,2"}, "outside"},
        {"bad rect", {in, "-o", out, "--rect", "1,2,3"}, "--rect"},
        {"unknown option", {in, "-o", out, "--frobnicate"}, "unknown option"},
        {"plug-in without folder", {in, "-o", out, "--plugin", "fixture.so"}, "names no folder"},
        {"bad channel", {in, "-o", out, "--channel", "=x.png"}, "NAME=MASK"},
        {"screen too small", {in, "-o", out, "--screen", "100x100"}, "--screen wants a size"},
        {"screen too large", {in, "-o", out, "--screen", "9000x800"}, "--screen wants a size"},
        {"depth 16", {in, "-o", out, "--depth", "16"}, "--depth wants 8 or 32"},
        {"interface scale 0", {in, "-o", out, "--ui-scale", "0"}, "--ui-scale wants a whole number from 1 to 4"},
        {"interface scale 5", {in, "-o", out, "--ui-scale", "5"}, "--ui-scale wants a whole number from 1 to 4"},
        {"interface scale 1.5", {in, "-o", out, "--ui-scale", "1.5"}, "--ui-scale wants a whole number"},
        {"a language without texts", {in, "-o", out, "--lang", "de"}, "--lang wants sv or en"},
        {"malformed session", {in, "-o", out, "--session", scratch.file("bad.session")},
         "bad.session: line 2: unknown event hop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--quiet"});
        // --plugin is added only where the case does not give its own, so "plug-in without folder"
        // keeps its bare name "fixture.so".
        if (std::find(arguments.begin(), arguments.end(), "--plugin") == arguments.end())
            arguments.insert(arguments.end(), {"--plugin", FIXTURE_PLUGIN});
        std::remove(report.c_str());
        // No fixture action is set, since every case must stop before the plug-in filters.
        const CommandResult result = runSmudra(scratch, arguments, {{"SMUDRA_FIXTURE_REPORT", report}});
        // Exit status 2 marks a refused input in every case.
        EXPECT_EQ(result.status, 2) << result.errors;
        EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        EXPECT_FALSE(std::filesystem::exists(out));
        // "selector 3" is the start call in the order that SelectorsRunInTheHostOrder checks. Its
        // absence shows the refusal came before filtering.
        EXPECT_FALSE(reported("selector 3")) << "the filter ran";
    }
}

// The environment's interface scale is checked as the option is: a typing error is said, not
// quietly taken for the display's own choice.
TEST_F(CommandTest, AnInterfaceScaleFromTheEnvironmentOutOfRangeIsRefused) {
    writeImage(scratch.file("in.png"), 4, 4, 3, Kind::Rgb, pattern);
    // One value below the range, one above it, and one that is not a number at all.
    for (const char* scale : {"0", "9", "two"}) {
        SCOPED_TRACE(scale);
        // The same refusal as --ui-scale gives, but with the value read from SMUDRA_UI_SCALE. The
        // run is headless and sets no fixture action.
        const CommandResult result =
            runSmudra(scratch, {scratch.file("in.png"), "-o", scratch.file("out.png"), "--headless", "--quiet",
                                "--plugin", FIXTURE_PLUGIN},
                      {{"SMUDRA_UI_SCALE", scale}});
        EXPECT_EQ(result.status, 2) << result.errors;
        EXPECT_NE(result.errors.find("SMUDRA_UI_SCALE wants a whole number from 1 to 4"), std::string::npos)
            << result.errors;
        EXPECT_FALSE(std::filesystem::exists(scratch.file("out.png")));
    }
}

TEST_F(CommandTest, PluginThatCannotHandleTheModeIsRefused) {
    writeImage(scratch.file("grey.png"), 4, 4, 1, Kind::Grey, pattern);
    // The RGB-only fixture is given a greyscale picture, and the run must be refused without
    // writing.
    const CommandResult result =
        run({scratch.file("grey.png"), "-o", scratch.file("out.png")}, "invert", FIXTURE_RGB_ONLY_PLUGIN);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("does not support greyscale"), std::string::npos) << result.errors;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("out.png")));
}

TEST_F(CommandTest, SelectorsRunInTheHostOrder) {
    writeImage(scratch.file("in.png"), 4, 4, 3, Kind::Rgb, pattern);
    ASSERT_EQ(run({scratch.file("in.png"), "-o", scratch.file("out.png")}).status, 0);
    const std::string text = fileText(report);
    std::string order;
    // Collects the character just after each "selector " (nine characters long), so only
    // single-digit selectors are seen. Selectors 1, 2, 3 and 5 reported in that order give "1235".
    for (size_t at = text.find("selector "); at != std::string::npos; at = text.find("selector ", at + 1))
        order += text[at + 9];
    // Parameters, prepare, start, finish: the fixture leaves no data rectangle to continue.
    EXPECT_EQ(order, "1235");
    // --about runs with no picture. Since the first run's order held no 0, a "selector 0" line can
    // only come from this run.
    ASSERT_EQ(run({"--about"}).status, 0);
    EXPECT_TRUE(reported("selector 0"));
}

TEST_F(CommandTest, DisplayOptionsReachThePlugin) {
    writeImage(scratch.file("in.png"), 4, 4, 3, Kind::Rgb, pattern);
    // Each set of display options, with the report lines it must produce. With no options, the
    // fixture sees 1280 × 800 at depth 32 with tooltips on.
    const struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> lines;
    } cases[] = {
        {"defaults", {}, {"screen 1280 800 32", "tooltips 1"}},
        {"palette display without tips",
         {"--screen", "800x600", "--depth", "8", "--no-tooltips"},
         {"screen 800 600 8", "tooltips 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(report);
        std::vector<std::string> arguments = {scratch.file("in.png"), "-o", scratch.file("out.png"), "--headless"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.errors;
        for (const std::string& line : c.lines) EXPECT_TRUE(reported(line)) << line << "\n" << fileText(report);
    }
}

TEST_F(CommandTest, DocumentOptionsReachThePlugin) {
    // RGB + transparency + two extra bands, plus a named channel, a selection and a layer mask.
    writeImage(scratch.file("in.tif"), 6, 4, 6, Kind::Rgb, pattern);
    // The selection is white on columns 0 to 2 and black on columns 3 to 5.
    writeImage(scratch.file("sel.png"), 6, 4, 1, Kind::Grey, [](int x, int, int) { return x < 3 ? 255 : 0; });
    writeImage(scratch.file("mask.png"), 6, 4, 1, Kind::Grey, pattern);
    // The same mask file serves as the named channel "Kontur" and as the layer mask. --rect
    // 1,1,4,2 means x 1, y 1, 4 wide, 2 high, which the fixture reports as "rect 1 1 3 5".
    const CommandResult result =
        run({scratch.file("in.tif"), "-o", scratch.file("out.tif"), "--selection", scratch.file("sel.png"),
             "--channel", "Kontur=" + scratch.file("mask.png"), "--layer-mask", scratch.file("mask.png"),
             "--rect", "1,1,4,2", "--cursor", "precise", "--no-pen"});
    ASSERT_EQ(result.status, 0) << result.errors;
    // The two extra bands arrive as writable, untargeted alpha channels "Alpha 1" and "Alpha 2".
    // The named channel, layer mask and selection are all read-only.
    for (const char* line :
         {"case 5", "rect 1 1 3 5", "channel transparency Transparency type=11 target=1 writable=1",
          "channel alpha Alpha 1 type=14 target=0 writable=1",
          "channel alpha Alpha 2 type=14 target=0 writable=1",
          "channel alpha Kontur type=14 target=0 writable=0",
          "channel layermask Layer mask type=12 target=1 writable=0",
          "channel selection Selection type=13 target=0 writable=0",
          // The fixture sums the selection inside the filter rectangle: 2 rows × 2 columns.
          "selection-sum 1020", "cursor 2", "pen none"})
        EXPECT_TRUE(reported(line)) << line << "\n" << fileText(report);

    // Only the selected part of the filter rectangle changed; the extra bands are saved back.
    const Raster before = readImage(scratch.file("in.tif"));
    const Raster after = readImage(scratch.file("out.tif"));
    ASSERT_EQ(after.bands, 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // A pixel changes only inside the rectangle (columns 1 to 4, rows 1 and 2) and inside
            // the selection (columns 0 to 2). That leaves columns 1 and 2 of rows 1 and 2.
            const bool changed = x >= 1 && x < 3 && y >= 1 && y < 3;
            // Bands 0 to 3 are the colour bands and transparency, the targeted channels.
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(after.at(x, y, b), changed ? 255 - before.at(x, y, b) : before.at(x, y, b))
                    << x << "," << y << " band " << b;
            // Band 5, an extra band, must come back exactly as it went in.
            EXPECT_EQ(after.at(x, y, 5), before.at(x, y, 5));
        }
}

TEST_F(CommandTest, LockedTransparencyIsNeitherTargetedNorWritten) {
    // A 4-band RGBA PNG. With --lock-transparency, the fixture must report transparency as neither
    // targeted nor writable, and band 3 must be unchanged in every pixel.
    writeImage(scratch.file("in.png"), 4, 4, 4, Kind::Rgb, pattern);
    ASSERT_EQ(run({scratch.file("in.png"), "-o", scratch.file("out.png"), "--lock-transparency"}).status, 0);
    EXPECT_TRUE(reported("case 6"));
    EXPECT_TRUE(reported("channel transparency Transparency type=11 target=0 writable=0"));
    const Raster before = readImage(scratch.file("in.png")), after = readImage(scratch.file("out.png"));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(after.at(x, y, 3), before.at(x, y, 3));
}

// The runs change the picture: a headless run without a session that changes nothing is not
// reported as saved.
TEST_F(CommandTest, SettingsBlockPersistsBetweenRunsAndIsChecked) {
    writeImage(scratch.file("in.png"), 4, 4, 3, Kind::Rgb, pattern);
    const std::vector<std::string> arguments{scratch.file("in.png"), "-o", scratch.file("out.png")};
    // The first run finds no stored settings block ("data fresh"), and the second receives the
    // block the first one saved.
    ASSERT_EQ(run(arguments, "invert").status, 0);
    EXPECT_TRUE(reported("data fresh"));
    ASSERT_EQ(run(arguments, "invert").status, 0);
    EXPECT_TRUE(reported("data size=65"));  // the fixture counts its runs in the brush size

    auto withFresh = arguments;
    withFresh.push_back("--fresh");
    // The report is removed so that the first run's "data fresh" line cannot satisfy the check for
    // the --fresh run.
    std::remove(report.c_str());
    ASSERT_EQ(run(withFresh, "invert").status, 0);
    EXPECT_TRUE(reported("data fresh"));

    // A block the filter leaves out of range is not kept; the stored one stays as it was.
    const std::string stored = scratch.file("config/smudra/filter-data");
    const auto good = fileBytes(stored);
    // 60 bytes is the size a good block must have.
    ASSERT_EQ(good.size(), 60u);
    // The fixture leaves its brush pressure out of range. The warning must name it, and the stored
    // bytes must not change.
    const CommandResult bad = run(arguments, "bad-settings");
    EXPECT_NE(bad.errors.find("brush pressure out of range"), std::string::npos) << bad.errors;
    EXPECT_EQ(fileBytes(stored), good);

    // A data value that points nowhere is reported, not followed.
    const CommandResult nowhere = run(arguments, "bad-data");
    // The run still exits 0: the bad pointer is only warned about, and the stored block is kept.
    EXPECT_EQ(nowhere.status, 0) << nowhere.errors;
    EXPECT_NE(nowhere.errors.find("points to no readable settings block"), std::string::npos) << nowhere.errors;
    EXPECT_EQ(fileBytes(stored), good);

    // A damaged file is ignored with a warning and the run starts fresh.
    writeFileBytes(stored, {1, 2, 3});
    std::remove(report.c_str());
    const CommandResult damaged = run(arguments, "invert");
    EXPECT_EQ(damaged.status, 0);
    EXPECT_NE(damaged.errors.find("wrong size"), std::string::npos) << damaged.errors;
    EXPECT_TRUE(reported("data fresh"));
}

// The apply's progress shows as a bar along the bottom of the editor's window while the filter
// works, judged on screenshots taken by the fixture after each of its progress calls (three
// channels, counted as steps of four).
TEST_F(CommandTest, TheApplysProgressBarGrowsInTheEditorsWindow) {
    writeImage(scratch.file("in.png"), 9, 7, 3, Kind::Rgb, pattern);
    // The "shoot-progress" action saves a screenshot progress-N.png into the scratch folder after
    // each of its progress calls.
    const CommandResult result = run({scratch.file("in.png"), "-o", scratch.file("out.png"), "--headless"},
                                     "shoot-progress");
    ASSERT_EQ(result.status, 0) << result.errors;
    const Raster first = readImage(scratch.file("progress-1.png"));
    const Raster third = readImage(scratch.file("progress-3.png"));
    ASSERT_EQ(first.width, third.width);
    auto colourAt = [](const Raster& shot, double across) {
        // Samples the pixel six rows above the bottom edge, at the given fraction of the width.
        const int x = int(shot.width * across), y = shot.height - 6;
        return std::vector<int>{shot.at(x, y, 0), shot.at(x, y, 1), shot.at(x, y, 2)};
    };
    // The filled bar's colour and the empty track's colour.
    const std::vector<int> bar{64, 160, 255}, track{32, 32, 32};
    // After one step of four, the bar covers a quarter of the width: 10% across is filled and 40%
    // is not. After three steps it covers three quarters: 70% is filled and 80% is not.
    EXPECT_EQ(colourAt(first, 0.1), bar);
    EXPECT_EQ(colourAt(first, 0.4), track) << "one step of four";
    EXPECT_EQ(colourAt(third, 0.7), bar);
    EXPECT_EQ(colourAt(third, 0.8), track) << "three steps of four";
}

TEST_F(CommandTest, HelpDocumentsTheOptions) {
    // Help is asked for with no picture and no plug-in.
    const CommandResult result = runSmudra(scratch, {"--help"});
    EXPECT_EQ(result.status, 0);
    // Each text must appear in the help, including the session verbs close and syscolors and the
    // Class:N target form.
    for (const char* option : {"--selection", "--channel", "--layer-mask", "--rect", "--lock-transparency",
                               "--plugin", "--about", "--cursor", "--no-pen", "--fresh", "--session",
                               "--record", "XDG_CONFIG_HOME", "screenshot", "Exit status", "--screen WxH",
                               "--depth", "--no-tooltips", "--lang sv|en", "close", "syscolors", "Class:N"})
        EXPECT_NE(result.output.find(option), std::string::npos) << option;
    // Options say what they do, not which of the protocol's filter cases they select.
    EXPECT_FALSE(std::regex_search(result.output, std::regex("case [0-9]"))) << result.output;
}

}  // namespace
}  // namespace smudra::editor::testing
