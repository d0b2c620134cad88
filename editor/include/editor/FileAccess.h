// Opening the files a user names (images, masks, sessions, settings, meshes) for reading: only
// regular files, opened without blocking, so a FIFO or a device is refused at once instead of
// hanging the command.
#pragma once

#include <cstddef>
#include <string>

namespace smudra::editor {

// Opens `path` read-only and accepts it only when it is a regular file. Returns the descriptor
// (close-on-exec, blocking again), or -1 with `error` naming `what` and the path and saying
// why. errno is ENOENT afterwards when the file does not exist, for callers to whom a missing
// file is normal.
int openRegularFile(const std::string& path, const std::string& what, std::string& error);

// Reads a whole regular file of at most `maxBytes` bytes into `bytes`.
bool readRegularFile(const std::string& path, const std::string& what, size_t maxBytes,
                     std::string& bytes, std::string& error);

}  // namespace smudra::editor
