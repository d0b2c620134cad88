// The filter's temporary file holds a tag (1), the grid's width and height as 32-bit integers
// and then dx, dy of every node as 32-bit floats, in the machine's byte order; the filter reads
// it only from an owner-only folder and only when its length fits its own grid exactly.
#include "editor/MeshHandOff.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "editor/FileAccess.h"
#include "editor/ImageIO.h"

namespace smudra::editor {

namespace {

// The last part of the filter's configured temporary path ("C:\temp\Smudra.tmp").
constexpr const char* kFilterFileName = "Smudra.tmp";
constexpr int32_t kFilterFileTag = 1;

}  // namespace

MeshHandOff::~MeshHandOff() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    if (hadCacheHome_) setenv("XDG_CACHE_HOME", previousCacheHome_.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
}

bool MeshHandOff::begin(const MeshGrid* grid, std::string& error) {
    const char* temporaryRoot = std::getenv("TMPDIR");
    std::string pattern = std::string(temporaryRoot != nullptr && temporaryRoot[0] == '/' ? temporaryRoot : "/tmp") +
                          "/smudra-mesh-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a private folder for the mesh: " + std::string(std::strerror(errno));
        return false;
    }
    folder_ = pattern;
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    hadCacheHome_ = cacheHome != nullptr;
    if (hadCacheHome_) previousCacheHome_ = cacheHome;
    setenv("XDG_CACHE_HOME", folder_.c_str(), 1);
    if (grid == nullptr) return true;

    const std::string filterFolder = folder_ + "/smudra";
    if (mkdir(filterFolder.c_str(), 0700) != 0) {
        error = "cannot make a private folder for the mesh: " + std::string(std::strerror(errno));
        return false;
    }
    std::string bytes(12, '\0');
    const int32_t header[3] = {kFilterFileTag, grid->gridWidth, grid->gridHeight};
    std::memcpy(bytes.data(), header, sizeof header);
    bytes.append(reinterpret_cast<const char*>(grid->nodes.data()), grid->nodes.size() * sizeof(float));
    const std::string path = filterFolder + "/" + kFilterFileName;
    if (!writeFileAtomically(path, bytes.data(), bytes.size(), error)) return false;
    chmod(path.c_str(), 0600);
    return true;
}

bool MeshHandOff::storedGrid(MeshGrid& grid) const {
    if (folder_.empty()) return false;
    std::string bytes, error;
    constexpr size_t kLargest = 12 + size_t(kMaxMeshGridSide) * kMaxMeshGridSide * 8;
    if (!readRegularFile(folder_ + "/smudra/" + kFilterFileName, "mesh", kLargest, bytes, error)) return false;
    if (bytes.size() < 12) return false;
    int32_t header[3];
    std::memcpy(header, bytes.data(), sizeof header);
    if (header[0] != kFilterFileTag || header[1] < 1 || header[2] < 1 || header[1] > kMaxMeshGridSide ||
        header[2] > kMaxMeshGridSide ||
        bytes.size() != 12 + size_t(header[1]) * size_t(header[2]) * 8)
        return false;
    grid.gridWidth = header[1];
    grid.gridHeight = header[2];
    grid.nodes.resize(size_t(header[1]) * size_t(header[2]) * 2);
    std::memcpy(grid.nodes.data(), bytes.data() + 12, grid.nodes.size() * sizeof(float));
    return true;
}

bool checkMeshOutput(const std::string& path, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            error = "--mesh-out " + path + ": " + (S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file");
            return false;
        }
    } else if (errno != ENOENT) {
        error = "--mesh-out " + path + ": " + std::strerror(errno);
        return false;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "--mesh-out " + path + ": cannot write into its folder";
        return false;
    }
    return true;
}

}  // namespace smudra::editor
