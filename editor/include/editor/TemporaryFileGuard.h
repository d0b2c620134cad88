// Removes a half-written temporary file, and the run's private mesh folder, when SIGINT,
// SIGTERM or SIGHUP ends the process while they exist, so an interrupted run leaves neither
// a ".smudra-*" file nor a "smudra-mesh-*" folder behind.
#pragma once

#include <string>

namespace smudra::editor {

// While an instance lives, those signals first remove `path` and then end the process as they
// would have (a signal the process ignores stays ignored). One guard at a time.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(const std::string& path);
    ~TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    // The file was renamed into place or removed: there is nothing left to clean up.
    void release();
};

// The same for a folder and what it holds (files, and folders of files), removed when one of
// those signals ends the process while the guard lives. One folder guard at a time; it may
// enclose a file guard.
class TemporaryFolderGuard {
public:
    explicit TemporaryFolderGuard(const std::string& path);
    ~TemporaryFolderGuard();
    TemporaryFolderGuard(const TemporaryFolderGuard&) = delete;
    TemporaryFolderGuard& operator=(const TemporaryFolderGuard&) = delete;
};

}  // namespace smudra::editor
