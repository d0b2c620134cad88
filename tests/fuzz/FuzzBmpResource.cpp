// The bitmap resource reader of the pictures (the tool bar's faces), with any resource bytes.
// The platform is left out: the resource lookup answers with the input, and no bitmap section
// is available, so the picture keeps its pixels in ordinary memory (its own fallback).
//   - a refused resource leaves the picture as it was and answers the malformed-format code;
//   - an accepted one gives a picture of the stored size whose every pixel is a mapped colour
//     of its table or the unknown-colour index; no byte is read past the resource.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ObjPtr.h"
#include "imaging/Palette.h"
#include "imaging/Pic.h"
#include "platform/Module.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
std::vector<std::uint8_t> gResource;
ResourceEntry gEntry{};
}  // namespace

namespace platform {
const ResourceEntry* findNamedResource(ModuleHandle, const char*, const char*) {
    // A resource that exists always has an address, even when it is empty.
    static const std::uint8_t kEmpty[1] = {};
    gEntry.data = gResource.empty() ? kEmpty : gResource.data();
    gEntry.size = static_cast<std::uint32_t>(gResource.size());
    return &gEntry;
}
}  // namespace platform


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so a read past the resource is a read past the allocation.
    gResource.assign(data, data + size);
    gResource.shrink_to_fit();
    smudra::ObjPtr<smudra::Pic> owner(new smudra::Pic(false));
    smudra::Pic& picture = *owner;
    const std::int32_t answer = picture.loadBmpResource(nullptr, "TOOLCAPS", "BMP");
    if (answer != 0) {
        FUZZ_CHECK(answer == 905, "a refused resource answers another code than the malformed format");
        FUZZ_CHECK(picture.pixels == nullptr && picture.width == 0, "a refused resource changed the picture");
        return 0;
    }
    std::int32_t width = 0, height = 0;
    std::uint32_t coloursUsed = 0;
    std::uint16_t bitCount = 0;
    std::memcpy(&width, data + 18, 4);
    std::memcpy(&height, data + 22, 4);
    std::memcpy(&bitCount, data + 28, 2);
    std::memcpy(&coloursUsed, data + 46, 4);
    FUZZ_CHECK(picture.width == width && picture.height >= height, "the picture is not the stored size");
    // The indices a pixel may hold: a colour of the table (blue, green, red, spare from byte
    // 54), mapped, or the unknown colour for an index past the table.
    bool given[256] = {};
    given[smudra::kUnknownColourIndex] = true;
    const std::uint32_t colours = coloursUsed != 0 ? coloursUsed : 1u << bitCount;
    for (std::uint32_t k = 0; k < colours; ++k) {
        const std::uint8_t* entry = data + 54 + 4 * k;
        given[smudra::keyColourIndex(entry[2], entry[1], entry[0]) & 255] = true;
    }
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            FUZZ_CHECK(given[picture.pixels[static_cast<std::size_t>(y) * picture.stride + x]],
                       "a pixel holds an index the table does not give");
    return 0;
}
