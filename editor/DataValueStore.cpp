// Reading, checking and writing the stored settings block.
#include "editor/DataValueStore.h"

#include "editor/FileAccess.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/ImageIO.h"

namespace smudra::editor {

namespace {

// Reads the index-th 4-byte field in host byte order, and memcpy puts no alignment demand on the
// block. Field 14 ends at byte 60, so the block must hold at least 60 bytes.
int32_t field(const DataBlock& block, size_t index) {
    int32_t value;
    std::memcpy(&value, block.data() + index * 4, 4);
    return value;
}

// Creates one folder level with mode 0700, further narrowed by the umask. An existing entry of
// that name counts as success.
bool makeFolder(const std::string& folder, std::string& error) {
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
    error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
}

}  // namespace

// Returns an empty string with error set when neither variable is absolute. An empty or relative
// XDG_CONFIG_HOME falls through to HOME.
std::string dataValuePath(std::string& error) {
    // Only absolute folders count, as the base-directory convention asks.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/smudra/filter-data";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/smudra/filter-data";
    error = "neither XDG_CONFIG_HOME nor HOME names an absolute folder";
    return {};
}

// Checks the 15 fields in order and stops at the first bad one, naming it in *why when why is
// given. For example, a brush size of 200 yields "brush size out of range (200)".
bool validDataBlock(const DataBlock& block, std::string* why) {
    struct Range {
        const char* name;
        int32_t low, high;
    };
    // Field order of the block; the tool id is checked separately against the brush tools.
    static constexpr Range kRanges[15] = {
        {"window x", -32768, 32767},     {"window y", -32768, 32767},
        {"window width", 0, 32767},      {"window height", 0, 32767},
        {"tool", 0, 0},                  {"brush pressure", 1, 100},
        {"brush size", 1, 150},          {"reconstruction method", 0, 7},
        {"mesh size", 0, 2},             {"mesh colour", 0, 6},
        {"freeze colour", 0, 6},         {"show frozen", 0, 1},
        {"show image", 0, 1},            {"show mesh", 0, 1},
        {"pen pressure", 0, 1}};
    // The tool field (index 4) passes only when it equals one of these, so its {0, 0} entry in
    // kRanges supplies just the name.
    static constexpr int32_t kBrushTools[] = {40023, 40026, 40027, 40028, 40029,
                                              40030, 1003,  140,   40037, 40039};
    for (size_t i = 0; i < 15; ++i) {
        const int32_t value = field(block, i);
        bool ok;
        if (i == 4) {
            ok = false;
            for (int32_t tool : kBrushTools) ok = ok || value == tool;
        } else {
            ok = value >= kRanges[i].low && value <= kRanges[i].high;
        }
        if (!ok) {
            if (why != nullptr)
                *why = std::string(kRanges[i].name) + " out of range (" + std::to_string(value) + ")";
            return false;
        }
    }
    return true;
}

// block is changed only when the whole file passes. When the read fails with errno ENOENT, it
// returns false with an empty warning, so a first run stays quiet.
bool readDataBlock(const std::string& path, DataBlock& block, std::string& warning) {
    warning.clear();
    // One byte more than the block tells a longer file from a good one.
    std::string bytes, error;
    if (!readRegularFile(path, "settings", kDataBlockSize + 1, bytes, error)) {
        if (errno != ENOENT) warning = error + "; starting with default settings";
        return false;
    }
    if (bytes.size() != kDataBlockSize) {
        warning = path + " has the wrong size; starting with default settings";
        return false;
    }
    DataBlock candidate;
    std::memcpy(candidate.data(), bytes.data(), kDataBlockSize);
    std::string why;
    if (!validDataBlock(candidate, &why)) {
        warning = path + ": " + why + "; starting with default settings";
        return false;
    }
    block = candidate;
    return true;
}

// Creates at most the last two folder levels before writing. For
// "/home/u/.config/smudra/filter-data" it makes "/home/u/.config" and then
// "/home/u/.config/smudra", so "/home/u" must already exist.
bool writeDataBlock(const std::string& path, const DataBlock& block, std::string& error) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        error = "bad settings path " + path;
        return false;
    }
    const std::string folder = path.substr(0, slash);
    const size_t parentSlash = folder.find_last_of('/');
    if (parentSlash != std::string::npos && parentSlash > 0 &&
        !makeFolder(folder.substr(0, parentSlash), error))
        return false;
    if (!makeFolder(folder, error)) return false;
    return writeFileAtomically(path, block.data(), block.size(), error);
}

}  // namespace smudra::editor
