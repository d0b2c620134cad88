// The filter's temporary file holds a tag (1), the grid's width and height as 32-bit integers
// and then dx, dy of every node as 32-bit floats, in the machine's byte order; the filter reads
// it only from an owner-only folder and only when its length fits its own grid exactly.
#include "editor/MeshHandOff.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "editor/FileAccess.h"
#include "editor/ImageIO.h"
#include "sdk/MeshTempFile.h"

namespace smudra::editor {

namespace {

// The last part of the filter's configured temporary path ("C:\temp\Smudra.tmp").
constexpr const char* kFilterFileName = "Smudra.tmp";
// Each private folder is named this prefix, the owner's process id, a dash and six characters from
// mkdtemp, as in smudra-mesh-4321-Ab12Cd; removeStaleMeshFolders parses the id back out.
constexpr const char* kFolderPrefix = "smudra-mesh-";
// The filter shows a picture at most this many times enlarged.
constexpr int64_t kLargestMagnification = 4;

// TMPDIR is used only when it is an absolute path; when it is unset or relative, /tmp.
std::string temporaryRoot() {
    const char* root = std::getenv("TMPDIR");
    return root != nullptr && root[0] == '/' ? root : "/tmp";
}

}  // namespace

// Does nothing if begin never succeeded. Otherwise it removes the folder and everything in it,
// ignoring errors, then drops the guard and puts XDG_CACHE_HOME back as begin found it, unsetting
// it when it was unset.
MeshHandOff::~MeshHandOff() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    guard_.reset();
    if (hadCacheHome_) setenv("XDG_CACHE_HOME", previousCacheHome_.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
}

// Makes the private folder with mkdtemp, which creates it accessible only to its owner, and points
// XDG_CACHE_HOME at it; handOver and storedGrid do nothing until this has succeeded.
bool MeshHandOff::begin(std::string& error) {
    const std::string root = temporaryRoot();
    std::string pattern = root + "/" + kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
    // The signals wait until the guard knows the folder's name.
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, number);
    // Blocks SIGINT, SIGTERM and SIGHUP for this thread and keeps the previous mask, so it can be
    // restored exactly.
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    const bool made = mkdtemp(pattern.data()) != nullptr;
    // errno is saved at once, because constructing the guard and restoring the mask may change it.
    const int why = errno;
    if (made) guard_ = std::make_unique<TemporaryFolderGuard>(pattern);
    // Any of these signals that arrived while blocked is delivered here, after the guard exists.
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (!made) {
        error = "cannot make a private folder for the mesh: " + std::string(std::strerror(why));
        return false;
    }
    folder_ = pattern;
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    hadCacheHome_ = cacheHome != nullptr;
    if (hadCacheHome_) previousCacheHome_ = cacheHome;
    // The previous value was kept above for the destructor; the flag 1 replaces any existing
    // value.
    setenv("XDG_CACHE_HOME", folder_.c_str(), 1);
    return true;
}

// Checks the grid against the preview, then writes it under folder_/smudra with the filter's file
// name, replacing any earlier file atomically and leaving it owner-only.
bool MeshHandOff::handOver(const MeshGrid& grid, const PreviewGeometry& preview, std::string& error) {
    if (folder_.empty()) {
        error = "internal error: the mesh hand-off was not begun";
        return false;
    }
    // A grid of the wrong size, or with an implausible node, is refused before anything is
    // written.
    if (!meshFitsPreview(grid, preview, "the mesh", error)) return false;
    const std::string filterFolder = folder_ + "/smudra";
    // Mode 0700 keeps the subfolder private to its owner, like folder_ itself.
    if (mkdir(filterFolder.c_str(), 0700) != 0) {
        error = "cannot make a private folder for the mesh: " + std::string(std::strerror(errno));
        return false;
    }
    std::string bytes(kMeshTempFileHeaderBytes, '\0');
    // Tag, width and height as native 32-bit integers, then the nodes' floats copied raw: machine
    // byte order, unlike the portable mesh file.
    const int32_t header[3] = {kMeshTempFileTag, grid.gridWidth, grid.gridHeight};
    std::memcpy(bytes.data(), header, sizeof header);
    bytes.append(reinterpret_cast<const char*>(grid.nodes.data()), grid.nodes.size() * sizeof(float));
    const std::string path = filterFolder + "/" + kFilterFileName;
    if (!writeFileAtomically(path, bytes.data(), bytes.size(), error)) return false;
    // Owner read and write only, whatever mode the atomic write gave the file.
    chmod(path.c_str(), 0600);
    return true;
}

