// Regular files only, opened with O_NONBLOCK: opening a FIFO for reading would otherwise wait
// for a writer, and reading a device could never end.
#include "editor/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace smudra::editor {

int openRegularFile(const std::string& path, const std::string& what, std::string& error) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        const int why = errno;
        error = "cannot read " + what + (what.empty() ? "" : " ") + path + ": " + std::strerror(why);
        errno = why;
        return -1;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(descriptor);
        error = "cannot read " + what + (what.empty() ? "" : " ") + path + ": " +
                (folder ? "it is a folder" : "not a regular file");
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never block; clear the flag so nothing downstream sees EAGAIN.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

bool readRegularFile(const std::string& path, const std::string& what, size_t maxBytes,
                     std::string& bytes, std::string& error) {
    const int descriptor = openRegularFile(path, what, error);
    if (descriptor < 0) return false;
    bytes.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + what + " " + path + ": " + std::strerror(errno);
            ::close(descriptor);
            return false;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
        if (bytes.size() > maxBytes) {
            error = what + " " + path + " is too large";
            ::close(descriptor);
            errno = EFBIG;
            return false;
        }
    }
    ::close(descriptor);
    return true;
}

}  // namespace smudra::editor
