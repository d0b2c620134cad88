// The settings readers, the layout and shortcut tables and the view-size arithmetic, over the
// plug-in's own string table or a copy of it with some lines replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "module/ModuleState.h"
#include "platform/Module.h"
#include "resources/Resources.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/Settings.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace {

// The plug-in's resources with some STRING lines replaced or added.
class SettingsTest : public ::testing::Test {
protected:
    // Rebuilds the module's directory from the real one, with each unnamed STRING entry whose id
    // is in `replaced` swapped for the given text. The new entries point into the member `texts`
    // rather than into the argument, so their bytes stay valid until the next call reassigns it.
    void useStrings(const std::map<std::uint32_t, std::string>& replaced) {
        texts = replaced;
        entries.clear();
        const ResourceDirectory* real = resources::directory();
        for (std::uint32_t k = 0; k < real->count; ++k) {
            const ResourceEntry& entry = real->entries[k];
            // Only unnamed STRING entries are looked up by id and can be replaced; named STRING
            // entries and every other type are always copied through.
            bool isString = std::strcmp(entry.type, "STRING") == 0 && entry.name == nullptr;
            if (!isString || texts.count(entry.id) == 0) entries.push_back(entry);
        }
        // Replacements, including ids the real table lacks (such as 999-free test ids 1 to 7), go
        // after the kept entries in ascending id order, as the map iterates.
        for (const auto& [id, text] : texts)
            entries.push_back({"STRING", id, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<uint32_t>(text.size()), nullptr});
        // The directory holds `entries.data()`, so `entries` must not grow again until the next
        // call rebuilds both.
        directory = ResourceDirectory{static_cast<uint32_t>(entries.size()), entries.data()};
        // The previous registration goes before the new one; on the first call, from SetUp,
        // `module` is still null and nothing is unregistered.
        if (module != nullptr) platform::unregisterModule(module);
        module = platform::registerModule(&directory);
        gModule.instance = module;
    }
    void SetUp() override {
        // No replacements gives a copy equal to the real table, so each test starts from the
        // plug-in's own strings.
        useStrings({});
        // loadLayout overwrites the global shortcut table, so it is saved here and restored in
        // TearDown for later tests.
        savedShortcuts = dialogState().shortcuts;
    }
    void TearDown() override {
        dialogState().shortcuts = savedShortcuts;
        gModule.instance = nullptr;
        platform::unregisterModule(module);
    }

    std::map<std::uint32_t, std::string> texts;
    std::vector<ResourceEntry> entries;
    ResourceDirectory directory{};
    ModuleHandle module = nullptr;
    ShortcutTable savedShortcuts{};
};

TEST_F(SettingsTest, IntegerReaderTakesTheFourthFieldOrLeavesTheTarget) {
    useStrings({{1, "u;a;b; -12"}, {2, "u;a;b;+7x"}, {3, "u;a;b;x7"}, {4, "u;a;b;"},
                {5, "u;a;b"}, {6, "u;a;b;99999999999"}, {7, "u;a;b;5;6"}});
    struct Case {
        std::uint32_t id;
        std::int32_t expected;
    };
    // Only a fourth field that starts with a number moves the target. " -12" reads -12 past its
    // space, "+7x" reads 7 and ignores the tail, and "x7", an empty or missing field, the int32
    // overflow and the absent id 999 all keep 1234. A fifth field is ignored.
    for (const Case& c : {Case{1, -12}, Case{2, 7}, Case{3, 1234}, Case{4, 1234}, Case{5, 1234},
                          Case{6, 1234}, Case{7, 5}, Case{999, 1234}}) {
        std::int32_t value = 1234;
        readSettingInt(c.id, value);
        EXPECT_EQ(value, c.expected) << "line " << c.id;
    }
}

TEST_F(SettingsTest, RectReaderStopsAtTheFirstUnreadableNumber) {
    useStrings({{1, "u;l;w23; 478 132 130 12"}, {2, "u;l;w;1 2 x 4"}, {3, "u;l;w;-1 -2"},
                {4, "u;l;w;none"}});
    struct Case {
        std::uint32_t id;
        Rect expected;
    };
    // Numbers are read in order into the rect's four members and reading stops at the first one
    // that fails. "1 2 x 4" sets 1 and 2 and keeps 30 and 40, and "none" keeps all four.
    for (const Case& c : {Case{1, {478, 132, 130, 12}}, Case{2, {1, 2, 30, 40}},
                          Case{3, {-1, -2, 30, 40}}, Case{4, {10, 20, 30, 40}}}) {
        Rect rect{10, 20, 30, 40};
        readSettingRect(c.id, rect);
        EXPECT_EQ(rect, c.expected) << "line " << c.id;
    }
}

