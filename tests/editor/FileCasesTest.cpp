// The editor as a careful file tool: damaged pictures refused with the reason, the file cases
// around input and output (modes, links, folders, FIFOs, interrupted saves, the pixel budget),
// the output rules, and runs that did not get all their input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <vips/vips8>

#include "editor/CommandLine.h"
#include "editor/ImageIO.h"
#include "editor/MeshFile.h"
#include "editor/TemporaryFileGuard.h"
#include "tests/editor/TestSupport.h"

namespace smudra::editor::testing {
namespace {

// Gives every pixel a value from its place and band, wrapped to a byte by the cast. For example,
// (1, 2, 0) is 16 + 10 = 26, so the inverting fixture filter writes 229 there, which is what 255 -
// pattern checks.
uint8_t pattern(int x, int y, int band) { return static_cast<uint8_t>(x * 16 + y * 5 + band * 70); }

bool startsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& signature) {
    // True when bytes begins with signature. A file shorter than the signature fails, so an empty
    // output never matches.
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// Each test gets a fresh scratch folder, a report path for the fixture filter and an 8 x 6 RGB
// in.png written in SetUp.
struct FileCasesTest : ::testing::Test {
    ScratchFolder scratch;
    std::string report = scratch.file("report.txt");
    std::string in = scratch.file("in.png");

    void SetUp() override { writeImage(in, 8, 6, 3, Kind::Rgb, pattern); }

    // Appends the fixture plugin and --quiet to the caller's arguments. emplace keeps a
    // SMUDRA_FIXTURE_ACTION the caller chose, such as "other-grid", while the report path is
    // always set. The old report is deleted so that filterRan sees only this run.
    CommandResult run(std::vector<std::string> arguments, std::map<std::string, std::string> environment = {}) {
        arguments.insert(arguments.end(), {"--plugin", FIXTURE_PLUGIN, "--quiet"});
        environment.emplace("SMUDRA_FIXTURE_ACTION", "invert");
        environment["SMUDRA_FIXTURE_REPORT"] = report;
        std::remove(report.c_str());
        return runSmudra(scratch, arguments, environment);
    }
    // A run counts as having reached the filter when its report holds the line "selector 3". run()
    // deletes the report first, so a stale report cannot count.
    bool filterRan() const { return fileText(report).find("selector 3\n") != std::string::npos; }
    // rfind with position 0 is a prefix test: any scratch entry whose name starts with ".smudra"
    // counts as a leftover temporary.
    bool temporaryLeft() const {
        const auto entries = scratch.entries();
        return std::any_of(entries.begin(), entries.end(),
                           [](const std::string& name) { return name.rfind(".smudra", 0) == 0; });
    }
};

// ---- Damaged pictures ------------------------------------------------------------------------

// A good file cut short anywhere in its pixel data must be refused: libvips hands back zeros
// for the rows it could not decode, and saving those would destroy the user's picture.
TEST_F(FileCasesTest, TruncatedFilesOfEveryFormatAreRefusedAsDamaged) {
    // 32767 x 1 is one very long row; WebP cannot take that width and is skipped below.
    const struct Size {
        int width, height;
    } sizes[] = {{16, 16}, {64, 10}, {32767, 1}, {300, 200}};
    const struct Format {
        const char* extension;
        const char* name;
    } formats[] = {{"png", "PNG"}, {"jpg", "JPEG"}, {"tif", "TIFF"}, {"webp", "WebP"}};
    // Fractions of the file kept; the last few bytes of a file (PNG's end chunk, a TIFF's
    // trailing tag values) can go without any pixel lost, so cuts stay well inside.
    const double kept[] = {0.34, 0.5, 0.67, 0.8};
    // Every format meets every size, and each pair is cut at every fraction: 4 x 4 x 4 cuts, less
    // the WebP ones skipped.
    for (const Format& format : formats)
        for (const Size& size : sizes) {
            if (std::string(format.name) == "WebP" && size.width > 16383) continue;  // WebP's limit
            const std::string good = scratch.file(std::string("good.") + format.extension);
            writeImage(good, size.width, size.height, 3, Kind::Rgb, pattern);
            std::string error;
            // The uncut file must load first, so that a later refusal can only come from the cut.
            ASSERT_NE(loadDocument(good, error), nullptr) << error;
            const auto bytes = fileBytes(good);
            for (double fraction : kept) {
                SCOPED_TRACE(std::string(format.name) + " " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + " cut to " + std::to_string(fraction));
                const std::string bad = scratch.file(std::string("bad.") + format.extension);
                // The kept length is truncated toward zero: a 1000-byte file cut to 0.34 keeps its
                // first 340 bytes.
                writeFileBytes(bad, {bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() * fraction)});
                error.clear();
                EXPECT_EQ(loadDocument(bad, error), nullptr);
                // The reason must name both the file's path and its format, not only that loading
                // failed.
                EXPECT_NE(error.find(bad), std::string::npos) << error;
                EXPECT_NE(error.find(std::string("the ") + format.name + " file is damaged"), std::string::npos)
                    << error;
            }
        }
}

TEST_F(FileCasesTest, DamagedInputsStopTheCommandBeforeTheFilterWithTheReason) {
    const std::string out = scratch.file("out.png");
    // A JPEG whose scan data stops early but whose end marker is there: libjpeg only warns
    // ("premature end of data segment") and fills in the missing blocks.
    writeImage(scratch.file("photo.jpg"), 300, 200, 3, Kind::Rgb, pattern);
    auto photo = fileBytes(scratch.file("photo.jpg"));
    // Halving the bytes drops the end marker, which the next line puts back.
    photo.resize(photo.size() / 2);
    photo.insert(photo.end(), {0xFF, 0xD9});
    writeFileBytes(scratch.file("corrupt.jpg"), photo);
    const struct Case {
        const char* name;
        const char* file;
        const char* says;
    } cases[] = {
        {"PNG cut to two thirds", "in.png", "the PNG file is damaged"},
        {"JPEG cut to two thirds", "photo.jpg", "the JPEG file is damaged"},
        {"TIFF cut to two thirds", "in.tif", "the TIFF file is damaged"},
        {"JPEG with corrupt scan data", "corrupt.jpg", "Corrupt JPEG data"},
    };
    // Written after the table, but before the loop that reads it, as the TIFF source for the cut
    // case.
    writeImage(scratch.file("in.tif"), 64, 10, 3, Kind::Rgb, pattern);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = scratch.file(c.file);
        if (std::string(c.name).find("two thirds") != std::string::npos) {
            const auto bytes = fileBytes(input);
            input = scratch.file(std::string("cut-") + c.file);
            // Integer arithmetic: a 3000-byte file keeps its first 2000 bytes.
            writeFileBytes(input, {bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() * 2 / 3)});
        }
        // Damage is found before the filter: no output file exists and the report has no selector
        // line.
        const CommandResult result = run({input, "-o", out});
        EXPECT_EQ(result.status, kExitRefused) << result.errors;
        EXPECT_NE(result.errors.find(input), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        // A damaged file must not be mistaken for a format the editor does not know.
        EXPECT_EQ(result.errors.find("unsupported"), std::string::npos) << result.errors;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(filterRan());
    }
}

