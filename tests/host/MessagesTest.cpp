// Text lookup into the shared buffer and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHost.h"
#include "host/Messages.h"

namespace smudra::testing {
namespace {

using MessagesTest = PluginTest;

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
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Avbryt");
}

struct FakeBox {
    static inline std::vector<std::string> log;
    static inline std::string caption;
    static inline std::uint32_t type = 0;
};

TEST_F(MessagesTest, ShowMessageCaptionsFormatsAndHandsTheCursorBack) {
    FakeBox::log.clear();
    gMessageHooks.viewShowArrow = [] { FakeBox::log.push_back("arrow"); };
    gMessageHooks.viewRestoreCursor = [] { FakeBox::log.push_back("restore"); };
    gMessageHooks.messageBox = [](const char* text, const char* caption, std::uint32_t type) -> int {
        FakeBox::log.push_back(std::string("box:") + text);
        FakeBox::caption = caption;
        FakeBox::type = type;
        return kAnswerOk;
    };
    EXPECT_EQ(showMessage(kMessageIconError, 656), kAnswerOk);
    EXPECT_EQ(FakeBox::log, (std::vector<std::string>{"arrow", "box:Ett heltal mellan 1 och 150 krävs.",
                                                      "restore"}));
    EXPECT_EQ(FakeBox::caption, "Tänjverk");
    EXPECT_EQ(FakeBox::type, 0x10u);

    FakeBox::log.clear();
    showMessage(kMessageOk, 40000, 1, 2);
    EXPECT_EQ(FakeBox::log[1], "box:MSG00009C40");
}

TEST_F(MessagesTest, ShowMessageWithoutABoxAnswersNoButtonButKeepsTheText) {
    EXPECT_EQ(showMessage(kMessageIconError, 657), 0);
    EXPECT_STREQ(lastMessageText(), "Ett heltal mellan 1 och 100 krävs.");
}

}  // namespace
}  // namespace smudra::testing
