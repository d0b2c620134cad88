// The mesh temporary file in the user's cache folder, written atomically and read only after
// its header, its exact length and every value have been checked.
#include "host/MeshTempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "PrivateFolders.h"
#include "ui/Messages.h"
#include "resources/StringIds.h"
#include "sdk/MeshTempFile.h"

namespace smudra {
namespace {

constexpr std::int32_t kFormatTag = kMeshTempFileTag;
constexpr std::int64_t kHeaderBytes = kMeshTempFileHeaderBytes;
constexpr std::int64_t kNodeBytes = kMeshTempFileNodeBytes;  // dx, dy as 32-bit floats
constexpr const char* kFallbackFileName = "Smudra.tmp";
constexpr std::int64_t kNodeSpacing = kMeshNodeSpacing;  // proxy pixels between nodes
// A temporary older than this was left by a run that ended without its rename.
constexpr std::time_t kStaleSeconds = 60 * 60;

// Closes a descriptor on every path.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && isAbsolute(entry->pw_dir))
        return entry->pw_dir;
    return "";
}

// The smudra folder in the cache folder, opened; -1 when it cannot be made safely. A new
// account has no cache folder yet, so writing (`create`) makes it; reading only looks. A
// cache folder that belongs to someone else is refused.
int openCacheFolder(bool create) {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    std::string cache;
    if (isAbsolute(cacheHome)) {
        cache = cacheHome;
    } else {
        std::string home = homeFolder();
        if (home.empty()) return -1;
        cache = home + "/.cache";
    }
    if (create && !privatefolders::makeFolders(cache)) return -1;
    FileDescriptor cacheFd{::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (cacheFd.fd < 0) return -1;
    struct stat info {};
    if (::fstat(cacheFd.fd, &info) != 0 || info.st_uid != ::geteuid()) return -1;
    // Others may read the cache folder the user made, never write to it.
    return privatefolders::openOwnFolder(cacheFd.fd, "smudra", create, 022);
}

// Whether `entry` is one of our temporary names for `name`: "." name "." followed by hex
// digits (dots allowed, as earlier versions put the process id there).
bool isTemporaryName(const char* entry, const std::string& name) {
    const std::size_t prefix = name.size() + 2;
    if (std::strlen(entry) <= prefix || entry[0] != '.' ||
        std::strncmp(entry + 1, name.c_str(), name.size()) != 0 || entry[prefix - 1] != '.')
        return false;
    for (const char* c = entry + prefix; *c != '\0'; ++c)
        if (std::strchr("0123456789abcdefABCDEF.", *c) == nullptr) return false;
    return true;
}

// Removes temporaries a crashed run left behind: our names only, regular files of the user,
// untouched for an hour (a younger one may belong to a run still writing).
void removeStaleTemporaries(int folder, const std::string& name) {
    int listFd = ::dup(folder);
    if (listFd < 0) return;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name, name)) continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            now - info.st_mtime > kStaleSeconds)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(listing);
}

// Creates a new temporary next to `name` (0600, never through a link); -1 on failure.
int createTemporary(int folder, const std::string& name, std::string& temporary) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        char suffix[2 * sizeof random + 1];
        for (std::size_t k = 0; k < sizeof random; ++k)
            std::snprintf(suffix + 2 * k, 3, "%02x", random[k]);
        temporary = "." + name + "." + suffix;
        int fd = ::openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Node count of a grid, or -1 when the dimensions are not a usable grid.
std::int64_t nodeCount(const MeshGridView& grid) {
    if (grid.gridWidth <= 0 || grid.gridHeight <= 0 || grid.nodes == nullptr) return -1;
    return static_cast<std::int64_t>(grid.gridWidth) * grid.gridHeight;
}

}  // namespace

std::string meshTempFolder() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (isAbsolute(cacheHome)) return std::string(cacheHome) + "/smudra";
    std::string home = homeFolder();
    return home.empty() ? "" : home + "/.cache/smudra";
}

std::string meshTempFileName() {
    // Only the last component of the configured path names the file; the folder is always the
    // user's own cache folder.
    std::string configured = loadText(kTextTempFilePath);
    std::size_t cut = configured.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? configured : configured.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return kFallbackFileName;
    return name;
}

bool writeMeshTempFile(const MeshGridView& grid) {
    try {
        std::int64_t nodes = nodeCount(grid);
        if (nodes < 0) return false;
        FileDescriptor folder{openCacheFolder(true)};
        if (folder.fd < 0) return false;
        std::string name = meshTempFileName();
        removeStaleTemporaries(folder.fd, name);
        std::string temporary;
        FileDescriptor file{createTemporary(folder.fd, name, temporary)};
        if (file.fd < 0) return false;
        const std::int32_t header[3] = {kFormatTag, grid.gridWidth, grid.gridHeight};
        bool written = writeAll(file.fd, header, sizeof header) &&
                       writeAll(file.fd, grid.nodes, static_cast<std::size_t>(nodes * kNodeBytes)) &&
                       ::fsync(file.fd) == 0;
        written = ::close(file.fd) == 0 && written;
        file.fd = -1;
        // The rename replaces whatever had the name, a symbolic link included, without
        // following it.
        if (!written || ::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
            ::unlinkat(folder.fd, temporary.c_str(), 0);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

MeshFileLoad readMeshTempFile(const MeshGridView& grid) {
    try {
        std::int64_t nodes = nodeCount(grid);
        if (nodes < 0 || grid.pictureWidth <= 0 || grid.pictureHeight <= 0)
            return MeshFileLoad::NotOpened;
        FileDescriptor folder{openCacheFolder(false)};
        if (folder.fd < 0) return MeshFileLoad::NotOpened;
        std::string name = meshTempFileName();
        FileDescriptor file{::openat(folder.fd, name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        if (file.fd < 0) return MeshFileLoad::NotOpened;
        struct stat info {};
        if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            return MeshFileLoad::NotOpened;

        // The length must be exactly that of this mesh's grid: nothing is read otherwise.
        if (static_cast<std::int64_t>(info.st_size) != kHeaderBytes + nodes * kNodeBytes)
            return MeshFileLoad::Rejected;
        std::int32_t header[3] = {};
        if (!readAll(file.fd, header, sizeof header) || header[0] != kFormatTag ||
            header[1] != grid.gridWidth || header[2] != grid.gridHeight)
            return MeshFileLoad::Rejected;
        std::size_t values = static_cast<std::size_t>(nodes) * 2;
        if (!readAll(file.fd, grid.nodes, values * sizeof(float))) return MeshFileLoad::Rejected;
        for (std::size_t k = 0; k < values; ++k)
            if (!std::isfinite(grid.nodes[k])) return MeshFileLoad::Rejected;
        for (std::int64_t n = 0; n < nodes; ++n) {
            const std::int64_t i = n % grid.gridWidth;
            const std::int64_t j = n / grid.gridWidth;
            if (!meshPositionPlausible(i * kNodeSpacing, grid.nodes[2 * n], grid.pictureWidth) ||
                !meshPositionPlausible(j * kNodeSpacing, grid.nodes[2 * n + 1], grid.pictureHeight))
                return MeshFileLoad::Rejected;
        }
        return MeshFileLoad::Loaded;
    } catch (...) {
        return MeshFileLoad::NotOpened;
    }
}

}  // namespace smudra
