// The resource compiler refuses malformed sources instead of building a broken directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Each test writes one or two string tables into a fresh temporary folder, runs the resource
// compiler named by SMUDRA_RCGEN on them through the shell, and judges the run by its exit status
// and, for translations, by the C++ text it writes to out.cpp. SetUp must create the folder before
// either compile helper runs, and TearDown removes it with everything in it. The helpers overwrite
// the same input and output names on each call, so cases looped inside one test share the folder.
class ResourceCompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the six X's in place, so the pattern has to be a writable array rather
        // than a pointer to a string literal.
        char pattern[] = "/tmp/smudra-rcgen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    // The path is wrapped in single quotes so the shell takes it as one word.
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    // Runs the compiler on one string table; returns its exit status.
    int compileStrings(const std::string& table) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the compiler reads it.
        std::ofstream(folder + "/in.txt", std::ios::binary) << table;
        std::string command = std::string("'") + SMUDRA_RCGEN + "' '" + folder + "/out.cpp' --strings '" +
                              folder + "/in.txt' 2>/dev/null";
        int status = std::system(command.c_str());
        // A run ended by a signal reports -1 instead of a status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs the compiler on a Swedish and an English table; returns its exit status.
    int compileLanguages(const std::string& swedish, const std::string& english) {
        std::ofstream(folder + "/sv.txt", std::ios::binary) << swedish;
        std::ofstream(folder + "/en.txt", std::ios::binary) << english;
        // Each --language tags the --strings that follows it, and the Swedish table comes first.
        std::string command = std::string("'") + SMUDRA_RCGEN + "' '" + folder + "/out.cpp' --language sv --strings '" +
                              folder + "/sv.txt' --language en --strings '" + folder + "/en.txt' 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const {
        std::ifstream in(folder + "/out.cpp", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string folder;
};

TEST_F(ResourceCompilerTest, AcceptsCommentsEscapesAndUtf8) {
    EXPECT_EQ(compileStrings("# comment\n\n500 \"a\\\"b\\\\c\\nd\"\n501 \"Återställ\"  # trailing\n"),
              0);
}

TEST_F(ResourceCompilerTest, RefusesMalformedTables) {
    struct Case {
        const char* what;
        std::string table;
    };
    const Case cases[] = {
        {"duplicate id", "500 \"a\"\n500 \"b\"\n"},
        {"id zero", "0 \"a\"\n"},
        {"message-table id", "40000 \"a\"\n"},
        {"unterminated text", "500 \"a\n"},
        {"unknown escape", "500 \"a\\q\"\n"},
        {"missing quotes", "500 a\n"},
        {"junk after text", "500 \"a\" b\n"},
        {"invalid UTF-8", "500 \"\xC3\"\n"},
        {"overlong UTF-8", "500 \"\xC0\xAF\"\n"},
        {"over 255 bytes", "500 \"" + std::string(256, 'x') + "\"\n"},
    };
    // Any nonzero result counts as a refusal, including -1.
    for (const Case& c : cases) EXPECT_NE(compileStrings(c.table), 0) << c.what;
}

// A translation gives exactly the texts of the module's own table; settings lines stay in
// that table, one copy tagged with no language.
TEST_F(ResourceCompilerTest, TranslationsGiveTheSameTextsAndShareSettingsLines) {
    const std::string swedish = "500 \"Avbryt\"\n741 \"u;l;w0;0 0 620 572\"\n";
    ASSERT_EQ(compileLanguages(swedish, "500 \"Cancel\"\n"), 0);
    const std::string code = output();
    // The sizes are byte lengths without a terminator: "Avbryt" is 6 and the settings line is 18.
    // The kData numbers follow output order: Swedish 500, the shared 741, then English 500.
    EXPECT_NE(code.find("{\"STRING\", 500u, nullptr, kData0, 6u, \"sv\"}"), std::string::npos) << code;
    EXPECT_NE(code.find("{\"STRING\", 741u, nullptr, kData1, 18u, nullptr}"), std::string::npos) << code;
    EXPECT_NE(code.find("{\"STRING\", 500u, nullptr, kData2, 6u, \"en\"}"), std::string::npos) << code;

    struct Case {
        const char* what;
        std::string english;
    };
    const Case cases[] = {
        {"a text missing", ""},
        {"a text the module lacks", "500 \"Cancel\"\n501 \"More\"\n"},
        {"a settings line of its own", "500 \"Cancel\"\n741 \"u;l;w0;0 0 600 500\"\n"},
        {"a text given twice", "500 \"Cancel\"\n500 \"Stop\"\n"},
    };
    // The Swedish table is valid here, so each refusal comes from the English table alone.
    for (const Case& c : cases) EXPECT_NE(compileLanguages(swedish, c.english), 0) << c.what;
}

}  // namespace
