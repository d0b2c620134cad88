// Every example block of README.md and docs/*.md runs as written: commands in a folder of their
// own with build/bin on the PATH (and in place of "build/bin/"), after the pictures their
// example comment names are made from the demo's test card and the document's file blocks are
// written. A block that fails, or a comment that cannot be followed, fails its document's test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/ImageIO.h"
#include "tests/docs/DocExamples.h"

namespace smudra::docs {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The documents whose examples run: README.md and every Markdown file in docs/.
std::vector<std::string> documents() {
    std::vector<std::string> found{"README.md"};
    for (const auto& entry : fs::directory_iterator(fs::path(SMUDRA_SOURCE_DIR) / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            found.push_back("docs/" + entry.path().filename().string());
    std::sort(found.begin() + 1, found.end());
    return found;
}

// A fresh folder, removed with everything in it.
struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "smudra-examples-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// `text` with every "build/bin/" (and "./build/bin/") naming the built programs.
std::string withBuiltPrograms(std::string text) {
    const std::string bin = std::string(SMUDRA_BIN_DIR) + "/";
    for (const std::string from : {"./build/bin/", "build/bin/"}) {
        size_t at = text.find(from);
        while (at != std::string::npos) {
            // Only where a path starts: not inside another word or path.
            if (at == 0 || std::strchr(" \t\n\"'(=;|&", text[at - 1]) != nullptr) {
                text.replace(at, from.size(), bin);
                at = text.find(from, at + bin.size());
            } else {
                at = text.find(from, at + from.size());
            }
        }
    }
    return text;
}

struct ScriptRun {
    int status = -1;
    std::string errors;
};

// Runs `script` with bash in `folder` (errors stop it), bounded in time; the environment is the
// test's with the programs first on the PATH, settings and cache in `home`, and no display.
ScriptRun runScript(const std::string& script, const fs::path& folder, const fs::path& scratch) {
    const fs::path scriptPath = scratch / "example.sh";
    std::ofstream(scriptPath) << script;
    const fs::path errorsPath = scratch / "example.err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open((scratch / "example.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        const std::string path = std::string(SMUDRA_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("HOME", (scratch / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (scratch / "home/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (scratch / "home/.cache").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::execlp("timeout", "timeout", "600", "bash", "-e", "-o", "pipefail", scriptPath.c_str(), nullptr);
        ::_exit(127);
    }
    ScriptRun run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.errors = fileText(errorsPath);
    return run;
}

// Makes `name` in `folder` as the demo's test card, in the format its extension names, through
// the editor's own reading and writing.
bool makePicture(const fs::path& folder, const std::string& name, std::string& error) {
    const fs::path target = folder / name;
    fs::create_directories(target.parent_path());
    editor::FileFormat format;
    if (!editor::formatForPath(target.string(), format)) {
        error = "no picture format has the extension of " + name;
        return false;
    }
    const auto card = editor::loadDocument(SMUDRA_TEST_CARD, error);
    return card != nullptr && editor::saveDocument(*card, target.string(), format, error);
}

class DocExamplesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DocExamplesTest, EveryExampleRunsAsWritten) {
    const std::string document = GetParam();
    const ExtractedExamples examples = extractExamples(fileText(fs::path(SMUDRA_SOURCE_DIR) / document));
    for (const std::string& problem : examples.problems) ADD_FAILURE() << document << " " << problem;

    Folder work, scratch;
    ASSERT_FALSE(work.path.empty());
    ASSERT_FALSE(scratch.path.empty());
    fs::create_directories(scratch.path / "home");
    // File blocks first: a command may name a file its document shows further down.
    for (const ExampleBlock& block : examples.blocks)
        if (!block.skip && !block.file.empty()) {
            fs::create_directories((work.path / block.file).parent_path());
            std::ofstream(work.path / block.file) << block.text;
        }
    int ran = 0;
    for (const ExampleBlock& block : examples.blocks) {
        if (block.skip) std::printf("%s:%d: not run: %s\n", document.c_str(), block.line, block.reason.c_str());
        if (block.skip || !block.file.empty()) continue;
        const std::string where = document + ":" + std::to_string(block.line);
        std::string error;
        for (const std::string& name : block.needs)
            ASSERT_TRUE(makePicture(work.path, name, error)) << where << ": cannot make " << name << ": " << error;
        const ScriptRun run = runScript(withBuiltPrograms(block.text), work.path, scratch.path);
        // The blocks after a failed one build on what it should have left: stop here.
        ASSERT_EQ(run.status, 0) << where << ": the example failed (mark it `<!-- example: skip REASON -->` if it "
                                 << "cannot run in a test)\n" << block.text << "--- its errors:\n" << run.errors;
        ++ran;
    }
    std::printf("%s: %d examples ran\n", document.c_str(), ran);
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Documents, DocExamplesTest, ::testing::ValuesIn(documents()), testName);

// The extraction itself, on small documents: which text is an example, what its comment asks
// for, and the comments that must fail a document rather than be passed over.
TEST(DocExamplesExtractionTest, FindsTheBlocksAndTheirComments) {
    const ExtractedExamples found = extractExamples(
        "# Title\n"
        "\n"
        "    plain command\n"
        "    second line\n"
        "\n"
        "Text.\n"
        "\n"
        "<!-- example: needs a.png frames/1.png; file s.session -->\n"
        "\n"
        "    wait 1\n"
        "\n"
        "- a list item\n"
        "\n"
        "      its indented continuation, no example\n"
        "\n"
        "<!-- example: skip it needs a person; really -->\n"
        "\n"
        "```\n"
        "fenced\n"
        "```\n");
    EXPECT_TRUE(found.problems.empty()) << found.problems.front();
    ASSERT_EQ(found.blocks.size(), 3u);
    EXPECT_EQ(found.blocks[0].line, 3);
    EXPECT_EQ(found.blocks[0].text, "plain command\nsecond line\n");
    EXPECT_TRUE(found.blocks[0].needs.empty());
    EXPECT_FALSE(found.blocks[0].skip);
    EXPECT_EQ(found.blocks[1].needs, (std::vector<std::string>{"a.png", "frames/1.png"}));
    EXPECT_EQ(found.blocks[1].file, "s.session");
    EXPECT_EQ(found.blocks[1].text, "wait 1\n");
    EXPECT_TRUE(found.blocks[2].skip);
    EXPECT_EQ(found.blocks[2].reason, "it needs a person; really");
    EXPECT_EQ(found.blocks[2].text, "fenced\n");
}

TEST(DocExamplesExtractionTest, RefusesCommentsItCannotFollow) {
    const struct {
        const char* what;
        const char* markdown;
        const char* says;
    } cases[] = {
        {"skip without a reason", "<!-- example: skip -->\n\n    make\n", "must say why"},
        {"unknown clause", "<!-- example: needz a.png -->\n\n    x\n", "unknown clause"},
        {"a path out of the folder", "<!-- example: needs ../a.png -->\n\n    x\n", "not a plain name"},
        {"an absolute path", "<!-- example: file /etc/passwd -->\n\n    x\n", "one plain name"},
        {"no block below", "<!-- example: needs a.png -->\n\nText.\n", "right above its block"},
        {"at the end", "Text.\n\n<!-- example: needs a.png -->\n", "right above its block"},
        {"not closed on its line", "<!-- example: needs a.png\n-->\n\n    x\n", "ends on its own line"},
    };
    for (const auto& c : cases) {
        const ExtractedExamples found = extractExamples(c.markdown);
        ASSERT_EQ(found.problems.size(), 1u) << c.what;
        EXPECT_NE(found.problems[0].find(c.says), std::string::npos) << c.what << ": " << found.problems[0];
    }
}

}  // namespace
}  // namespace smudra::docs
