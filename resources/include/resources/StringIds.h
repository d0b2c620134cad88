// Ids of the string resources the code reads. The values are fixed by the resource files;
// never renumber them.
#pragma once

#include <cstdint>

namespace smudra {

enum StringId : std::uint32_t {
    // The options panel's group titles, labels, buttons and check boxes.
    kTextToolGroup = 508,
    kTextReconstructionGroup = 509,
    kTextFreezeGroup = 510,
    kTextDisplayGroup = 511,
    kTextShowFrozen = 512,
    kTextShowImage = 519,
    kTextStylus = 520,
    kTextShowMesh = 521,
    kTextMethodLabel = 523,
    kTextChannelLabel = 524,
    kTextNoChannel = 525,          // "ingen", the channel list's first entry
    kTextResetCaption = 540,       // "Återställ" on the Cancel button while Alt is held
    kTextTempFilePath = 556,       // the mesh temporary file; only its last component is used
    kTextOwnMaskChannel = 561,     // "Egen"
    kTextColourList = 569,         // mesh and freeze colours, ";"-separated
    kTextMeshSizeList = 570,
    kTextMethodList = 571,
    kTextMeshSizeLabel = 572,
    kTextMeshColourLabel = 573,
    kTextFreezeColourLabel = 574,
    kTextWindowTitle = 577,
    kTextMessageCaption = 592,
    kTextRevert = 632,
    kTextOk = 633,
    kTextSizeLabel = 634,
    kTextCancel = 635,
    kTextPressureLabel = 643,
    kTextSizeRangeClamped = 651,
    kTextPressureRangeClamped = 652,
    kTextSizeRange = 656,
    kTextPressureRange = 657,
    kTextInvert = 667,
    kTextThawAll = 668,
    kTextReconstruct = 669,

    // Tool tips of the tool bar's buttons, the shortcut letter in brackets.
    kTipThaw = 636,
    kTipFreeze = 637,
    kTipTwirlClockwise = 640,
    kTipTwirlCounterClockwise = 642,
    kTipPucker = 644,
    kTipBloat = 645,
    kTipReconstruct = 649,
    kTipWarp = 650,
    kTipReflect = 660,
    kTipShiftPixels = 665,

    kLayoutFirstLine = 741,        // w0; w36 is kLayoutFirstLine + 36
    kShortcutFirstLine = 882,      // tool letter 0; letters 0-9 follow in order

    kFontLargeName = 896,
    kFontLargeHeight = 897,
    kFontSmallName = 898,
    kFontSmallHeight = 899,
    kFontType = 903,

    kTextBadFormat = 905,          // also the bitmap reader's malformed-resource answer
    kTextMeshNotSaved = 912,       // the mesh temporary file could not be written
};

// Dialog resource ids.
enum DialogId : std::uint32_t {
    kDialogAbout = 104,
};

// The property list resource id.
inline constexpr std::uint32_t kPropertyListId = 16000;

}  // namespace smudra
