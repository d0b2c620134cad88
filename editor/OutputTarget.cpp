// The output rules: format by extension, bracketed save options, standard output, symbolic
// links written through, and the file-system checks that must pass before the filter runs.
#include "editor/OutputTarget.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <vips/vips8>

#include "editor/ImageIO.h"

namespace smudra::editor {

namespace {

// "a.png" gives ".", "/a.png" gives "/" and "out/a.png" gives "out".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The extension after the last dot of the last path component, or "" without one.
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot in a folder name does not count, so "v1.2/out" has no extension; "out." yields "",
    // which callers treat as no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

// The suffix tells libvips which saver to use; a value outside the four formats falls back to PNG.
const char* suffixFor(FileFormat format) {
    switch (format) {
    case FileFormat::Png: return ".png";
    case FileFormat::Jpeg: return ".jpg";
    case FileFormat::Tiff: return ".tif";
    case FileFormat::WebP: return ".webp";
    }
    return ".png";
}

// Saves a one-pixel picture with the options, so a misspelt option or a bad value is found
// now rather than after the filter ran.
bool trySaveOptions(FileFormat format, const std::string& options, std::string& error) {
    initImageLibrary();
    try {
        // A black 1 × 1 three-band 8-bit image, cheap to encode in any of the four formats.
        vips::VImage pixel = vips::VImage::black(1, 1, vips::VImage::option()->set("bands", 3))
                                 .cast(VIPS_FORMAT_UCHAR);
        void* buffer = nullptr;
        size_t size = 0;
        // libvips takes the options from the brackets after the suffix, as in ".jpg[Q=90]"; the
        // encoded bytes go to a buffer that is only freed.
        pixel.write_to_buffer((std::string(suffixFor(format)) + "[" + options + "]").c_str(),
                              &buffer, &size);
        g_free(buffer);
        return true;
    } catch (const vips::VError& failure) {
        // Clears the libvips error buffer, so this failure's text does not carry into later
        // messages.
        vips_error_clear();
        std::string message = failure.what();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        // Once trailing newlines are gone, inner ones become ';' so the message prints on one
        // line.
        for (char& c : message)
            if (c == '\n') c = ';';
        error = "the save options [" + options + "] do not work for " + formatName(format) +
                ": " + message;
        return false;
    }
}

// Whether a file written by this process can be given `existing`'s owner and group: root can
// give any; anyone else only their own user and a group they belong to.
bool canKeepOwner(const struct stat& existing) {
    const uid_t user = ::geteuid();
    // Root can give a file any owner and group.
    if (user == 0) return true;
    if (existing.st_uid != user) return false;
    // The effective group is tested on its own, because the supplementary list from getgroups may
    // not include it.
    if (existing.st_gid == ::getegid()) return true;
    // getgroups with size 0 only returns the count; the list is then fetched into a vector of that
    // size, and only the entries it reports are searched.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 && std::find(groups.begin(), groups.begin() + listed, existing.st_gid) != groups.begin() + listed;
}

}  // namespace

// Case-insensitive, so "JPEG", "Jpg" and "jpeg" all give FileFormat::Jpeg; `format` is left alone
// when the name is unknown.
bool formatForName(const std::string& name, FileFormat& format) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "png") format = FileFormat::Png;
    else if (lower == "jpg" || lower == "jpeg") format = FileFormat::Jpeg;
    else if (lower == "tif" || lower == "tiff") format = FileFormat::Tiff;
    else if (lower == "webp") format = FileFormat::WebP;
    else return false;
    return true;
}

