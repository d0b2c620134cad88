// Message boxes: a dialog window laid out from the text, with an icon and a row of buttons,
// run in the shared modal loop.
//
// Behaviour:
//
// | Input                          | Effect                                                 |
// |--------------------------------|--------------------------------------------------------|
// | click on a button              | ends the box with that button's id                     |
// | Enter                          | presses the focused button (the first one at the start)|
// | Tab / Shift+Tab                | moves the focus between the buttons                    |
// | Escape or the system close     | Cancel when there is one, OK for a lone OK button,     |
// |                                | otherwise nothing                                      |
#include "ControlSupport.h"
#include "ModalLoop.h"

#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace controls {
namespace {

constexpr int32_t kMargin = 12;
constexpr int32_t kIconSize = 32;
constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;
constexpr int32_t kButtonGap = 6;

struct ButtonChoice {
    int32_t id;
    const char* text;
};

std::vector<ButtonChoice> buttonsFor(uint32_t type)
{
    switch (type & kBoxButtonMask) {
    case kBoxOkCancel: return {{int32_t(kIdOk), "OK"}, {int32_t(kIdCancel), "Avbryt"}};
    case kBoxYesNo: return {{int32_t(kIdYes), "Ja"}, {int32_t(kIdNo), "Nej"}};
    default: return {{int32_t(kIdOk), "OK"}};
    }
}

// The icon of the current box, read by the procedure while it paints. Boxes nest, so each run
// keeps its own through the dialog's user data.
uint32_t iconOf(WindowHandle box)
{
    return uint32_t(getWindowValue(box, kValueUserData)) & kBoxIconMask;
}

void fillDisc(ContextHandle context, int32_t left, int32_t top, int32_t size, Color color)
{
    // Spans of a disc with radius size / 2 around the centre of the square.
    int32_t twiceRadius = size;
    for (int32_t row = 0; row < size; ++row) {
        int32_t dy = 2 * row + 1 - size;
        int32_t span = 0;
        while ((2 * span + 2) * (2 * span + 2) + dy * dy <= twiceRadius * twiceRadius)
            ++span;
        int32_t centre = left + size / 2;
        drawLine(context, {centre - span, top + row}, {centre + span, top + row}, color);
    }
}

void drawIcon(ContextHandle context, uint32_t icon, int32_t left, int32_t top)
{
    const Color white = rgb(255, 255, 255);
    switch (icon) {
    case kBoxIconError:
        fillDisc(context, left, top, kIconSize, rgb(204, 0, 0));
        // A white cross, three pixels thick.
        for (int32_t i = 9; i < 23; ++i)
            for (int32_t t = -1; t <= 1; ++t) {
                setPixel(context, left + i + t, top + i, white);
                setPixel(context, left + 31 - i + t, top + i, white);
            }
        break;
    case kBoxIconQuestion:
    case kBoxIconInformation: {
        fillDisc(context, left, top, kIconSize, rgb(0, 84, 166));
        const char* glyph = icon == kBoxIconQuestion ? "?" : "i";
        Color previous = setTextColor(context, white);
        BackgroundMode mode = setBackgroundMode(context, BackgroundMode::Transparent);
        Size size = measureText(context, glyph);
        drawTextAt(context, left + (kIconSize - size.width) / 2,
                   top + (kIconSize - size.height) / 2, glyph);
        setTextColor(context, previous);
        setBackgroundMode(context, mode);
        break;
    }
    case kBoxIconWarning: {
        for (int32_t row = 2; row < 30; ++row) {
            int32_t half = (row - 2) * 15 / 28;
            drawLine(context, {left + 16 - half, top + row}, {left + 17 + half, top + row},
                     rgb(240, 190, 0));
        }
        fillBounds(context, Bounds{left + 15, top + 10, left + 18, top + 21}, rgb(0, 0, 0));
        fillBounds(context, Bounds{left + 15, top + 23, left + 18, top + 26}, rgb(0, 0, 0));
        break;
    }
    default:
        break;
    }
}

MsgResult boxProcedure(WindowHandle box, uint32_t message, MsgWord word, MsgLong)
{
    switch (message) {
    case kMsgInitDialog:
        return 1;
    case kMsgCommand: {
        auto id = int32_t(lowWord(word));
        if (highWord(word) != kButtonClicked)
            return 0;
        if (id == int32_t(kIdCancel) && getDialogItem(box, kIdCancel) == nullptr) {
            // Escape or close: a lone OK button answers OK; Yes/No boxes ignore it.
            if (getDialogItem(box, kIdOk) != nullptr && getDialogItem(box, kIdYes) == nullptr)
                endDialog(box, kIdOk);
            return 1;
        }
        if (getDialogItem(box, id) != nullptr)
            endDialog(box, id);
        return 1;
    }
    case kMsgPaint: {
        PaintInfo info;
        ContextHandle context = beginPaint(box, &info);
        if (context != nullptr) {
            drawIcon(context, iconOf(box), kMargin, kMargin);
            endPaint(box, &info);
        }
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace
}  // namespace controls

using namespace controls;

int32_t messageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type)
{
    if (!registerStandardControls())
        return 0;
    owner = modalOwner(owner);
    std::vector<ButtonChoice> buttons = buttonsFor(type);
    uint32_t icon = type & kBoxIconMask;
    if (icon != kBoxIconError && icon != kBoxIconQuestion && icon != kBoxIconWarning &&
        icon != kBoxIconInformation)
        icon = 0;

    // Lay the box out from the text's size in the system font.
    Label label = parseMnemonic(text != nullptr ? text : "", false);
    int32_t screenWidth = getSystemMetric(kMetricScreenWidth);
    int32_t maxTextWidth = std::max(100, screenWidth * 3 / 4 - 2 * kMargin - kIconSize);
    Size textSize{0, 0};
    if (ContextHandle screen = getContext(nullptr)) {
        textSize = measureLabel(screen, label, maxTextWidth, true);
        releaseContext(nullptr, screen);
    }
    int32_t textLeft = kMargin + (icon != 0 ? kIconSize + kMargin : 0);
    int32_t bodyHeight = std::max(textSize.height, icon != 0 ? kIconSize : 0);
    int32_t textTop = kMargin + (bodyHeight - textSize.height) / 2;
    int32_t buttonsWidth =
        int32_t(buttons.size()) * kButtonWidth + int32_t(buttons.size() - 1) * kButtonGap;
    int32_t clientWidth = std::max(textLeft + textSize.width + kMargin, buttonsWidth + 2 * kMargin);
    int32_t buttonsTop = kMargin + bodyHeight + kMargin;
    int32_t clientHeight = buttonsTop + kButtonHeight + kMargin;

    ModalRun run;
    WindowHandle box = createDialogWindow(caption != nullptr ? caption : "",
                                          kStylePopup | kStyleCaption | kStyleSystemMenu,
                                          kExStyleModalFrame, Point{0, 0},
                                          Size{clientWidth, clientHeight}, owner, nullptr,
                                          boxProcedure, &run);
    if (box == nullptr)
        return 0;
    setWindowValue(box, kValueUserData, intptr_t(icon));
    WindowHandle textControl =
        createWindow(0, kStaticClass, label.text.c_str(),
                     kStyleChild | kStyleVisible | kStaticLeft | kStaticNoPrefix, textLeft,
                     textTop, maxTextWidth, textSize.height, box, -1, nullptr, nullptr);
    if (textControl != nullptr) {
        // Exactly as wide as the widest line, so the wrap matches the measure above.
        moveWindow(textControl, textLeft, textTop, std::max(1, textSize.width), textSize.height,
                   false);
    }
    int32_t x = (clientWidth - buttonsWidth) / 2;
    bool first = true;
    for (const ButtonChoice& choice : buttons) {
        uint32_t style = kStyleChild | kStyleVisible | kStyleTabStop |
                         (first ? kButtonDefaultPush : kButtonPush);
        if (createWindow(0, kButtonClass, choice.text, style, x, buttonsTop, kButtonWidth,
                         kButtonHeight, box, choice.id, nullptr, nullptr) == nullptr) {
            destroyWindow(box);
            return 0;
        }
        x += kButtonWidth + kButtonGap;
        first = false;
    }
    centreWindow(box, owner);
    return int32_t(runModal(box, owner, 0));
}

}  // namespace platform
