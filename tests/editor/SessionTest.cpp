// Session files: what each line becomes, and malformed lines reported with their number.
#include <gtest/gtest.h>

#include "editor/Session.h"
#include "platform/Messages.h"

namespace smudra::editor {
namespace {

// The file's second line, a Shift held down before any other event, is expected in beforeStart and
// not in events. Each later line that is neither blank nor a comment becomes one event, and the
// checks below reach them by position.
TEST(SessionTest, LinesBecomeEvents) {
    // A trailing "#" comment is dropped from the key line but kept as part of the text of the type
    // line, as events[6] shows.
    const std::string text =
        "# strokes\n"
        "key Shift down   # held at start\n"
        "\n"
        "wait 100\n"
        "move 10 20 @WarpViewClass\n"
        "drag 1 2 30 40 steps 5 ms 50 @#1003\n"
        "click @#1\n"
        "key Ctrl+Z\n"
        "key Alt up\n"
        "type Hej # inte en kommentar\n"
        "pressure 200\n"
        "pressure none\n"
        "down right\n"
        "screenshot dialog.png\n";
    Session session;
    std::string error;
    ASSERT_TRUE(parseSession(text, session, error)) << error;
    ASSERT_EQ(session.beforeStart.size(), 1u);
    EXPECT_EQ(session.beforeStart[0].keys, std::vector<uint32_t>{platform::kKeyShift});
    // The eleven events, in order, are wait, move, drag, click, Ctrl+Z, Alt up, type, the two
    // pressure lines, down and screenshot.
    ASSERT_EQ(session.events.size(), 11u);
    const SessionEvent& move = session.events[1];
    EXPECT_EQ(move.target.kind, SessionTarget::Kind::WindowClass);
    EXPECT_EQ(move.target.className, "WarpViewClass");
    const SessionEvent& drag = session.events[2];
    EXPECT_EQ(drag.target.kind, SessionTarget::Kind::Control);
    EXPECT_EQ(drag.target.controlId, 1003);
    EXPECT_EQ(drag.steps, 5);
    EXPECT_EQ(drag.ms, 50);
    EXPECT_EQ(drag.x2, 30);
    // A click with only a target and no coordinates has hasPoint false.
    EXPECT_FALSE(session.events[3].hasPoint);
    // A key line with no down or up is a press, and a combination keeps its keys in the order
    // written: Ctrl first, then the letter.
    EXPECT_EQ(session.events[4].keys, (std::vector<uint32_t>{platform::kKeyControl, 'Z'}));
    EXPECT_EQ(session.events[4].motion, KeyMotion::Press);
    EXPECT_EQ(session.events[5].motion, KeyMotion::Up);
    EXPECT_EQ(session.events[6].text, "Hej # inte en kommentar");
    EXPECT_EQ(session.events[7].pressure, 200);
    // "pressure none" is stored as -1. This keeps it apart from every number from 0 to 255, which
    // pressure accepts.
    EXPECT_EQ(session.events[8].pressure, -1);
    EXPECT_EQ(session.events[9].button, SessionButton::Right);
    EXPECT_EQ(session.events[10].text, "dialog.png");
    EXPECT_EQ(session.events[10].line, 14);
}

// close and syscolors take no arguments. A class target may end in ":N" to pick the N-th window of
// that class.
TEST(SessionTest, CloseColoursAndNumberedClassTargets) {
    Session session;
    std::string error;
    ASSERT_TRUE(parseSession("close\nsyscolors\nclick @ComboLBox:3\nmove 1 2 @Button\n", session, error))
        << error;
    ASSERT_EQ(session.events.size(), 4u);
    EXPECT_EQ(session.events[0].action, SessionAction::Close);
    EXPECT_EQ(session.events[1].action, SessionAction::SysColors);
    EXPECT_EQ(session.events[2].target.kind, SessionTarget::Kind::WindowClass);
    EXPECT_EQ(session.events[2].target.className, "ComboLBox");
    EXPECT_EQ(session.events[2].target.classIndex, 3);
    // A class target without a ":N" suffix stores classIndex 0, even though an explicit ":0" is
    // rejected further down.
    EXPECT_EQ(session.events[3].target.classIndex, 0);
}

// @image positions are picture pixels with up to three decimals, held in thousandths; the other
// targets keep whole numbers.
TEST(SessionTest, ImagePositionsKeepTheirFractions) {
    // "@IMAGE" is matched regardless of case. A leading dot is allowed, so ".25" reads as 250
    // thousandths, and 99999.999 is the largest value that is accepted.
    Session session;
    std::string error;
    ASSERT_TRUE(parseSession("move 12 -3.5 @image\n"
                             "drag 0.333 .25 -0.5 99999.999 steps 4 @IMAGE\n"
                             "click @image\n",
                             session, error))
        << error;
    ASSERT_EQ(session.events.size(), 3u);
    const SessionEvent& move = session.events[0];
    EXPECT_EQ(move.target.kind, SessionTarget::Kind::Image);
    EXPECT_EQ(move.x1, 12000);
    EXPECT_EQ(move.y1, -3500);
    const SessionEvent& drag = session.events[1];
    EXPECT_EQ((std::vector<int32_t>{drag.x1, drag.y1, drag.x2, drag.y2}),
              (std::vector<int32_t>{333, 250, -500, 99999999}));
    EXPECT_FALSE(session.events[2].hasPoint);

    // Rejected positions: four decimals, a dot with no digits after it, a lone sign, a sign after
    // the dot, 100000.5 (over the limit), exponent notation, and any fraction on a target other
    // than @image.
    for (const char* bad : {"move 1.2345 0 @image\n", "move 1. 0 @image\n", "move - 0 @image\n",
                            "move 1.-5 0 @image\n", "move 100000.5 0 @image\n", "move 1e3 0 @image\n",
                            "move 1.5 2 @screen\n", "move 1.5 2\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseSession(bad, session, error));
        // rfind with position 0 returns 0 only when the error begins with the expected prefix.
        // This leaves the message free to add detail after it.
        EXPECT_EQ(error.rfind("line 1: move wants X Y", 0), 0u) << error;
    }
}

// Each case is parsed into a fresh Session. The error must start with "line N:", and N counts
// blank and comment lines too, as the third case shows.
TEST(SessionTest, MalformedLinesAreReportedWithTheirNumber) {
    const struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"wait\n", "line 1: wait wants"},
        {"wait 10\nwait -5\n", "line 2: wait wants"},
        {"\n# c\nmove 10\n", "line 3: move wants X Y"},
        {"move 1 2 @\n", "line 1: bad target"},
        {"move 1 2 @Warp-View\n", "line 1: bad target"},
        {"move 1 2 @#x\n", "line 1: bad target"},
        {"move 99999999 2\n", "line 1: move wants X Y"},
        {"wait 5 @screen\n", "line 1: wait takes no target"},
        {"click\n", "line 1: click without coordinates needs a target"},
        {"down middle\n", "line 1: unknown button middle"},
        {"drag 1 2 3\n", "line 1: drag wants"},
        {"drag 1 2 3 4 steps 0\n", "line 1: drag steps"},
        {"drag 1 2 3 4 speed 9\n", "line 1: unknown drag option speed"},
        {"key\n", "line 1: key wants NAME"},
        {"key Hyper\n", "line 1: unknown key Hyper"},
        {"key Ctrl+\n", "line 1: key combination ends in '+'"},
        {"key F13\n", "line 1: unknown key F13"},
        {"key Enter sideways\n", "line 1: key wants down or up"},
        {"pressure 256\n", "line 1: pressure wants"},
        {"screenshot ../x.png\n", "line 1: screenshot wants a plain file name"},
        {"screenshot shot.bmp\n", "line 1: screenshot wants a plain file name"},
        {"screenshot .hidden.png\n", "line 1: screenshot wants a plain file name"},
        {"jump 1 2\n", "line 1: unknown event jump"},
        {"type\n", "line 1: type wants text"},
        {"close now\n", "line 1: close takes no arguments"},
        {"syscolors 1\n", "line 1: syscolors takes no arguments"},
        {"click @List:0\n", "line 1: bad target"},
        {"click @List:\n", "line 1: bad target"},
        {"click @:2\n", "line 1: bad target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Session session;
        std::string error;
        EXPECT_FALSE(parseSession(c.text, session, error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    Session session;
    std::string error;
    // A line one byte longer than kMaxSessionLineBytes gives exactly this message, with nothing
    // after it.
    EXPECT_FALSE(parseSession(std::string(kMaxSessionLineBytes + 1, 'x'), session, error));
    EXPECT_EQ(error, "line 1: line too long");
}

// What a file from elsewhere may carry: a byte-order mark from an editor that saves UTF-8 with
// one, bytes that are not text, and a NUL inside a word, which must not cut a number short.
TEST(SessionTest, StrayBytesAreNeitherSkippedNorEchoedRaw) {
    // The NUL cases build the std::string with an explicit length, so the NUL and the bytes after
    // it stay in the text instead of ending the literal.
    const struct Case {
        const char* name;
        std::string text;
        const char* error;  // how the error begins; "" when the session is accepted
    } cases[] = {
        {"a byte-order mark before the first line", "\xEF\xBB\xBFwait 5\nkey Enter\n", ""},
        {"a byte-order mark alone", "\xEF\xBB\xBF", ""},
        {"a byte-order mark later on", "wait 5\n\xEF\xBB\xBFkey Enter\n", "line 2: unknown event"},
        {"a NUL inside a number", std::string("move 1\0" "2 3\n", 11), "line 1: move wants X Y"},
        {"a NUL after a number", std::string("wait 1\0\n", 8), "line 1: wait wants"},
        {"a NUL inside a picture position", std::string("move 1\0" "5 3 @image\n", 18), "line 1: move wants X Y"},
        {"terminal controls in a word", "jump\x1B[2J\x07\n", "line 1: unknown event jump\\x1B[2J\\x07"},
        {"bytes that are not UTF-8", "key Ent\xFF\xC3\n", "line 1: unknown key Ent\\xFF\\xC3"},
        {"letters beyond ASCII stay as they are", "key \xC3\x85\n", "line 1: unknown key \xC3\x85"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        std::string error;
        const bool accepted = parseSession(c.text, session, error);
        // An empty expected error marks a session that must be accepted.
        if (*c.error == '\0') {
            EXPECT_TRUE(accepted) << error;
            continue;
        }
        EXPECT_FALSE(accepted);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    Session session;
    std::string error;
    ASSERT_TRUE(parseSession("\xEF\xBB\xBFwait 5\nkey Enter\n", session, error)) << error;
    ASSERT_EQ(session.events.size(), 2u);
    EXPECT_EQ(session.events[0].ms, 5);
    EXPECT_EQ(session.events[0].line, 1);
}

}  // namespace
}  // namespace smudra::editor
