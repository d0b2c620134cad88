// The colour-space suite's conversion to display RGB, done with LittleCMS: the document's ICC
// profile when it has one for that colour space, else sRGB (RGB, grey), the CIE Lab encoding
// the protocol uses (L 0–255 for 0–100, a and b offset by 128), and a generic CMYK profile.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sdk/Suites.h"

namespace smudra::editor {

class ColorConverter {
public:
    explicit ColorConverter(std::vector<uint8_t> iccProfile);
    ~ColorConverter();
    ColorConverter(const ColorConverter&) = delete;
    ColorConverter& operator=(const ColorConverter&) = delete;

    // Converts `count` 4-byte pixels of colour space `space` (components in bytes 1–3; CMYK in
    // 0–3; grey in byte 3) to red, green, blue in bytes 1–3 of `destination`; byte 0 is copied.
    // Non-zero for an unsupported space or a bad count.
    SuiteResult convert(int32_t space, const uint8_t* source, uint8_t* destination, int32_t count);

private:
    void* transformFor(int32_t space);  // cmsHTRANSFORM, null when the bytes pass unchanged

    std::vector<uint8_t> iccProfile_;
    std::map<int32_t, void*> transforms_;
    std::vector<uint8_t> packedIn_, packedOut_;
};

// Largest pixel count one conversion call may name (one picture row is far below this).
inline constexpr int32_t kMaxConvertCount = 1 << 20;

}  // namespace smudra::editor
