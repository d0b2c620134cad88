// The drop-down list against its behaviour table: items, the popup list, keyboard and mouse.
#include "ControlsFixture.h"

namespace controls_test {
namespace {

// Adds helpers that make a drop-down list, read its selection and notification codes, and find and
// hit its open popup.
class ComboBoxTest : public ControlsTest {
protected:
    // A list created with the panel's 150-pixel drop height.
    WindowHandle makeList(std::initializer_list<const char*> items, int32_t dropHeight = 150)
    {
        // The height given is the drop height (field plus open list); the field itself stays
        // lower. Id 300.
        WindowHandle combo = makeControl(kComboBoxClass, "",
                                         kComboDropDownList | kComboVerticalScroll | kComboBorder,
                                         20, 20, 120, dropHeight, 300);
        for (const char* item : items)
            sendMessage(combo, kComboAddString, 0, reinterpret_cast<MsgLong>(item));
        return combo;
    }
    // kComboError when no item is selected.
    static MsgResult selectionOf(WindowHandle combo)
    {
        return sendMessage(combo, kComboGetCurrentSelection, 0, 0);
    }
    // Keeps only the codes, so a test can compare their order.
    static std::vector<uint32_t> codesFrom(WindowHandle combo)
    {
        std::vector<uint32_t> codes;
        for (const Notification& n : commandsFrom(combo))
            codes.push_back(n.code);
        return codes;
    }
    // Finds the popup by class and any title; each test has at most one list open.
    static WindowHandle popupOf()
    {
        return findWindow(kDropListClass, nullptr);
    }
    // Client point of item `index` in the open list (items are one line plus two pixels high).
    static Point itemPoint(WindowHandle list, int32_t index, int32_t rowHeight)
    {
        (void)list;
        // One pixel of list border, then the middle of the row; for row height 18 and index 2, y =
        // 1 + 36 + 9 = 46.
        return Point{10, 1 + index * rowHeight + rowHeight / 2};
    }
};

// Eight items, more than three rows, so lists sized for three rows must scroll.
const char* const kMethods[] = {"Återställ", "Fast", "Stram", "Jämn",
                                "Lös", "Förskjutning", "Förvridning", "Avbild"};

// Insert "Mini" at 0 shifts the selected "Mellan" from 1 to 2; deleting index 0 answers the 3
// remaining items and moves it back to 1; deleting 1 clears it.
TEST_F(ComboBoxTest, ItemsAreAddedInsertedDeletedAndCounted)
{
    WindowHandle combo = makeList({"Litet", "Mellan", "Stort"});
    EXPECT_EQ(sendMessage(combo, kComboGetCount, 0, 0), 3);
    EXPECT_EQ(selectionOf(combo), kComboError) << "nothing selected at first";
    EXPECT_EQ(sendMessage(combo, kComboSetCurrentSelection, 1, 0), 1);
    EXPECT_EQ(sendMessage(combo, kComboInsertString, 0, reinterpret_cast<MsgLong>("Mini")), 0);
    EXPECT_EQ(selectionOf(combo), 2) << "the selection follows its item";
    EXPECT_EQ(sendMessage(combo, kComboDeleteString, 0, 0), 3);
    EXPECT_EQ(selectionOf(combo), 1);
    EXPECT_EQ(sendMessage(combo, kComboDeleteString, 1, 0), 2);
    EXPECT_EQ(selectionOf(combo), kComboError) << "deleting the selected item clears it";
    // Out of range: index 5 to delete, 9 to insert, and 2 to select with only indices 0 and 1
    // left.
    EXPECT_EQ(sendMessage(combo, kComboDeleteString, 5, 0), kComboError);
    EXPECT_EQ(sendMessage(combo, kComboInsertString, 9, reinterpret_cast<MsgLong>("x")), kComboError);
    EXPECT_EQ(sendMessage(combo, kComboSetCurrentSelection, 2, 0), kComboError);
    // Index -1 appends, here at index 2.
    EXPECT_EQ(sendMessage(combo, kComboInsertString, MsgWord(-1), reinterpret_cast<MsgLong>("Egen")), 2);
    char buffer[16];
    // Answers the text length without the terminator.
    EXPECT_EQ(getComboItemText(combo, 2, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "Egen");
    // Capacity 3 holds two characters and the terminator, so "Litet" comes back cut to "Li" with
    // length 2.
    EXPECT_EQ(getComboItemText(combo, 0, buffer, 3), 2);
    EXPECT_STREQ(buffer, "Li");
    EXPECT_EQ(getComboItemText(combo, 7, buffer, sizeof buffer), -1);
    sendMessage(combo, kComboResetContent, 0, 0);
    EXPECT_EQ(sendMessage(combo, kComboGetCount, 0, 0), 0);
    EXPECT_TRUE(commandsFrom(combo).empty()) << "item messages never notify";
}

TEST_F(ComboBoxTest, TheControlKeepsItsFieldHeightAndRemembersTheDropHeight)
{
    WindowHandle combo = makeList({"a"});
    Bounds bounds;
    getClientBounds(combo, &bounds);
    // Made 150 high, yet the field is only between 10 and 40 pixels high.
    EXPECT_LT(bounds.height(), 40);
    EXPECT_GT(bounds.height(), 10);
    // Moved with height 150 again: the width is taken, the field height kept.
    moveWindow(combo, 20, 60, 140, 150);
    getClientBounds(combo, &bounds);
    EXPECT_EQ(bounds.width(), 140);
    EXPECT_LT(bounds.height(), 40);
}

TEST_F(ComboBoxTest, AFontChangeKeepsTheDropHeight)
{
    WindowHandle combo = makeList({});
    for (const char* method : kMethods)
        sendMessage(combo, kComboAddString, 0, reinterpret_cast<MsgLong>(method));
    // A smaller font gives a lower field; the open list must still use the 150-pixel drop height.
    FontHandle small = createFont("DejaVu Sans", 10, kWeightNormal);
    ASSERT_NE(small, nullptr);
    setControlFont(combo, small);
    queueClick(combo, 20, 5);
    pump();
    WindowHandle list = popupOf();
    ASSERT_NE(list, nullptr);
    Bounds field, open;
    getWindowBounds(combo, &field);
    getWindowBounds(list, &open);
    EXPECT_LE(field.height() + open.height(), 150);
    // Over three field heights, so the list kept its drop height instead of shrinking to a single
    // field height.
    EXPECT_GT(open.height(), 3 * field.height()) << "many rows, not the one of a field height";
    // Closes the list before the control and its font are removed.
    queueKey(kKeyEscape);
    pump();
    destroyWindow(combo);
    deleteObject(small);
}

TEST_F(ComboBoxTest, MouseOpensTheListAndAClickedItemSendsOneSelectionChange)
{
    WindowHandle combo = makeList({"Röd", "Gul", "Grön", "Cyan"});
    sendMessage(combo, kComboSetCurrentSelection, 0, 0);
    queueClick(combo, 60, 8);
    pump();
    ASSERT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 1);
    WindowHandle list = popupOf();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(isWindowVisible(list));
    // The combo keeps the focus while its list is open; the popup does not take it.
    EXPECT_EQ(getFocus(), combo);
    Bounds listBounds, comboBounds;
    getWindowBounds(list, &listBounds);
    getWindowBounds(combo, &comboBounds);
    EXPECT_EQ(listBounds.top, comboBounds.bottom) << "the list opens below the field";
    // Minus two pixels of border, split over four rows, since all four items fit.
    int32_t row = (listBounds.height() - 2) / 4;
    Point item = itemPoint(list, 2, row);
    queueClick(list, item.x, item.y);
    pump();
    EXPECT_EQ(selectionOf(combo), 2);
    EXPECT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 0);
    EXPECT_FALSE(isWindowVisible(list));
    // The list closes before the selection change is reported, and the opening is reported first.
    EXPECT_EQ(codesFrom(combo),
              (std::vector<uint32_t>{kComboDropDown, kComboCloseUp, kComboSelectionChange}));
    EXPECT_EQ(getCapture(), nullptr);
}

TEST_F(ComboBoxTest, PressOnTheFieldAndReleaseOnAnItemSelectsIt)
{
    WindowHandle combo = makeList({"Röd", "Gul", "Grön"});
    // Only a press: the list opens and the same gesture ends with the release over an item.
    queuePress(combo, 60, 8);
    pump();
    WindowHandle list = popupOf();
    ASSERT_NE(list, nullptr);
    Bounds listBounds;
    getWindowBounds(list, &listBounds);
    int32_t row = (listBounds.height() - 2) / 3;
    Point item = itemPoint(list, 1, row);
    // Released over item 1, which is taken without a separate click.
    queueRelease(list, item.x, item.y);
    pump();
    EXPECT_EQ(selectionOf(combo), 1);
}

TEST_F(ComboBoxTest, ClosingWithoutChoosingChangesNothing)
{
    struct Case {
        const char* name;
        void (*close)(WindowHandle combo);
    };
    const Case cases[] = {
        {"click outside", [](WindowHandle combo) { queueClick(combo, 60, 300); }},
        {"click on the field", [](WindowHandle combo) { queueClick(combo, 60, 8); }},
        {"Escape", [](WindowHandle) { queueKey(kKeyEscape); }},
        {"F4", [](WindowHandle) { queueKey(kKeyF1 + 3); }},
        {"Alt+Up", [](WindowHandle) { queueChord(kKeyAlt, kKeyUp); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHandle combo = makeList({"Röd", "Gul", "Grön"});
        sendMessage(combo, kComboSetCurrentSelection, 1, 0);
        queueClick(combo, 60, 8);
        // Down while open must move only the highlight; selection 1 must survive closing.
        queueKey(kKeyDown);   // moves the highlight only
        pump();
        ASSERT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 1);
        // Cleared after opening, so the only expected code is the close-up.
        recorder() = Recorder{};
        c.close(combo);
        pump();
        EXPECT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 0);
        EXPECT_EQ(selectionOf(combo), 1);
        EXPECT_EQ(codesFrom(combo), (std::vector<uint32_t>{kComboCloseUp}));
        EXPECT_EQ(getCapture(), nullptr);
        destroyWindow(combo);
        pump();
    }
}

TEST_F(ComboBoxTest, KeyboardOpensMovesAndChooses)
{
    WindowHandle combo = makeList({"Litet", "Mellan", "Stort"});
    sendMessage(combo, kComboSetCurrentSelection, 0, 0);
    setFocus(combo);
    queueChord(kKeyAlt, kKeyDown);
    pump();
    ASSERT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 1);
    queueKey(kKeyDown);
    queueKey(kKeyDown);
    queueKey(kKeyEnter);
    pump();
    EXPECT_EQ(selectionOf(combo), 2);
    EXPECT_EQ(codesFrom(combo), (std::vector<uint32_t>{kComboDropDown, kComboCloseUp,
                                                       kComboSelectionChange}));
}

