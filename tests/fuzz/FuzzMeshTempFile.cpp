// The mesh temporary file as the plug-in reads it, with any content. The first input byte picks
// the grid the run expects (or takes it from the file's own header, so matching headers are
// common) and the picture it lies on; the rest is the file.
//   - a loaded grid holds finite values only, every node's source position inside the picture
//     or beyond it by less than the picture's size, and the file had exactly this grid's length;
//   - a file that is not opened leaves the grid as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/MeshTempFile.h"
#include "tests/fuzz/FuzzCheck.h"

namespace smudra {
// The module's text lookup, as far as the file's name needs it: text 556.
const char* loadText(std::uint32_t) { return "C:\\temp\\Smudra.tmp"; }
}  // namespace smudra

namespace {

std::string gFolder, gFile;

void removeFolder() {
    ::unlink(gFile.c_str());
    ::rmdir((gFolder + "/smudra").c_str());
    ::rmdir(gFolder.c_str());
}

// A private cache folder in memory-backed storage when there is one: every input is a write.
void prepare() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    gFolder = std::string(base) + "/smudra-fuzz-mesh-" + std::to_string(::getpid());
    ::mkdir(gFolder.c_str(), 0700);
    ::setenv("XDG_CACHE_HOME", gFolder.c_str(), 1);
    ::mkdir((gFolder + "/smudra").c_str(), 0700);
    gFile = gFolder + "/smudra/Smudra.tmp";
    std::atexit(removeFolder);
}

std::int32_t header(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    std::int32_t value = 0;
    if (size >= at + 4) std::memcpy(&value, bytes + at, 4);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (gFile.empty()) prepare();
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    const std::uint8_t* content = data + 1;
    const std::size_t length = size - 1;

    std::int32_t gridWidth = 1 + (choice >> 1 & 7), gridHeight = 1 + (choice >> 4 & 7);
    const std::int32_t storedWidth = header(content, length, 4), storedHeight = header(content, length, 8);
    if ((choice & 1) != 0 && storedWidth >= 1 && storedWidth <= 64 && storedHeight >= 1 && storedHeight <= 64) {
        gridWidth = storedWidth;
        gridHeight = storedHeight;
    }
    // Node (i, j) lies at pixel (4i, 4j): the last node on the picture's last pixel or a little
    // inside it.
    const std::int32_t slack = choice >> 7;
    const std::int32_t pictureWidth = 4 * (gridWidth - 1) + 1 + 3 * slack;
    const std::int32_t pictureHeight = 4 * (gridHeight - 1) + 1 + 3 * slack;

    {
        std::ofstream file(gFile, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(content), static_cast<std::streamsize>(length));
    }
    const std::size_t values = static_cast<std::size_t>(gridWidth) * gridHeight * 2;
    std::vector<float> nodes(values, 0.25f);
    smudra::MeshGridView grid;
    grid.gridWidth = gridWidth;
    grid.gridHeight = gridHeight;
    grid.nodes = nodes.data();
    grid.pictureWidth = pictureWidth;
    grid.pictureHeight = pictureHeight;

    switch (smudra::readMeshTempFile(grid)) {
    case smudra::MeshFileLoad::NotOpened:
        for (float value : nodes) FUZZ_CHECK(value == 0.25f, "a file not opened changed the grid");
        break;
    case smudra::MeshFileLoad::Rejected: break;  // the caller clears the grid
    case smudra::MeshFileLoad::Loaded: {
        FUZZ_CHECK(length == 12 + values * 4, "a grid was loaded from a file of another length");
        FUZZ_CHECK(header(content, length, 0) == 1, "a grid was loaded without the format tag");
        FUZZ_CHECK(storedWidth == gridWidth && storedHeight == gridHeight, "a grid of other dimensions was loaded");
        for (std::size_t k = 0; k < values; ++k) {
            FUZZ_CHECK(std::isfinite(nodes[k]), "a loaded node is not finite");
            const std::size_t n = k / 2;
            const bool horizontal = k % 2 == 0;
            const double node = 4.0 * static_cast<double>(horizontal ? n % gridWidth : n / gridWidth);
            const double position = node + nodes[k];
            const double side = horizontal ? pictureWidth : pictureHeight;
            FUZZ_CHECK(position >= -side && position < 2.0 * side, "a loaded node lies far outside the picture");
        }
        FUZZ_CHECK(std::memcmp(nodes.data(), content + 12, values * 4) == 0, "the loaded grid is not the file's");
        break;
    }
    }
    return 0;
}
