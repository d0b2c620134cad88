// Builds property-list bytes for tests and the fixture plug-in: the layout a filter module
// carries, with any property changed or left out.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/Types.h"

namespace smudra::editor::testing {

// One property of the list; piplBytes reads only the first four characters of key, so a shorter
// key would read past its text, and data is copied as it stands and then padded.
struct PiplEntry {
    std::string key;  // four characters
    std::vector<uint8_t> data;
};

// A length byte and then the characters, with no terminator; "ab" gives {2, 'a', 'b'}.
inline std::vector<uint8_t> pascalBytes(const std::string& text) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The characters and then a NUL, which the unterminated-entry-point test removes with pop_back.
inline std::vector<uint8_t> cStringBytes(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Copies the four bytes of the code in the machine's own byte order, unlike put32, which always
// writes the least significant byte first.
inline std::vector<uint8_t> codeBytes(FourCC code) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &code, 4);
    return bytes;
}

inline const char* kEntryPointName = "?ENTRYPOINT@@YAXFPAUFilterRecord@@PAJPAF@Z";

// A filter for grey, RGB, CMYK and Lab, interface 4.0, every filter case.
inline std::vector<PiplEntry> standardPipl(const std::string& name = "Fixture...") {
    // Seven four-byte cases; the tests change byte 5 * 4, the first byte of case 6, and resize to
    // 8 to keep only cases 1 and 2.
    std::vector<uint8_t> cases;
    for (int i = 0; i < 7; ++i) cases.insert(cases.end(), {4, 4, 6, 0});
    // The order is relied on by index: 0 kind, 1 name, 3 vers, 4 wx86, 5 mode and 6 fici.
    return {{"kind", codeBytes(SDK_FOURCC('K', '7', 'F', 'T'))},
            {"name", pascalBytes(name)},
            {"catg", pascalBytes("***Tests***")},
            {"vers", codeBytes(0x00040000)},
            {"wx86", cStringBytes(kEntryPointName)},
            {"mode", {0x58, 0x40, 0, 0}},
            {"fici", cases}};
}

inline std::vector<uint8_t> piplBytes(const std::vector<PiplEntry>& entries) {
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // Header: bytes 1 and 0, a zero word, then the count at bytes 6 to 9, so the first property
    // starts at byte 10.
    bytes.push_back(1);
    bytes.push_back(0);
    put32(0);
    put32(static_cast<uint32_t>(entries.size()));
    for (const PiplEntry& entry : entries) {
        // A 16-byte property header: a signature, the key, a zero word and, at offset 12, the
        // unpadded length.
        put32(SDK_FOURCC('K', '7', 'Q', 'X'));
        put32(SDK_FOURCC(entry.key[0], entry.key[1], entry.key[2], entry.key[3]));
        put32(0);
        put32(static_cast<uint32_t>(entry.data.size()));
        bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
        // Zero-fills to a multiple of four; six data bytes get two fill bytes.
        for (size_t fill = entry.data.size(); fill % 4 != 0; ++fill) bytes.push_back(0);
    }
    return bytes;
}

}  // namespace smudra::editor::testing
