// Reading DIALOG templates: the about box's template, and malformed input failing cleanly.
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace platform;

// The C++ escapes reach the parser as backslash sequences (\n, \"), which it must decode. The text
// also holds a leading comment line, a blank line and a comment after a closing quote.
const char kAbout[] =
    "# The about box.\n"
    "DIALOG 0 0 144 113\n"
    "STYLE popup visible modalframe\n"
    "FONT 8 \"Arial\"\n"
    "CONTROL STATIC -1 0 14 144 41 center \"Tänjverk v 1.0\\n\\nSkapad av \\\"oss\\\"\"\n"
    "CONTROL STATIC -1 0 62 144 17 center \"En plug-in\\nför skevning av bilder. \"\n"
    "\n"
    "CONTROL BUTTON 1 50 90 44 14 defpushbutton \"OK\"   # trailing comment\n";

// Passes the string's size, so the parser reads exactly those bytes.
bool parse(const std::string& text, DialogTemplate* out, std::string* why)
{
    return parseDialogTemplate(text.data(), text.size(), out, why);
}

TEST(DialogTemplateTest, ReadsEveryStatement)
{
    DialogTemplate t;
    std::string why;
    ASSERT_TRUE(parse(kAbout, &t, &why)) << why;
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.width, 144);
    EXPECT_EQ(t.height, 113);
    // The modalframe flag lands in exStyle, so style holds only popup and visible.
    EXPECT_EQ(t.style, kStylePopup | kStyleVisible);
    EXPECT_EQ(t.exStyle, kExStyleModalFrame);
    EXPECT_EQ(t.fontPoints, 8);
    EXPECT_EQ(t.fontFace, "Arial");
    // There is no CAPTION statement, so the caption stays empty.
    EXPECT_EQ(t.caption, "");
    ASSERT_EQ(t.controls.size(), 3u);
    EXPECT_EQ(t.controls[0].className, "STATIC");
    EXPECT_EQ(t.controls[0].id, -1);
    EXPECT_EQ(t.controls[0].y, 14);
    EXPECT_EQ(t.controls[0].height, 41);
    EXPECT_EQ(t.controls[0].style, kStaticCenter);
    // The expected text is the decoded form: real newlines and plain quotes.
    EXPECT_EQ(t.controls[0].text, "Tänjverk v 1.0\n\nSkapad av \"oss\"");
    EXPECT_EQ(t.controls[1].text, "En plug-in\nför skevning av bilder. ");
    EXPECT_EQ(t.controls[2].style, kButtonDefaultPush);
    EXPECT_EQ(t.controls[2].text, "OK");
}

