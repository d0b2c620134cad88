// The compiled resource directory: property list bytes, string texts and the about dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "resources/Resources.h"

namespace {

// Looks entries up in the compiled resource directory by type and numeric id, then checks them.
// The property list is compared byte for byte with a sequence built here independently, and again
// against a literal header. The string texts and the layout and shortcut lines are checked by id.
// The about dialog is checked after parsing it with the platform's dialog reader. The lookup is a
// linear scan, and text turns a missing entry into "<absent>" so a failed comparison names the
// gap.
const ResourceEntry* find(const char* type, std::uint32_t id) {
    const ResourceDirectory* directory = smudra::resources::directory();
    for (std::uint32_t k = 0; k < directory->count; ++k) {
        const ResourceEntry& entry = directory->entries[k];
        // Entries with a name are skipped, so only numbered ones match, and the first match wins.
        if (std::strcmp(entry.type, type) == 0 && entry.name == nullptr && entry.id == id)
            return &entry;
    }
    return nullptr;
}

std::string text(std::uint32_t id) {
    const ResourceEntry* entry = find("STRING", id);
    if (entry == nullptr) return "<absent>";
    // The string is built from the stored size, so it holds exactly the stored bytes and needs no
    // terminator.
    return std::string(reinterpret_cast<const char*>(entry->data), entry->size);
}

// The property list as the host expects it, written out property by property: vendor and key
// stored with their characters reversed, id 0, the unpadded length, the data, zero fill to 4.
std::vector<std::uint8_t> expectedPropertyList() {
    struct Property {
        const char* reversedKey;
        std::vector<std::uint8_t> data;
    };
    // The length prefix is a single byte holding strlen, so "Smudra..." becomes 9 followed by its
    // nine characters, ten bytes in all. The nul flag appends one zero byte.
    auto bytesOf = [](const char* s, bool lengthPrefix, bool nul) {
        std::vector<std::uint8_t> out;
        if (lengthPrefix) out.push_back(static_cast<std::uint8_t>(std::strlen(s)));
        for (const char* p = s; *p; ++p) out.push_back(static_cast<std::uint8_t>(*p));
        if (nul) out.push_back(0);
        return out;
    };
    std::vector<std::uint8_t> fici;
    // Seven groups of four bytes make 28 bytes of data.
    for (int c = 0; c < 7; ++c) fici.insert(fici.end(), {4, 4, 6, 0});
    const std::vector<Property> properties = {
        {"dnik", {'T', 'F', '7', 'K'}},
        {"eman", bytesOf("Smudra...", true, false)},
        {"gtac", bytesOf("***Smudra***", true, false)},
        {"manz", bytesOf("smudra/filter/name=Smudra...", true, false)},
        {"srev", {0x00, 0x00, 0x04, 0x00}},
        {"68xw", bytesOf("?ENTRYPOINT@@YAXFPAUFilterRecord@@PAJPAF@Z", false, true)},
        {"edom", {0x58, 0x40, 0x00, 0x00}},
        {"lbne",
         bytesOf("in (IMAGORA_ImageMode, GrayScaleMode, RGBMode,CMYKMode, LabMode)", false,
                 true)},
        {"icif", fici},
    };
    // The first two bytes are the version. Bytes 6 to 9 hold the property count, 9 in
    // little-endian order, which must match the nine entries above.
    std::vector<std::uint8_t> out = {0x01, 0x00, 0, 0, 0, 0, 9, 0, 0, 0};
    for (const Property& property : properties) {
        // Each property starts with the vendor code and then its key, four bytes each.
        for (const char* p : {"XQ7K", property.reversedKey})
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(p[k]));
        out.insert(out.end(), {0, 0, 0, 0});
        std::uint32_t length = static_cast<std::uint32_t>(property.data.size());
        // The length is the unpadded data size, written low byte first.
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(length >> (8 * k)));
        // Worked example: the header is 10 bytes. The first property adds 16 bytes and 4 of data,
        // reaching 30, and 30 % 4 is 2, so it gets no fill. The second adds 16 and 10, reaching
        // 56, which is filled to 58.
        out.insert(out.end(), property.data.begin(), property.data.end());
        while (out.size() % 4 != 2) out.push_back(0);  // padding counts from the 2-byte version
    }
    return out;
}

TEST(PropertyList, MatchesTheHostLayoutByteForByte) {
    const ResourceEntry* pipl = find("PIPL", 16000);
    ASSERT_NE(pipl, nullptr);
    std::vector<std::uint8_t> actual(pipl->data, pipl->data + pipl->size);
    std::vector<std::uint8_t> expected = expectedPropertyList();
    // The sizes are compared first, so the loop below never indexes past either vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(actual[k], expected[k]) << "first difference at byte " << k;
}

TEST(PropertyList, HeaderAndFirstPropertyLiteral) {
    const ResourceEntry* pipl = find("PIPL", 16000);
    ASSERT_NE(pipl, nullptr);
    // A literal for the header and the first property, so a mistake shared by the builder above
    // and the compiler still shows.
    const std::uint8_t head[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,
                                 'X',  'Q',  '7',  'K',  'd',  'n',  'i',  'k',  0,    0,
                                 0,    0,    4,    0,    0,    0,    'T',  'F',  '7',  'K'};
    ASSERT_GE(pipl->size, sizeof head);
    EXPECT_EQ(std::memcmp(pipl->data, head, sizeof head), 0);
}

