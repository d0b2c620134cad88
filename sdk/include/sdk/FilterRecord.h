// The host protocol as both sides see it: the filter parameter block, the document and its
// channels, the procedure blocks and result codes. Plain C-compatible structs so any host can
// fill them; the plug-in reads them by field.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/Suites.h"
#include "sdk/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Buffers and handles -------------------------------------------------------------------

typedef int32_t BufferId;

typedef struct BufferProcs {
    int16_t version;
    HostResult (*allocateProc)(int32_t size, BufferId* outId);
    void* (*lockProc)(BufferId id, uint8_t moveHigh);
    void (*unlockProc)(BufferId id);
    void (*freeProc)(BufferId id);
    int32_t (*spaceProc)(void);
} BufferProcs;

// A host handle is an opaque movable block owned by the host.
typedef struct HostHandleRec* HostHandle;

typedef struct HandleProcs {
    int16_t version;
    HostHandle (*newProc)(int32_t size);
    void (*disposeProc)(HostHandle handle);
    int32_t (*getSizeProc)(HostHandle handle);
    HostResult (*setSizeProc)(HostHandle handle, int32_t size);
    void* (*lockProc)(HostHandle handle, uint8_t moveHigh);
    void (*unlockProc)(HostHandle handle);
} HandleProcs;

// ---- Properties ----------------------------------------------------------------------------

// Reads one host property. `simpleValue` receives scalar answers; `complexValue` receives a
// host handle the caller disposes of through the handle procedures.
typedef HostResult (*GetPropertyProc)(FourCC signature, FourCC key, int32_t index,
                                      intptr_t* simpleValue, HostHandle* complexValue);

typedef struct PropertyProcs {
    int16_t version;
    GetPropertyProc getPropertyProc;
} PropertyProcs;

// ---- Scripting descriptors ------------------------------------------------------------------

typedef intptr_t DescriptorToken;  // 0 = failure
typedef HostHandle DescriptorHandle;

typedef struct WriteDescriptorProcs {
    int16_t version;
    DescriptorToken (*openWriteDescriptorProc)(void);
    HostResult (*closeWriteDescriptorProc)(DescriptorToken token, DescriptorHandle* outDescriptor);
    HostResult (*putIntegerProc)(DescriptorToken token, FourCC key, int32_t value);
} WriteDescriptorProcs;

typedef struct DescriptorParams {
    int16_t version;
    int16_t playInfo;
    int16_t recordInfo;  // the plug-in sets 1 after writing
    DescriptorHandle descriptor;
    WriteDescriptorProcs* writeDescriptorProcs;
} DescriptorParams;

// ---- Pixel memory, scaling, channel ports ----------------------------------------------------

// Describes caller-owned pixel memory: strides in bits, so planes and interleaved data both fit.
typedef struct PixelMemoryDesc {
    void* data;
    int32_t rowBits;
    int32_t colBits;
    int32_t bitOffset;
    int32_t depth;
} PixelMemoryDesc;

// Source rectangle in channel coordinates mapped onto a destination rectangle; equal sizes mean
// no resampling.
typedef struct ChannelScaling {
    Rect32 sourceRect;
    Rect32 destinationRect;
} ChannelScaling;

typedef struct ChannelPortRec* ChannelReadPort;
typedef struct ChannelPortRec* ChannelWritePort;

typedef struct ChannelPortProcs {
    int16_t version;
    // Reads `writeRect` (in destination coordinates of `scaling`) into `destination`; reports in
    // `wroteRect` the part actually filled (may be empty).
    HostResult (*readPixelsProc)(ChannelReadPort port, const ChannelScaling* scaling,
                                 const Rect32* writeRect, const PixelMemoryDesc* destination,
                                 Rect32* wroteRect);
    // Writes `writeRect` (channel coordinates) from `source`.
    HostResult (*writeBasePixelsProc)(ChannelWritePort port, const Rect32* writeRect,
                                      const PixelMemoryDesc* source);
    HostResult (*readPortForWritePortProc)(ChannelReadPort* outReadPort, ChannelWritePort port);
} ChannelPortProcs;

