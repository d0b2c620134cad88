// The single-line edit field against its behaviour table.
#include "ControlsFixture.h"

namespace controls_test {
namespace {

class EditTest : public ControlsTest {
protected:
    // Creates the field at 10,10, 120 by 22 pixels, with control id 136. The focus test expects
    // that id on its notifications, and the other tests rely on the size: the mouse test clicks at
    // x 115 as past the text, and the highlight probe reads row 11.
    WindowHandle makeField(const char* text = "")
    {
        return makeControl(kEditClass, text, kEditSunken, 10, 10, 120, 22, 136);
    }
    // Counts only change notifications among everything the field sent since the recorder was last
    // reset, so focus notes and other codes add nothing.
    static size_t changesFrom(WindowHandle field)
    {
        size_t n = 0;
        for (const Notification& note : commandsFrom(field))
            n += note.code == kEditChange ? 1 : 0;
        return n;
    }
    // Returns the selection as (start, end). kEditGetSelection writes both values through the
    // pointers passed in the two message parameters; with no selection both equal the caret.
    static std::pair<uint32_t, uint32_t> selection(WindowHandle field)
    {
        uint32_t start = 0, end = 0;
        sendMessage(field, kEditGetSelection, reinterpret_cast<MsgWord>(&start),
                    reinterpret_cast<MsgLong>(&end));
        return {start, end};
    }
};

TEST_F(EditTest, TypingTwoDigitsSendsTwoChanges)
{
    WindowHandle field = makeField();
    setFocus(field);
    input::typeText("12");
    pump();
    EXPECT_EQ(textOf(field), "12");
    // Each typed character gives its own change, not one for the whole string: "12" gives 2.
    EXPECT_EQ(changesFrom(field), 2u);
    EXPECT_EQ(selection(field), std::make_pair(2u, 2u));
}

TEST_F(EditTest, SettingTheTextSendsOneChange)
{
    WindowHandle field = makeField("64");
    // Resetting the recorder drops whatever creating the field with "64" sent, so the count below
    // sees only the setWindowText call.
    recorder() = Recorder{};
    EXPECT_TRUE(setWindowText(field, "150"));
    EXPECT_EQ(textOf(field), "150");
    EXPECT_EQ(changesFrom(field), 1u);
    EXPECT_EQ(getWindowTextLength(field), 3);
}

TEST_F(EditTest, SelectAllThenTypingReplaces)
{
    WindowHandle field = makeField("64");
    setFocus(field);
    // Ctrl+A selects both digits of "64", so typing "7" replaces them rather than inserting.
    queueChord(kKeyControl, 'A');
    input::typeText("7");
    pump();
    EXPECT_EQ(textOf(field), "7");
    // Select all by message, as a dialog does when Tab enters the field.
    sendMessage(field, kEditSetSelection, 0, -1);
    // An end of -1 means the end of the text, which is now "7", so the selection reads back as 0
    // to 1.
    EXPECT_EQ(selection(field), std::make_pair(0u, 1u));
    input::typeText("9");
    pump();
    EXPECT_EQ(textOf(field), "9");
}

// Keys from the table, each from the text "abcd" with the caret at 2 and no selection.
struct KeyCase {
    const char* name;
    // Queues the keys for one case; the loop calls it only after the field is prepared, and pump()
    // then delivers them.
    void (*keys)();
    const char* text;
    uint32_t start, end;
    // Expected change notifications: 1 when the text changed, 0 for caret moves and selections.
    size_t changes;
};

// For example, Backspace from "abcd" with the caret at 2 removes 'b', leaving "acd" with the caret
// at 1 and one change. Shift+Home from the same state selects 0 to 2 and sends no change.
const KeyCase kKeyCases[] = {
    {"Backspace deletes before the caret", [] { queueKey(kKeyBackspace); }, "acd", 1, 1, 1},
    {"Delete deletes after the caret", [] { queueKey(kKeyDelete); }, "abd", 2, 2, 1},
    {"Home moves to the start", [] { queueKey(kKeyHome); }, "abcd", 0, 0, 0},
    {"End moves to the end", [] { queueKey(kKeyEnd); }, "abcd", 4, 4, 0},
    {"Left moves one back", [] { queueKey(kKeyLeft); }, "abcd", 1, 1, 0},
    {"Shift+Right selects one", [] { queueChord(kKeyShift, kKeyRight); }, "abcd", 2, 3, 0},
    {"Shift+Home selects to the start", [] { queueChord(kKeyShift, kKeyHome); }, "abcd", 0, 2, 0},
    {"Right collapses a selection to its right end",
     [] {
         queueChord(kKeyShift, kKeyHome);
         queueKey(kKeyRight);
     },
     "abcd", 2, 2, 0},
    {"Left collapses a selection to its left end",
     [] {
         queueChord(kKeyShift, kKeyEnd);
         queueKey(kKeyLeft);
     },
     "abcd", 2, 2, 0},
    {"Shift+End then Backspace cuts the tail",
     [] {
         queueChord(kKeyShift, kKeyEnd);
         queueKey(kKeyBackspace);
     },
     "ab", 2, 2, 1},
    {"Shift+Left then typing replaces the selection",
     [] {
         // Shift+Left selects 'b' (1 to 2), and typing X replaces it, giving "aXcd" with the caret
         // after X at 2.
         queueChord(kKeyShift, kKeyLeft);
         input::typeText("X");
     },
     "aXcd", 2, 2, 1},
    {"Enter, Tab and Escape type nothing",
     [] {
         queueKey(kKeyEnter);
         queueKey(kKeyTab);
         queueKey(kKeyEscape);
     },
     "abcd", 2, 2, 0},
};

TEST_F(EditTest, EditingKeysFollowTheTable)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        WindowHandle field = makeField("abcd");
        setFocus(field);
        // Pumping before the recorder reset delivers what creation, focus and this selection sent,
        // so none of it is counted against the case.
        sendMessage(field, kEditSetSelection, 2, 2);
        pump();
        recorder() = Recorder{};
        c.keys();
        pump();
        EXPECT_EQ(textOf(field), c.text);
        EXPECT_EQ(selection(field), std::make_pair(c.start, c.end));
        EXPECT_EQ(changesFrom(field), c.changes);
        // Each case gets a fresh field, so only one field with id 136 exists at a time.
        destroyWindow(field);
    }
}