// ---- Input and output files ------------------------------------------------------------------

TEST_F(FileCasesTest, FileCasesAreHandledAsACarefulToolDoes) {
    const std::string out = scratch.file("out.png");
    const std::string fifo = scratch.file("fifo");
    // One FIFO serves the input, session and mask cases. The output case makes its own, fifo +
    // ".png", in its prepare step.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    writeFileBytes(scratch.file("ok.session"), {'#', '\n'});
    // A picture over the pixel budget, small on disk.
    vips::VImage::black(10000, 10001)
        .cast(VIPS_FORMAT_UCHAR)
        .pngsave(scratch.file("huge.png").c_str(), vips::VImage::option()->set("compression", 1));

    // Each case may prepare files, runs the given arguments and may check files afterwards.
    // huge.png is 10000 x 10001 = 100,010,000 pixels, just over the 100 million budget, yet small
    // on disk because it is all black.
    const struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> arguments;
        int status;
        const char* says;  // in the messages, "" for nothing in particular
        std::function<void()> check;
    } cases[] = {
        {"an existing output keeps its mode",
         [&] {
             writeFileBytes(out, {1, 2, 3});
             // The mode differs from what a newly created file would get, so keeping it is a real
             // check.
             chmod(out.c_str(), 0600);
         },
         {in, "-o", out}, kExitSaved, "",
         [&] {
             // A width of 8 shows the three junk bytes were replaced by the picture, not merely
             // kept.
             struct stat info {};
             ASSERT_EQ(stat(out.c_str(), &info), 0);
             EXPECT_EQ(info.st_mode & 07777, 0600u);
             EXPECT_EQ(readImage(out).width, 8);
         }},
        {"a symbolic link is written through to its target",
         [&] {
             writeFileBytes(scratch.file("target.png"), {1, 2, 3});
             // A relative link target is resolved from the link's own folder, so it points at
             // target.png in the scratch folder.
             ASSERT_EQ(symlink("target.png", scratch.file("link.png").c_str()), 0);
         },
         {in, "-o", scratch.file("link.png")}, kExitSaved, "",
         [&] {
             // The link itself stays a link, and the inverted pixels land in its target: (1, 2, 0)
             // holds 255 - 26 = 229.
             EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("link.png")));
             const Raster written = readImage(scratch.file("target.png"));
             EXPECT_EQ(written.at(1, 2, 0), 255 - pattern(1, 2, 0));
         }},
        {"a link to nothing is refused",
         [&] { ASSERT_EQ(symlink("missing.png", scratch.file("dangling.png").c_str()), 0); },
         {in, "-o", scratch.file("dangling.png")}, kExitRefused, "symbolic link to a missing file",
         [&] { EXPECT_FALSE(std::filesystem::exists(scratch.file("missing.png"))); }},
        {"a loop of symbolic links is called a loop",
         [&] {
             // Two links that point at each other, so following either never ends.
             ASSERT_EQ(symlink("loop-b.png", scratch.file("loop-a.png").c_str()), 0);
             ASSERT_EQ(symlink("loop-a.png", scratch.file("loop-b.png").c_str()), 0);
         },
         {in, "-o", scratch.file("loop-a.png")}, kExitRefused, "it is a loop of symbolic links", nullptr},
        {"a folder as output is refused before the filter",
         [&] { std::filesystem::create_directory(scratch.file("folder.png")); },
         {in, "-o", scratch.file("folder.png")}, kExitRefused, "it is a folder", nullptr},
        {"a FIFO as output is refused", [&] { ASSERT_EQ(mkfifo((fifo + ".png").c_str(), 0600), 0); },
         {in, "-o", fifo + ".png"}, kExitRefused, "not a regular file", nullptr},
        {"a read-only output is refused",
         [&] {
             writeFileBytes(out, {1, 2, 3});
             // The three bytes in this file must still be there after the refusal, as the case's
             // check shows.
             chmod(out.c_str(), 0400);
         },
         {in, "-o", out}, kExitRefused, "read-only",
         [&] { EXPECT_EQ(fileBytes(out), (std::vector<uint8_t>{1, 2, 3})); }},
        {"a FIFO as input is refused without blocking", nullptr, {fifo, "-o", out}, kExitRefused,
         "not a regular file", nullptr},
        {"a FIFO as session is refused without blocking", nullptr, {in, "-o", out, "--session", fifo},
         kExitRefused, "not a regular file", nullptr},
        {"a FIFO as mask is refused without blocking", nullptr, {in, "-o", out, "--selection", fifo},
         kExitRefused, "not a regular file", nullptr},
        {"a FIFO as settings file is skipped with a warning",
         [&] {
             // Makes sure the config folder exists and puts a FIFO where the settings file would
             // be. The run must still save and only warn.
             std::filesystem::create_directories(scratch.file("config/smudra"));
             std::filesystem::remove(scratch.file("config/smudra/filter-data"));
             ASSERT_EQ(mkfifo(scratch.file("config/smudra/filter-data").c_str(), 0600), 0);
         },
         {in, "-o", out}, kExitSaved, "not a regular file", nullptr},
        {"a TIFF of several pages is refused, not cut to its first page",
         [&] {
             // Three 8 x 6 pages stacked, written as pages of one file.
             vips::VImage pages = vips::VImage::new_from_file(in.c_str()).embed(0, 0, 8, 18).copy();
             // With a page height of 6, the 18-row strip is saved as three pages of 8 x 6.
             pages.set("page-height", 6);
             pages.tiffsave(scratch.file("pages.tif").c_str());
         },
         {scratch.file("pages.tif"), "-o", scratch.file("pages.tif")}, kExitRefused, "holds 3 pages",
         [&] {
             // Page 2 is the third page counting from zero. Opening it after the refused run shows
             // the input, which was also the output, still holds all three pages.
             vips::VImage last = vips::VImage::new_from_file(scratch.file("pages.tif").c_str(),
                                                             vips::VImage::option()->set("page", 2));
             EXPECT_EQ(last.get_int("n-pages"), 3);
         }},
        {"a picture over the pixel budget is refused from its header", nullptr,
         {scratch.file("huge.png"), "-o", out}, kExitRefused, "at most 100 million pixels", nullptr},
    };
    // Each case starts with no output file; prepare runs before the command and check runs after
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(out);
        if (c.prepare) c.prepare();
        const CommandResult result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.errors;
        // An empty says string means no particular message is expected.
        if (*c.says != '\0') {
            EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        }
        // Every refusal must come before the filter runs and must tell the user that nothing was
        // written.
        if (c.status == kExitRefused) {
            EXPECT_FALSE(filterRan()) << "the filter ran before the refusal";
            EXPECT_NE(result.errors.find("nothing written"), std::string::npos) << result.errors;
        }
        if (c.check) c.check();
        // No case, saved or refused, may leave a .smudra temporary behind.
        EXPECT_FALSE(temporaryLeft());
        std::filesystem::remove(out);
    }
}

