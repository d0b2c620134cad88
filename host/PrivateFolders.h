// The private folders the plug-in keeps in the user's cache (stored meshes, journals): made
// 0700 along the path, and opened only when they are the user's own and not a planted link.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace smudra::privatefolders {

// Makes every missing folder along the absolute `path`, each 0700 as the base-directory
// convention asks of a cache folder; a folder that is already there is left as it is.
inline bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        struct stat info {};
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST &&
            (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
            return false;
        if (slash == std::string::npos) return true;
    }
}

// Opens (with `create`, making it 0700 when missing) our own folder below `parent`; a link, a
// folder of someone else's, or one with any of `refusedModeBits` set is refused (-1).
inline int openOwnFolder(int parent, const char* name, bool create, mode_t refusedModeBits) {
    if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & refusedModeBits) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace smudra::privatefolders
