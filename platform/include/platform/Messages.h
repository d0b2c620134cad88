// Message ids, virtual-key codes and the packing of message parameters. Every id is defined
// here once and never renumbered.
#pragma once

#include <cstdint>

namespace platform {

// The two parameters of a message and a procedure's answer.
using MsgWord = uintptr_t;
using MsgLong = intptr_t;
using MsgResult = intptr_t;

enum : uint32_t {
    kMsgNull = 0,
    kMsgCreate = 1,              // long: const CreateInfo*; answer -1 fails the creation
    kMsgDestroy = 2,
    kMsgMove = 3,                // long: packed client origin (x, y) in parent/screen coordinates
    kMsgSize = 5,                // word: kSizeRestored; long: packed client width, height
    kMsgActivate = 6,            // word: kActivateInactive/Active/ClickActive; long: other window
    kMsgSetFocus = 7,            // word: window that lost the focus
    kMsgKillFocus = 8,           // word: window that gets the focus
    kMsgEnable = 10,             // word: 1 enabled, 0 disabled
    kMsgSetText = 12,            // long: const char* (UTF-8)
    kMsgGetText = 13,            // word: buffer size; long: char*; answer: bytes copied
    kMsgGetTextLength = 14,
    kMsgPaint = 15,
    kMsgClose = 16,
    kMsgQuit = 18,               // word: exit code
    kMsgEraseBackground = 20,    // word: ContextHandle; answer nonzero when erased
    kMsgSystemColorChange = 21,
    kMsgShowWindow = 24,         // word: 1 shown, 0 hidden
    kMsgCancelMode = 31,
    kMsgSetCursor = 32,          // word: window under the pointer; long: hit code | message << 16
    kMsgMouseActivate = 33,      // word: top-level window; answer kMouseActivate*
    kMsgGetMinMaxInfo = 36,      // long: MinMaxInfo*; sent first when a top-level window is made
    kMsgDrawItem = 43,           // word: control id; long: DrawItemInfo* (platform/controls)
    kMsgSetFont = 48,            // word: FontHandle (null: the system font); long: nonzero repaints
    kMsgGetFont = 49,            // answer: the FontHandle in use
    kMsgWindowPosChanged = 71,   // after a move or size, before kMsgSize and kMsgMove
    kMsgNonClientCreate = 129,
    kMsgNonClientDestroy = 130,
    kMsgNonClientHitTest = 132,  // long: packed screen point; answer kHit*
    kMsgGetDialogCode = 135,     // answer: the dialog codes of platform/controls (keys a control keeps)
    kMsgKeyDown = 256,           // word: virtual key; long: key data (see keyData)
    kMsgKeyUp = 257,
    kMsgChar = 258,              // word: character (Unicode code point)
    kMsgSystemKeyDown = 260,     // keys pressed while Alt is held, and Alt itself
    kMsgSystemKeyUp = 261,
    kMsgSystemChar = 262,        // a character typed while Alt is held
    kMsgInitDialog = 272,
    kMsgCommand = 273,           // word: id | notification << 16; long: control window
    kMsgSystemCommand = 274,     // word: kSysCommand*
    kMsgTimer = 275,             // word: timer id
    kMsgMouseFirst = 512,
    kMsgMouseMove = 512,         // word: kMouse* flags; long: packed client point
    kMsgLeftButtonDown = 513,
    kMsgLeftButtonUp = 514,
    kMsgLeftButtonDoubleClick = 515,
    kMsgRightButtonDown = 516,
    kMsgRightButtonUp = 517,
    kMsgRightButtonDoubleClick = 518,
    kMsgMiddleButtonDown = 519,
    kMsgMiddleButtonUp = 520,
    kMsgMouseLast = 520,
    kMsgCaptureChanged = 533,    // long: window that takes the capture (or null)
    kMsgExitSizeMove = 562,      // posted to a window whose caption drag has just ended
    kMsgQueryNewPalette = 783,   // sent to a window that has just become active
    kMsgPaletteChanged = 785,    // posted to top-level windows; word: window that realized
    kMsgUser = 1024,             // first id free for a window class's own messages
};

// kMsgActivate word values.
enum : uint32_t { kActivateInactive = 0, kActivateActive = 1, kActivateClickActive = 2 };
// Answers to kMsgMouseActivate.
enum : MsgResult {
    kMouseActivate = 1,
    kMouseActivateAndEat = 2,
    kMouseNoActivate = 3,
    kMouseNoActivateAndEat = 4,
};
// kMsgSize word values.
enum : uint32_t { kSizeRestored = 0 };
// Hit-test codes.
enum : int32_t { kHitNowhere = 0, kHitClient = 1, kHitCaption = 2, kHitBorder = 18 };
// kMsgSystemCommand word values (the low four bits are the system's own).
enum : uint32_t { kSysCommandMove = 0xF010, kSysCommandClose = 0xF060 };

// Modifier and button flags in the word of a pointer message.
enum : uint32_t {
    kMouseLeftFlag = 0x0001,
    kMouseRightFlag = 0x0002,
    kMouseShiftFlag = 0x0004,
    kMouseControlFlag = 0x0008,
    kMouseMiddleFlag = 0x0010,
};

// Virtual-key codes. Letters and digits are their upper-case ASCII codes ('A' = 65, '0' = 48).
enum : uint32_t {
    kKeyLeftButton = 1,
    kKeyRightButton = 2,
    kKeyMiddleButton = 4,
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyShift = 16,
    kKeyControl = 17,
    kKeyAlt = 18,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
    kKeyDelete = 46,
    kKeyF1 = 112,
    kKeyF4 = 115,
    kKeyF10 = 121,
    kKeySemicolon = 186,     // ';' ':'
    kKeyPlus = 187,          // '=' '+'
    kKeyComma = 188,
    kKeyMinus = 189,
    kKeyPeriod = 190,
    kKeySlash = 191,
    kKeyOpenBracket = 219,   // '[' '{'
    kKeyBackslash = 220,
    kKeyCloseBracket = 221,  // ']' '}'
    kKeyQuote = 222,
    kKeyCount = 256,
};

// Packing of two signed 16-bit halves into a message's long (x low, y high), as pointer and
// size messages carry them.
constexpr MsgLong packPoint(int32_t x, int32_t y)
{
    return MsgLong(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
constexpr int32_t lowSigned(MsgLong value) { return int16_t(uint16_t(uint32_t(value))); }
constexpr int32_t highSigned(MsgLong value) { return int16_t(uint16_t(uint32_t(value) >> 16)); }
constexpr uint32_t lowWord(uintptr_t value) { return uint32_t(value) & 0xFFFF; }
constexpr uint32_t highWord(uintptr_t value) { return (uint32_t(value) >> 16) & 0xFFFF; }
constexpr MsgWord packWords(uint32_t low, uint32_t high)
{
    return MsgWord((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// The long of a key message: repeat count in bits 0-15, bit 29 when Alt is held, bit 30 when
// the key was already down, bit 31 on release.
constexpr MsgLong keyData(uint32_t repeat, bool altDown, bool wasDown, bool released)
{
    return MsgLong(uint32_t((repeat & 0xFFFF) | (altDown ? 1u << 29 : 0u) |
                            (wasDown ? 1u << 30 : 0u) | (released ? 1u << 31 : 0u)));
}

}  // namespace platform
