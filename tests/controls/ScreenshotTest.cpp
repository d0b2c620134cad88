// A panel of every control, saved as PNG artefacts for review (not compared with a golden
// image): closed, with a drop-down list open, and with a message box over it.
#include "ControlsFixture.h"

#include <filesystem>

#ifndef CONTROLS_ARTEFACT_DIR
// When the build gives no directory, artefacts go to the working directory.
#define CONTROLS_ARTEFACT_DIR "."
#endif

namespace controls_test {
namespace {

class ScreenshotTest : public ControlsTest {
protected:
    void buildPanel()
    {
        // Both fonts are kept in fonts_ and deleted only in TearDown.
        FontHandle small = createFont("Arial", 11, kWeightNormal);
        FontHandle bold = createFont("Arial", 11, kWeightBold);
        fonts_ = {small, bold};
        // Wraps makeControl and sets a font only when one is given; nullptr leaves the control's
        // default font.
        auto make = [&](const char* cls, const char* text, uint32_t style, int32_t x, int32_t y,
                        int32_t w, int32_t h, int32_t id, FontHandle font) {
            WindowHandle c = makeControl(cls, text, style, x, y, w, h, id);
            if (font != nullptr)
                setControlFont(c, font);
            return c;
        };
        make(kStaticClass, "", kStaticBlackFrame | kStaticSunken, 8, 8, 300, 300, -1, nullptr);
        make(kButtonClass, "OK", kButtonDefaultPush, 330, 8, 100, 24, 1, nullptr);
        make(kButtonClass, "Avbryt", kButtonPush, 330, 38, 100, 24, 2, nullptr);
        make(kButtonClass, " Verktygsalternativ ", kButtonGroupBox, 320, 70, 260, 110, -1, bold);
        make(kStaticClass, "Pensel&storlek:", kStaticRight, 330, 92, 100, 17, -1, small);
        make(kStaticClass, "&Penseltryck:", kStaticRight, 330, 116, 100, 17, -1, small);
        edit_ = make(kEditClass, "64", kEditSunken, 436, 90, 50, 20, 136, small);
        make(kEditClass, "50", kEditSunken, 436, 114, 50, 20, 138, small);
        make(kStaticClass, "", kStaticOwnerDraw | kStaticNotify, 490, 91, 14, 17, 141, nullptr);
        WindowHandle stylus =
            make(kButtonClass, "Känslighet", kButtonAutoCheckBox, 330, 145, 120, 20, 186, small);
        checkButton(stylus, true);
        // Twelve items in a 150-pixel box with the vertical-scroll style, so the open list has
        // more items than it shows.
        combo_ = make(kComboBoxClass, "", kComboDropDownList | kComboVerticalScroll, 420, 190,
                      150, 150, 300, small);
        for (const char* item : {"Återställ", "Fast", "Stram", "Jämn", "Lös", "Förskjutning",
                                 "Förvridning", "Avbild", "Extra ett", "Extra två", "Extra tre",
                                 "Extra fyra"})
            sendMessage(combo_, kComboAddString, 0, reinterpret_cast<MsgLong>(item));
        // Selects index 2, the third item, so the closed list shows text.
        sendMessage(combo_, kComboSetCurrentSelection, 2, 0);
        make(kStaticClass, "Metod:", kStaticRight, 330, 192, 84, 17, -1, small);
        WindowHandle off = make(kButtonClass, "Tina allt", kButtonPush, 330, 230, 80, 22, 158, small);
        // Disabled so the picture includes a disabled button.
        enableWindow(off, false);
        make(kStaticClass, "Vänster text som bryts över flera rader när den inte får plats",
             kStaticLeft, 330, 260, 160, 40, -1, small);
        make(kStaticClass, "Centrerad", kStaticCenter, 330, 310, 160, 17, -1, small);
        // Focus plus select-all makes the highlight visible, since the edit draws its selection
        // only while focused.
        setFocus(edit_);
        sendMessage(edit_, kEditSetSelection, 0, -1);
    }
    void TearDown() override
    {
        // Runs the fixture's own teardown first and then deletes the fonts, skipping any null
        // handle.
        ControlsTest::TearDown();
        for (FontHandle f : fonts_)
            if (f != nullptr)
                deleteObject(f);
    }
    static std::string artefact(const char* name)
    {
        // create_directories does nothing if the folder already exists, so every call can make
        // sure of it.
        std::filesystem::create_directories(CONTROLS_ARTEFACT_DIR);
        return std::string(CONTROLS_ARTEFACT_DIR) + "/" + name;
    }

    WindowHandle edit_ = nullptr;
    WindowHandle combo_ = nullptr;
    std::vector<FontHandle> fonts_;
};

TEST_F(ScreenshotTest, PanelOfAllControlsIsSavedForReview)
{
    buildPanel();
    pump();
    std::string why;
    EXPECT_TRUE(input::saveScreenPng(artefact("controls-panel.png"), &why)) << why;

    // Clicking into the combo box opens its list for the second picture; Escape closes it again
    // before the message box step.
    queueClick(combo_, 20, 8);
    pump();
    EXPECT_TRUE(input::saveScreenPng(artefact("controls-droplist-open.png"), &why)) << why;
    queueKey(kKeyEscape);
    pump();

    input::wait(20);
    // The third picture has to be taken inside the box's loop while the box is up; the exists
    // check at the end shows this callback ran.
    input::callback([&] {
        std::string inner;
        EXPECT_TRUE(input::saveScreenPng(artefact("controls-message-box.png"), &inner)) << inner;
    });
    // Queued after the callback, so Enter closes the box only once the picture is saved.
    queueKey(kKeyEnter);
    EXPECT_EQ(messageBox(parent_, "Ett heltal mellan 1 och 150 krävs.\nNärmaste värde insatt.",
                         "Tänjverk", kBoxOk | kBoxIconError),
              int32_t(kIdOk));
    EXPECT_TRUE(std::filesystem::exists(artefact("controls-message-box.png")));
}

}  // namespace
}  // namespace controls_test
