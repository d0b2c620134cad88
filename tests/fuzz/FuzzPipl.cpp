// The property list the editor reads from a plug-in module, with any bytes.
//   - a refused list comes with a reason;
//   - an accepted one holds at most 256 properties, each no longer than the list, the strings
//     no longer than their properties, at most 16 filter cases; and reading it again gives the
//     same answer;
//   - a filter the host would run names an entry point and speaks interface 4.
#include <cstdint>
#include <string>

#include "editor/Pipl.h"
#include "sdk/FilterRecord.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace smudra::editor;
    std::string error;
    const auto info = parsePipl(data, size, error);
    if (!info) {
        FUZZ_CHECK(!error.empty(), "a list was refused without a reason");
        return 0;
    }
    FUZZ_CHECK(info->properties.size() <= 256, "more properties than a list may hold");
    FUZZ_CHECK(info->properties.size() * 16 <= size, "more properties than the bytes can carry");
    for (const PiplProperty& property : info->properties)
        FUZZ_CHECK(property.data.size() <= size, "a property longer than the list");
    FUZZ_CHECK(info->name.size() < 256 && info->category.size() < 256, "a string longer than a length byte says");
    FUZZ_CHECK(info->entryPoint.size() < size, "an entry point longer than the list");
    FUZZ_CHECK(info->filterCases.size() <= 16, "more filter cases than the property may hold");

    std::string again;
    const auto second = parsePipl(data, size, again);
    FUZZ_CHECK(second && second->name == info->name && second->entryPoint == info->entryPoint &&
                   second->properties.size() == info->properties.size(),
               "reading the list twice gave two answers");

    for (std::int32_t mode : {kModeGrayScale, kModeRGBColor, kModeCMYKColor, kModeLabColor})
        for (std::int16_t filterCase = 0; filterCase <= 8; ++filterCase) {
            std::string why;
            if (!checkPlugin(*info, mode, filterCase, why)) {
                FUZZ_CHECK(!why.empty(), "a plug-in was refused without a reason");
                continue;
            }
            FUZZ_CHECK(!info->entryPoint.empty(), "a filter without an entry point would run");
            FUZZ_CHECK(info->version >> 16 == kHostInterfaceMajor, "a filter of another interface would run");
            FUZZ_CHECK(info->kind == kKindFilter, "a module that is no filter would run");
        }
    return 0;
}