TEST_F(EditTest, BackspaceAtTheStartAndDeleteAtTheEndChangeNothing)
{
    WindowHandle field = makeField("ab");
    setFocus(field);
    // Backspace at the start and Delete at the end each hit an edge, so neither the text nor the
    // change count moves.
    queueKey(kKeyHome);
    queueKey(kKeyBackspace);
    queueKey(kKeyEnd);
    queueKey(kKeyDelete);
    pump();
    EXPECT_EQ(textOf(field), "ab");
    EXPECT_EQ(changesFrom(field), 0u);
}

TEST_F(EditTest, EditingStepsOverWholeUtf8Characters)
{
    WindowHandle field = makeField("för");
    setFocus(field);
    queueKey(kKeyEnd);
    // Offsets are bytes: "för" is 4 bytes, End puts the caret at 4, and Left steps back over 'r'
    // to 3.
    queueKey(kKeyLeft);
    queueKey(kKeyBackspace);   // removes the two-byte 'ö'
    pump();
    EXPECT_EQ(textOf(field), "fr");
    input::typeText("å");
    pump();
    EXPECT_EQ(textOf(field), "får");
    // 'å' is two bytes after 'f', so the caret sits at byte 3, just before 'r'.
    EXPECT_EQ(selection(field), std::make_pair(3u, 3u));
}

TEST_F(EditTest, MouseSetsTheCaretAndDragSelects)
{
    WindowHandle field = makeField("12345678");
    queueClick(field, 2, 11);   // before the first character
    pump();
    // A click gives the field focus as well as placing the caret.
    EXPECT_EQ(getFocus(), field);
    EXPECT_EQ(selection(field), std::make_pair(0u, 0u));
    queuePress(field, 2, 11);
    queueMove(field, 60, 11);
    queueRelease(field, 115, 11);   // past the text's end
    pump();
    // A drag past the end stops at 8, the length of "12345678".
    EXPECT_EQ(selection(field), std::make_pair(0u, 8u));
    // The capture held during the drag is released when the button comes up.
    EXPECT_EQ(getCapture(), nullptr);
    input::typeText("0");
    pump();
    EXPECT_EQ(textOf(field), "0");
}

