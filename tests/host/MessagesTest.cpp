// Text lookup into the shared buffer and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHost.h"
#include "ui/Messages.h"
#include "platform/InputDriver.h"
#include "platform/Window.h"
#include "platform/controls/Controls.h"

namespace smudra::testing {
namespace {

using MessagesTest = PluginTest;

// Ids with no table entry come back as "MSG" plus eight uppercase hex digits of the id: 32767 is
// 0x7FFF, giving "MSG00007FFF", and 0xFFFFFFFF fills all eight digits. An id inside a table that
// has no text, such as 600, gives an empty string instead.
TEST_F(MessagesTest, LoadsStringsAndNamesUnknownMessages) {
    struct Case {
        std::uint32_t id;
        const char* text;
    };
    const Case cases[] = {
        {592, "Tänjverk"},
        {651, "Ett heltal mellan 1 och 150 krävs.\nNärmaste värde insatt."},
        {600, ""},  // no such string
        {32767, "MSG00007FFF"},
        {32831, "MSG0000803F"},
        {0xFFFFFFFFu, "MSGFFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_STREQ(loadText(c.id), c.text) << c.id;
}

TEST_F(MessagesTest, SuccessiveLookupsShareOneBuffer) {
    const char* first = loadText(633);
    EXPECT_STREQ(first, "OK");
    const char* second = loadText(635);
    // Both lookups return the same pointer, so the second call overwrites the first result. A
    // caller must copy a text before looking up another.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Avbryt");
}

// The owner hooks and the input callback append to this log, so one vector records the order of
// cursor hand-off and box display.
std::vector<std::string> gLog;
std::string gCaption;

// The dialog's side of a message box, as a log.
class LoggingOwner final : public MessageOwner {
public:
    platform::WindowHandle ownerWindow() override { return owner; }
    void showArrow() override { gLog.push_back("arrow"); }
    void restoreCursor() override { gLog.push_back("restore"); }
    platform::WindowHandle owner = nullptr;
};

// Answers the next message box with Enter after noting its caption.
void answerNextBoxWithEnter() {
    platform::input::wait(20);
    platform::input::callback([] {
        platform::WindowHandle box = platform::findWindow(platform::kDialogClass, nullptr);
        // ASSERT_NE returns only from this lambda. If no box is found, no Enter is sent and the
        // test's own checks fail instead.
        ASSERT_NE(box, nullptr);
        char caption[128] = {};
        platform::getWindowText(box, caption, sizeof caption);
        gCaption = caption;
        gLog.push_back("box");
        platform::input::keyDown(platform::kKeyEnter);
        platform::input::keyUp(platform::kKeyEnter);
    });
}

TEST_F(MessagesTest, ShowMessageCaptionsFormatsAndHandsTheCursorBack) {
    gLog.clear();
    LoggingOwner owner;
    installMessageOwner(&owner);
    answerNextBoxWithEnter();
    EXPECT_EQ(showMessage(kMessageIconError, 656), kAnswerOk);
    // The arrow is shown before the box appears, and the cursor is restored only after the box is
    // answered.
    EXPECT_EQ(gLog, (std::vector<std::string>{"arrow", "box", "restore"}));
    EXPECT_EQ(gCaption, "Tänjverk");
    EXPECT_STREQ(lastMessageText(), "Ett heltal mellan 1 och 150 krävs.");

    answerNextBoxWithEnter();
    // 40000 is 0x9C40, so the fallback name is "MSG00009C40"; the two extra arguments do not
    // change it.
    showMessage(kMessageOk, 40000, 1, 2);  // a message id no table knows
    EXPECT_STREQ(lastMessageText(), "MSG00009C40");
    // Drops any queued input the box did not consume, so it cannot reach a later test.
    platform::input::clearEvents();
}

TEST_F(MessagesTest, BusyCursorIsTheWaitCursorUntilTheViewTakesItBack) {
    gLog.clear();
    LoggingOwner owner;
    installMessageOwner(&owner);
    // Starting from the arrow makes the switch to the wait cursor observable.
    platform::setCursor(platform::loadCursor(nullptr, platform::kCursorArrow));
    setBusyCursor(true);
    EXPECT_EQ(platform::getCursor(), platform::loadCursor(nullptr, platform::kCursorWait));
    // Turning busy on calls no owner hook; only turning it off calls restoreCursor.
    EXPECT_TRUE(gLog.empty());
    setBusyCursor(false);
    EXPECT_EQ(gLog, (std::vector<std::string>{"restore"}));
}

}  // namespace
}  // namespace smudra::testing
