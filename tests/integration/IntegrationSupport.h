// Helpers for the integration tests: scratch folders, RGB documents with a pattern that tells
// every pixel from its neighbours, the mesh temporary file, the expected result of a uniform
// whole-pixel shift, and running the smudra program.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/Document.h"

namespace smudra::integration {

// A fresh folder under the test temp directory, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Byte `band` of pixel (x, y) of the test pattern: no two neighbours share a byte in any band.
std::uint8_t patternByte(std::int32_t x, std::int32_t y, std::int32_t band);

// A width × height RGB document of the pattern: three targeted, writable, saved composite
// channels, the filter rectangle the whole image.
std::unique_ptr<editor::Document> patternDocument(std::int32_t width, std::int32_t height);

// The three composite planes, red, green, blue.
std::vector<std::vector<std::uint8_t>> compositePlanes(const editor::Document& document);

// The filter rectangle in image pixels, x, y, width, height.
struct Area {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// What an apply of a mesh displaced everywhere by (dx, dy) whole image pixels leaves: inside
// `filter`, pixel (x, y) shows the source at (x + dx, y + dy), taken at the nearest pixel of the
// filter rectangle where that lies outside it; outside `filter` the pixels stay.
std::vector<std::vector<std::uint8_t>> shiftedPlanes(const std::vector<std::vector<std::uint8_t>>& planes,
                                                     std::int32_t width, std::int32_t height, const Area& filter,
                                                     std::int32_t dx, std::int32_t dy);

// The mesh temporary file in `cacheHome` (what XDG_CACHE_HOME names): its folder is created
// private to the user, as the plug-in requires.
std::string meshFilePath(const std::string& cacheHome);
// Writes tag 1, the stated width and height and `nodeCount` nodes of (dx, dy) proxy pixels.
void writeMeshFile(const std::string& cacheHome, std::int32_t width, std::int32_t height,
                   std::int64_t nodeCount, float dx, float dy);
std::vector<std::uint8_t> fileBytes(const std::string& path);

// What a file of `nodeCount` nodes of (dx, dy) with that header holds, byte for byte.
std::vector<std::uint8_t> meshFileBytes(std::int32_t width, std::int32_t height, std::int64_t nodeCount,
                                        float dx, float dy);

// What the run keeps of a stored file of (dx, dy) on every node of a width × height grid
// over a proxy picture of pictureWidth × pictureHeight pixels: the guard pulls each node whose
// source position lies outside the picture to its edge (a node lying beyond the picture may
// stay at rest).
std::vector<std::uint8_t> guardedMeshFileBytes(std::int32_t width, std::int32_t height, float dx, float dy,
                                               std::int32_t pictureWidth, std::int32_t pictureHeight);

// Copies `from` into `into` over the `right` rightmost columns and the `top` top rows of
// `filter`: where the guard pulled the edge nodes of a uniformly shifted mesh inward, the
// picture is stretched rather than shifted, and those pixels are left out of a comparison.
void takeGuardedBorder(std::vector<std::vector<std::uint8_t>>& into,
                       const std::vector<std::vector<std::uint8_t>>& from, std::int32_t width,
                       const Area& filter, std::int32_t right, std::int32_t top);

struct CommandResult {
    int status = -1;
    std::string errors;  // what the program wrote to stderr
    std::string output;  // and to stdout
};

// Runs `program` with `arguments`; `environment` entries are added to (or replace) the test's
// own environment. The program's output is collected in files of `scratch`.
CommandResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const ScratchFolder& scratch);

// An X display of our own (Xvfb, 1280x800x24 unless told), for tests that run the filter's
// window on a real display. start() returns an empty string when the display is up, else why
// it is not; the server ends with stop() or with the test process.
class PrivateDisplay {
public:
    std::string start(const std::string& screen = "1280x800x24");
    void stop();
    const std::string& name() const { return name_; }

private:
    int pid_ = -1;
    std::string name_;
};

}  // namespace smudra::integration
