// Modal dialogs from a DIALOG resource: the about box's rules, its three centred texts, the
// dialog procedure's messages, the owner and the dialog keyboard.
#include "ControlsFixture.h"

#include <cstring>

namespace controls_test {
namespace {

// Three centred statics, no caption and no buttons; the procedure ends the dialog on any mouse
// press or on command 1.
const char kAboutText[] =
    "DIALOG 0 0 144 113\n"
    "STYLE popup visible modalframe\n"
    "FONT 8 \"Arial\"\n"
    "CONTROL STATIC -1 0 14 144 41 center \"Tänjverk v 1.0\\n\\nSkapad av Smudra\"\n"
    "CONTROL STATIC -1 0 62 144 17 center \"En plug-in\\nför skevning av bilder. \"\n"
    "CONTROL STATIC -1 0 85 144 17 center \"© 2026\\nAlla rättigheter.\"\n";

// The controls appear in tab order: field 136 holding "64", check box 186, default OK (1), then
// Cancel (2).
const char kFormText[] =
    "DIALOG 10 10 160 80\n"
    "STYLE popup visible caption sysmenu modalframe\n"
    "CAPTION \"Formulär\"\n"
    "CONTROL EDIT 136 8 8 60 12 sunken \"64\"\n"
    "CONTROL BUTTON 186 8 26 80 12 checkbox \"Känslighet\"\n"
    "CONTROL BUTTON 1 8 60 40 14 defpushbutton \"OK\"\n"
    "CONTROL BUTTON 2 56 60 40 14 \"Avbryt\"\n";

// The CONTROL text never closes its quote, so loading resource 106 fails.
const char kBrokenText[] = "DIALOG 0 0 144 113\nCONTROL STATIC -1 0 14 144 41 center \"open\n";

// Resource ids 104 to 106. Each length excludes the literal's terminating NUL, matching how the
// parser test passes text.
const ResourceEntry kEntries[] = {
    {"DIALOG", 104, nullptr, reinterpret_cast<const uint8_t*>(kAboutText),
     uint32_t(sizeof kAboutText - 1), nullptr},
    {"DIALOG", 105, nullptr, reinterpret_cast<const uint8_t*>(kFormText),
     uint32_t(sizeof kFormText - 1), nullptr},
    {"DIALOG", 106, nullptr, reinterpret_cast<const uint8_t*>(kBrokenText),
     uint32_t(sizeof kBrokenText - 1), nullptr},
};
// The count must equal the number of entries above.
const ResourceDirectory kDirectory{3, kEntries};

struct ProcLog {
    int inits = 0;
    int paints = 0;
    std::vector<int32_t> commands;
    WindowHandle dialog = nullptr;
};
// A global, because dialog procedures are plain function pointers with nowhere to hold test state;
// it is reset in SetUp and per case.
ProcLog gLog;

// The about box's procedure: centre on init, paint nothing, end with 1 on OK or any press.
MsgResult aboutProc(WindowHandle dialog, uint32_t message, MsgWord word, MsgLong)
{
    switch (message) {
    case kMsgInitDialog:
        ++gLog.inits;
        gLog.dialog = dialog;
        // A null reference centres the dialog on the screen, which the first test checks to within
        // a pixel.
        centreWindow(dialog, nullptr);
        return 1;
    case kMsgPaint: {
        ++gLog.paints;
        PaintInfo info;
        // Begins and ends painting without drawing anything, so only the count changes.
        beginPaint(dialog, &info);
        endPaint(dialog, &info);
        return 1;
    }
    case kMsgCommand:
        gLog.commands.push_back(int32_t(lowWord(word)));
        // Other command ids are only logged.
        if (lowWord(word) == kIdOk)
            endDialog(dialog, 1);
        return 1;
    case kMsgLeftButtonDown:
    case kMsgRightButtonDown:
    case kMsgMiddleButtonDown:
        endDialog(dialog, 1);
        return 1;
    default:
        return 0;
    }
}

// A form: OK ends with 1, Cancel with 2.
MsgResult formProc(WindowHandle dialog, uint32_t message, MsgWord word, MsgLong)
{
    switch (message) {
    case kMsgInitDialog:
        gLog.dialog = dialog;
        return 1;
    case kMsgCommand:
        gLog.commands.push_back(int32_t(lowWord(word)));
        if (lowWord(word) == kIdOk || lowWord(word) == kIdCancel)
            endDialog(dialog, MsgResult(lowWord(word)));
        return 1;
    default:
        return 0;
    }
}

class DialogTest : public ControlsTest {
protected:
    // The module is registered after the platform is initialised and unregistered before it shuts
    // down, in reverse order.
    void SetUp() override
    {
        ControlsTest::SetUp();
        module_ = registerModule(&kDirectory);
        gLog = ProcLog{};
    }
    void TearDown() override
    {
        unregisterModule(module_);
        ControlsTest::TearDown();
    }
    ModuleHandle module_ = nullptr;
};

TEST_F(DialogTest, AboutBoxShowsThreeCentredTextsAndEndsWithOneOnAClick)
{
    // For each static, the empty columns on its left and on its right.
    std::vector<std::pair<int32_t, int32_t>> inkSpans;   // left and right ink per static
    Bounds dialogBounds;
    bool ownerDisabled = false;
    input::wait(20);
    // This callback is queued behind a 20 ms wait and runs while dialogBox's modal loop is active.
    // At that point gLog.dialog is set and the dialog has been drawn.
    input::callback([&] {
        getWindowBounds(gLog.dialog, &dialogBounds);
        ownerDisabled = !isWindowEnabled(parent_);
        uint32_t face = getSystemColor(kColorFace);
        // Packed to 0x00RRGGBB to match readScreen; any other colour counts as ink.
        uint32_t faceRgb = (redOf(face) << 16) | (greenOf(face) << 8) | blueOf(face);
        std::vector<uint32_t> screen = input::readScreen();
        int32_t stride = input::screenSize().width;
        for (WindowHandle c = getRelated(gLog.dialog, Relation::FirstChild); c != nullptr;
             c = getRelated(c, Relation::Next)) {
            Bounds b;
            getWindowBounds(c, &b);
            // Sentinels: left starts at the width and right at -1. In a 100-pixel static with ink
            // in columns 30 to 69, left is 30 and the right margin is 100-1-69 = 30.
            int32_t left = b.width(), right = -1;   // ink columns, relative to the static
            for (int32_t y = b.top; y < b.bottom; ++y)
                for (int32_t x = b.left; x < b.right; ++x)
                    if (screen[size_t(y) * size_t(stride) + size_t(x)] != faceRgb) {
                        left = std::min(left, x - b.left);
                        right = std::max(right, x - b.left);
                    }
            inkSpans.push_back({left, b.width() - 1 - right});
        }
        Bounds client;
        getClientBounds(gLog.dialog, &client);
        // Clicks the top centre at y 5, above the first static, so the press reaches the dialog's
        // own procedure.
        queueClick(gLog.dialog, client.width() / 2, 5);
    });
    // Blocks until endDialog; the owner is disabled only while the dialog is up.
    MsgResult result = dialogBox(module_, 104, parent_, aboutProc, 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gLog.inits, 1);
    EXPECT_GE(gLog.paints, 1);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(isWindowEnabled(parent_));
    EXPECT_FALSE(isWindow(gLog.dialog));
    // Centred on the screen: the template's origin does not count after the procedure moved it.
    Size screen = input::screenSize();
    // A tolerance of 1, because both sides halve with integer division.
    EXPECT_NEAR(dialogBounds.left + dialogBounds.width() / 2, screen.width / 2, 1);
    EXPECT_NEAR(dialogBounds.top + dialogBounds.height() / 2, screen.height / 2, 1);
    ASSERT_EQ(inkSpans.size(), 3u);
    for (auto [left, right] : inkSpans) {
        EXPECT_GT(left, 5) << "some text was drawn, away from the left edge";
        // A trailing space counts in the centring, as it does in the measure: a few pixels.
        EXPECT_NEAR(left, right, 6) << "text centred: equal margins";
    }
}

TEST_F(DialogTest, AnyMouseButtonOrOkEndsTheAboutBox)
{
    struct Case {
        const char* name;
        void (*act)(WindowHandle dialog);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case.
    const Case cases[] = {
        {"left", [](WindowHandle d) { queueClick(d, 20, 20); }},
        {"right",
         [](WindowHandle d) {
             queueMove(d, 20, 20);
             input::buttonDown(input::Button::Right);
             input::buttonUp(input::Button::Right);
         }},
        {"middle",
         [](WindowHandle d) {
             queueMove(d, 20, 20);
             input::buttonDown(input::Button::Middle);
             input::buttonUp(input::Button::Middle);
         }},
        {"Enter (command 1)", [](WindowHandle) { queueKey(kKeyEnter); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLog = ProcLog{};
        input::wait(20);
        // gLog.dialog is read when the callback runs, not when it is queued, because it is still
        // null at queue time.
        input::callback([&c] { c.act(gLog.dialog); });
        EXPECT_EQ(dialogBox(module_, 104, parent_, aboutProc, 0), 1);
        // Drops leftover events and dispatches pending messages, so nothing carries into the next
        // case's dialog.
        input::clearEvents();
        pump();
    }
}

TEST_F(DialogTest, SizeFollowsDialogUnitsOfItsFont)
{
    input::wait(20);
    Bounds client{};
    Point units{};
    input::callback([&] {
        getClientBounds(gLog.dialog, &client);
        units = dialogUnitsToPixels(gLog.dialog, 144, 113);
        endDialog(gLog.dialog, 7);
    });
    // No owner is given, and the result is the value passed to endDialog.
    EXPECT_EQ(dialogBox(module_, 104, nullptr, aboutProc, 0), 7);
    // The client size equals the template's 144 by 113 dialog units converted by the dialog's own
    // font.
    EXPECT_EQ(client.width(), units.x);
    EXPECT_EQ(client.height(), units.y);
    EXPECT_GT(units.x, 144) << "an 8-point font is wider than 4 pixels a character";
}

TEST_F(DialogTest, MissingOrMalformedTemplatesFailWithMinusOne)
{
    // Id 999 is not in the directory and 106 does not parse. Both return -1, before any init
    // message and without disabling the owner.
    EXPECT_EQ(dialogBox(module_, 999, parent_, aboutProc, 0), -1);
    EXPECT_EQ(dialogBox(module_, 106, parent_, aboutProc, 0), -1);
    EXPECT_EQ(gLog.inits, 0);
    EXPECT_TRUE(isWindowEnabled(parent_));
}

TEST_F(DialogTest, DialogKeyboardMovesFocusAndPressesButtons)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;
        MsgResult result;
    };
    const Case cases[] = {
        {"Enter in the field presses the default button", {kKeyEnter}, 1},
        {"Escape is Cancel", {kKeyEscape}, 2},
        {"Tab past the check box and OK, then Enter on Cancel", {kKeyTab, kKeyTab, kKeyTab, kKeyEnter}, 2},
        {"Shift+Tab wraps to Cancel", {0, kKeyEnter}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLog = ProcLog{};
        input::wait(20);
        for (uint32_t key : c.keys) {
            if (key == 0)
                queueChord(kKeyShift, kKeyTab);
            else
                queueKey(key);
        }
        EXPECT_EQ(dialogBox(module_, 105, parent_, formProc, 0), c.result);
        input::clearEvents();
        pump();
    }
}

TEST_F(DialogTest, TabIntoTheFieldSelectsItsText)
{
    input::wait(20);
    queueKey(kKeyTab);        // check box
    queueChord(kKeyShift, kKeyTab);   // back to the field, all selected
    // Tabbing into the field selects all of "64", so typing replaces it and the result is "9".
    input::typeText("9");
    std::string typed;
    input::callback([&] {
        typed = textOf(getDialogItem(gLog.dialog, 136));
        endDialog(gLog.dialog, 1);
    });
    dialogBox(module_, 105, parent_, formProc, 0);
    EXPECT_EQ(typed, "9");
}

TEST_F(DialogTest, ItemHelpersAndCentring)
{
    input::wait(20);
    std::string text;
    Bounds before{}, after{}, owner{};
    input::callback([&] {
        EXPECT_TRUE(setDialogItemText(gLog.dialog, 136, "12"));
        char buffer[8];
        getDialogItemText(gLog.dialog, 136, buffer, sizeof buffer);
        text = buffer;
        // 4711 names no control in the form, so setting its text fails.
        EXPECT_FALSE(setDialogItemText(gLog.dialog, 4711, "x"));
        getWindowBounds(gLog.dialog, &before);
        centreWindow(gLog.dialog, parent_);
        getWindowBounds(gLog.dialog, &after);
        getWindowBounds(parent_, &owner);
        endDialog(gLog.dialog, 1);
    });
    dialogBox(module_, 105, parent_, formProc, 0);
    EXPECT_EQ(text, "12");
    EXPECT_EQ(after.width(), before.width());
    // Centred on the owner with integer halving: an owner at left 20 and width 600, with a
    // 200-wide dialog, gives 20+300-100 = 220.
    EXPECT_EQ(after.left, owner.left + owner.width() / 2 - before.width() / 2);
    EXPECT_EQ(after.top, owner.top + owner.height() / 2 - before.height() / 2);
}

TEST_F(DialogTest, EndDialogRefusesOtherWindows)
{
    // parent_ is an ordinary window and null is no window, so neither can be ended as a dialog.
    EXPECT_FALSE(endDialog(parent_, 1));
    EXPECT_FALSE(endDialog(nullptr, 1));
}

}  // namespace
}  // namespace controls_test