// Each line is wrapped in a minimal DIALOG header, because a statement before DIALOG fails.
// Several flags combine by OR. The checkbox flag maps to the auto check box style, and tabstop and
// disabled map to general window styles.
TEST(DialogTemplateTest, ControlFlagsMapToTheirClassStyles)
{
    struct Case {
        const char* line;
        uint32_t style;
    };
    const Case cases[] = {
        {"CONTROL STATIC 5 0 0 10 10 right \"\"", kStaticRight},
        {"CONTROL STATIC 5 0 0 10 10 sunken blackframe \"\"", kStaticSunken | kStaticBlackFrame},
        {"CONTROL STATIC 141 0 0 10 10 ownerdraw notify \"\"", kStaticOwnerDraw | kStaticNotify},
        {"CONTROL BUTTON 186 0 0 10 10 checkbox \"Känslighet\"", kButtonAutoCheckBox},
        {"CONTROL BUTTON -1 0 0 10 10 groupbox \" Grupp \"", kButtonGroupBox},
        {"CONTROL EDIT 136 0 0 10 10 sunken \"64\"", kEditSunken},
        {"CONTROL COMBOBOX 7 0 0 10 10 dropdownlist vscroll \"\"",
         kComboDropDownList | kComboVerticalScroll},
        {"CONTROL BUTTON 2 0 0 10 10 tabstop disabled \"Avbryt\"", kStyleTabStop | kStyleDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DialogTemplate t;
        std::string why;
        ASSERT_TRUE(parse(std::string("DIALOG 0 0 10 10\n") + c.line, &t, &why)) << why;
        ASSERT_EQ(t.controls.size(), 1u);
        EXPECT_EQ(t.controls[0].style, c.style);
    }
}

// Every text must fail, with the reason containing the given substring. The cases cover empty
// input, missing or repeated DIALOG and FONT, zero, overflowing or non-numeric sizes, bad quoting
// and escapes, and unknown classes, flags and statements.
TEST(DialogTemplateTest, MalformedTemplatesFailWithTheLine)
{
    struct Case {
        const char* text;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"", "empty"},
        {"# only a comment\n", "no DIALOG"},
        {"STYLE popup\nDIALOG 0 0 1 1\n", "line 1"},
        {"DIALOG 0 0 144\n", "DIALOG needs"},
        {"DIALOG 0 0 0 10\n", "DIALOG needs"},
        {"DIALOG 0 0 99999999999 10\n", "DIALOG needs"},
        {"DIALOG 0 0 1x 10\n", "DIALOG needs"},
        {"DIALOG 0 0 10 10\nDIALOG 0 0 10 10\n", "second DIALOG"},
        {"DIALOG 0 0 10 10\nSTYLE popup resizable\n", "unknown style flag"},
        {"DIALOG 0 0 10 10\nFONT 8 Arial\n", "FONT needs"},
        {"DIALOG 0 0 10 10\nFONT 0 \"Arial\"\n", "FONT needs"},
        {"DIALOG 0 0 10 10\nFONT 8 \"Arial\"\nFONT 9 \"Arial\"\n", "second FONT"},
        {"DIALOG 0 0 10 10\nCAPTION \"open\n", "unterminated"},
        {"DIALOG 0 0 10 10\nCAPTION \"bad \\q escape\"\n", "unknown escape"},
        {"DIALOG 0 0 10 10\nCAPTION \"a\"b\n", "directly after"},
        {"DIALOG 0 0 10 10\nCONTROL LISTBOX 1 0 0 10 10 \"x\"\n", "unknown control class"},
        {"DIALOG 0 0 10 10\nCONTROL STATIC 1 0 0 10 10 checkbox \"x\"\n", "unknown STATIC flag"},
        {"DIALOG 0 0 10 10\nCONTROL STATIC 1 0 0 10 10\n", "CONTROL needs"},
        {"DIALOG 0 0 10 10\nCONTROL STATIC 1 0 0 -5 10 \"x\"\n", "bad control"},
        {"DIALOG 0 0 10 10\nCONTROL STATIC 70000 0 0 5 10 \"x\"\n", "bad control"},
        {"DIALOG 0 0 10 10\nMENU 1\n", "unknown statement"},
        {"DIALOG 0 0 10 10\n\"CONTROL\"\n", "keyword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DialogTemplate t;
        // 77 serves as a sentinel: if any field were written before the failure, this check would
        // catch it.
        t.width = 77;
        std::string why;
        EXPECT_FALSE(parse(c.text, &t, &why));
        EXPECT_NE(why.find(c.reasonHas), std::string::npos) << why;
        EXPECT_EQ(t.width, 77) << "a failed parse leaves the output alone";
    }
}

// The plug-in's own about box template, as the resource compiler takes it from the sources.
TEST(DialogTemplateTest, ThePluginAboutTemplateReads)
{
    // The path is a compile-time macro. If the file cannot be opened, the test is skipped rather
    // than failed; binary mode keeps the bytes unchanged.
    std::ifstream file(ABOUT_TEMPLATE_PATH, std::ios::binary);
    if (!file)
        GTEST_SKIP() << "no about template at " << ABOUT_TEMPLATE_PATH;
    std::stringstream text;
    // Reads the whole file into memory.
    text << file.rdbuf();
    DialogTemplate t;
    std::string why;
    ASSERT_TRUE(parse(text.str(), &t, &why)) << why;
    EXPECT_EQ(t.width, 144);
    EXPECT_EQ(t.height, 113);
    ASSERT_EQ(t.controls.size(), 3u);
    for (const DialogControlTemplate& control : t.controls) {
        EXPECT_EQ(control.className, "STATIC");
        EXPECT_EQ(control.id, -1);
        // Only the type bits are compared, so other flags on the statics are allowed.
        EXPECT_EQ(control.style & kStaticTypeMask, kStaticCenter);
    }
}

TEST(DialogTemplateTest, EmbeddedNulAndNullInputFail)
{
    DialogTemplate t;
    // The caption holds an embedded NUL. The size excludes only the literal's terminator, so the
    // NUL is passed in and must be rejected.
    const char withNul[] = "DIALOG 0 0 10 10\nCAPTION \"a\0b\"\n";
    EXPECT_FALSE(parseDialogTemplate(withNul, sizeof withNul - 1, &t));
    // Null text fails, and so does a null output.
    EXPECT_FALSE(parseDialogTemplate(nullptr, 10, &t));
    EXPECT_FALSE(parseDialogTemplate("DIALOG 0 0 1 1", 14, nullptr));
    // Only `size` bytes are read: the text need not end with a NUL or a newline.
    EXPECT_TRUE(parseDialogTemplate("DIALOG 0 0 1 1XYZ", 14, &t));
}

}  // namespace