// Left and Right act as Up and Down; at either end a key changes nothing and reports nothing; Page
// keys and Home/End reach the ends of this three-item list.
TEST_F(ComboBoxTest, ArrowsOnTheClosedListSelectAndNotifyOnlyOnAChange)
{
    struct Case {
        uint32_t key;
        int32_t from, to;
        bool notified;
    };
    const Case cases[] = {{kKeyDown, 0, 1, true},  {kKeyRight, 1, 2, true},
                          {kKeyDown, 2, 2, false}, {kKeyUp, 2, 1, true},
                          {kKeyHome, 2, 0, true},  {kKeyEnd, 0, 2, true},
                          {kKeyUp, 0, 0, false},   {kKeyLeft, 1, 0, true},
                          {kKeyPageDown, 0, 2, true}, {kKeyPageUp, 2, 0, true}};
    WindowHandle combo = makeList({"Litet", "Mellan", "Stort"});
    setFocus(combo);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.from);
        // Setting the selection reports nothing, and the recorder is cleared after it anyway.
        sendMessage(combo, kComboSetCurrentSelection, MsgWord(c.from), 0);
        recorder() = Recorder{};
        queueKey(c.key);
        pump();
        EXPECT_EQ(selectionOf(combo), c.to);
        EXPECT_EQ(codesFrom(combo), c.notified ? std::vector<uint32_t>{kComboSelectionChange}
                                               : std::vector<uint32_t>{});
    }
}

