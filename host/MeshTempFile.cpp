// The mesh temporary file in the user's cache folder, written atomically and read only after
// its header, its exact length and every value have been checked.
#include "host/MeshTempFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "module/Messages.h"
#include "resources/StringIds.h"

namespace smudra {
namespace {

constexpr std::int32_t kFormatTag = 1;
constexpr std::int64_t kHeaderBytes = 12;
constexpr std::int64_t kNodeBytes = 8;  // dx, dy as 32-bit floats
constexpr const char* kFallbackFileName = "Smudra.tmp";
constexpr std::int64_t kNodeSpacing = 4;  // proxy pixels between neighbouring nodes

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

// Opens (creating when missing, 0700) one folder below `parent`, refusing a symbolic link, a
// folder of another user and one that others may write to.
int openPrivateFolder(int parent, const char* name, bool mustBePrivate) {
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
        (mustBePrivate && (info.st_mode & 022) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The cache folder, opened; -1 when it cannot be made safely.
int openCacheFolder() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    std::string base;
    const char* cacheName = nullptr;
    if (isAbsolute(cacheHome)) {
        base = cacheHome;
    } else {
        base = homeFolder();
        cacheName = ".cache";
    }
    if (base.empty()) return -1;
    FileDescriptor baseFd{::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (baseFd.fd < 0) return -1;
    if (cacheName == nullptr) return openPrivateFolder(baseFd.fd, "smudra", true);
    FileDescriptor cacheFd{openPrivateFolder(baseFd.fd, cacheName, false)};
    if (cacheFd.fd < 0) return -1;
    return openPrivateFolder(cacheFd.fd, "smudra", true);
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

// Whether a source position lies no further than one picture size beyond [0, size − 1]. A
// stored mesh that strays further was not written by a dab (the guard keeps them inside) and
// is treated as damaged; nearer ones are pulled in by the guard after loading.
bool plausiblePosition(std::int64_t nodePixel, float displacement, std::int32_t size) {
    const double position = static_cast<double>(nodePixel) + static_cast<double>(displacement);
    return position >= -static_cast<double>(size) && position <= 2.0 * size - 1.0;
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
        FileDescriptor folder{openCacheFolder()};
        if (folder.fd < 0) return false;
        std::string name = meshTempFileName();
        std::string temporary;
        FileDescriptor file;
        for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
            temporary = "." + name + "." + std::to_string(::getpid()) + "." +
                        std::to_string(std::rand() & 0xFFFFFF);
            file.fd = ::openat(folder.fd, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (file.fd < 0 && errno != EEXIST) return false;
        }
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
        FileDescriptor folder{openCacheFolder()};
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
            if (!plausiblePosition(i * kNodeSpacing, grid.nodes[2 * n], grid.pictureWidth) ||
                !plausiblePosition(j * kNodeSpacing, grid.nodes[2 * n + 1], grid.pictureHeight))
                return MeshFileLoad::Rejected;
        }
        return MeshFileLoad::Loaded;
    } catch (...) {
        return MeshFileLoad::NotOpened;
    }
}

}  // namespace smudra
