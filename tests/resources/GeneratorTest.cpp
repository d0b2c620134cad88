// The resource compiler refuses malformed sources instead of building a broken directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class ResourceCompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/smudra-rcgen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    // Runs the compiler on one string table; returns its exit status.
    int compileStrings(const std::string& table) {
        std::ofstream(folder + "/in.txt", std::ios::binary) << table;
        std::string command = std::string("'") + SMUDRA_RCGEN + "' '" + folder + "/out.cpp' --strings '" +
                              folder + "/in.txt' 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    for (const Case& c : cases) EXPECT_NE(compileStrings(c.table), 0) << c.what;
}

}  // namespace
