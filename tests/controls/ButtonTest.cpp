// Buttons and statics against their behaviour tables, driven through the input driver.
#include "ControlsFixture.h"

namespace controls_test {
namespace {

// Adds nothing to the fixture; it only gathers the button tests under their own name.
class ButtonTest : public ControlsTest {};

// A gesture on a 100 × 30 control and what the parent must hear of it.
struct GestureCase {
    // Shown by SCOPED_TRACE, so a failing expectation names the table row it came from.
    const char* name;
    uint32_t style;
    // Queues input for the new control or sends it messages directly; the test pumps afterwards,
    // so queued input is delivered only then.
    void (*gesture)(WindowHandle control);
    // How many clicked notifications the parent must receive from this control; each must carry id
    // 186.
    size_t clicks;
    // The check state the control must report after every message has been handled; push buttons
    // and the group box must stay unchecked.
    bool checkedAfter;
};

// Coordinates are client points of the 100 × 30 control, so x 150 and y 45 fall outside it, while
// (40, 10) is back inside.
const GestureCase kGestureCases[] = {
    {"push: click inside", kButtonPush, [](WindowHandle b) { queueClick(b, 50, 15); }, 1, false},
    {"push: press inside, release outside", kButtonPush,
     [](WindowHandle b) {
         // The release at x 150 lies past the 100-pixel width, so a push button must report
         // nothing.
         queuePress(b, 50, 15);
         queueRelease(b, 150, 15);
     },
     0, false},
    {"push: drag out and back in", kButtonPush,
     [](WindowHandle b) {
         // Leaving and re-entering before the release still counts as one click, because only the
         // release point decides.
         queuePress(b, 50, 15);
         queueMove(b, 150, 15);
         queueRelease(b, 40, 10);
     },
     1, false},
    {"push: Space on the focused button", kButtonPush,
     [](WindowHandle b) {
         // Space acts only on the focused button, so focus is set before the key is queued.
         setFocus(b);
         queueKey(kKeySpace);
     },
     1, false},
    {"push: capture taken away while pressed", kButtonPush,
     [](WindowHandle b) {
         queuePress(b, 50, 15);
         // The callback runs between press and release, moving capture to the parent; the button
         // must drop its pressed state and report nothing on the release that follows.
         input::callback([b] { setCapture(getParent(b)); });
         queueRelease(b, 50, 15);
         // Frees the capture again, so the per-row check that no window holds capture can pass.
         input::callback([] { releaseCapture(); });
     },
     0, false},
    {"default push: click inside", kButtonDefaultPush,
     [](WindowHandle b) { queueClick(b, 5, 5); }, 1, false},
    {"check box: click toggles on", kButtonAutoCheckBox,
     [](WindowHandle b) { queueClick(b, 50, 15); }, 1, true},
    {"check box: two clicks toggle back", kButtonAutoCheckBox,
     [](WindowHandle b) {
         queueClick(b, 50, 15);
         input::wait(600);   // not a double click
         queueClick(b, 50, 15);
     },
     2, false},
    {"check box: released outside keeps the state", kButtonAutoCheckBox,
     [](WindowHandle b) {
         // The release at y 45 is below the 30-pixel height, so the check box must keep its state.
         queuePress(b, 50, 15);
         queueRelease(b, 50, 45);
     },
     0, false},
    {"check box: Space toggles", kButtonAutoCheckBox,
     [](WindowHandle b) {
         setFocus(b);
         queueKey(kKeySpace);
     },
     1, true},
    {"check box: click message toggles", kButtonAutoCheckBox,
     [](WindowHandle b) { sendMessage(b, kButtonClick, 0, 0); }, 1, true},
    {"check box: set check is silent", kButtonAutoCheckBox,
     [](WindowHandle b) { checkButton(b, true); }, 0, true},
    {"group box: click is no click", kButtonGroupBox,
     [](WindowHandle b) { queueClick(b, 50, 15); }, 0, false},
};

// Each row gets a fresh control and a cleared recorder, so notifications from an earlier row
// cannot be counted against a later one.
TEST_F(ButtonTest, GesturesNotifyAsTheTableSays)
{
    for (const GestureCase& c : kGestureCases) {
        SCOPED_TRACE(c.name);
        recorder() = Recorder{};
        // 186 is the control id every notification of this row must carry.
        WindowHandle button = makeControl(kButtonClass, "Knapp", c.style, 10, 10, 100, 30, 186);
        c.gesture(button);
        // Delivers the queued input and whatever it causes before anything is read.
        pump();
        std::vector<Notification> clicks = commandsFrom(button);
        EXPECT_EQ(clicks.size(), c.clicks);
        for (const Notification& n : clicks)
            EXPECT_EQ(n, (Notification{186, kButtonClicked, button}));
        EXPECT_EQ(isButtonChecked(button), c.checkedAfter);
        // No gesture, not even an interrupted one, may leave the button drawn pushed in.
        EXPECT_EQ(sendMessage(button, kButtonGetState, 0, 0) & kButtonStatePushed, 0)
            << "left pushed in";
        // Every gesture, including the one whose capture was taken away, must end with no window
        // holding capture.
        EXPECT_EQ(getCapture(), nullptr);
        // Removing the control before the next row keeps two controls from overlapping at the same
        // place.
        destroyWindow(button);
    }
}

TEST_F(ButtonTest, ClickOnAGroupBoxReachesTheControlInsideIt)
{
    // The group box is made first, so it starts above the check box it frames.
    WindowHandle group = makeControl(kButtonClass, " Grupp ", kButtonGroupBox, 10, 10, 200, 100, -1);
    WindowHandle check = makeControl(kButtonClass, "Inne", kButtonAutoCheckBox, 20, 40, 120, 20, 156);
    // The group box sits at (10, 10), so its client point (30, 40) is parent point (40, 50),
    // inside the check box spanning x 20–139 and y 40–59.
    queueClick(group, 30, 40);   // over the check box
    // 600 ms apart, so the two clicks are not taken as a double click.
    input::wait(600);
    queueClick(check, 10, 10);
    pump();
    // Both clicks reach the check box: on, then off, which is why it ends unchecked.
    EXPECT_EQ(commandsFrom(check).size(), 2u);
    // The group box was made with id -1 and must report nothing, even though it was on top at the
    // click point.
    EXPECT_TRUE(commandsFrom(group).empty());
    EXPECT_FALSE(isButtonChecked(check));
}

// Several frames side by side all stay on screen: each one painting must not push the others
// under a repaint of the parent.
TEST_F(ButtonTest, EveryGroupBoxOfAColumnStaysDrawn)
{
    // Tops 110 apart with 100-pixel heights, so the three frames never overlap.
    const int32_t tops[] = {10, 120, 230};
    for (int32_t top : tops)
        makeControl(kButtonClass, " Grupp ", kButtonGroupBox, 10, top, 200, 100, -1);
    // Made after the frames and lying inside the first one, so its painting could push that frame
    // under.
    makeControl(kButtonClass, "Inne", kButtonAutoCheckBox, 20, 40, 120, 20, 156);
    pump();
    // Only the low 24 bits of the system colour are compared with the pixels read back.
    const uint32_t shadow = getSystemColor(kColorShadow) & 0xFFFFFF;
    ClientPixels pixels(parent_);
    for (int32_t top : tops) {
        SCOPED_TRACE(top);
        // x 10 is the frames' left column and x 208 lies just inside their right edge at 209; top
        // + 60 samples each 100-pixel frame's side.
        EXPECT_EQ(pixels(10, top + 60), shadow) << "the frame's left edge";
        EXPECT_EQ(pixels(208, top + 60), shadow) << "the frame's right edge";
    }
}

// A frame made before the control it surrounds stays below it and never takes its pointer
// input, not even before the frame has painted once.
TEST_F(ButtonTest, FramesStayBelowLaterSiblingsAndPassThePointer)
{
    const struct Case {
        const char* name;
        const char* className;
        uint32_t style;
    } cases[] = {
        {"group box", kButtonClass, kButtonGroupBox},
        {"black frame", kStaticClass, kStaticBlackFrame},
        {"sunken frame", kStaticClass, kStaticLeft | kStaticSunken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made first, so the frame starts above both check boxes made after it.
        WindowHandle frame = makeControl(c.className, "", c.style, 10, 10, 200, 100, -1);
        WindowHandle check = makeControl(kButtonClass, "Inne", kButtonAutoCheckBox, 20, 40, 120, 20, 156);
        WindowHandle later = makeControl(kButtonClass, "Sen", kButtonAutoCheckBox, 20, 70, 120, 20, 157);
        // No pump in between: nothing has painted yet.
        queueClick(check, 10, 10);
        // The second check box proves that a sibling made after the first one is not covered
        // either.
        queueClick(later, 10, 10);
        pump();
        EXPECT_EQ(commandsFrom(check).size(), 1u);
        EXPECT_EQ(commandsFrom(later).size(), 1u);
        // The frames are made with id -1 and must report none of the clicks.
        EXPECT_TRUE(commandsFrom(frame).empty());
        EXPECT_EQ(getRelated(parent_, Relation::LastChild), frame) << "the frame is the bottom sibling";
        for (WindowHandle w : {frame, check, later})
            destroyWindow(w);
        // Only the commands are cleared, so the next frame type starts counting from zero.
        recorder().commands.clear();
    }
}

TEST_F(ButtonTest, DisabledButtonIgnoresTheClick)
{
    WindowHandle button = makeControl(kButtonClass, "OK", kButtonPush, 10, 10, 100, 30, 1);
    // A disabled button must neither take the click nor report it.
    enableWindow(button, false);
    queueClick(button, 50, 15);
    pump();
    EXPECT_TRUE(commandsFrom(button).empty());
}

TEST_F(ButtonTest, FocusedButtonShowsAFocusFrameAndDefaultButtonAHeavierFrame)
{
    WindowHandle plain = makeControl(kButtonClass, "A", kButtonPush, 10, 10, 80, 26, 2);
    // Ids 2 and 1: the default push button gets id 1, the plain one id 2.
    WindowHandle main = makeControl(kButtonClass, "B", kButtonDefaultPush, 100, 10, 80, 26, 1);
    pump();
    uint32_t frame = getSystemColor(kColorDarkShadow);
    // The system colour is rebuilt as 0xRRGGBB, the form screenPixel answers in.
    uint32_t frameRgb = (redOf(frame) << 16) | (greenOf(frame) << 8) | blueOf(frame);
    // Only the default button's corner pixel has the dark-shadow colour of the heavier frame.
    EXPECT_EQ(screenPixel(main, 0, 0), frameRgb);
    EXPECT_NE(screenPixel(plain, 0, 0), frameRgb);
    // The focus frame is dotted three pixels inside the edge.
    uint32_t before = screenPixel(plain, 3, 13);
    setFocus(plain);
    pump();
    EXPECT_NE(screenPixel(plain, 3, 13), before);
}

TEST_F(ButtonTest, SetStyleSwitchesBetweenPushAndDefaultPush)
{
    WindowHandle button = makeControl(kButtonClass, "OK", kButtonPush, 10, 10, 80, 26, 1);
    // The dialog code tells a dialog whether a button is the default one; it must follow the style
    // change.
    EXPECT_EQ(sendMessage(button, kMsgGetDialogCode, 0, 0), kDialogIsPushButton);
    sendMessage(button, kButtonSetStyle, kButtonDefaultPush, 1);
    EXPECT_EQ(sendMessage(button, kMsgGetDialogCode, 0, 0), kDialogIsDefaultButton);
}

class StaticTest : public ControlsTest {};

// A static with the notify style keeps its click and reports it; one without lets the press go on
// to the parent.
TEST_F(StaticTest, NotifyingStaticReportsClicksOthersLetThemThrough)
{
    WindowHandle notifying =
        makeControl(kStaticClass, "", kStaticOwnerDraw | kStaticNotify, 10, 10, 14, 17, 141);
    WindowHandle label = makeControl(kStaticClass, "Text", kStaticRight, 40, 10, 80, 17, -1);
    queueClick(notifying, 5, 5);
    queueClick(label, 5, 5);
    pump();
    EXPECT_EQ(commandsFrom(notifying), (std::vector<Notification>{{141, kStaticClicked, notifying}}));
    EXPECT_TRUE(commandsFrom(label).empty());
    // The recorder counts left presses reaching the parent; exactly one arrives, from the label,
    // since the notifying static kept its own.
    EXPECT_EQ(recorder().leftPresses, 1) << "the label's click belongs to the parent";
}

TEST_F(StaticTest, ADisabledFrameLetsClicksReachWhatItSurrounds)
{
    // Made first, so at first above the control it frames, and disabled: it gets no input.
    WindowHandle frame = makeControl(kStaticClass, "", kStaticBlackFrame | kStaticSunken, 8, 8,
                                     104, 64, -1);
    enableWindow(frame, false);
    // The button at (10, 10) of 100 × 60 lies inside the frame at (8, 8) of 104 × 64, two pixels
    // from each of its edges.
    WindowHandle inside = makeControl(kButtonClass, "Inne", kButtonPush, 10, 10, 100, 60, 77);
    pump();
    queueClick(inside, 50, 30);
    pump();
    EXPECT_EQ(commandsFrom(inside).size(), 1u);
    // No press reached the parent, so the click went to the button rather than being lost at the
    // disabled frame.
    EXPECT_EQ(recorder().leftPresses, 0);
}

TEST_F(StaticTest, OwnerDrawnStaticAsksItsParentToDraw)
{
    WindowHandle owner = makeControl(kStaticClass, "", kStaticOwnerDraw, 30, 40, 14, 17, 142);
    pump();
    // Asserted, because back() on an empty list would be undefined.
    ASSERT_FALSE(recorder().drawItems.empty());
    const DrawItemInfo& item = recorder().drawItems.back();
    EXPECT_EQ(item.controlId, 142);
    EXPECT_EQ(item.control, owner);
    // The bounds are in the static's own client coordinates, not its position (30, 40) in the
    // parent.
    EXPECT_EQ(item.bounds, (Bounds{0, 0, 14, 17}));
    // (7, 8) is the middle of the 14 × 17 control; it must carry the colour the recorder's parent
    // paints.
    EXPECT_EQ(screenPixel(owner, 7, 8), 0x008000u) << "the parent's drawing reaches the screen";
    enableWindow(owner, false);
    pump();
    // Disabling repaints the static, and the new draw request must carry the disabled state.
    EXPECT_EQ(recorder().drawItems.back().state & kItemStateDisabled, kItemStateDisabled);
}

TEST_F(StaticTest, AlignmentPlacesTheTextInsideItsBox)
{
    struct Case {
        uint32_t style;
        bool inkLeft, inkRight;
    };
    const Case cases[] = {{kStaticLeft, true, false}, {kStaticRight, false, true},
                          {kStaticCenter, false, false}};
    uint32_t face = getSystemColor(kColorFace);
    uint32_t faceRgb = (redOf(face) << 16) | (greenOf(face) << 8) | blueOf(face);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        WindowHandle label = makeControl(kStaticClass, "IIIIII", c.style, 10, 100, 200, 20, -1);
        pump();
        const ClientPixels shown(label);
        // True when any pixel in columns [from, to) of the 20 rows differs from the face colour.
        auto inkIn = [&](int32_t from, int32_t to) {
            for (int32_t x = from; x < to; ++x)
                for (int32_t y = 0; y < 20; ++y)
                    if (shown(x, y) != faceRgb)
                        return true;
            return false;
        };
        EXPECT_EQ(inkIn(0, 30), c.inkLeft);
        EXPECT_EQ(inkIn(170, 200), c.inkRight);
        // Guards against a label that drew nothing, which would pass both margin checks for the
        // centred case.
        EXPECT_TRUE(inkIn(0, 200));
        destroyWindow(label);
        // The label is removed and the parent repainted before the next case draws at the same
        // place.
        pump();
    }
}

// Two statics drawn side by side, compared pixel by pixel: rows in which they differ.
std::vector<int32_t> differingRows(WindowHandle a, WindowHandle b, int32_t width, int32_t height)
{
    std::vector<int32_t> rows;
    const ClientPixels shownA(a), shownB(b);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (shownA(x, y) != shownB(x, y)) {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST_F(StaticTest, MnemonicsUnderlineOneCharacterAndDoubledAmpersandsStay)
{
    struct Case {
        const char* text;
        uint32_t style;
        const char* plain;   // drawn with kStaticNoPrefix for comparison
        size_t rowsDiffering;
    };
    // Each prefixed text is compared with its plain form drawn without prefixes: a single
    // underline adds one differing row, "A&&B" draws as "A&B" and adds none.
    const Case cases[] = {
        {"Pensel&storlek:", kStaticLeft, "Penselstorlek:", 1},   // only the underline row
        {"&Penseltryck:", kStaticRight, "Penseltryck:", 1},
        {"A&&B", kStaticLeft, "A&B", 0},
        {"Ingen", kStaticLeft, "Ingen", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WindowHandle withPrefix = makeControl(kStaticClass, c.text, c.style, 10, 200, 150, 20, -1);
        WindowHandle plain = makeControl(kStaticClass, c.plain, c.style | kStaticNoPrefix, 10, 230,
                                         150, 20, -1);
        pump();
        EXPECT_EQ(differingRows(withPrefix, plain, 150, 20).size(), c.rowsDiffering);
        destroyWindow(withPrefix);
        destroyWindow(plain);
        pump();
    }
    // Without prefixes the '&' itself is drawn.
    WindowHandle shown = makeControl(kStaticClass, "&P", kStaticNoPrefix, 10, 200, 150, 20, -1);
    WindowHandle hidden = makeControl(kStaticClass, "P", kStaticNoPrefix, 10, 230, 150, 20, -1);
    pump();
    EXPECT_GT(differingRows(shown, hidden, 150, 20).size(), 3u);
}

TEST_F(StaticTest, FramesDrawTheirEdgeAndLeaveTheInsideAlone)
{
    WindowHandle frame = makeControl(kStaticClass, "", kStaticBlackFrame | kStaticSunken, 10, 10,
                                     100, 60, -1);
    pump();
    uint32_t black = getSystemColor(kColorWindowFrame);
    uint32_t blackRgb = (redOf(black) << 16) | (greenOf(black) << 8) | blueOf(black);
    // The sunken edge takes column 0, so the black frame's left side is column 1.
    EXPECT_EQ(screenPixel(frame, 1, 30), blackRgb) << "black frame inside the sunken edge";
    uint32_t shadow = getSystemColor(kColorShadow);
    // Column 0 is the sunken edge, drawn in the shadow colour.
    EXPECT_EQ(screenPixel(frame, 0, 30),
              (redOf(shadow) << 16) | (greenOf(shadow) << 8) | blueOf(shadow));
}

TEST_F(StaticTest, SetFontIsAnsweredByGetFont)
{
    WindowHandle label = makeControl(kStaticClass, "Text", kStaticLeft, 10, 10, 80, 17, -1);
    // Before any font is set, the label answers with the system font.
    EXPECT_EQ(reinterpret_cast<FontHandle>(sendMessage(label, kMsgGetFont, 0, 0)), systemFont());
    FontHandle bold = createFont("DejaVu Sans", 13, kWeightBold);
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(setControlFont(label, bold));
    EXPECT_EQ(reinterpret_cast<FontHandle>(sendMessage(label, kMsgGetFont, 0, 0)), bold);
    // The label is destroyed before its font is deleted, so it never holds a deleted font.
    destroyWindow(label);
    deleteObject(bold);
}

}  // namespace
}  // namespace controls_test
