// The plug-in property list ("PIPL" 16000): parsing the bytes a module carries and checking
// them against the document the filter is about to run on.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sdk/Types.h"

namespace smudra::editor {

inline constexpr uint32_t kPiplResourceId = 16000;
inline constexpr FourCC kPiplVendor = SDK_FOURCC('K', '7', 'Q', 'X');
inline constexpr FourCC kKindFilter = SDK_FOURCC('K', '7', 'F', 'T');
// Interface versions this host speaks: major 4, any minor.
inline constexpr int32_t kHostInterfaceMajor = 4;

struct PiplProperty {
    FourCC vendor = 0;
    FourCC key = 0;
    int32_t id = 0;
    std::vector<uint8_t> data;  // without the zero fill
};

// What the host needs from the list.
struct PluginInfo {
    FourCC kind = 0;
    std::string name;
    std::string category;
    int32_t version = -1;         // major in the high 16 bits
    std::string entryPoint;       // 'wx86'
    uint16_t modeFlags = 0;       // bit 15 − image mode set when the mode is supported
    bool hasModes = false;
    // Per filter case 1–7: input handling, output handling and two flag bytes.
    std::vector<std::array<uint8_t, 4>> filterCases;
    std::vector<PiplProperty> properties;
};

// Parses the list; every count and length is checked against the bytes. Null with the reason.
std::optional<PluginInfo> parsePipl(const uint8_t* bytes, size_t size, std::string& error);

// Whether the plug-in can run on a document of `imageMode` in `filterCase`: a filter of a
// supported interface version with an entry point, supporting the mode and the case.
bool checkPlugin(const PluginInfo& info, int32_t imageMode, int16_t filterCase, std::string& error);

// The name of an image mode for messages ("RGB", "Lab", …).
const char* imageModeName(int32_t imageMode);

}  // namespace smudra::editor