// Channel types carried in `ChannelDesc::channelType`.
enum {
    kChannelUnspecified = 0,
    kChannelRed = 1,
    kChannelGreen = 2,
    kChannelBlue = 3,
    kChannelCyan = 4,
    kChannelMagenta = 5,
    kChannelYellow = 6,
    kChannelBlack = 7,
    kChannelL = 8,
    kChannelA = 9,
    kChannelB = 10,
    kChannelTransparency = 11,
    kChannelLayerMask = 12,
    kChannelSelectionMask = 13,
    kChannelAlpha = 14
};

typedef struct ChannelDesc {
    int32_t version;
    struct ChannelDesc* next;
    ChannelReadPort port;  // may be null
    Rect32 bounds;         // channel bounds in document coordinates
    int32_t depth;         // bits per pixel; 8 here
    uint8_t target;        // 1 when the filter is to act on this channel
    uint8_t shown;
    int16_t channelType;
    const char* name;         // UTF-8, may be null
    ChannelWritePort writePort;  // null when the channel is read-only
} ChannelDesc;

// Image modes carried in `DocumentDesc::imageMode` and `FilterRecord::imageMode`.
enum {
    kModeBitmap = 0,
    kModeGrayScale = 1,
    kModeIndexedColor = 2,
    kModeRGBColor = 3,
    kModeCMYKColor = 4,
    kModeMultichannel = 7,
    kModeDuotone = 8,
    kModeLabColor = 9
};

typedef struct DocumentDesc {
    int32_t version;
    int32_t imageMode;
    int32_t depth;
    Rect32 bounds;
    ChannelDesc* targetCompositeChannels;
    ChannelDesc* targetTransparency;
    ChannelDesc* targetLayerMask;
    ChannelDesc* alphaChannels;
    ChannelDesc* selection;
} DocumentDesc;

// ---- Display pixels --------------------------------------------------------------------------

typedef struct PixelMap {
    int32_t version;
    Rect32 bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
    void* mat;  // matte and mask: unused, may alias baseAddr
    void* masks;
} PixelMap;

// Draws `sourceRect` of `source` at (dstRow, dstCol) of the drawing context `platformContext`.
typedef HostResult (*DisplayPixelsProc)(const PixelMap* source, const Rect32* sourceRect,
                                        int32_t dstRow, int32_t dstCol, void* platformContext);

// ---- The record ------------------------------------------------------------------------------

// First member: the host's top-level window (a platform window handle).
typedef struct PlatformData {
    intptr_t hostWindow;
} PlatformData;

typedef uint8_t (*AbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);
typedef void (*AdvanceStateProc)(void);

typedef struct FilterRecord {
    int32_t serialNumber;
    AbortProc abortProc;
    ProgressProc progressProc;
    HostHandle parameters;

    Rect16 filterRect;
    int32_t bufferSpace;  // set to 0 at prepare
    Rect16 inRect;
    Rect16 outRect;
    Rect16 maskRect;
    int16_t imageMode;
    int16_t filterCase;  // 1–7; 6 and 7 lock transparency

    PlatformData* platformData;
    BufferProcs* bufferProcs;
    HandleProcs* handleProcs;
    PropertyProcs* propertyProcs;
    DisplayPixelsProc displayPixels;
    AdvanceStateProc advanceState;
    DescriptorParams* descriptorParameters;
    ChannelPortProcs* channelPortProcs;
    DocumentDesc* documentInfo;
    BasicSuite* basicSuite;
} FilterRecord;

// Selector 0 passes this instead of a FilterRecord.
typedef struct AboutRecord {
    PlatformData* platformData;
    BasicSuite* basicSuite;
} AboutRecord;

#ifdef __cplusplus
}
#endif