TEST_F(ComboBoxTest, LongListsScrollShortListsHaveNoScrollBar)
{
    WindowHandle shortList = makeList({"Litet", "Mellan", "Stort"});
    queueClick(shortList, 60, 8);
    pump();
    WindowHandle list = popupOf();
    ASSERT_NE(list, nullptr);
    Bounds shortBounds;
    getWindowBounds(list, &shortBounds);
    // Border excluded, three rows share the height.
    int32_t row = (shortBounds.height() - 2) / 3;
    queueKey(kKeyEscape);
    pump();

    // Drop height for exactly three rows below the field: eight items need a scroll bar.
    Bounds field;
    getWindowBounds(shortList, &field);
    destroyWindow(shortList);
    // Field, two border pixels and three rows: e.g. field 20 and row 16 give 70.
    WindowHandle combo = makeList({}, field.height() + 2 + 3 * row);
    for (const char* method : kMethods)
        sendMessage(combo, kComboAddString, 0, reinterpret_cast<MsgLong>(method));
    queueClick(combo, 60, 8);
    pump();
    list = popupOf();
    ASSERT_NE(list, nullptr);
    Bounds longBounds;
    getWindowBounds(list, &longBounds);
    EXPECT_EQ(longBounds.height(), 3 * row + 2);
    // With nothing selected the first step highlights item 0; the fourth scrolls item 3 into
    // view; Enter takes it.
    queueKey(kKeyDown);
    queueKey(kKeyDown);
    queueKey(kKeyDown);
    queueKey(kKeyDown);
    queueKey(kKeyEnter);
    pump();
    EXPECT_EQ(selectionOf(combo), 3);
    // Clicking the scroll bar's lower arrow scrolls instead of choosing.
    sendMessage(combo, kComboSetCurrentSelection, 0, 0);
    queueClick(combo, 60, 8);
    // Six pixels in from the list's lower right corner lands on the scroll bar's lower arrow.
    queueClick(list, longBounds.width() - 6, longBounds.height() - 6);
    pump();
    EXPECT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 1);
    Point top = itemPoint(list, 0, row);
    // Cleared after the list is open, so no drop-down code appears.
    recorder() = Recorder{};
    queueClick(list, top.x, top.y);
    pump();
    EXPECT_EQ(selectionOf(combo), 1) << "the first visible row is item 1 after one scroll";
    EXPECT_EQ(codesFrom(combo), (std::vector<uint32_t>{kComboCloseUp, kComboSelectionChange}));
}