TEST_F(SettingsTest, TextReaderAssignsTheValueField) {
    Text face("unchanged");
    readSettingText(896, face);
    EXPECT_EQ(face, "KDMUI3Lg");
    useStrings({{1, "u;a;b"}});
    readSettingText(1, face);
    EXPECT_EQ(face, "KDMUI3Lg");
}

TEST_F(SettingsTest, LayoutIsReadWithTheSliderAdjustmentThatDoesNotAccumulate) {
    // Loading twice must give the same rects, so any adjustment is applied to freshly read values,
    // never added to the previous run's table.
    for (int run = 0; run < 2; ++run) {
        loadLayout();
        EXPECT_EQ(dialogState().layout.w[0], (Rect{0, 0, 620, 572})) << run;
        EXPECT_EQ(dialogState().layout.w[2], (Rect{41, 15, 418, 538})) << run;
        EXPECT_EQ(dialogState().layout.w[11], (Rect{586, 86, 14, 17})) << run;
        EXPECT_EQ(dialogState().layout.w[12], (Rect{586, 108, 14, 17})) << run;
        EXPECT_EQ(dialogState().layout.w[23], (Rect{478, 132, 130, 12})) << run;
        EXPECT_EQ(dialogState().layout.w[36], (Rect{527, 285, 74, 16})) << run;
    }
    // An unreadable line leaves its entry at zero, not at the previous run's value.
    useStrings({{750, "u;l;w9;"}});
    loadLayout();
    EXPECT_EQ(dialogState().layout.w[9], Rect{});
}

TEST_F(SettingsTest, ShortcutLettersComeFromTheFirstCharacterOfTheirLines) {
    loadLayout();
    const char letters[] = "WRLPBSMEFT";
    const std::int32_t commands[] = {40023, 40029, 40030, 140, 1003, 40037, 40039, 40026, 40027, 40028};
    // Each letter maps to its command in line order. Codes 27, 13 and 8 are fixed entries after
    // the letters, and an unlisted key gives 0.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(findShortcut(letters[k]), commands[k]) << letters[k];
    EXPECT_EQ(findShortcut(27), 2);
    EXPECT_EQ(findShortcut(13), 1);
    EXPECT_EQ(findShortcut(8), 106);
    EXPECT_EQ(findShortcut('Z'), 0);

    useStrings({{882, "u;s;s8;Qx"}, {885, "u;s;s0;"}});
    loadLayout();
    EXPECT_EQ(findShortcut('Q'), 40023);  // only the first character counts
    EXPECT_EQ(findShortcut('W'), 0);
    EXPECT_EQ(findShortcut('R'), 40029);  // before the emptied entry: still found
    EXPECT_EQ(dialogState().shortcuts.entries[3].key, 0);
    // The key-0 entry ends the search, so later letters and the fixed codes are no longer found.
    EXPECT_EQ(findShortcut('B'), 0);  // after it: the table ends at the empty entry
    EXPECT_EQ(findShortcut(27), 0);
}

TEST_F(SettingsTest, FontDescriptionsComeFromTheFontLines) {
    UiFontSpec large = uiFontSpec(true);
    EXPECT_EQ(large.face, "KDMUI3Lg");
    EXPECT_EQ(large.height, -12);
    EXPECT_EQ(large.weight, 400);
    EXPECT_TRUE(large.ansiCharacterSet);
    EXPECT_EQ(large.pitchAndFamily, 0x20);
    // Only the replaced lines change the small spec: a FontType of 0 clears ansiCharacterSet.
    useStrings({{898, "u;Font;SmallName;Other Face"}, {899, "u;Font;SmallHeight;15"},
                {903, "u;Font;FontType;0"}});
    UiFontSpec small = uiFontSpec(false);
    EXPECT_EQ(small.face, "Other Face");
    EXPECT_EQ(small.height, 15);
    EXPECT_FALSE(small.ansiCharacterSet);
}

TEST(LargestViewRect, GrowsTheDesignViewByTheRoomTheScreenLeaves) {
    LayoutTable layout{};
    layout.w[0] = Rect{0, 0, 620, 572};
    layout.w[2] = Rect{41, 15, 418, 538};
    // 1280 × 800 screen, a frame adding 6 × 25: room = 1280 − 40 − 6 − 620 = 614 across and
    // 800 − 40 − 25 − 572 = 163 down.
    EXPECT_EQ(largestViewRectFor(Rect{0, 0, 1280, 800}, 6, 25, layout), (Rect{41, 15, 1032, 701}));
    // A screen smaller than the design shrinks the view.
    EXPECT_EQ(largestViewRectFor(Rect{0, 0, 640, 480}, 6, 25, layout), (Rect{41, 15, 392, 381}));
}

}  // namespace
}  // namespace smudra