// Fills `target` from the -o argument. It splits off save options and picks the format, and for a
// file it resolves links and checks the file and its folder, so a failure is reported before the
// filter runs. The save options are tried last, once the format is known.
bool prepareOutput(const std::string& argument, const std::string& formatName,
                   FileFormat inputFormat, OutputTarget& target, std::string& error) {
    // Reset, so no field from an earlier call survives a refusal.
    target = OutputTarget{};
    target.path = argument;
    // A trailing bracket holds save options: "out.jpg[Q=90]" gives path "out.jpg" and options
    // "Q=90". A '[' at the very start is not a split, so "[x]" stays a path.
    if (argument.size() > 2 && argument.back() == ']') {
        const size_t open = argument.rfind('[');
        if (open != std::string::npos && open > 0) {
            target.path = argument.substr(0, open);
            target.saveOptions = argument.substr(open + 1, argument.size() - open - 2);
        }
    }
    const std::string& path = target.path;
    if (path.empty()) {
        error = "no output file before the save options in " + argument;
        return false;
    }

    if (path == "-") {
        target.toStandardOutput = true;
        // Standard output has no extension, so --format decides, and otherwise the input's format.
        target.format = inputFormat;
        if (!formatName.empty() && !formatForName(formatName, target.format)) {
            error = "--format wants png, jpg, tif or webp, got " + formatName;
            return false;
        }
        // Otherwise the encoded picture bytes would go to the terminal.
        if (isatty(STDOUT_FILENO)) {
            error = "-o - writes the picture to standard output, which is a terminal here; "
                    "redirect it to a file or a pipe";
            return false;
        }
    } else {
        if (!formatName.empty()) {
            error = "--format is only for -o - (a file's extension names its format)";
            return false;
        }
        const std::string extension = extensionOf(path);
        // Without an extension the input's format is kept, so "out" written from a TIFF input is
        // TIFF.
        target.format = inputFormat;
        if (!extension.empty() && !formatForName(extension, target.format)) {
            error = "cannot write " + path + ": the editor writes .png, .jpg, .jpeg, .tif, " +
                    ".tiff and .webp files, not ." + extension;
            return false;
        }

        target.writePath = path;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            // Written through, as a shell redirection would: the link stays and its target
            // gets the picture.
            std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                                 &std::free);
            // realpath fails for a dangling link or a loop; errno is saved before the message is
            // built.
            if (resolved == nullptr) {
                const int why = errno;
                error = "cannot write " + path + ": " +
                        (why == ENOENT  ? std::string("it is a symbolic link to a missing file")
                         : why == ELOOP ? std::string("it is a loop of symbolic links")
                                        : "its symbolic link cannot be followed: " + std::string(std::strerror(why)));
                return false;
            }
            target.writePath = resolved.get();
        }
        // stat follows links and checks the resolved path when there is one; a missing file
        // (ENOENT) is fine, since it will be created.
        if (::stat(target.writePath.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                error = "cannot write " + path + ": it is a folder";
                return false;
            }
            if (!S_ISREG(info.st_mode)) {
                error = "cannot write " + path + ": not a regular file";
                return false;
            }
            // Marked read-only by its mode, which the saved file would keep.
            if ((info.st_mode & 0222) == 0 || ::access(target.writePath.c_str(), W_OK) != 0) {
                error = "cannot write " + path + ": the file is read-only";
                return false;
            }
            // The file is replaced by a new one, which must keep the old one's owner and group.
            if (!canKeepOwner(info)) {
                error = "cannot write " + path + ": it belongs to user " + std::to_string(info.st_uid) +
                        " and group " + std::to_string(info.st_gid) +
                        ", which its replacement could not keep; write to a new file instead";
                return false;
            }
        } else if (errno != ENOENT) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        // The folder of the file actually written, which is the link target's folder for a link;
        // writeFileAtomically puts its temporary file there and renames it, so writing and
        // entering must both be allowed.
        const std::string folder = folderOf(target.writePath);
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            error = "cannot write " + path + ": the folder " + folder + " does not exist";
            return false;
        }
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            error = "cannot write into the folder of " + path;
            return false;
        }
    }
    // Runs only when options were given, after the format is settled.
    if (!target.saveOptions.empty() && !trySaveOptions(target.format, target.saveOptions, error))
        return false;
    return true;
}

}  // namespace smudra::editor
