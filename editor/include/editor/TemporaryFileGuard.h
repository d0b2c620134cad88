// Removes a half-written temporary file when SIGINT, SIGTERM or SIGHUP ends the process while
// the file exists, so an interrupted save leaves no ".smudra-*" file behind.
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

}  // namespace smudra::editor
