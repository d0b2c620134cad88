// Text: copy on write, formatting to the exact length, field splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Text.h"

namespace smudra {
namespace {

TEST(Text, CopiesShareUntilOneChanges) {
    Text original("Tänjverk");
    // Copying and plain assignment share storage. The first setAt or append on either text
    // detaches it, so the other keeps its characters.
    Text copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));
    copy.setAt(0, 't');
    EXPECT_FALSE(copy.sharesStorageWith(original));
    EXPECT_EQ(original, "Tänjverk");
    EXPECT_EQ(copy, "tänjverk");

    Text third = original;
    third.append(" v 1.0", 6);
    EXPECT_EQ(original, "Tänjverk");
    EXPECT_EQ(third, "Tänjverk v 1.0");

    Text assigned;
    assigned = original;
    original = "annan";
    EXPECT_EQ(assigned, "Tänjverk");
}

TEST(Text, EmptyTextsHoldNoStorageAndSelfAssignmentIsSafe) {
    // A default text and one built from "" both hold no storage. They compare equal but do not
    // share, since there is nothing to share.
    Text empty;
    Text alsoEmpty("");
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(alsoEmpty.length(), 0u);
    EXPECT_FALSE(empty.sharesStorageWith(alsoEmpty));
    EXPECT_EQ(empty, alsoEmpty);

    Text text("abc");
    const Text& same = text;
    // Self-assignment must leave the text unchanged rather than release its own storage first.
    text = same;
    EXPECT_EQ(text, "abc");
    text.append(text);  // appending itself reads before it writes
    EXPECT_EQ(text, "abcabc");
    text.assign(text.c_str() + 3, 3);  // assigning from its own characters
    EXPECT_EQ(text, "abc");
    Text moved = std::move(text);
    EXPECT_EQ(moved, "abc");
}

TEST(Text, ComparesByContentIncludingLength) {
    // The length argument takes one character of "a;b". Equality needs equal lengths, so a prefix
    // never matches.
    EXPECT_EQ(Text("a;b", 1), "a");
    EXPECT_FALSE(Text("ab") == "a");
    EXPECT_FALSE(Text("a") == Text("ab"));
}

TEST(FormatText, GivesTheExactFormattedLength) {
    Text text("old");
    formatText(text, "%s", "Tänjverk");
    EXPECT_EQ(text, "Tänjverk");
    formatText(text, "%.0f", 63.5);
    // "%.0f" rounds 63.5 to 64.
    EXPECT_EQ(text, "64");
    formatText(text, "%d %d %d %d", 503, -13, 74, 20);
    EXPECT_EQ(text, "503 -13 74 20");
    std::string longValue(3000, 'x');
    formatText(text, "<%s>", longValue.c_str());
    // 3000 characters plus the two brackets: the result is sized to the formatted length, not to a
    // fixed buffer.
    EXPECT_EQ(text.length(), 3002u);  // no limit
    // Formatting must read the argument before the text's own storage is replaced.
    formatText(text, "%s", text.c_str());  // its own text as an argument
    EXPECT_EQ(text.length(), 3002u);
    formatText(text, "%s", "");
    EXPECT_TRUE(text.empty());
}

std::vector<std::string> fieldsOf(const char* text, const char* delimiters) {
    TextList list;
    // The stale item shows that splitFields replaces the list rather than appending to it. Both
    // its count and countFields must agree with the list's size.
    list.append(Text("stale"));
    int count = splitFields(list, text, delimiters);
    std::vector<std::string> out;
    for (std::size_t k = 0; k < list.size(); ++k) out.push_back(list[k].c_str());
    EXPECT_EQ(count, static_cast<int>(out.size())) << text;
    EXPECT_EQ(countFields(text, delimiters), count) << text;
    return out;
}

TEST(SplitFields, FollowsTheDelimiterRules) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a;;b", ";", {"a", "b"}},
        {";a", ";", {"a"}},
        {"a;", ";", {"a", ""}},
        {"a;;;", ";", {"a", ""}},
        {"", ";", {}},
        {";;;", ";", {""}},
        {"u;l;w23; 478 132 130 12", ";", {"u", "l", "w23", " 478 132 130 12"}},
        {" 478 132  130 12", " ", {"478", "132", "130", "12"}},
        {"a b;c", "; ", {"a", "b", "c"}},
        {"Röd;Gul;Grön", ";", {"Röd", "Gul", "Grön"}},
        {"abc", "", {"abc"}},
    };
    // Runs of delimiters count as one and a leading one is skipped. A trailing run gives one empty
    // field, so "a;;;" ends in a single "". Text of only delimiters gives one empty field, empty
    // text gives none, and an empty delimiter set keeps the whole text.
    for (const Case& c : cases) EXPECT_EQ(fieldsOf(c.text, c.delimiters), c.fields) << '"' << c.text << '"';
}

}  // namespace
}  // namespace smudra