// A save interrupted while its temporary exists removes it, and the signal still ends the
// process as it would have.
TEST(TemporaryFileGuardTest, TheTemporaryIsGoneAfterTheSignal) {
    ScratchFolder scratch;
    // One child per signal. Each reuses the same temporary name, which only works if the previous
    // child's file was removed: otherwise O_EXCL fails and the child exits with 10.
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        const std::string temporary = scratch.file(".smudra-test");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The file is created before the guard exists, so the guard's job here is only
            // removal.
            const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            TemporaryFileGuard guard(temporary);
            // _exit skips atexit handlers and stream flushing, so the forked copy of the test
            // process does not run the test framework's end-of-run work. 10 marks a setup failure.
            if (descriptor < 0 || write(descriptor, "half", 4) != 4) _exit(10);
            raise(number);
            _exit(11);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WIFSIGNALED shows the process ended by the signal itself, not by an exit code the guard
        // chose.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), number);
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
}

// A replaced output is a new file in the old one's place: it keeps the old one's owner and
// group (or the command refuses before the filter runs), and other hard links to the old file
// keep the old picture.
TEST_F(FileCasesTest, AReplacedOutputKeepsItsOwnerOrIsRefused) {
    // The test must be root both to give a file to another user and to run the program as that
    // user.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    constexpr unsigned kOther = 65534;  // nobody
    const std::string out = scratch.file("out.png");
    // The other user reaches the scratch folder and the picture.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(in.c_str(), 0644), 0);

    // The old output belongs to the other user, has mode 0640 and has a second name through a hard
    // link.
    writeFileBytes(out, {1, 2, 3});
    ASSERT_EQ(chown(out.c_str(), kOther, kOther), 0);
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    ASSERT_EQ(link(out.c_str(), scratch.file("other-name.png").c_str()), 0);
    const CommandResult byRoot = run({in, "-o", out});
    ASSERT_EQ(byRoot.status, kExitSaved) << byRoot.errors;
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    // Owner, group and mode all come from the replaced file, not from root or the default mode.
    EXPECT_EQ(info.st_uid, kOther);
    EXPECT_EQ(info.st_gid, kOther);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readImage(out).at(1, 2, 0), 255 - pattern(1, 2, 0));
    // The second hard link still holds the old three bytes. This shows the output was replaced by
    // a new file rather than rewritten in place.
    EXPECT_EQ(fileBytes(scratch.file("other-name.png")), (std::vector<uint8_t>{1, 2, 3}));

    // Another user may write root's file, but what replaced it would be theirs. That user must
    // be able to start the program: a build below a private folder (a clone in a mode-0700
    // temporary folder) cannot be run as them, which says nothing about the output rule.
    const CommandResult probe = runSmudraAs(scratch, kOther, kOther, {"--version"}, {{"HOME", scratch.path()}});
    // 126 and 127 are the usual shell statuses for a program that could not be run or not be
    // found.
    if (probe.status == 126 || probe.status == 127)
        GTEST_SKIP() << "user " << kOther << " cannot start the program in this build folder: " << probe.errors;
    // Created by root, so root owns it, and mode 0666 lets the other user write it.
    const std::string shared = scratch.file("shared.png");
    writeFileBytes(shared, {4, 5, 6});
    ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
    std::remove(report.c_str());
    const CommandResult byOther =
        runSmudraAs(scratch, kOther, kOther, {in, "-o", shared, "--plugin", FIXTURE_PLUGIN, "--quiet"},
                    {{"SMUDRA_FIXTURE_ACTION", "invert"}, {"HOME", scratch.path()}});
    // Replacing the file would hand root's file to the other user, so the command refuses, and the
    // message names the owner.
    EXPECT_EQ(byOther.status, kExitRefused) << byOther.errors;
    EXPECT_NE(byOther.errors.find("belongs to user 0"), std::string::npos) << byOther.errors;
    ASSERT_EQ(stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(fileBytes(shared), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_FALSE(temporaryLeft());
}

// ---- Output rules ----------------------------------------------------------------------------

TEST_F(FileCasesTest, OutputRulesAreSettledBeforeTheFilterRuns) {
    // The leading bytes each format's files start with; for TIFF, the little-endian form.
    const std::vector<uint8_t> kPng{0x89, 'P', 'N', 'G'}, kJpeg{0xFF, 0xD8, 0xFF}, kTiff{'I', 'I', '*', 0},
        kWebP{'R', 'I', 'F', 'F'};
    const struct Case {
        const char* name;
        std::vector<std::string> arguments;  // after INPUT
        int status;
        const char* says;
        const char* file;  // written, "" for none; "-" for standard output
        std::vector<uint8_t> signature;
    } cases[] = {
        {"extension .jpg", {"-o", "out.jpg"}, kExitSaved, "", "out.jpg", kJpeg},
        {"extension in capitals", {"-o", "out.JPEG"}, kExitSaved, "", "out.JPEG", kJpeg},
        {"extension .tiff", {"-o", "out.tiff"}, kExitSaved, "", "out.tiff", kTiff},
        {"extension .webp", {"-o", "out.webp"}, kExitSaved, "", "out.webp", kWebP},
        {"no extension: the input's format", {"-o", "out"}, kExitSaved, "", "out", kPng},
        {"an extension the editor cannot write", {"-o", "out.bmp"}, kExitRefused, "not .bmp", "", {}},
        {"save options in brackets", {"-o", "out.jpg[Q=40,strip]"}, kExitSaved, "", "out.jpg", kJpeg},
        {"unknown save option", {"-o", "out.jpg[sharpness=3]"}, kExitRefused, "save options [sharpness=3]",
         "", {}},
        {"bad save option value", {"-o", "out.png[compression=x]"}, kExitRefused, "save options", "", {}},
        {"standard output in the input's format", {"-o", "-"}, kExitSaved, "standard output", "-", kPng},
        {"standard output with --format", {"-o", "-", "--format", "jpg"}, kExitSaved, "", "-", kJpeg},
        {"--format it cannot write", {"-o", "-", "--format", "gif"}, kExitRefused, "--format wants", "", {}},
        {"--format with a file", {"-o", "out.png", "--format", "jpg"}, kExitRefused, "only for -o -", "", {}},
        {"a folder that does not exist", {"-o", "none/out.png"}, kExitRefused, "does not exist", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{in};
        // Arguments starting with "out" or "none" become scratch paths, brackets included; others
        // such as "-" or "jpg" pass through unchanged.
        for (const std::string& argument : c.arguments)
            arguments.push_back(argument.rfind("out", 0) == 0 || argument.rfind("none", 0) == 0
                                    ? scratch.file(argument)
                                    : argument);
        const CommandResult result = run(arguments);
        EXPECT_EQ(result.status, c.status) << result.errors;
        if (*c.says != '\0') {
            EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        }
        // The filter runs exactly when the case saves, so every refusal in the table is settled
        // before it.
        EXPECT_EQ(filterRan(), c.status == kExitSaved) << result.errors;
        // For "-", the picture is on standard output. For a named file, standard output holds the
        // file's path and a newline.
        if (std::string(c.file) == "-") {
            const std::vector<uint8_t> bytes(result.output.begin(), result.output.end());
            EXPECT_TRUE(startsWith(bytes, c.signature));
        } else if (*c.file != '\0') {
            const auto bytes = fileBytes(scratch.file(c.file));
            EXPECT_TRUE(startsWith(bytes, c.signature));
            EXPECT_EQ(result.output, scratch.file(c.file) + "\n");
            // Removed so that the leftover check below, and the next case, start without it.
            std::filesystem::remove(scratch.file(c.file));
        }
        // No file may keep the bracketed options in its name, and no out* file may outlive its
        // case, including after refusals.
        for (const std::string& name : scratch.entries())
            EXPECT_TRUE(name.find('[') == std::string::npos && name.rfind("out", 0) != 0) << name;
    }

    // The bracketed quality reaches the encoder.
    writeImage(scratch.file("photo.png"), 64, 64, 3, Kind::Rgb, pattern);
    ASSERT_EQ(run({scratch.file("photo.png"), "-o", scratch.file("low.jpg[Q=5]")}).status, 0);
    ASSERT_EQ(run({scratch.file("photo.png"), "-o", scratch.file("high.jpg[Q=100]")}).status, 0);
    // The same picture at quality 5 must encode smaller than at quality 100, so the bracketed Q
    // reaches the JPEG encoder.
    EXPECT_LT(fileBytes(scratch.file("low.jpg")).size(), fileBytes(scratch.file("high.jpg")).size());
}

TEST_F(FileCasesTest, VersionAndHelpFitATerminal) {
    const CommandResult version = runSmudra(scratch, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("smudra ", 0), 0u) << version.output;
    const CommandResult help = runSmudra(scratch, {"--help"});
    EXPECT_EQ(help.status, 0);
    size_t start = 0, lineNumber = 1;
    // end - start is a line's length without its newline, so each line may hold at most 79
    // characters.
    for (size_t end; (end = help.output.find('\n', start)) != std::string::npos; start = end + 1, ++lineNumber)
        EXPECT_LT(end - start, 80u) << "line " << lineNumber << ": " << help.output.substr(start, end - start);
    for (const char* option : {"--mesh-in", "--mesh-out", "--format", "--version", "[Q=85]", "-o -"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
}

// ---- Metadata ---------------------------------------------------------------------------------

// A photo keeps what `vips copy` keeps: the orientation tag (the pixels are not turned), the
// EXIF fields and the XMP and IPTC blocks.
// The encoder writes straight into the output's temporary file: the file must hold exactly the
// bytes an in-memory encoding gives, and a failed encoding must leave the old file as it was.
TEST_F(FileCasesTest, ASavedFileHoldsExactlyTheEncodedPicture) {
    // Each case pairs band count, colour kind and output format; saveOptions uses the same text as
    // a bracketed -o suffix.
    const struct {
        const char* name;
        int bands;
        Kind kind;
        FileFormat format;
        const char* saveOptions;
    } cases[] = {
        {"grey PNG", 1, Kind::Grey, FileFormat::Png, ""},
        {"RGB with alpha, PNG", 4, Kind::Rgb, FileFormat::Png, ""},
        {"RGB JPEG", 3, Kind::Rgb, FileFormat::Jpeg, ""},
        {"RGB JPEG at quality 70", 3, Kind::Rgb, FileFormat::Jpeg, "Q=70"},
        {"CMYK TIFF", 4, Kind::Cmyk, FileFormat::Tiff, ""},
        {"Lab TIFF", 3, Kind::Lab, FileFormat::Tiff, ""},
        {"RGB WebP", 3, Kind::Rgb, FileFormat::WebP, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // saved has no extension, so the format comes only from the argument.
        const std::string source = scratch.file("source.tif"), saved = scratch.file("saved");
        writeImage(source, 40, 30, c.bands, c.kind, pattern);
        std::string error;
        auto document = loadDocument(source, error);
        ASSERT_NE(document, nullptr) << error;
        std::vector<uint8_t> encoded;
        ASSERT_TRUE(encodeDocument(*document, c.format, c.saveOptions, encoded, error)) << error;
        ASSERT_TRUE(saveDocument(*document, saved, c.format, error, c.saveOptions)) << error;
        // The file on disk must match the in-memory encoding byte for byte.
        EXPECT_EQ(fileBytes(saved), encoded);
    }
    const std::string kept = scratch.file("kept.jpg");
    writeFileBytes(kept, {1, 2, 3});
    std::string error;
    auto document = loadDocument(in, error);
    ASSERT_NE(document, nullptr) << error;
    // "Q=nine" is not a number, so the encoding fails, and the old three bytes and no temporary
    // must remain.
    EXPECT_FALSE(saveDocument(*document, kept, FileFormat::Jpeg, error, "Q=nine"));
    // The message must start with the path and the reason, so the user sees both first.
    EXPECT_EQ(error.rfind("cannot write " + kept + ": cannot encode the picture as JPEG", 0), 0u) << error;
    EXPECT_EQ(fileBytes(kept), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(temporaryLeft());
}

// The editor opens only formats built into libvips: its optional modules, each loading large
// libraries (PDF, HEIF, ImageMagick), would only cost every run time and memory.
TEST(ImageLibraryTest, StartsWithoutTheOptionalFormatModules) {
    // Records whether VIPSHOME was already set, since initialisation may set it for its own use.
    const bool homeGiven = std::getenv("VIPSHOME") != nullptr;
    initImageLibrary();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) EXPECT_EQ(line.find("vips-modules"), std::string::npos) << line;
    if (!homeGiven) {
        EXPECT_EQ(std::getenv("VIPSHOME"), nullptr) << "the environment is left as it was";
    }
}

TEST_F(FileCasesTest, PhotoMetadataAndOrientationSurviveARoundTrip) {
    const std::string xmp = "<x:xmpmeta xmlns:x='urn:smudra:test:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>";
    for (const char* extension : {"jpg", "tif"}) {
        SCOPED_TRACE(extension);
        const std::string plain = scratch.file("plain.png"), photo = scratch.file(std::string("photo.") + extension);
        const std::string ours = scratch.file(std::string("ours.") + extension);
        const std::string copied = scratch.file(std::string("copied.") + extension);
        writeImage(plain, 12, 8, 3, Kind::Rgb, pattern);
        vips::VImage tagged = vips::VImage::new_from_file(plain.c_str()).copy();
        // Orientation 6 would turn the picture a quarter; a turned 12 x 8 picture would read 8
        // wide.
        tagged.set("orientation", 6);
        tagged.set("exif-ifd0-Artist", "Fotograf");
        vips_image_set_blob_copy(tagged.get_image(), "xmp-data", xmp.data(), xmp.size());
        tagged.write_to_file(photo.c_str());

        ASSERT_EQ(run({photo, "-o", ours}).status, 0);
        // A plain libvips load and write of the same photo is the reference for what a copy keeps.
        vips::VImage::new_from_file(photo.c_str()).write_to_file(copied.c_str());
        vips::VImage mine = vips::VImage::new_from_file(ours.c_str());
        vips::VImage theirs = vips::VImage::new_from_file(copied.c_str());
        EXPECT_EQ(mine.width(), 12);  // not turned
        EXPECT_EQ(mine.get_int("orientation"), 6);
        EXPECT_EQ(mine.get_int("orientation"), theirs.get_int("orientation"));
        for (const char* field : {"xmp-data", "iptc-data", "exif-ifd0-Artist", "exif-ifd0-Orientation"}) {
            SCOPED_TRACE(field);
            // A field must be present in both files or in neither.
            ASSERT_EQ(mine.get_typeof(field) != 0, theirs.get_typeof(field) != 0);
            if (theirs.get_typeof(field) == 0) continue;
            char *a = nullptr, *b = nullptr;
            // vips_image_get_as_string allocates each string, hence the g_free calls below.
            ASSERT_EQ(vips_image_get_as_string(mine.get_image(), field, &a), 0);
            ASSERT_EQ(vips_image_get_as_string(theirs.get_image(), field, &b), 0);
            EXPECT_STREQ(a, b);
            g_free(a);
            g_free(b);
        }
        // Without XMP in the reference, the field loop above could pass without comparing
        // anything.
        EXPECT_NE(theirs.get_typeof("xmp-data"), 0u) << "the fixture photo carries XMP";
    }
}

// ---- Mesh files ------------------------------------------------------------------------------

// The fixture filter reads the 8 x 6 picture one to one: its preview picture is raised to 8 x 8,
// which takes a 3 x 3 grid, and no preview of it could take more than 9 x 9 (four times
// enlarged). A mesh the real filter would
// refuse must end the run refused instead of being dropped while the picture is saved as it was.
TEST_F(FileCasesTest, MeshFilesAreCheckedAgainstThePicturesPreviewBeforeTheyReachTheFilter) {
    const std::string out = scratch.file("out.png");
    const std::string temporaryRoot = scratch.file("tmp");
    std::filesystem::create_directory(temporaryRoot);
    // Makes a grid of width x height nodes with two floats per node, all 1.5; change may then move
    // single values.
    const auto grid = [](int32_t width, int32_t height, std::function<void(MeshGrid&)> change = nullptr) {
        MeshGrid made{width, height, std::vector<float>(size_t(width) * size_t(height) * 2, 1.5f)};
        if (change) change(made);
        return made;
    };
    // Writes the mesh where the run will read it and returns the bytes written, which corrupting
    // cases edit.
    const auto written = [&](const MeshGrid& mesh) {
        std::string error;
        EXPECT_TRUE(writeMeshFile(scratch.file("in.smudramesh"), mesh, error)) << error;
        return fileBytes(scratch.file("in.smudramesh"));
    };
    // The header of the largest grid the format allows over a body that is only a hole in the
    // file: 4 KB on disk, 2 GB if read. The header alone must be enough to refuse it.
    const auto sparseLargest = [&] {
        std::vector<uint8_t> header{'S', 'M', 'U', 'D', 'M', 'E', 'S', 'H', 1, 0, 0, 0};
        for (int side = 0; side < 2; ++side)
            for (int shift = 0; shift < 32; shift += 8) header.push_back(uint8_t(kMaxMeshGridSide >> shift));
        header.insert(header.end(), 4, 0);  // the checksum is never reached
        writeFileBytes(scratch.file("in.smudramesh"), header);
        // Eight bytes per node, two four-byte floats, over every node of the largest grid.
        const uint64_t bodyBytes = uint64_t(kMaxMeshGridSide) * kMaxMeshGridSide * 8;
        // truncate extends the file with a hole, so the file's length claims the whole body while
        // the disk holds only the header.
        EXPECT_EQ(truncate(scratch.file("in.smudramesh").c_str(), off_t(header.size() + bodyBytes)), 0);
        return header;
    };
    const struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> mesh;
        int status;
        const char* says;
    } cases[] = {
        {"a mesh that fits", [&] { return written(grid(3, 3)); }, kExitSaved, ""},
        {"a node moved further left than any brush can",
         [&] { return written(grid(3, 3, [](MeshGrid& m) { m.nodes[0] = -100.0f; })); }, kExitFailed,
         "the filter refuses such a mesh"},
        {"a node moved further down than any brush can",
         [&] { return written(grid(3, 3, [](MeshGrid& m) { m.nodes[2 * 5 + 1] = 100.0f; })); }, kExitFailed,
         "moves node (2, 1)"},
        {"another grid the picture's previews could take", [&] { return written(grid(5, 4)); }, kExitFailed,
         "this picture's preview takes 3 x 3"},
        {"a grid no preview of the picture can take", [&] { return written(grid(40, 40)); }, kExitFailed,
         "takes at most 9 x 9"},
        {"the largest grid over a sparse body", sparseLargest, kExitFailed, "takes at most 9 x 9"},
        {"a wrong checksum",
         [&] {
             // Flips the lowest bit of the last byte, so the stored checksum no longer matches the
             // contents.
             auto bytes = written(grid(3, 3));
             bytes.back() ^= 0x01;
             writeFileBytes(scratch.file("in.smudramesh"), bytes);
             return bytes;
         },
         kExitRefused, "checksum does not match"},
        {"cut short",
         [&] {
             auto bytes = written(grid(3, 3));
             // Dropping 8 bytes removes exactly one node's two floats.
             bytes.resize(bytes.size() - 8);
             writeFileBytes(scratch.file("in.smudramesh"), bytes);
             return bytes;
         },
         kExitRefused, "is damaged"},
    };
    // The fixture opens no window: a session of one wait leaves nothing that matters unplayed.
    writeFileBytes(scratch.file("wait.session"), {'w', 'a', 'i', 't', ' ', '1', '\n'});
    // Each case writes in.smudramesh before the run. TMPDIR points at a folder of the test's own,
    // so the run's mesh folder can be checked afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(out);
        c.mesh();
        const CommandResult result = run({in, "-o", out, "--mesh-in", scratch.file("in.smudramesh"), "--session",
                                          scratch.file("wait.session")},
                                         {{"TMPDIR", temporaryRoot}});
        EXPECT_EQ(result.status, c.status) << result.errors;
        if (*c.says != '\0') {
            EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        }
        // Any refused or failed run writes no output and says so.
        EXPECT_EQ(std::filesystem::exists(out), c.status == kExitSaved);
        if (c.status != kExitSaved) {
            EXPECT_NE(result.errors.find("nothing written"), std::string::npos) << result.errors;
        }
        // Whether the run saved, failed or was refused, its mesh folder must be gone.
        EXPECT_TRUE(std::filesystem::is_empty(temporaryRoot)) << "the run's mesh folder is gone";
    }
}

// A filter that throws a handed-over mesh away works on its own grid from rest and keeps that
// grid: the run is a failure whatever the editor's own check said, and nothing is written.
TEST_F(FileCasesTest, AMeshTheFilterDidNotTakeEndsTheRunFailed) {
    const std::string out = scratch.file("out.png");
    std::string error;
    ASSERT_TRUE(writeMeshFile(scratch.file("in.smudramesh"), MeshGrid{3, 3, std::vector<float>(3 * 3 * 2, 1.5f)},
                              error))
        << error;
    writeFileBytes(scratch.file("wait.session"), {'w', 'a', 'i', 't', ' ', '1', '\n'});
    const CommandResult result =
        run({in, "-o", out, "--mesh-in", scratch.file("in.smudramesh"), "--session", scratch.file("wait.session")},
            {{"SMUDRA_FIXTURE_ACTION", "other-grid"}});
    EXPECT_EQ(result.status, kExitFailed) << result.errors;
    // The message names both the handed-over grid and the one the filter used.
    EXPECT_NE(result.errors.find("the filter did not take the mesh (a 3 x 3 grid; it worked on a 4 x 3 grid)"),
              std::string::npos)
        << result.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A run killed by a signal it can handle removes its private mesh folder on the way out; one
// killed outright leaves it, and the next run removes it once its process is gone.
TEST_F(FileCasesTest, AKilledRunLeavesNoMeshFolderBehind) {
    const std::string out = scratch.file("out.png");
    const std::string temporaryRoot = scratch.file("tmp");
    std::filesystem::create_directory(temporaryRoot);
    // Lists the names in the run's TMPDIR, where each run keeps its mesh folder.
    const auto folders = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporaryRoot))
            names.push_back(entry.path().filename().string());
        return names;
    };
    // Starts a run with the fixture action "wait-for-abort", then sends it signal number. afterMs
    // is a delay in milliseconds; below zero it means once the report says the filter is waiting.
    const auto runKilled = [&](int number, int afterMs) {
        std::remove(report.c_str());
        return runSmudraWith(scratch,
                             {in, "-o", out, "--mesh-out", scratch.file("out.smudramesh"), "--plugin", FIXTURE_PLUGIN,
                              "--quiet"},
                             {{"SMUDRA_FIXTURE_ACTION", "wait-for-abort"},
                              {"SMUDRA_FIXTURE_REPORT", report},
                              {"TMPDIR", temporaryRoot}},
                             [&](int pid) {
                                 // Polls every 10 ms for up to 2000 tries, about 20 seconds, then
                                 // sends the signal anyway.
                                 if (afterMs < 0) {
                                     // While the filter works, its mesh folder made.
                                     for (int i = 0; i < 2000 && fileText(report).find("waiting") == std::string::npos; ++i)
                                         usleep(10000);
                                 } else {
                                     usleep(useconds_t(afterMs) * 1000);
                                 }
                                 kill(pid, number);
                             });
    };
    const struct Case {
        const char* name;
        int signal;
        int afterMs;  // -1: once the filter works
    } cases[] = {
        {"SIGTERM while the filter works", SIGTERM, -1},
        {"SIGHUP while the filter works", SIGHUP, -1},
        {"SIGINT while the filter works (it stops the filter)", SIGINT, -1},
        {"SIGTERM at once", SIGTERM, 0},
        {"SIGTERM after 20 ms", SIGTERM, 20},
        {"SIGTERM after 80 ms", SIGTERM, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = runKilled(c.signal, c.afterMs);
        EXPECT_NE(result.status, kExitSaved) << result.errors;
        // Google Test evaluates the streamed message only when the check fails, so folders()[0] is
        // read only when the folder is not empty.
        EXPECT_TRUE(folders().empty()) << folders()[0];
        EXPECT_FALSE(std::filesystem::exists(out));
    }

    const CommandResult killed = runKilled(SIGKILL, -1);
    // The harness reports a run ended by a signal as 128 plus its number, 137 for SIGKILL.
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    ASSERT_EQ(folders().size(), 1u) << "SIGKILL leaves the folder to the next run";
    // A normal run with the same TMPDIR finds the dead run's folder and removes it.
    const CommandResult next = run({in, "-o", out}, {{"TMPDIR", temporaryRoot}});
    EXPECT_EQ(next.status, kExitSaved) << next.errors;
    EXPECT_TRUE(folders().empty()) << folders()[0];
}

// ---- Runs that did not get their input -------------------------------------------------------

TEST_F(FileCasesTest, ARunWhoseInputDidNotAllHappenWritesNothing) {
    // The fixture filter opens no window and never waits for input, so every session line is
    // left over when it ends.
    const std::string out = scratch.file("out.png");
    const struct Case {
        const char* name;
        const char* session;
        int status;
        const char* says;
    } cases[] = {
        {"an unplayed stroke", "wait 10\ndrag 1 1 5 5\n", kExitFailed, "line 2: the filter closed before"},
        {"an unplayed click", "click 3 3\n", kExitFailed, "line 1: the filter closed before"},
        {"an unplayed key press", "key Enter\n", kExitFailed, "line 1:"},
        {"a left-over release, wait and move", "up left\nwait 50\nmove 3 3\nkey Shift up\n", kExitSaved, ""},
        {"an empty session", "", kExitFailed, "holds no events"},
        {"a session of comments and blank lines", "# nothing yet\n\n   # still nothing\n", kExitFailed,
         "holds no events"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the stream, so the session is on disk before the run reads
            // it.
            std::ofstream session(scratch.file("run.session"));
            session << c.session;
        }
        // Leftover strokes, clicks and key presses fail the run and name their session line. A
        // release, wait, move or key release left over does not.
        const CommandResult result = run({in, "-o", out, "--session", scratch.file("run.session")});
        EXPECT_EQ(result.status, c.status) << result.errors;
        if (*c.says != '\0') {
            EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        }
        // None of these outcomes may be reported as a mere warning.
        EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;
        EXPECT_EQ(std::filesystem::exists(out), c.status == kExitSaved);
        std::filesystem::remove(out);
    }
}

TEST_F(FileCasesTest, AScreenThatCannotTakeInputIsRefused) {
    const std::string out = scratch.file("out.png");
    // Both SDL drivers give a screen without a display, which --screen must refuse.
    for (const char* driver : {"dummy", "offscreen"}) {
        SCOPED_TRACE(driver);
        const CommandResult result =
            runSmudra(scratch, {in, "-o", out, "--screen", "--plugin", FIXTURE_PLUGIN, "--quiet"},
                      {{"SDL_VIDEODRIVER", driver}, {"SMUDRA_FIXTURE_REPORT", report}});
        EXPECT_EQ(result.status, kExitRefused) << result.errors;
        EXPECT_NE(result.errors.find("--screen: no display"), std::string::npos) << result.errors;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    const CommandResult record = run({in, "-o", out, "--headless", "--record", scratch.file("r.session")});
    EXPECT_EQ(record.status, kExitRefused) << record.errors;
    EXPECT_NE(record.errors.find("--record needs a screen"), std::string::npos) << record.errors;
    // The refused --record must not leave an empty session file behind.
    EXPECT_FALSE(std::filesystem::exists(scratch.file("r.session")));
}

}  // namespace
}  // namespace smudra::editor::testing
