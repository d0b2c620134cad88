// The crash journal's records, their replay into the state at the last whole step, and the
// private folder in the user's cache that holds the journals.
#include "host/Journal.h"

#include "PrivateFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace smudra {
namespace {

// Every record begins with these four bytes. A first record without them makes the whole file
// foreign rather than damaged.
constexpr std::uint8_t kMagic[4] = {'S', 'M', 'J', 'L'};
// The header payload is 32 bytes for the contents key, then the filter rectangle's four 32-bit
// values and the grid and mask sizes' four, for 64 bytes in all.
constexpr std::size_t kHeaderPayloadBytes = 32 + 4 * 4 + 4 * 4;
constexpr const char* kFolderName = "journal";

// Little-endian: 0x1234 is written as 0x34, then 0x12.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Reads back what `putU16` wrote, low byte first.
std::uint16_t getU16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

std::uint32_t getU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Reinterprets the bits as signed, so 0xFFFFFFFF reads back as -1 and negative rectangle values
// survive the round trip.
std::int32_t getI32(const std::uint8_t* at) { return static_cast<std::int32_t>(getU32(at)); }

// The checksum covers everything after the magic but the checksum itself: version, type,
// length and payload.
std::uint32_t recordChecksum(const std::uint8_t* versionTypeLength, std::span<const std::uint8_t> payload) {
    // zlib's starting CRC value, obtained by the null-buffer call.
    uLong crc = crc32(0L, Z_NULL, 0);
    // These 8 bytes are the version (2), the type (2) and the length (4). The magic lies before
    // them and the checksum comes right after them.
    crc = crc32(crc, versionTypeLength, 8);
    // zlib takes lengths as uInt; a payload is at most kJournalMaxPayload, which fits.
    if (!payload.empty()) crc = crc32(crc, payload.data(), static_cast<uInt>(payload.size()));
    return static_cast<std::uint32_t>(crc);
}

// Accepts only a payload of exactly the header's size. Fields are read in the order
// `encodeJournalHeader` writes them, all at fixed offsets.
std::optional<JournalKey> parseHeader(std::span<const std::uint8_t> payload) {
    if (payload.size() != kHeaderPayloadBytes) return std::nullopt;
    JournalKey key;
    std::copy_n(payload.begin(), key.contents.size(), key.contents.begin());
    const std::uint8_t* at = payload.data() + key.contents.size();
    key.filterRect = Rect{getI32(at), getI32(at + 4), getI32(at + 8), getI32(at + 12)};
    key.gridWidth = getI32(at + 16);
    key.gridHeight = getI32(at + 20);
    key.maskWidth = getI32(at + 24);
    key.maskHeight = getI32(at + 28);
    return key;
}

// The base state into the result's arrays, which already have the key's shape.
bool parseBase(std::span<const std::uint8_t> payload, JournalRestore& into) {
    // Each of the four flag bytes must be 0 or 1. Any other value marks the record unreadable.
    if (payload.size() < 4) return false;
    for (std::size_t k = 0; k < 4; ++k)
        if (payload[k] > 1) return false;
    into.flags = MaskFlags{payload[0], payload[1], payload[2], payload[3]};
    std::size_t at = 4;
    // Computed in 64 bits so that a large grid cannot wrap the byte count before `readFrom` checks
    // it against the payload.
    const auto nodeBytes = static_cast<std::uint64_t>(into.nodes.size()) * sizeof(float);
    std::optional<PackedBytes> grid = PackedBytes::readFrom(payload, at, nodeBytes);
    if (!grid) return false;
    std::optional<PackedBytes> mask = PackedBytes::readFrom(payload, at, into.mask.size());
    // The grid and mask blocks must use up the payload exactly. Trailing bytes reject the record.
    if (!mask || at != payload.size()) return false;
    return grid->unpack(std::span(reinterpret_cast<std::uint8_t*>(into.nodes.data()), nodeBytes), sizeof(float)) &&
           mask->unpack(into.mask);
}

// A result that carries only the verdict and its reason, with every array left empty.
JournalRestore refuse(JournalRead result, std::string reason) {
    JournalRestore restore;
    restore.result = result;
    restore.reason = std::move(reason);
    return restore;
}

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Tries `XDG_CACHE_HOME`, then `HOME` with `/.cache`, then the password entry's home with
// `/.cache`, skipping any value that is not an absolute path. The empty string means no folder,
// and `openJournalFolder` then gives -1.
std::string cacheFolder() {
    if (const char* cacheHome = std::getenv("XDG_CACHE_HOME"); isAbsolute(cacheHome)) return cacheHome;
    if (const char* home = std::getenv("HOME"); isAbsolute(home)) return std::string(home) + "/.cache";
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && isAbsolute(entry->pw_dir))
        return std::string(entry->pw_dir) + "/.cache";
    return "";
}

}  // namespace

