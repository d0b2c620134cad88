// Ids of the string resources the code reads. The values are fixed by the resource files;
// never renumber them.
#pragma once

#include <cstdint>

namespace smudra {

enum StringId : std::uint32_t {
    kTextResetCaption = 540,       // "Återställ" on the Cancel button while Alt is held
    kTextTempFilePath = 556,       // the mesh temporary file; only its last component is used
    kTextOwnMaskChannel = 561,     // "Egen"
    kTextColourList = 569,         // mesh and freeze colours, ";"-separated
    kTextMeshSizeList = 570,
    kTextMethodList = 571,
    kTextWindowTitle = 577,
    kTextMessageCaption = 592,
    kTextSizeRangeClamped = 651,
    kTextPressureRangeClamped = 652,
    kTextSizeRange = 656,
    kTextPressureRange = 657,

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