// Removes folders left behind by processes of this user that have ended, judging each folder by
// the process id in its name.
void removeStaleMeshFolders() {
    const std::string root = temporaryRoot();
    DIR* listing = ::opendir(root.c_str());
    if (listing == nullptr) return;
    const size_t prefix = std::strlen(kFolderPrefix);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix, kFolderPrefix) != 0) continue;
        char* end = nullptr;
        errno = 0;
        const long pid = std::strtol(name.c_str() + prefix, &end, 10);
        // Skips a name whose id is missing, out of range, not followed by '-', not positive, or
        // this process's own.
        if (errno != 0 || end == name.c_str() + prefix || *end != '-' || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only tests for the process. Success, or any error but ESRCH (such as EPERM for
        // another user's process), means it may still run, so its folder stays.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = root + "/" + name;
        struct stat info {};
        // lstat does not follow a symbolic link, so only a real folder owned by this effective
        // user is removed.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ::closedir(listing);
}

// Accepts a grid only when its side counts equal those meshGridSideForPreview derives from the
// preview's size, scale and magnification, and when every node's displacement passes
// meshPositionPlausible on both axes.
bool meshFitsPreview(const MeshGrid& grid, const PreviewGeometry& preview, const std::string& name,
                     std::string& error) {
    const int32_t previewWidth = preview.previewWidth(), previewHeight = preview.previewHeight();
    const int magnified = preview.magnified() ? 1 : 0;
    const int32_t width = meshGridSideForPreview(previewWidth, preview.scale(), magnified);
    const int32_t height = meshGridSideForPreview(previewHeight, preview.scale(), magnified);
    if (grid.gridWidth != width || grid.gridHeight != height) {
        error = name + " is a " + std::to_string(grid.gridWidth) + " x " + std::to_string(grid.gridHeight) +
                " grid, but this picture's preview takes " + std::to_string(width) + " x " + std::to_string(height) +
                " (a mesh fits pictures whose filter rectangle has the size of the one it was made on)";
        return false;
    }
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i) {
            // Nodes run row by row: in a 5-wide grid node (2, 1) is node 7, its dx and dy at
            // values 14 and 15.
            const size_t node = size_t(j) * size_t(width) + size_t(i);
            const float dx = grid.nodes[2 * node], dy = grid.nodes[2 * node + 1];
            // A node's resting position is its index times kMeshNodeSpacing; the test weighs it
            // with the displacement and the preview's side.
            if (meshPositionPlausible(int64_t(i) * kMeshNodeSpacing, dx, previewWidth) &&
                meshPositionPlausible(int64_t(j) * kMeshNodeSpacing, dy, previewHeight))
                continue;
            char shown[96];
            // %g keeps the shown displacement short, and 96 bytes hold two doubles formatted this
            // way.
            std::snprintf(shown, sizeof shown, "(%g, %g)", static_cast<double>(dx), static_cast<double>(dy));
            error = name + " moves node (" + std::to_string(i) + ", " + std::to_string(j) + ") by " + shown +
                    ", further outside the " + std::to_string(previewWidth) + " x " + std::to_string(previewHeight) +
                    " preview than any brush can; the filter refuses such a mesh";
            return false;
        }
    return true;
}

// Bounds the grid that a mesh for a width × height picture may have, so readMeshFile can refuse a
// larger one before it reads the nodes. A screen side of zero or less sets no limit.
MeshGridBound largestMeshGrid(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) {
    const auto side = [](int32_t picture, int32_t screen) {
        // Enlarged the most, with the picture's side raised to whole cells.
        const int64_t raised = (int64_t(picture) + kMeshNodeSpacing - 1) / kMeshNodeSpacing * kMeshNodeSpacing;
        // The picture's side raised to a multiple of kMeshNodeSpacing (a 1-pixel side becomes one
        // spacing), times the largest magnification, and capped at four times kMaxMeshGridSide
        // pixels.
        int64_t preview = std::min<int64_t>(raised * kLargestMagnification, kMaxMeshGridSide * 4LL);
        // A preview no longer than the screen, raised to whole cells (enlarged, each of up to
        // three raised picture pixels counts as up to four preview pixels).
        if (screen > 0) preview = std::min<int64_t>(preview, int64_t(screen) + 3 * kLargestMagnification);
        // Nodes sit at both ends of each cell, so a preview n spacings long needs n + 1 nodes; the
        // division drops a partial cell, and the result never exceeds kMaxMeshGridSide.
        return std::min(static_cast<int32_t>(preview / kMeshNodeSpacing + 1), kMaxMeshGridSide);
    };
    return MeshGridBound{side(width, screenWidth), side(height, screenHeight)};
}

// Reads back the grid the hand-off file holds now. It returns false, with no message, when begin
// did not succeed or the file is missing, too large or malformed; `grid` changes only on success.
bool MeshHandOff::storedGrid(MeshGrid& grid) const {
    if (folder_.empty()) return false;
    std::string bytes, error;
    // The largest legal file, a header plus eight bytes for each node of the biggest grid, passed
    // to readRegularFile as its size limit.
    constexpr size_t kLargest = kMeshTempFileHeaderBytes + size_t(kMaxMeshGridSide) * kMaxMeshGridSide * 8;
    if (!readRegularFile(folder_ + "/smudra/" + kFilterFileName, "mesh", kLargest, bytes, error)) return false;
    if (bytes.size() < 12) return false;
    int32_t header[3];
    std::memcpy(header, bytes.data(), sizeof header);
    // The tag, sides in range and a length of exactly 12 header bytes plus 8 per node are all
    // required, so the copy below stays inside the data.
    if (header[0] != kMeshTempFileTag || header[1] < 1 || header[2] < 1 || header[1] > kMaxMeshGridSide ||
        header[2] > kMaxMeshGridSide ||
        bytes.size() != 12 + size_t(header[1]) * size_t(header[2]) * 8)
        return false;
    grid.gridWidth = header[1];
    grid.gridHeight = header[2];
    grid.nodes.resize(size_t(header[1]) * size_t(header[2]) * 2);
    std::memcpy(grid.nodes.data(), bytes.data() + 12, grid.nodes.size() * sizeof(float));
    return true;
}

// Checks before any work is done that --mesh-out can be written: an existing path must be a
// regular file (stat follows links), and its folder must allow writing and entering, which
// creating a file there needs.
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
    // "mesh.bin" gives ".", "/mesh.bin" gives "/" and "out/mesh.bin" gives "out".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "--mesh-out " + path + ": cannot write into its folder";
        return false;
    }
    return true;
}

}  // namespace smudra::editor