// The layout is magic at offset 0, version at 4, type at 6, payload length at 8, checksum at 12,
// then the payload.
std::vector<std::uint8_t> encodeJournalRecord(JournalRecord type, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> record(kMagic, kMagic + 4);
    record.reserve(kJournalRecordHeaderBytes + payload.size());
    putU16(record, kJournalVersion);
    putU16(record, static_cast<std::uint16_t>(type));
    putU32(record, static_cast<std::uint32_t>(payload.size()));
    // Computed over the 8 bytes already pushed after the magic, before the checksum's own slot is
    // appended.
    putU32(record, recordChecksum(record.data() + 4, payload));
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

std::vector<std::uint8_t> encodeJournalHeader(const JournalKey& key) {
    std::vector<std::uint8_t> payload(key.contents.begin(), key.contents.end());
    for (std::int32_t v : {key.filterRect.x, key.filterRect.y, key.filterRect.width, key.filterRect.height,
                           key.gridWidth, key.gridHeight, key.maskWidth, key.maskHeight})
        putU32(payload, static_cast<std::uint32_t>(v));
    return encodeJournalRecord(JournalRecord::Header, payload);
}

// A mask without flags is written with all four flags zero. There are two floats per grid node,
// and they are packed with the float's size as the element size, matching how `parseBase` unpacks
// them.
std::vector<std::uint8_t> encodeJournalBase(const GridView& grid, const MaskState& mask) {
    const MaskFlags flags = mask.flags != nullptr ? *mask.flags : MaskFlags{};
    std::vector<std::uint8_t> payload{flags.allFree, flags.allFrozen, flags.sameAsBase, flags.modified};
    const std::size_t nodeBytes = 2 * sizeof(float) * static_cast<std::size_t>(grid.gridWidth) * grid.gridHeight;
    PackedBytes::pack(std::span(reinterpret_cast<const std::uint8_t*>(grid.nodes), nodeBytes), sizeof(float))
        .appendTo(payload);
    PackedBytes::pack(std::span<const std::uint8_t>(mask.bytes, static_cast<std::size_t>(mask.width) * mask.height))
        .appendTo(payload);
    return encodeJournalRecord(JournalRecord::Base, payload);
}

// The step serializes itself. This function only frames the payload as a step record.
std::vector<std::uint8_t> encodeJournalStep(const Step& step) {
    std::vector<std::uint8_t> payload;
    step.serialize(payload);
    return encodeJournalRecord(JournalRecord::Step, payload);
}

// Replays the records in order. The first must be a header equal to `key`. Exactly one base record
// follows, then steps, step-backs and step-forwards, each checked against the state replayed so
// far. Any record that fails to read refuses the whole journal. A cut tail ends the replay with
// the state reached so far.
JournalRestore readJournal(std::span<const std::uint8_t> bytes, const JournalKey& key) {
    JournalRestore restore;
    bool sawBase = false;
    std::size_t at = 0;
    for (std::size_t index = 0; at < bytes.size(); ++index) {
        const std::span<const std::uint8_t> rest = bytes.subspan(at);
        // A run killed while appending leaves a cut record; a power loss may leave zeros after
        // the last whole one. Either way the steps before it stand.
        if (rest.size() < kJournalRecordHeaderBytes ||
            std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; })) {
            // Only a first record is checked for the magic here. A short first record that starts
            // with other nonzero bytes is foreign, not torn.
            if (index == 0 && std::memcmp(rest.data(), kMagic, std::min<std::size_t>(rest.size(), 4)) != 0 &&
                rest[0] != 0)
                return refuse(JournalRead::Foreign, "not a journal of this filter");
            restore.tornTail = true;
            break;
        }
        if (std::memcmp(rest.data(), kMagic, 4) != 0) {
            if (index == 0) return refuse(JournalRead::Foreign, "not a journal of this filter");
            return refuse(JournalRead::Damaged, "record " + std::to_string(index) + " does not start a record");
        }
        const std::uint16_t version = getU16(rest.data() + 4);
        if (version != kJournalVersion) {
            if (index == 0) return refuse(JournalRead::Foreign, "written by another version of the filter");
            return refuse(JournalRead::Damaged, "record " + std::to_string(index) + " has another version");
        }
        const auto type = static_cast<JournalRecord>(getU16(rest.data() + 6));
        const std::uint32_t length = getU32(rest.data() + 8);
        if (length > kJournalMaxPayload)
            return refuse(JournalRead::Damaged, "record " + std::to_string(index) + " is impossibly long");
        // The subtraction cannot wrap: the check above ensured the rest holds at least a whole
        // record header.
        if (length > rest.size() - kJournalRecordHeaderBytes) {
            restore.tornTail = true;
            break;
        }
        const std::span<const std::uint8_t> payload = rest.subspan(kJournalRecordHeaderBytes, length);
        if (recordChecksum(rest.data() + 4, payload) != getU32(rest.data() + 12))
            return refuse(JournalRead::Damaged, "record " + std::to_string(index) + " fails its checksum");

        const std::string which = "record " + std::to_string(index);
        if (index == 0) {
            if (type != JournalRecord::Header) return refuse(JournalRead::Damaged, which + ": the header is missing");
            const std::optional<JournalKey> stored = parseHeader(payload);
            if (!stored) return refuse(JournalRead::Damaged, which + ": the header is malformed");
            if (!(*stored == key)) return refuse(JournalRead::Foreign, "kept for another picture or filter area");
            // Sized from the key before the base record fills them: nodes start at zero and the
            // mask at 255.
            restore.nodes.assign(2 * static_cast<std::size_t>(key.gridWidth) * key.gridHeight, 0.0f);
            restore.mask.assign(static_cast<std::size_t>(key.maskWidth) * key.maskHeight, 255);
        } else if (type == JournalRecord::Base) {
            // A second base record counts as damage, as does one that fails to parse.
            if (sawBase || !parseBase(payload, restore))
                return refuse(JournalRead::Damaged, which + ": the starting state does not read");
            sawBase = true;
        } else {
            if (!sawBase) return refuse(JournalRead::Damaged, which + ": a step before the starting state");
            const GridView grid{restore.nodes.data(), key.gridWidth, key.gridHeight};
            const MaskState mask{restore.mask.data(), key.maskWidth, key.maskHeight, &restore.flags};
            switch (type) {
            case JournalRecord::Step: {
                std::optional<Step> step = Step::parse(payload, key.gridWidth, key.gridHeight, key.maskWidth,
                                                       key.maskHeight);
                // A step taken from another state (a record copied, moved or left out) would
                // replay into a state the session never had.
                if (step && !step->matches(Step::Side::Before, grid, mask))
                    return refuse(JournalRead::Damaged, which + ": the step does not follow the one before");
                // The step is pushed onto the history only after it has applied, so the history
                // holds exactly the steps replayed into the arrays.
                if (!step || !step->apply(Step::Side::After, grid, mask))
                    return refuse(JournalRead::Damaged, which + ": the step does not read");
                restore.history.push(std::move(*step));
                ++restore.steps;
                break;
            }
            // A step back must have an empty payload and must find a step in the history to undo
            // on the replayed state. A step forward mirrors this with the redo side.
            case JournalRecord::Back:
                if (!payload.empty() || restore.history.back(grid, mask) == nullptr)
                    return refuse(JournalRead::Damaged, which + ": a step back with no step to undo");
                break;
            case JournalRecord::Forward:
                if (!payload.empty() || restore.history.forward(grid, mask) == nullptr)
                    return refuse(JournalRead::Damaged, which + ": a step forward with no step to redo");
                break;
            default: return refuse(JournalRead::Damaged, which + ": of an unknown kind");
            }
        }
        // Moves past the 16-byte record header and the payload to the next record.
        at += kJournalRecordHeaderBytes + length;
    }
    // With no base, or a base but no step, there is nothing to restore. The result is reset to its
    // empty default, and only the torn-tail mark is kept.
    if (!sawBase || restore.steps == 0) {
        const bool torn = restore.tornTail;
        restore = JournalRestore{};
        restore.tornTail = torn;
        return restore;
    }
    restore.result = JournalRead::Restored;
    return restore;
}

