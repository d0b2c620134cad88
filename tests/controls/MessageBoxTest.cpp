// Message boxes: answers by key and click, the disabled owner, and the loop they run inside the
// caller's own loop.
#include "ControlsFixture.h"

namespace controls_test {
namespace {

class MessageBoxTest : public ControlsTest {
protected:
    // Finds the open box by the dialog class and the caption these tests pass to messageBox; it is
    // null once the box has closed.
    static WindowHandle openBox()
    {
        return findWindow(kDialogClass, "Tänjverk");
    }
};

TEST_F(MessageBoxTest, EnterAnswersOkAndTheOwnerIsEnabledAgain)
{
    bool ownerDisabledWhileOpen = false;
    bool boxFocused = false;
    // messageBox blocks until answered, so the input scripted here plays inside its loop. The wait
    // comes first so the box is up when the callback checks it.
    input::wait(20);
    input::callback([&] {
        ownerDisabledWhileOpen = !isWindowEnabled(parent_);
        WindowHandle box = openBox();
        // Focus lies on a control of the box, not on the box itself, so the focus window's parent
        // is compared.
        boxFocused = box != nullptr && getParent(getFocus()) == box;
    });
    // Queued after the callback, so Enter answers the box only after the checks have run.
    queueKey(kKeyEnter);
    int32_t answer = messageBox(parent_, "Ett heltal mellan 1 och 150 krävs.\nNärmaste värde insatt.",
                                "Tänjverk", kBoxOk | kBoxIconError);
    EXPECT_EQ(answer, int32_t(kIdOk));
    EXPECT_TRUE(ownerDisabledWhileOpen);
    EXPECT_TRUE(boxFocused);
    EXPECT_TRUE(isWindowEnabled(parent_));
    EXPECT_EQ(openBox(), nullptr) << "the box is gone";
}

TEST_F(MessageBoxTest, KeysAnswerAsTheTypeAllows)
{
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint32_t> keys;
        int32_t answer;
    };
    // For example, on Yes/No Escape does nothing, Tab moves from Yes to No, and Enter then answers
    // No.
    const Case cases[] = {
        {"OK: Escape answers OK", kBoxOk | kBoxIconError, {kKeyEscape}, int32_t(kIdOk)},
        {"OK/Cancel: Enter presses OK", kBoxOkCancel, {kKeyEnter}, int32_t(kIdOk)},
        {"OK/Cancel: Escape answers Cancel", kBoxOkCancel, {kKeyEscape}, int32_t(kIdCancel)},
        {"OK/Cancel: Tab then Enter presses Cancel", kBoxOkCancel, {kKeyTab, kKeyEnter},
         int32_t(kIdCancel)},
        {"Yes/No: Enter answers Yes", kBoxYesNo | kBoxIconQuestion, {kKeyEnter}, int32_t(kIdYes)},
        {"Yes/No: Escape is ignored, Tab and Enter answer No", kBoxYesNo,
         {kKeyEscape, kKeyTab, kKeyEnter}, int32_t(kIdNo)},
        {"unknown button type shows OK", 0x0E | kBoxIconWarning, {kKeyEnter}, int32_t(kIdOk)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input::wait(20);
        for (uint32_t key : c.keys)
            queueKey(key);
        EXPECT_EQ(messageBox(parent_, "Text", "Tänjverk", c.type), c.answer);
        EXPECT_TRUE(isWindowEnabled(parent_));
        // Drops any queued input a case left over, so it cannot reach the next case's box.
        input::clearEvents();
    }
}

TEST_F(MessageBoxTest, ClickingAButtonAnswersItsId)
{
    input::wait(20);
    input::callback([] {
        WindowHandle box = findWindow(kDialogClass, "Fråga");
        ASSERT_NE(box, nullptr);
        WindowHandle no = getDialogItem(box, kIdNo);
        ASSERT_NE(no, nullptr);
        // Clicks inside the No button; messageBox then returns that button's id, kIdNo.
        queueClick(no, 20, 10);
    });
    EXPECT_EQ(messageBox(parent_, "Spara?", "Fråga", kBoxYesNo), int32_t(kIdNo));
}

TEST_F(MessageBoxTest, TheBoxIsCentredOnItsOwner)
{
    Bounds owner, box;
    getWindowBounds(parent_, &owner);
    input::wait(20);
    // Reads the box's bounds while it is open, because it is gone once messageBox returns.
    input::callback([&] { getWindowBounds(openBox(), &box); });
    queueKey(kKeyEnter);
    messageBox(parent_, "Rad ett\nRad två\nRad tre", "Tänjverk", kBoxOk);
    // Allows one pixel either way for the halving of odd widths and heights.
    EXPECT_NEAR(box.left + box.width() / 2, owner.left + owner.width() / 2, 1);
    EXPECT_NEAR(box.top + box.height() / 2, owner.top + owner.height() / 2, 1);
    // Three lines need more room than one.
    EXPECT_GT(box.height(), 3 * 12);
}

// The caller runs its own loop, as the filter's main window does, and opens the box from a
// command; the box's loop must leave the caller's loop and its later input intact.
TEST_F(MessageBoxTest, ItsLoopDoesNotEndTheCallersLoop)
{
    // Ids 40 and 41 are the commands the caller's loop below watches for.
    WindowHandle button = makeControl(kButtonClass, "Visa", kButtonPush, 10, 10, 80, 24, 40);
    WindowHandle done = makeControl(kButtonClass, "Klar", kButtonPush, 10, 50, 80, 24, 41);
    int32_t answer = -1;
    bool finished = false;
    queueClick(button, 10, 10);   // opens the box
    input::wait(50);
    queueKey(kKeyEnter);          // answers the box
    queueClick(done, 10, 10);     // then ends the caller's loop
    // The caller's own loop; it ends on a quit (getMessage false) or when button 41 has been
    // clicked.
    while (!finished) {
        Message message;
        if (!getMessage(&message, nullptr, 0, 0))
            break;
        translateMessage(&message);
        dispatchMessage(&message);
        // The recorder keeps every command, so id 40 is seen again on each pass. The answer < 0
        // check opens the box only once, and the box's loop consumes the queued Enter.
        for (const Notification& n : recorder().commands) {
            if (n.id == 40 && answer < 0) {
                answer = messageBox(parent_, "Hej", "Tänjverk", kBoxOk);
            }
            // The click on button 41 arrives through this loop after the box has closed, which
            // shows the box's loop left later input in place.
            if (n.id == 41)
                finished = true;
        }
    }
    EXPECT_EQ(answer, int32_t(kIdOk));
    EXPECT_TRUE(finished) << "the caller's loop went on to its own end";
    EXPECT_EQ(input::scriptExhaustedCount(), 0u);
}

TEST_F(MessageBoxTest, AQuitEndsTheBoxAndIsPostedAgain)
{
    input::wait(20);
    // A quit posted while the box is open ends it with 0 instead of a button's id.
    input::callback([] { postQuitMessage(3); });
    EXPECT_EQ(messageBox(parent_, "Hej", "Tänjverk", kBoxOk), 0);
    EXPECT_TRUE(isWindowEnabled(parent_));
    Message message;
    bool quit = false;
    // Drains the queue until the quit posted again turns up; its word carries the exit code 3.
    while (!quit && peekMessage(&message, nullptr, 0, 0, kPeekRemove))
        quit = message.message == kMsgQuit;
    ASSERT_TRUE(quit);
    EXPECT_EQ(message.word, 3u);
}

TEST_F(MessageBoxTest, AChildAsOwnerDisablesItsTopLevelWindow)
{
    // With a child control as owner, the top-level window parent_ is disabled while the box is
    // open and enabled again afterwards. The child's own enabled state is left alone.
    WindowHandle child = makeControl(kButtonClass, "Visa", kButtonPush, 10, 10, 80, 24, 40);
    bool topDisabled = false;
    input::wait(20);
    input::callback([&] { topDisabled = !isWindowEnabled(parent_); });
    queueKey(kKeyEnter);
    EXPECT_EQ(messageBox(child, "Hej", "Tänjverk", kBoxOk), int32_t(kIdOk));
    EXPECT_TRUE(topDisabled);
    EXPECT_TRUE(isWindowEnabled(parent_));
    EXPECT_TRUE(isWindowEnabled(child));
}

TEST_F(MessageBoxTest, AnAlreadyDisabledOwnerStaysDisabled)
{
    // The box must restore the owner's state as it found it, so an owner disabled beforehand stays
    // disabled.
    enableWindow(parent_, false);
    input::wait(20);
    queueKey(kKeyEnter);
    EXPECT_EQ(messageBox(parent_, "Hej", "Tänjverk", kBoxOk), int32_t(kIdOk));
    EXPECT_FALSE(isWindowEnabled(parent_));
}

}  // namespace
}  // namespace controls_test
