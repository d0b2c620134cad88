// The popup slider on the headless platform, opened from the panel's slider buttons: where it
// opens, how pointer and keys move the brush value, and how it ends.
#include "PanelTestSupport.h"
#include "module/CommandIds.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/OptionsPanel.h"

namespace smudra::paneltest {
namespace {

using namespace platform;

// The slider is found by its window class, not as a child of the main window.
class PopupSliderTest : public PanelDialogTest {
protected:
    WindowHandle slider() const { return findWindow("WarpPSlideClass", nullptr); }
    // A point of the slider window as a main-window client point (the slider is a popup).
    Point onSlider(std::int32_t x, std::int32_t y) const {
        Point p{x, y};
        clientToScreen(slider(), &p);
        screenToClient(main_, &p);
        return p;
    }
    void moveOnSlider(std::int32_t x, std::int32_t y) {
        const Point p = onSlider(x, y);
        moveTo(main_, p.x, p.y);
    }
    // Press (and release) on a slider button, in main-window coordinates.
    void pressButton(NumberField field) {
        // In the layout, w[11] is the size button and w[12] the pressure button; the pointer lands
        // 5 pixels inside each one's top-left corner. pressButton leaves the button held, while
        // clickButton also releases it.
        const Rect& button = dialogState().layout.w[field == NumberField::Size ? 11 : 12];
        press(main_, button.x + 5, button.y + 5);
        pump();
    }
    void clickButton(NumberField field) {
        const Rect& button = dialogState().layout.w[field == NumberField::Size ? 11 : 12];
        press(main_, button.x + 5, button.y + 5);
        release(main_, button.x + 5, button.y + 5);
        pump();
    }
    std::string sizeShown() const { return textOf(child(kControlSizeField)); }
};

TEST_F(PopupSliderTest, OpensUnderItsFieldLinedUpWithTheGroups) {
    buildDialog();
    struct Case {
        NumberField field;
        Rect expected;
    };
    // Both sliders are 116 × 19 at x 496; the pressure slider opens 22 pixels lower. Keyboard
    // focus stays on the main window while a slider is open.
    for (const Case& c : {Case{NumberField::Size, {496, 101, 116, 19}}, Case{NumberField::Pressure, {496, 123, 116, 19}}}) {
        clickButton(c.field);
        ASSERT_TRUE(isSliderOpen());
        EXPECT_TRUE(isWindowVisible(slider()));
        EXPECT_EQ(placeOf(slider()), c.expected);
        EXPECT_EQ(getFocus(), main_);
        key(kKeyEscape);
        pump();
        EXPECT_FALSE(isSliderOpen());
        EXPECT_FALSE(isWindowVisible(slider()));
    }
}

// The slider was opened by a press that is still held, so moves set the value at once. The release
// closes it, with the brush table rebuilt for the final size and the capture given back.
TEST_F(PopupSliderTest, PressDragAndReleaseWorksLikeAMenu) {
    buildDialog();
    pressButton(NumberField::Size);
    ASSERT_TRUE(isSliderOpen());
    moveOnSlider(40, 12);
    moveOnSlider(8, 12);
    pump();
    EXPECT_EQ(brush().size, 1);
    EXPECT_EQ(sizeShown(), "1");
    moveOnSlider(107, 12);
    pump();
    EXPECT_EQ(brush().size, 150);
    moveOnSlider(300, 12);  // past the end keeps the extreme
    pump();
    EXPECT_EQ(brush().size, 150);
    EXPECT_EQ(sizeShown(), "150");
    const Point end = onSlider(110, 12);
    release(main_, end.x, end.y);
    pump();
    EXPECT_FALSE(isSliderOpen());
    EXPECT_EQ(brush().size, 150);
    EXPECT_EQ(brush().builtTableSize, brush().tableSize());
    EXPECT_EQ(getCapture(), nullptr);
}

TEST_F(PopupSliderTest, LeavingTheCaptureAreaRestoresTheStartValue) {
    struct Case {
        const char* name;
        bool alt;
        Point outside;  // slider coordinates
        std::int32_t size;
    };
    // Without Alt, y 40 is still inside the capture area, so the press value 79 stays. With Alt,
    // the start value 64 comes back.
    const Case cases[] = {
        // The press at x 60 set 79; the capture area reaches far beyond the window.
        {"just outside, no Alt", false, {60, 40}, 79},
        {"outside the window with Alt", true, {60, 40}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildDialog();
        clickButton(NumberField::Size);
        if (c.alt) input::keyDown(kKeyAlt);
        const Point start = onSlider(60, 12);
        press(main_, start.x, start.y);
        const Point out = onSlider(c.outside.x, c.outside.y);
        moveTo(main_, out.x, out.y);
        pump();
        EXPECT_EQ(brush().size, c.size);
        release(main_, out.x, out.y);
        if (c.alt) input::keyUp(kKeyAlt);
        key(kKeyEscape);
        pump();
        // Each case builds its own dialog and resets the size to 64, so the next case starts from
        // the same value.
        destroyWindow(main_);
        main_ = nullptr;
        brush().setSize(64);
    }
}

TEST_F(PopupSliderTest, OnePixelMovesStepByOneAndEscapeRestoresTheStart) {
    buildDialog();
    clickButton(NumberField::Size);
    const Point start = onSlider(50, 12);
    press(main_, start.x, start.y);
    pump();
    // s = 42: 42 / 99 × 150 + 0.5 → 64.
    EXPECT_EQ(brush().size, 64);
    // Each one-pixel move steps the value by exactly one: 64 + 10 = 74.
    for (std::int32_t x = 51; x <= 60; ++x) moveOnSlider(x, 12);
    pump();
    // Ten steps of one, where the scale itself would have reached 79.
    EXPECT_EQ(brush().size, 74);
    const Point stop = onSlider(60, 12);
    release(main_, stop.x, stop.y);
    pump();
    // A plain click opened it, so the release keeps it open.
    EXPECT_TRUE(isSliderOpen());
    EXPECT_EQ(brush().builtTableSize, brush().tableSize());
    key(kKeyEscape);
    pump();
    EXPECT_FALSE(isSliderOpen());
    EXPECT_EQ(brush().size, 64);
    EXPECT_EQ(sizeShown(), "64");
}

TEST_F(PopupSliderTest, ArrowKeysStepWithinTheRange) {
    struct Case {
        NumberField field;
        std::int32_t start;
        bool shift;
        std::uint32_t key;
        std::int32_t expected;
    };
    // Shift cases land on an end of the range (size 1 to 150, pressure up to 100); plain arrows
    // step by one. Enter closes the slider and keeps the value.
    const Case cases[] = {
        {NumberField::Size, 145, true, kKeyUp, 150},
        {NumberField::Size, 145, false, kKeyRight, 146},
        {NumberField::Size, 5, true, kKeyDown, 1},
        {NumberField::Pressure, 95, true, kKeyUp, 100},
        {NumberField::Pressure, 50, false, kKeyLeft, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The value is set before buildDialog, so the field already shows the start value when the
        // slider opens.
        if (c.field == NumberField::Size)
            brush().setSize(c.start);
        else
            brush().setPressure(c.start);
        buildDialog();
        clickButton(c.field);
        if (c.shift) input::keyDown(kKeyShift);
        key(c.key);
        if (c.shift) input::keyUp(kKeyShift);
        key(kKeyEnter);
        pump();
        EXPECT_FALSE(isSliderOpen());
        EXPECT_EQ(c.field == NumberField::Size ? brush().size : brush().pressure, c.expected);
        const std::int32_t id = c.field == NumberField::Size ? kControlSizeField : kControlPressureField;
        EXPECT_EQ(textOf(child(id)), std::to_string(c.expected));
        destroyWindow(main_);
        main_ = nullptr;
    }
}

// Up takes the size from 64 to 65, and a click on the slider's own button closes it. Down then
// takes the pressure from 50 to 49.
TEST_F(PopupSliderTest, AClickOnItsButtonOrElsewhereClosesItKeepingTheValue) {
    buildDialog();
    clickButton(NumberField::Size);
    key(kKeyUp);
    clickButton(NumberField::Size);
    EXPECT_FALSE(isSliderOpen());
    EXPECT_EQ(brush().size, 65);

    clickButton(NumberField::Pressure);
    key(kKeyDown);
    // A click on the other button closes this slider and opens that one.
    clickButton(NumberField::Size);
    EXPECT_TRUE(isSliderOpen());
    EXPECT_EQ(brush().pressure, 49);
    // y 101 means the size slider is the one that opened.
    EXPECT_EQ(placeOf(slider()).y, 101);
    // (300, 300) is a client point off both sliders and their buttons; a click there closes the
    // slider and keeps the size at 65.
    press(main_, 300, 300);
    release(main_, 300, 300);
    pump();
    EXPECT_FALSE(isSliderOpen());
    EXPECT_EQ(brush().size, 65);
}

}  // namespace
}  // namespace smudra::paneltest