TEST(StringTable, HoldsTheQuotedTextsExactly) {
    struct Case {
        std::uint32_t id;
        const char* text;
    };
    const Case cases[] = {
        {508, " Verktygsalternativ "},
        {540, "Återställ"},
        {556, "C:\\temp\\Smudra.tmp"},
        {569, "Röd;Gul;Grön;Cyan;Blå;Magenta;Grå"},
        {571, "Återställ;Fast;Stram;Jämn;Lös;Förskjutning;Förvridning;Avbild"},
        {577, "Tänjverk"},
        {592, "Tänjverk"},
        {597, "Det finns inte tillräckligt med minne för att slutföra den här operationen."},
        {634, "Pensel&storlek:"},
        {644, "Snörp ihop (P)"},
        {651, "Ett heltal mellan 1 och 150 krävs.\nNärmaste värde insatt."},
        {657, "Ett heltal mellan 1 och 100 krävs."},
        {741, "u;l;w0;0 0 620 572"},
        {744, "u;l;w3;503 13 74 20"},
        {764, "u;l;w23; 478 132 130 12"},
        {777, "u;l;w36;527 285 74 16"},
        {882, "u;s;s8;W"},
        {891, "u;s;s11;T"},
        {896, "u;Font;LargeName;KDMUI3Lg"},
        {903, "u;Font;FontType;1"},
        {911, "Plug-in-programmet är inte kompatibelt med den här versionen av Corvane Imagora"},
    };
    // A missing id compares as "<absent>". Non-ASCII texts must match the UTF-8 bytes of these
    // literals.
    for (const Case& c : cases) EXPECT_EQ(text(c.id), c.text) << "string " << c.id;
}

TEST(StringTable, EveryLayoutAndShortcutLineIsPresentWithFourFields) {
    for (std::uint32_t id = 741; id <= 777; ++id) {
        std::string line = text(id);
        // rfind with position 0 tests for a prefix. Id 744 must start with "u;l;w3;", its offset
        // from 741.
        EXPECT_EQ(line.rfind("u;l;w" + std::to_string(id - 741) + ";", 0), 0u) << id;
    }
    for (std::uint32_t id = 882; id <= 891; ++id) {
        std::string line = text(id);
        EXPECT_EQ(line.rfind("u;s;s", 0), 0u) << id;
        // Three semicolons mean four fields, as in "u;s;s8;W".
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 3) << id;
    }
}

// The about box as the platform's dialog reader sees it.
TEST(AboutDialog, IsAnUntitledBoxWithThreeCentredTexts) {
    const ResourceEntry* dialog = find("DIALOG", 104);
    ASSERT_NE(dialog, nullptr);
    platform::DialogTemplate about;
    std::string whyNot;
    // On failure the parser's reason is left in whyNot and printed.
    ASSERT_TRUE(platform::parseDialogTemplate(reinterpret_cast<const char*>(dialog->data),
                                              dialog->size, &about, &whyNot))
        << whyNot;
    EXPECT_EQ(about.width, 144);
    EXPECT_EQ(about.height, 113);
    // Exact equality, so no other style bits may be set.
    EXPECT_EQ(about.style, platform::kStylePopup | platform::kStyleVisible);
    EXPECT_EQ(about.exStyle, platform::kExStyleModalFrame);
    EXPECT_EQ(about.fontPoints, 8);
    EXPECT_EQ(about.fontFace, "Arial");
    EXPECT_EQ(about.caption, "");
    struct Expected {
        int32_t y, height;
        const char* textStart;
    };
    const Expected texts[] = {
        {14, 41, "Tänjverk v 1.0\n"},
        {62, 17, "En Corvane Imagora® plug-in\nför skevning av bilder. "},
        {85, 17, ""},
    };
    ASSERT_EQ(about.controls.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const platform::DialogControlTemplate& control = about.controls[k];
        EXPECT_EQ(control.className, "STATIC") << k;
        EXPECT_EQ(control.id, -1) << k;
        EXPECT_EQ(control.x, 0) << k;
        EXPECT_EQ(control.width, 144) << k;
        EXPECT_EQ(control.y, texts[k].y) << k;
        EXPECT_EQ(control.height, texts[k].height) << k;
        // Only the static-type bits are compared; the other style bits may vary.
        EXPECT_EQ(control.style & platform::kStaticTypeMask, platform::kStaticCenter) << k;
        // Only the start of each text is checked. The third control's empty prefix only requires
        // it to exist, and control 1 is checked in full below.
        EXPECT_EQ(control.text.rfind(texts[k].textStart, 0), 0u) << k << ": " << control.text;
    }
    EXPECT_EQ(about.controls[1].text, "En Corvane Imagora® plug-in\nför skevning av bilder. ");
}

}  // namespace
