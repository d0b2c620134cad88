// Property-list parsing and the checks made before a filter runs.
#include <gtest/gtest.h>

#include "editor/Pipl.h"
#include "sdk/FilterRecord.h"
#include "tests/editor/PiplBuilder.h"

namespace smudra::editor {
namespace {

using testing::piplBytes;
using testing::standardPipl;

// Seven cases are expected because standardPipl writes seven, and every mode named in the loop
// must pass each of them.
TEST(PiplTest, StandardListParsesAndPassesForEveryMode) {
    const auto bytes = piplBytes(standardPipl("Smudra..."));
    std::string error;
    const auto info = parsePipl(bytes.data(), bytes.size(), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->name, "Smudra...");
    EXPECT_EQ(info->entryPoint, testing::kEntryPointName);
    EXPECT_EQ(info->filterCases.size(), 7u);
    for (int32_t mode : {kModeGrayScale, kModeRGBColor, kModeCMYKColor, kModeLabColor})
        for (int16_t filterCase = 1; filterCase <= 7; ++filterCase)
            EXPECT_TRUE(checkPlugin(*info, mode, filterCase, error)) << mode << " " << error;
    // Indexed colour is outside the four modes the loop accepts, so the check must fail.
    EXPECT_FALSE(checkPlugin(*info, kModeIndexedColor, 1, error));
}

// Each case changes one property of a list that still parses, so the refusal has to come from
// checkPlugin, and its message must contain the given fragment.
TEST(PiplTest, MismatchesAreRefusedWithAReason) {
    struct Case {
        const char* name;
        void (*change)(std::vector<testing::PiplEntry>&);
        int32_t mode;
        int16_t filterCase;
        const char* says;
    } cases[] = {
        {"not a filter", [](auto& e) { e[0].data = testing::codeBytes(SDK_FOURCC('8', 'B', 'I', 'F')); },
         kModeRGBColor, 1, "not a filter"},
        {"interface 5", [](auto& e) { e[3].data = testing::codeBytes(0x00050000); }, kModeRGBColor, 1,
         "interface version 5.0"},
        {"no entry point", [](auto& e) { e.erase(e.begin() + 4); }, kModeRGBColor, 1, "no entry point"},
        {"RGB only on Lab", [](auto& e) { e[5].data = {0x10, 0, 0, 0}; }, kModeLabColor, 1, "Lab"},
        {"no mode list", [](auto& e) { e.erase(e.begin() + 5); }, kModeRGBColor, 1, "does not support"},
        {"case 6 unsupported", [](auto& e) { e[6].data[5 * 4] = 0; }, kModeRGBColor, 6, "filter case 6"},
        {"short case list", [](auto& e) { e[6].data.resize(8); }, kModeRGBColor, 4, "filter case 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = standardPipl();
        c.change(entries);
        const auto bytes = piplBytes(entries);
        std::string error;
        const auto info = parsePipl(bytes.data(), bytes.size(), error);
        // An assertion, because these lists are well formed and only the check should fail.
        ASSERT_TRUE(info) << error;
        EXPECT_FALSE(checkPlugin(*info, c.mode, c.filterCase, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Each case must fail in parsePipl itself and leave a non-empty reason.
TEST(PiplTest, MalformedBytesAreRefused) {
    const auto good = piplBytes(standardPipl());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Three bytes, fewer than the ten-byte header.
    cases.push_back({"header only part", {1, 0, 0}});
    auto wrongVersion = good;
    wrongVersion[0] = 2;
    cases.push_back({"list version 2", wrongVersion});
    auto hugeCount = good;
    // Raising the two low bytes of the count makes it at least 65535, far more than the seven
    // properties present.
    hugeCount[6] = 0xFF;
    hugeCount[7] = 0xFF;
    cases.push_back({"count beyond the bytes", hugeCount});
    auto longProperty = good;
    // Offset 10 skips the header and 12 more skips the signature, key and zero word, landing on
    // the low byte of the first length.
    longProperty[10 + 12] = 0xF0;  // first property's length
    cases.push_back({"length beyond the bytes", longProperty});
    // The header and the first property take 10 + 20 = 30 bytes, so 40 cuts the second property's
    // 16-byte header short.
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    auto badName = standardPipl();
    // The length byte claims 200 characters, but only one follows.
    badName[1].data = {200, 'a'};
    cases.push_back({"name length past its data", piplBytes(badName)});
    auto unterminated = standardPipl();
    // Removes the NUL that cStringBytes appended.
    unterminated[4].data.pop_back();
    cases.push_back({"entry point without NUL", piplBytes(unterminated)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parsePipl(c.bytes.data(), c.bytes.size(), error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace smudra::editor