TEST_F(EditTest, FocusChangesAreNotified)
{
    WindowHandle first = makeField("1");
    WindowHandle second = makeControl(kEditClass, "2", kEditSunken, 10, 40, 120, 22, 138);
    setFocus(first);
    pump();
    setFocus(second);
    pump();
    // The first field reports gaining and then losing focus, with its id 136; the second only
    // reports gaining it, with 138.
    EXPECT_EQ(commandsFrom(first),
              (std::vector<Notification>{{136, kEditSetFocusNote, first},
                                         {136, kEditKillFocusNote, first}}));
    EXPECT_EQ(commandsFrom(second),
              (std::vector<Notification>{{138, kEditSetFocusNote, second}}));
}

// The caret is the one column drawn in the text colour over the whole line height.
bool caretVisible(WindowHandle field, int32_t width, int32_t height)
{
    uint32_t text = getSystemColor(kColorWindowText);
    // Packs the system colour as red<<16 | green<<8 | blue, to compare with the pixels read back.
    uint32_t textRgb = (redOf(text) << 16) | (greenOf(text) << 8) | blueOf(text);
    const ClientPixels shown(field);
    // Skips two columns at each side of the client area.
    for (int32_t x = 2; x < width - 2; ++x) {
        int32_t run = 0, longest = 0;
        for (int32_t y = 0; y < height; ++y) {
            run = shown(x, y) == textRgb ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        // For a 22-pixel field the threshold is 22/2 + 3 = 14 matching pixels in a row within one
        // column.
        if (longest >= height / 2 + 3)
            return true;
    }
    return false;
}

TEST_F(EditTest, LongTextScrollsToKeepTheCaretInView)
{
    // Only 50 pixels wide, so the 16 typed digits cannot all fit and the field has to scroll.
    WindowHandle field = makeControl(kEditClass, "", kEditSunken, 10, 10, 50, 22, 136);
    setFocus(field);
    input::typeText("1234567890123456");
    pump();
    EXPECT_TRUE(caretVisible(field, 50, 22)) << "after typing past the right edge";
    queueKey(kKeyHome);
    pump();
    EXPECT_TRUE(caretVisible(field, 50, 22)) << "back at the start";
    queueKey(kKeyEnd);
    pump();
    EXPECT_TRUE(caretVisible(field, 50, 22)) << "at the end again";
    EXPECT_EQ(textOf(field), "1234567890123456");
}

TEST_F(EditTest, GetTextCutsOnACharacterBoundary)
{
    WindowHandle field = makeField("aöb");
    // Three bytes of room: 'a' takes one and the terminator one. That leaves one byte, too few for
    // the two-byte 'ö', so the copy stops after 'a' and returns 1. The 'x' fill shows the
    // terminator is written.
    char buffer[3] = {'x', 'x', 'x'};
    EXPECT_EQ(getWindowText(field, buffer, 3), 1);   // "a", not half of 'ö'
    EXPECT_STREQ(buffer, "a");
}

TEST_F(EditTest, CaretAndSelectionShowOnlyWhileFocused)
{
    WindowHandle field = makeField("88888");
    pump();
    // Looks along row 11, the middle of the 22-pixel field, for any pixel in the highlight colour.
    auto highlightShown = [&] {
        uint32_t h = getSystemColor(kColorHighlight);
        uint32_t hRgb = (redOf(h) << 16) | (greenOf(h) << 8) | blueOf(h);
        const ClientPixels shown(field);
        for (int32_t x = 0; x < 120; ++x)
            if (shown(x, 11) == hRgb)
                return true;
        return false;
    };
    // Selects all while the field lacks focus, so a selection exists that must not be drawn until
    // setFocus.
    sendMessage(field, kEditSetSelection, 0, -1);
    pump();
    EXPECT_FALSE(highlightShown());
    setFocus(field);
    pump();
    EXPECT_TRUE(highlightShown());
}

}  // namespace
}  // namespace controls_test
