// The basic suite (named suite access) and the two named suites the plug-in uses.
#pragma once

#include <stdint.h>

#include "sdk/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SuiteResult;  // 0 = success

typedef struct BasicSuite {
    SuiteResult (*acquireSuite)(const char* name, int32_t version, const void** suite);
    SuiteResult (*releaseSuite)(const char* name, int32_t version);
} BasicSuite;

#define SDK_MOUSE_TRACKING_SUITE "Imagora Mouse Tracking Suite for Plug-ins"
#define SDK_COLOR_SPACE_SUITE "Imagora ColorSpace Suite for Plug-ins"

// Pen state read through the mouse tracking suite: 24 bytes, pressure 0–255.
typedef struct PenState {
    int32_t x, y;
    int16_t buttons;
    int16_t penPressure;
    int16_t tiltX, tiltY;
    int32_t reserved[2];
} PenState;

typedef struct MouseTrackingSuite {
    void (*beginSampling)(void);
    void (*endSampling)(void);
    uint8_t (*isAvailable)(void);
    SuiteResult (*readState)(PenState* state);
} MouseTrackingSuite;

// Colour spaces for the colour-space suite's conversion to display RGB.
enum {
    kColorSpaceRGB = 0,
    kColorSpaceHSB = 1,
    kColorSpaceCMYK = 2,
    kColorSpaceLab = 3,
    kColorSpaceGray = 4
};

// Converts `count` 4-byte pixels of colour space `space` to display RGB. Input pixels carry their
// components in bytes 1, 2, 3 (CMYK: 0–3; grey: byte 3); output pixels carry red, green and
// blue in bytes 1, 2, 3.
typedef struct ColorSpaceSuite {
    SuiteResult (*convertToDisplay)(int32_t space, const uint8_t* sourcePixels,
                                    uint8_t* destinationPixels, int32_t count);
} ColorSpaceSuite;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(PenState) == 24, "pen state record is 24 bytes");
#endif
