// The handler runs inside a signal: it uses only fixed buffers, unlink, rmdir, directory reads
// through the system call and the default action.
#include "editor/TemporaryFileGuard.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace smudra::editor {

namespace {

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

// What one guard removes, and the handlers it replaced.
struct Slot {
    char path[PATH_MAX];
    volatile std::sig_atomic_t armed = 0;
    struct sigaction previous[kSignalCount];
    bool installed[kSignalCount];
};

Slot gFile;
Slot gFolder;

// The entries of the open folder `folder`, through the system call (readdir may allocate).
template <typename Visit>
void forEachEntry(int folder, Visit visit) {
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (got <= 0) return;
        for (long at = 0; at < got;) {
            struct Entry {
                ino64_t inode;
                off64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            at += entry->length;
            if (std::strcmp(entry->name, ".") != 0 && std::strcmp(entry->name, "..") != 0)
                visit(entry->name, entry->type);
        }
    }
}

// Removes a folder two levels deep at most: the hand-off folder holds one folder of files.
void removeFolder(int parent, const char* name, int depth) {
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        forEachEntry(folder, [&](const char* entry, unsigned char type) {
            if (type == DT_DIR && depth > 0) removeFolder(folder, entry, depth - 1);
            else ::unlinkat(folder, entry, 0);
        });
        ::close(folder);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void onSignal(int number) {
    if (gFile.armed) ::unlink(gFile.path);
    gFile.armed = 0;
    if (gFolder.armed) removeFolder(AT_FDCWD, gFolder.path, 1);
    gFolder.armed = 0;
    std::signal(number, SIG_DFL);
    std::raise(number);
}

bool arm(Slot& slot, const std::string& path) {
    if (path.size() >= sizeof slot.path) return false;  // no such path was created either
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        slot.installed[i] = false;
        struct sigaction current {};
        if (sigaction(kGuardedSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        slot.installed[i] = sigaction(kGuardedSignals[i], &action, &slot.previous[i]) == 0;
    }
    slot.armed = 1;
    return true;
}

void disarm(Slot& slot) {
    slot.armed = 0;
    for (int i = 0; i < kSignalCount; ++i)
        if (slot.installed[i]) sigaction(kGuardedSignals[i], &slot.previous[i], nullptr);
    for (bool& installed : slot.installed) installed = false;
}

}  // namespace

TemporaryFileGuard::TemporaryFileGuard(const std::string& path) { arm(gFile, path); }

TemporaryFileGuard::~TemporaryFileGuard() { disarm(gFile); }

void TemporaryFileGuard::release() { gFile.armed = 0; }

TemporaryFolderGuard::TemporaryFolderGuard(const std::string& path) { arm(gFolder, path); }

TemporaryFolderGuard::~TemporaryFolderGuard() { disarm(gFolder); }

}  // namespace smudra::editor
