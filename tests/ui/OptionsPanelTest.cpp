// The options panel on the headless platform: its controls where the layout puts them, the
// number fields' checking and messages, the lists, the enabling rules, the Cancel caption and
// the slider button faces on screen.
#include <cstring>

#include "../mesh/MeshTestSupport.h"
#include "PanelTestSupport.h"
#include "imaging/Palette.h"
#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "module/ParamBlock.h"
#include "platform/controls/Controls.h"
#include "module/CommandIds.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/OptionsPanel.h"

namespace smudra::paneltest {
namespace {

using namespace platform;

// Counts the message boxes: showMessage turns the view's cursor into the arrow before each.
class CountingOwner : public MessageOwner {
public:
    // Overrides the one hook, so shown counts the boxes; tests reset it just before the input they
    // check.
    void showArrow() override { ++shown; }
    int shown = 0;
};

// Each test gets a fresh counting owner. It is installed after the base set-up and removed before
// the base tear-down, so the installed owner never points into a destroyed fixture.
class OptionsPanelTest : public PanelDialogTest {
protected:
    void SetUp() override {
        PanelDialogTest::SetUp();
        installMessageOwner(&owner_);
    }
    void TearDown() override {
        installMessageOwner(nullptr);
        PanelDialogTest::TearDown();
    }
    CountingOwner owner_;
};

// Thin wrappers over the combo messages: the item count, the current selection (the message result
// narrowed to 32 bits), and an item's text copied out of a zeroed 128-byte buffer.
std::int32_t itemCount(WindowHandle list) { return std::int32_t(sendMessage(list, kComboGetCount, 0, 0)); }
std::int32_t selection(WindowHandle list) {
    return std::int32_t(sendMessage(list, kComboGetCurrentSelection, 0, 0));
}
std::string item(WindowHandle list, std::int32_t index) {
    char buffer[128] = {};
    getComboItemText(list, index, buffer, sizeof buffer);
    return buffer;
}

// Each control is looked up by id and must sit exactly on its layout entry with its caption. The
// field texts 64 and 50 are the brush size and pressure the tests restore between cases.
TEST_F(OptionsPanelTest, ControlsSitAtTheirLayoutEntriesWithTheirTexts) {
    buildDialog();
    struct Case {
        std::int32_t id;
        int entry;
        const char* text;
    };
    const Case cases[] = {
        {kCommandOk, 3, "OK"},
        {kCommandCancel, 4, "Avbryt"},
        {kCommandRevert, 5, "Återställ"},
        {kControlSizeField, 9, "64"},
        {kControlPressureField, 10, "50"},
        {kControlSizeSliderButton, 11, ""},
        {kControlPressureSliderButton, 12, ""},
        {kCommandInvert, 16, "Inverterad"},
        {kCommandThawAll, 17, "Tina allt"},
        {kCommandReconstructAll, 18, "Rekonstruera"},
        {kCommandPenPressure, 23, "Känslighet"},
        {kCommandShowFrozen, 26, "Visa frysta områden"},
        {kCommandShowImage, 27, "Visa bild"},
        {kCommandShowMesh, 28, "Visa rutnät"},
    };
    for (const Case& c : cases) {
        WindowHandle control = child(c.id);
        ASSERT_NE(control, nullptr) << "id " << c.id;
        EXPECT_EQ(placeOf(control), dialogState().layout.w[c.entry]) << "id " << c.id;
        EXPECT_EQ(textOf(control), c.text) << "id " << c.id;
    }
    // The check boxes show the settings; Stylus is off where the host has no pen pressure.
    EXPECT_TRUE(isButtonChecked(child(kCommandShowFrozen)));
    EXPECT_TRUE(isButtonChecked(child(kCommandShowImage)));
    EXPECT_FALSE(isButtonChecked(child(kCommandShowMesh)));
    EXPECT_FALSE(isWindowEnabled(child(kCommandPenPressure)));
    EXPECT_FALSE(isPanelControlEnabled(PanelControl::Stylus));
}

// The main window's adaptation is repeated by hand. The window grows 100 wider, the entries from 3
// on move 100 right and the view widens; then moveControls places the existing controls on the
// changed table.
TEST_F(OptionsPanelTest, MovedControlsFollowTheirEntriesAndListsKeepTheirListHeight) {
    buildDialog();
    // A client 100 pixels wider: the right column moves, the view widens.
    moveWindow(main_, 10, 10, dialogState().layout.w[0].width + 100, dialogState().layout.w[0].height, true);
    for (int entry = 3; entry < kLayoutEntries; ++entry) dialogState().layout.w[entry].x += 100;
    dialogState().layout.w[2].width += 100;
    moveControls();
    pump();
    struct Placed {
        std::int32_t id;
        int entry;
    };
    for (const Placed& placed : {Placed{kCommandOk, 3}, Placed{kCommandRevert, 5}, Placed{kControlSizeField, 9},
                                 Placed{kControlSizeSliderButton, 11}, Placed{kCommandThawAll, 17},
                                 Placed{kCommandShowMesh, 28}})
        EXPECT_EQ(placeOf(child(placed.id)), dialogState().layout.w[placed.entry]) << "id " << placed.id;
    // The frame around the view follows the wider view, two pixels out on every side.
    const Rect& view = dialogState().layout.w[2];
    // No handle names the frame, so every child is walked for one placed 2 pixels outside the view
    // on each side: x − 2, y − 2, width + 4, height + 4.
    WindowHandle frame = getRelated(main_, Relation::FirstChild);
    bool framed = false;
    for (; frame != nullptr; frame = getRelated(frame, Relation::Next))
        framed = framed || placeOf(frame) == Rect{view.x - 2, view.y - 2, view.width + 4, view.height + 4};
    EXPECT_TRUE(framed);
    // A moved list still opens with all its rows.
    WindowHandle methods = panelControlWindow(PanelControl::MethodList);
    // The method list sits at layout entry 15, and after the move its open height must still
    // exceed four rows of the closed box.
    EXPECT_EQ(placeOf(methods).x, dialogState().layout.w[15].x);
    sendMessage(methods, kComboShowDropDown, 1, 0);
    Bounds open;
    getWindowBounds(findWindow(kDropListClass, nullptr), &open);
    EXPECT_GT(open.height(), 4 * dialogState().layout.w[15].height);
    sendMessage(methods, kComboShowDropDown, 0, 0);
    // The slider opens under the moved field.
    const Rect& button = dialogState().layout.w[11];
    // A press and release 5 pixels inside the size slider button at entry 11.
    press(main_, button.x + 5, button.y + 5);
    release(main_, button.x + 5, button.y + 5);
    pump();
    ASSERT_TRUE(isSliderOpen());
    EXPECT_EQ(placeOf(findWindow("WarpPSlideClass", nullptr)), (Rect{596, 101, 116, 19}));
}

TEST_F(OptionsPanelTest, ListsHoldTheirItemsAndOpenWithMoreThanOneRow) {
    // Set before the dialog is built, so the mesh colour list opens with index 4 selected.
    gSettings.meshColourIndex = 4;
    buildDialog();
    struct Case {
        PanelControl list;
        std::int32_t count;
        std::int32_t selected;
        const char* selectedText;
    };
    // Each case gives the item count, the selected index and that item's text. With no host
    // channels, the channel list holds only its ingen entry.
    const Case cases[] = {
        {PanelControl::MethodList, 8, 2, "Stram"},
        {PanelControl::MeshSizeList, 3, 1, "Mellan"},
        {PanelControl::MeshColourList, 7, 4, "Blå"},
        {PanelControl::FreezeColourList, 7, 0, "Röd"},
        {PanelControl::ChannelList, 1, 0, "ingen"},
    };
    for (const Case& c : cases) {
        WindowHandle list = panelControlWindow(c.list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(itemCount(list), c.count) << c.selectedText;
        EXPECT_EQ(selection(list), c.selected) << c.selectedText;
        EXPECT_EQ(item(list, c.selected), c.selectedText);
    }
    // Created with the height of its open list, the method list shows all eight items at once.
    WindowHandle methods = panelControlWindow(PanelControl::MethodList);
    // The drop list window is found by class to measure its real open height, and panelControlOf
    // must map that window back to the method list.
    sendMessage(methods, kComboShowDropDown, 1, 0);
    WindowHandle dropped = findWindow(kDropListClass, nullptr);
    ASSERT_NE(dropped, nullptr);
    Bounds open;
    getWindowBounds(dropped, &open);
    EXPECT_GT(open.height(), 4 * dialogState().layout.w[15].height);
    EXPECT_EQ(panelControlOf(dropped), PanelControl::MethodList);
    sendMessage(methods, kComboShowDropDown, 0, 0);
}

// The cases fix the parse rules. Leading zeros are accepted. Values above the field's maximum (150
// for Size, 100 for Pressure) clamp to it, even a 23-digit string. 0, empty text, a lone minus and
// negatives clamp to 1. A leading space, a plus sign, a decimal point, trailing letters or a
// doubled minus make the text NotANumber.
TEST(NumberParseTest, TextsReadAsValidNotANumberOrClamped) {
    struct Case {
        NumberField field;
        const char* text;
        NumberParse outcome;
        std::int32_t value;
    };
    const Case cases[] = {
        {NumberField::Size, "64", NumberParse::Valid, 64},
        {NumberField::Size, "0007", NumberParse::Valid, 7},
        {NumberField::Size, "150", NumberParse::Valid, 150},
        {NumberField::Size, "151", NumberParse::Clamped, 150},
        {NumberField::Size, "0", NumberParse::Clamped, 1},
        {NumberField::Size, "", NumberParse::Clamped, 1},
        {NumberField::Size, "-", NumberParse::Clamped, 1},
        {NumberField::Size, "-5", NumberParse::Clamped, 1},
        {NumberField::Size, "99999999999999999999999", NumberParse::Clamped, 150},
        {NumberField::Size, "12a", NumberParse::NotANumber, 0},
        {NumberField::Size, " 5", NumberParse::NotANumber, 0},
        {NumberField::Size, "+5", NumberParse::NotANumber, 0},
        {NumberField::Size, "4.5", NumberParse::NotANumber, 0},
        {NumberField::Size, "--1", NumberParse::NotANumber, 0},
        {NumberField::Pressure, "100", NumberParse::Valid, 100},
        {NumberField::Pressure, "101", NumberParse::Clamped, 100},
        {NumberField::Pressure, "150", NumberParse::Clamped, 100},
        {NumberField::Pressure, "x", NumberParse::NotANumber, 0},
    };
    for (const Case& c : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(parseNumberText(c.field, c.text, value), c.outcome) << '"' << c.text << '"';
        // The value is compared only when a number came out; for NotANumber the test makes no
        // claim about it.
        if (c.outcome != NumberParse::NotANumber) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

// Each case builds a fresh dialog, types into one field and presses Enter. Valid text reaches the
// brush with no box. Clamped text is replaced by the clamped value, with a two-line message. Text
// that is no number stays in the field, with a one-line message, and the brush is left as it was.
TEST_F(OptionsPanelTest, TypedNumbersReachTheBrushOrAreAnsweredAtOnce) {
    struct Case {
        const char* name;
        NumberField field;
        const char* typed;  // replaces the selected text; "\b" empties the field
        std::int32_t size;
        std::int32_t pressure;
        const char* shown;
        const char* message;  // nullptr: no message
    };
    const Case cases[] = {
        {"size in range", NumberField::Size, "75", 75, 50, "75", nullptr},
        {"size zero", NumberField::Size, "0", 1, 50, "1", "Ett heltal mellan 1 och 150 krävs.\nNärmaste värde insatt."},
        {"size emptied", NumberField::Size, "\b", 1, 50, "1", "Ett heltal mellan 1 och 150 krävs.\nNärmaste värde insatt."},
        {"size too large", NumberField::Size, "200", 150, 50, "150",
         "Ett heltal mellan 1 och 150 krävs.\nNärmaste värde insatt."},
        {"pressure letter", NumberField::Pressure, "x", 64, 50, "x", "Ett heltal mellan 1 och 100 krävs."},
        {"pressure too large", NumberField::Pressure, "101", 64, 100, "100",
         "Ett heltal mellan 1 och 100 krävs.\nNärmaste värde insatt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildDialog();
        WindowHandle field = child(c.field == NumberField::Size ? kControlSizeField : kControlPressureField);
        focusNumberField(c.field);
        pump();
        // Reset after building and focusing, so only boxes raised by the typed text are counted.
        owner_.shown = 0;
        if (std::strcmp(c.typed, "\b") == 0)
            key(kKeyBackspace);
        else
            input::typeText(c.typed);
        // Answers the message box when one comes up; a key left over goes to the field.
        key(kKeyEnter);
        pump();
        EXPECT_EQ(brush().size, c.size);
        EXPECT_EQ(brush().pressure, c.pressure);
        EXPECT_EQ(textOf(field), c.shown);
        EXPECT_EQ(owner_.shown, c.message != nullptr ? 1 : 0);
        if (c.message != nullptr) {
            EXPECT_STREQ(lastMessageText(), c.message);
            // Back in the field with its text selected, so the next key replaces it.
            EXPECT_EQ(getFocus(), field);
            // The selection comes back packed, start in the low 16 bits and end in the high 16. A
            // whole-text selection of 150 therefore reads start 0, end 3.
            const auto range = std::uint32_t(sendMessage(field, kEditGetSelection, 0, 0));
            EXPECT_EQ(range & 0xFFFF, 0u);
            EXPECT_EQ(range >> 16, std::strlen(c.shown));
        }
        // The window is destroyed and the brush restored to 64 and 50 because each case's
        // expectations assume those starting values; the pressure cases, for example, expect size
        // 64.
        destroyWindow(main_);
        main_ = nullptr;
        brush().setSize(64);
        brush().setPressure(50);
    }
}

// The pressure field holds text that is no number. Pressing the size slider button (entry 11)
// while it does raises the message again instead of opening the slider, and the pressure field
// stays active.
TEST_F(OptionsPanelTest, AnInvalidFieldBlocksTheSliderButton) {
    buildDialog();
    focusNumberField(NumberField::Pressure);
    pump();
    input::typeText("y");
    key(kKeyEnter);
    pump();
    ASSERT_STREQ(lastMessageText(), "Ett heltal mellan 1 och 100 krävs.");
    const Rect& button = dialogState().layout.w[11];
    press(main_, button.x + 5, button.y + 5);
    key(kKeyEnter);  // the message again
    release(main_, button.x + 5, button.y + 5);
    pump();
    EXPECT_FALSE(isSliderOpen());
    // Started at Size, so reading Pressure afterwards shows that activeNumberField wrote the
    // value.
    NumberField active = NumberField::Size;
    ASSERT_TRUE(activeNumberField(active));
    EXPECT_EQ(active, NumberField::Pressure);
}

// HostChannels builds a host record with the named channels. Its address goes into gModule before
// building and is cleared at the end of each pass, since the record ends with the loop body.
TEST_F(OptionsPanelTest, ChannelListOffersTheHandPaintedMaskOnlyWhenChannelsExist) {
    struct Case {
        std::vector<std::string> channels;
        std::vector<std::string> itemsAfterPainting;
        std::int32_t selectedAfterPainting;
        bool enabled;
    };
    const Case cases[] = {
        {{}, {"ingen"}, 0, false},
        {{"Alfa 1", "Alfa 2"}, {"ingen", "Alfa 1", "Alfa 2", "Egen"}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels.size());
        HostChannels host(c.channels);
        gModule.filterRecord = &host.record;
        buildDialog();
        WindowHandle list = panelControlWindow(PanelControl::ChannelList);
        EXPECT_EQ(isWindowEnabled(list), c.enabled);
        EXPECT_EQ(channelsPresent(), c.enabled);
        // A mask painted by hand, twice: the entry is added once.
        for (int pass = 0; pass < 2; ++pass) {
            // These two flags are what refreshEnabling takes as a mask painted by hand.
            mesh_->freezeMask->modified = 1;
            mesh_->freezeMask->sameAsBase = 0;
            refreshEnabling();
        }
        std::vector<std::string> items;
        for (std::int32_t k = 0; k < itemCount(list); ++k) items.push_back(item(list, k));
        // With channels, the entry Egen is appended after them and selected (index 3). Without
        // channels, the list keeps only ingen and stays disabled.
        EXPECT_EQ(items, c.itemsAfterPainting);
        EXPECT_EQ(selection(list), c.selectedAfterPainting);
        EXPECT_TRUE(isPanelControlEnabled(PanelControl::ThawAll));
        // Back to the base mask: the entry goes and Thaw all with it.
        mesh_->freezeMask->modified = 0;
        mesh_->freezeMask->sameAsBase = 1;
        refreshEnabling();
        // The list is back to ingen plus one entry per channel; the hand-painted entry has been
        // removed.
        EXPECT_EQ(itemCount(list), std::int32_t(c.channels.size()) + 1);
        EXPECT_FALSE(isPanelControlEnabled(PanelControl::ThawAll));
        EXPECT_FALSE(isWindowEnabled(child(kCommandThawAll)));
        destroyWindow(main_);
        main_ = nullptr;
        gModule.filterRecord = nullptr;
    }
}

TEST_F(OptionsPanelTest, ChoosingAChannelFreezesWhatItHoldsAndNoneThawsIt) {
    // A 100 × 100 picture. The channel bytes are set to 255 for every x from 50 to 99.
    meshtest::FakeHost host(100, 100);
    // The channel freezes the left half of the picture.
    for (std::int32_t y = 0; y < 100; ++y)
        for (std::int32_t x = 50; x < 100; ++x) host.channel.bytes[y * 100 + x] = 255;
    host.channelDesc.name = "Vänster";
    host.document.alphaChannels = &host.channelDesc;
    // The host record must be in gModule before buildDialog, so the list is filled with the
    // channel and enabled.
    gModule.filterRecord = &host.record;
    buildDialog();
    WindowHandle list = panelControlWindow(PanelControl::ChannelList);
    ASSERT_TRUE(isWindowEnabled(list));
    EXPECT_FALSE(isPanelControlEnabled(PanelControl::ThawAll));
    setFocus(list);
    // The list holds the focus, so Down moves from ingen (index 0) to the channel at index 1, and
    // the pump handles the change.
    key(kKeyDown);
    pump();
    EXPECT_EQ(selection(list), 1);
    // The mask now follows the channel: 0 at x = 10 and 255 at x = 90.
    EXPECT_EQ(mesh_->freezeMask->at(10, 10), 0);
    EXPECT_EQ(mesh_->freezeMask->at(90, 10), 255);
    EXPECT_TRUE(isPanelControlEnabled(PanelControl::ThawAll));
    EXPECT_TRUE(isPanelControlEnabled(PanelControl::Revert));
    EXPECT_EQ(itemCount(list), 2);  // a channel is no mask painted by hand
    // Up returns to ingen: the mask reads 255 at (10, 10) again, and Thaw all and Revert are
    // disabled.
    key(kKeyUp);
    pump();
    EXPECT_EQ(mesh_->freezeMask->at(10, 10), 255);
    EXPECT_FALSE(isPanelControlEnabled(PanelControl::ThawAll));
    EXPECT_FALSE(isPanelControlEnabled(PanelControl::Revert));
}

// The cases run in order on one dialog, with warped set before each move. Revert must follow
// warped, and Reconstruct is enabled only for methods 2 and 3 while warped.
TEST_F(OptionsPanelTest, MethodListEnablesReconstructOnlyForWholeMeshMethodsWhileRevertIs) {
    buildDialog();
    WindowHandle methods = panelControlWindow(PanelControl::MethodList);
    WindowHandle reconstruct = child(kCommandReconstructAll);
    struct Case {
        bool warped;
        std::int32_t method;
        bool reconstructEnabled;
    };
    const Case cases[] = {
        {true, 2, true},   // "Stram"
        {true, 5, false},  // "Förskjutning"
        {true, 3, true},   // "Jämn"
        {true, 7, false},  // "Avbild"
        {false, 3, false},
    };
    setFocus(methods);
    pump();
    // The position starts at the current selection and moves one key at a time, so going from 2 to
    // 5 passes through 3 and 4 as separate selections.
    std::int32_t at = selection(methods);
    for (const Case& c : cases) {
        mesh_->setWarped(c.warped);
        // The user moves through the list with the arrow keys, one selection at a time.
        for (; at < c.method; ++at) key(kKeyDown);
        for (; at > c.method; --at) key(kKeyUp);
        pump();
        EXPECT_EQ(gSettings.reconstructionIndex, c.method);
        EXPECT_EQ(isWindowEnabled(reconstruct), c.reconstructEnabled) << "method " << c.method;
        EXPECT_EQ(isPanelControlEnabled(PanelControl::Reconstruct), c.reconstructEnabled);
        EXPECT_EQ(isPanelControlEnabled(PanelControl::Revert), c.warped);
    }
}

// Checked without a pump: setWarped(false) disables Revert and moves the focus to OK at once.
TEST_F(OptionsPanelTest, DisablingTheFocusedButtonHandsTheFocusToOk) {
    buildDialog();
    mesh_->setWarped(true);
    setFocus(child(kCommandRevert));
    pump();
    mesh_->setWarped(false);
    EXPECT_EQ(getFocus(), child(kCommandOk));
}

// Alt is sampled on each pass. One pump after the key goes down, Cancel shows Återställ; one pump
// after it comes up, it shows Avbryt again.
TEST_F(OptionsPanelTest, HoldingAltShowsTheResetCaptionWithinOnePass) {
    buildDialog();
    WindowHandle cancel = child(kCommandCancel);
    input::keyDown(kKeyAlt);
    input::wait(10);
    pump();
    EXPECT_EQ(textOf(cancel), "Återställ");
    input::keyUp(kKeyAlt);
    input::wait(10);
    pump();
    EXPECT_EQ(textOf(cancel), "Avbryt");
}

TEST_F(OptionsPanelTest, SliderButtonsShowTheirFacesPixelForPixel) {
    buildDialog();
    WindowHandle sizeButton = child(kControlSizeSliderButton);
    const Rect& face = dialogState().layout.w[11];
    // The pixel offsets below assume a 14 × 17 face, so a face of another size stops here instead
    // of failing pixel by pixel.
    ASSERT_EQ(face.width, 14);
    ASSERT_EQ(face.height, 17);
    // Distinctive pixels of each face: edges, inner bevel and the triangle.
    struct Pixel {
        std::int32_t x, y;
        int entry;
    };
    // Each entry is an x, y within the face and the palette entry whose colour must be there.
    const Pixel normal[] = {{0, 0, 156},  {12, 0, 156}, {13, 0, 162}, {13, 16, 162}, {0, 16, 162}, {0, 1, 169},
                            {12, 1, 169}, {12, 15, 169}, {0, 2, 162}, {0, 14, 162}, {1, 14, 156}, {11, 3, 156},
                            {6, 5, 155},  {5, 5, 169},  {5, 10, 169}, {7, 8, 169},  {8, 7, 155},  {4, 7, 155}};
    const Pixel pressed[] = {{0, 2, 166}, {11, 2, 166}, {0, 14, 166}, {1, 14, 155}, {11, 3, 155},
                             {6, 6, 169}, {6, 11, 169}, {8, 9, 169},  {5, 5, 155},  {9, 8, 155}};
    auto check = [&](const Pixel* pixels, std::size_t count, const char* which) {
        // Read from the screen: the button's client position is turned into screen coordinates, a
        // snapshot of the face's size is taken there, and each pixel is looked up with that origin
        // added.
        const Rect at = placeOf(sizeButton);
        Point origin{at.x, at.y};
        clientToScreen(main_, &origin);
        input::ScreenSnapshot shot(Bounds{origin.x, origin.y, origin.x + face.width, origin.y + face.height});
        for (std::size_t k = 0; k < count; ++k)
            EXPECT_EQ(shot.pixel(origin.x + pixels[k].x, origin.y + pixels[k].y), paletteColour(pixels[k].entry))
                << which << " face at (" << pixels[k].x << ", " << pixels[k].y << ")";
    };
    check(normal, std::size(normal), "normal");
    // A press at (4, 4) inside the face with no release opens the slider and holds the button in
    // its pressed face.
    press(main_, face.x + 4, face.y + 4);
    pump();
    ASSERT_TRUE(isSliderOpen());
    check(pressed, std::size(pressed), "pressed");
    // Escape closes the slider, after which the button must show its normal face again.
    key(kKeyEscape);
    pump();
    EXPECT_FALSE(isSliderOpen());
    check(normal, std::size(normal), "normal again");
}

}  // namespace
}  // namespace smudra::paneltest
