// Reading and writing named mesh files; nothing of a file is used before all of it is checked.
#include "editor/MeshFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "editor/FileAccess.h"
#include "editor/ImageIO.h"

namespace smudra::editor {

namespace {

// Every mesh file begins with these eight bytes; readMeshFile refuses a file whose opening
// differs.
constexpr char kSignature[8] = {'S', 'M', 'U', 'D', 'M', 'E', 'S', 'H'};
// Signature (8 bytes), then version at offset 8, width at 12, height at 16 and payload checksum at
// 20, each a 4-byte word: 24 bytes before the nodes.
constexpr size_t kHeaderBytes = 24;

static_assert(sizeof(float) == 4, "nodes are stored as 32-bit floats");

// Appends the value least significant byte first, so 0x01020304 becomes 04 03 02 01 and a file
// reads the same on machines of either byte order.
void putWord(std::string& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Inverse of putWord: it walks from bytes[at + 3] down to bytes[at], so bytes[at] ends least
// significant. The caller must make sure four bytes exist from `at`.
uint32_t getWord(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// Reads exactly `size` bytes; false on an error or an early end.
bool readExactly(int descriptor, char* into, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(descriptor, into, size);
        // An interrupted read is retried, not taken as a failure.
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes means the file ended before `size` bytes came.
        if (got <= 0) return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// Table-driven reflected 32-bit cyclic redundancy check: the register starts all ones, each byte
// picks a table entry by the low eight bits of register XOR byte, and the result is inverted.
// Writer and reader apply it to the node payload only.
uint32_t meshChecksum(const void* bytes, size_t size) {
    // The 256-entry table is built once, at the first call; a function-local static is initialised
    // thread-safely.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    const auto* cursor = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ cursor[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool writeMeshFile(const std::string& path, const MeshGrid& grid, std::string& error) {
    // Each node holds two floats, dx and dy, so a 3 × 2 grid needs 12 values and 48 payload bytes.
    const size_t nodeCount = static_cast<size_t>(grid.gridWidth) * static_cast<size_t>(grid.gridHeight);
    // Checked before the sides are cast to uint32_t, so a negative side is never written as a huge
    // one.
    if (grid.gridWidth < 1 || grid.gridHeight < 1 || grid.nodes.size() != nodeCount * 2) {
        error = "internal error: a mesh of " + std::to_string(grid.nodes.size()) + " values for a " +
                std::to_string(grid.gridWidth) + " x " + std::to_string(grid.gridHeight) + " grid";
        return false;
    }
    std::string payload;
    payload.reserve(nodeCount * 8);
    // Each float's bit pattern is copied into a word and stored little-endian, the form
    // readMeshFile decodes.
    for (float value : grid.nodes) {
        uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        putWord(payload, word);
    }
    std::string bytes(kSignature, sizeof kSignature);
    putWord(bytes, kMeshFileVersion);
    putWord(bytes, static_cast<uint32_t>(grid.gridWidth));
    putWord(bytes, static_cast<uint32_t>(grid.gridHeight));
    // The checksum covers only the payload; the header fields are checked by value when read.
    putWord(bytes, meshChecksum(payload.data(), payload.size()));
    bytes += payload;
    // writeFileAtomically writes a temporary file in the same folder and renames it, so the mesh
    // file appears complete or not at all.
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

bool readMeshFile(const std::string& path, MeshGrid& grid, std::string& error, const MeshGridBound& largest,
                  bool* unfit) {
    // Cleared first, so a caller sees true only for a sound file whose grid is too large for this
    // picture, never for damage.
    if (unfit != nullptr) *unfit = false;
    const int descriptor = openRegularFile(path, "mesh file", error);
    if (descriptor < 0) return false;
    // Closes the descriptor on every return path below.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    const std::string named = "mesh file " + path;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        error = "cannot read " + named + ": " + std::strerror(errno);
        return false;
    }
    // The length from fstat lets the stated grid be checked against the file's size before the
    // payload is read or allocated.
    const auto fileBytes = static_cast<uint64_t>(info.st_size);
    // The header first: nothing more is read until it states a grid this picture can use.
    std::string bytes(kHeaderBytes, '\0');
    // A file shorter than the header fails here without a read being attempted.
    if (fileBytes < kHeaderBytes || !readExactly(descriptor, bytes.data(), kHeaderBytes) ||
        std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
        error = named + " is not a smudra mesh file";
        return false;
    }
    const uint32_t version = getWord(bytes, 8);
    if (version != kMeshFileVersion) {
        error = named + " has format version " + std::to_string(version) + "; this smudra reads version " +
                std::to_string(kMeshFileVersion);
        return false;
    }
    // A stored value of 2^31 or more turns negative in the cast and is refused by the `< 1` test
    // below.
    const auto width = static_cast<int32_t>(getWord(bytes, 12));
    const auto height = static_cast<int32_t>(getWord(bytes, 16));
    // Bounding each side first also bounds width × height × 8 before it is computed and allocated.
    if (width < 1 || height < 1 || width > kMaxMeshGridSide || height > kMaxMeshGridSide) {
        error = named + " states a grid of " + std::to_string(width) + " x " + std::to_string(height) + " nodes";
        return false;
    }
    // The file may be sound but too large for this picture; only this refusal sets *unfit.
    if (width > largest.width || height > largest.height) {
        if (unfit != nullptr) *unfit = true;
        error = "the mesh in " + path + " is a " + std::to_string(width) + " x " + std::to_string(height) +
                " grid, but this picture's preview takes at most " + std::to_string(largest.width) + " x " +
                std::to_string(largest.height);
        return false;
    }
    // Eight bytes per node: a 3 × 2 grid gives 48, so its file must be exactly 24 + 48 = 72 bytes.
    const size_t nodeBytes = size_t(width) * size_t(height) * 8;
    if (fileBytes != kHeaderBytes + nodeBytes) {
        error = named + " is damaged: " + std::to_string(fileBytes) + " bytes where a " +
                std::to_string(width) + " x " + std::to_string(height) + " grid takes " +
                std::to_string(kHeaderBytes + nodeBytes);
        return false;
    }
    bytes.resize(kHeaderBytes + nodeBytes);
    // Fails if the file shrank after fstat.
    if (!readExactly(descriptor, bytes.data() + kHeaderBytes, nodeBytes)) {
        error = named + " is damaged: it changed or ended while it was read";
        return false;
    }
    // Compared with the word stored at offset 20.
    if (meshChecksum(bytes.data() + kHeaderBytes, nodeBytes) != getWord(bytes, 20)) {
        error = named + " is damaged: its checksum does not match";
        return false;
    }
    // Decoded into a local grid, so `grid` is left untouched by any refusal and is moved in only
    // after every value passes.
    MeshGrid read;
    read.gridWidth = width;
    read.gridHeight = height;
    read.nodes.resize(size_t(width) * size_t(height) * 2);
    for (size_t i = 0; i < read.nodes.size(); ++i) {
        const uint32_t word = getWord(bytes, kHeaderBytes + i * 4);
        std::memcpy(&read.nodes[i], &word, sizeof word);
        // NaN and infinities are refused; the error names node i / 2, since each node owns two
        // consecutive values.
        if (!std::isfinite(read.nodes[i])) {
            error = named + " is damaged: node " + std::to_string(i / 2) + " is not a finite number";
            return false;
        }
    }
    grid = std::move(read);
    return true;
}

}  // namespace smudra::editor