// Returns a descriptor to the journal folder, which the caller must close, or -1. With `create`,
// missing folders under the cache are made. The cache folder must belong to the effective user.
// The two folders below it are opened through `openOwnFolder`.
int openJournalFolder(bool create) {
    const std::string cache = cacheFolder();
    if (cache.empty() || (create && !privatefolders::makeFolders(cache))) return -1;
    const int cacheFd = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cacheFd < 0) return -1;
    // The cache folder is the user's and may well be a link to another disk; ours below it never are.
    struct stat info {};
    int journalFd = -1;
    if (::fstat(cacheFd, &info) == 0 && info.st_uid == ::geteuid()) {
        if (const int smudraFd = privatefolders::openOwnFolder(cacheFd, "smudra", create, 077); smudraFd >= 0) {
            journalFd = privatefolders::openOwnFolder(smudraFd, kFolderName, create, 077);
            ::close(smudraFd);
        }
    }
    ::close(cacheFd);
    return journalFd;
}

// The name is the contents key in hex, a dash, then each of the filter rectangle's four values as
// 8 big-endian hex digits. For example, x = 1 gives `00000001` and x = -1 gives `ffffffff`.
std::string journalFileName(const JournalKey& key) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    const auto hex = [&](std::uint8_t b) {
        name.push_back(kHex[b >> 4]);
        name.push_back(kHex[b & 15]);
    };
    for (std::uint8_t b : key.contents) hex(b);
    name.push_back('-');
    for (std::int32_t v : {key.filterRect.x, key.filterRect.y, key.filterRect.width, key.filterRect.height})
        for (int shift = 24; shift >= 0; shift -= 8) hex(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> shift));
    return name + ".journal";
}

