// Basic protocol types: result codes, four-character codes, rectangles, selectors, property keys.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t HostResult;  // 0 = success
typedef uint32_t FourCC;

// Four-character code: the first character is the most significant byte.
#define SDK_FOURCC(a, b, c, d)                                                                \
    ((FourCC)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) |              \
              ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

// Rectangles the host uses: top, left, bottom, right (bottom and right exclusive).
typedef struct Rect16 {
    int16_t top, left, bottom, right;
} Rect16;

typedef struct Rect32 {
    int32_t top, left, bottom, right;
} Rect32;

// Result codes.
enum {
    kResultNoError = 0,
    kResultUserCanceled = -128,
    kResultOutOfMemory = -108,
    kResultBadParameters = -30100,
    kResultCannotOpenFile = -30000,
    kResultHostServiceMissing = -30900,
    kResultSuiteMissing = -1  // basic suite: no such suite or version
};

// Selectors of the filter protocol.
enum {
    kSelectorAbout = 0,
    kSelectorParameters = 1,
    kSelectorPrepare = 2,
    kSelectorStart = 3,
    kSelectorContinue = 4,
    kSelectorFinish = 5
};

// The plug-in's property signature and the keys it reads.
#define SDK_SIGNATURE SDK_FOURCC('K', '7', 'Q', 'X')
#define SDK_PROP_PAINT_CURSOR_KIND SDK_FOURCC('P', 'C', 'r', 'K')
#define SDK_PROP_TOOL_TIPS SDK_FOURCC('t', 'l', 't', 'p')
#define SDK_PROP_INTERFACE_COLOURS SDK_FOURCC('i', 'c', 'l', 'r')
// Non-zero: the host takes the confirmed mesh from the mesh temporary file, so the filter
// stores it on OK whatever keys are held (without it, only while Shift is held).
#define SDK_PROP_KEEP_MESH SDK_FOURCC('k', 'p', 'M', 's')

// Paint-cursor kinds answered for SDK_PROP_PAINT_CURSOR_KIND.
enum { kPaintCursorStandard = 1, kPaintCursorPrecise = 2, kPaintCursorBrushSize = 3 };

#ifdef __cplusplus
}
#endif