TEST_F(ComboBoxTest, DraggingTheThumbScrollsTheList)
{
    // Measure one row and the field with a one-item list first.
    WindowHandle probe = makeList({"x"});
    queueClick(probe, 60, 8);
    pump();
    Bounds probeList, field;
    getWindowBounds(popupOf(), &probeList);
    getWindowBounds(probe, &field);
    // With one item the list is one row plus two border pixels.
    int32_t row = probeList.height() - 2;
    destroyWindow(probe);

    WindowHandle combo = makeList({}, field.height() + 2 + 3 * row);
    for (const char* method : kMethods)
        sendMessage(combo, kComboAddString, 0, reinterpret_cast<MsgLong>(method));
    queueClick(combo, 60, 8);
    pump();
    WindowHandle list = popupOf();
    ASSERT_NE(list, nullptr);
    Bounds open;
    getWindowBounds(list, &open);
    // Nine pixels in from the right edge lies within the scroll bar column.
    int32_t barX = open.width() - 9;
    // The thumb starts just below the upper arrow; drag it to the lower arrow.
    queuePress(list, barX, 1 + 16 + 2);
    queueMove(list, barX, open.height() / 2);
    queueRelease(list, barX, open.height() - 1);
    pump();
    ASSERT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 1) << "dragging chose nothing";
    Point first = itemPoint(list, 0, row);
    queueClick(list, first.x, first.y);
    pump();
    // Eight items, three visible: the last page starts at item 5.
    EXPECT_EQ(selectionOf(combo), 5) << "the last page shows items 5 to 7";
}

TEST_F(ComboBoxTest, LosingTheFocusClosesTheList)
{
    WindowHandle combo = makeList({"a", "b"});
    WindowHandle other = makeControl(kButtonClass, "OK", kButtonPush, 300, 20, 80, 24, 1);
    queueClick(combo, 60, 8);
    pump();
    ASSERT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 1);
    // Moving focus to another control must close the list.
    setFocus(other);
    pump();
    EXPECT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 0);
    // The popup can still be found after closing, but must be hidden.
    EXPECT_FALSE(isWindowVisible(popupOf()));
}

}  // namespace
}  // namespace controls_test