// A missing folder or file yields the empty result, meaning nothing to restore. Any other open
// failure, including a symbolic link refused by `O_NOFOLLOW`, is reported as foreign.
JournalRestore readJournalFile(const JournalKey& key) {
    const int folder = openJournalFolder(false);
    if (folder < 0) return JournalRestore{};
    const int fd = ::openat(folder, journalFileName(key).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // Saved before `close`, which may overwrite `errno`.
    const int openError = errno;
    ::close(folder);
    if (fd < 0) {
        if (openError == ENOENT) return JournalRestore{};
        return refuse(JournalRead::Foreign, "the journal cannot be opened safely");
    }
    struct stat info {};
    std::vector<std::uint8_t> bytes;
    bool readWhole = false;
    // Reads only a regular file owned by the effective user and at most four times the largest
    // payload.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_size >= 0 &&
        static_cast<std::uint64_t>(info.st_size) <= std::uint64_t{4} * kJournalMaxPayload) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // A read error or end of file stops the loop. The bytes read so far are still parsed,
            // and a short file then reads as a torn tail.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        readWhole = true;
    }
    ::close(fd);
    if (!readWhole) return refuse(JournalRead::Foreign, "the journal is not a file of this user's");
    return readJournal(bytes, key);
}

// Failures, including a missing file, are ignored.
void removeJournal(const JournalKey& key) {
    const int folder = openJournalFolder(false);
    if (folder < 0) return;
    ::unlinkat(folder, journalFileName(key).c_str(), 0);
    ::close(folder);
}

}  // namespace smudra
