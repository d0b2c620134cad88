// The crash journal: every step of a session appended as it happens to a file in the user's
// cache, so that a run that dies (killed, crashed, power lost) can be taken up again on the same
// picture. The file is a run of checked records: a header naming the picture, the state the
// session started from, then steps and the moves back and forward through them.
//
// Record layout, little-endian: magic "SMJL", version (16 bits), type (16 bits), payload length
// (32 bits), CRC-32 of version, type, length and payload (zlib's crc32), then the payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Rect.h"
#include "mesh/History.h"

namespace smudra {

inline constexpr std::uint16_t kJournalVersion = 1;
inline constexpr std::size_t kJournalRecordHeaderBytes = 16;
// Far above any record a session writes (a whole 16384 × 16384 mask is 256 MiB): a longer
// length is damage, not a record, and is refused before anything is allocated for it.
inline constexpr std::uint32_t kJournalMaxPayload = std::uint32_t{1} << 30;

enum class JournalRecord : std::uint16_t {
    Header = 1,   // the key: which picture, rectangle and mesh shape the journal belongs to
    Base = 2,     // the whole grid and mask the session started from
    Step = 3,     // a serialized Step, done
    Back = 4,     // stepped back over the last done step
    Forward = 5,  // stepped forward over the next undone step
};

// Which run a journal belongs to: the picture's contents (a digest the run computes over the
// pixels it filters), the filter rectangle and the mesh's shape. A journal for another key is
// never restored, even under the same file name.
struct JournalKey {
    std::array<std::uint8_t, 32> contents{};
    Rect filterRect;
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    std::int32_t maskWidth = 0;
    std::int32_t maskHeight = 0;
    friend bool operator==(const JournalKey&, const JournalKey&) = default;
};

// One whole record, header and payload, ready to append.
std::vector<std::uint8_t> encodeJournalRecord(JournalRecord type, std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> encodeJournalHeader(const JournalKey& key);
// The whole state, packed.
std::vector<std::uint8_t> encodeJournalBase(const GridView& grid, const MaskState& mask);
std::vector<std::uint8_t> encodeJournalStep(const Step& step);

enum class JournalRead {
    Restored,  // the state at the last whole step is in the result
    Empty,     // no journal, or no whole step in it: nothing to offer
    Foreign,   // not a journal of ours, another version, or another picture, rectangle or shape
    Damaged,   // a whole record fails its check or does not replay
};

struct JournalRestore {
    JournalRead result = JournalRead::Empty;
    // The file ended inside a record (the run died while appending it, or zeros follow the last
    // whole one after a power loss); what came before it is restored.
    bool tornTail = false;
    std::size_t steps = 0;  // step records replayed
    std::vector<float> nodes;          // gridWidth × gridHeight (dx, dy), with Restored
    std::vector<std::uint8_t> mask;    // maskWidth × maskHeight, with Restored
    MaskFlags flags;
    History history{static_cast<std::size_t>(-1)};  // the steps, with the cursor where it was
    std::string reason;  // for Foreign and Damaged: what was wrong, for the message
};

// Replays a journal's bytes for `key`. Never throws and never reads outside `bytes`; each size
// is checked before use.
JournalRestore readJournal(std::span<const std::uint8_t> bytes, const JournalKey& key);

// The journal folder: $XDG_CACHE_HOME/smudra/journal (else ~/.cache/smudra/journal), made 0700
// with `create`. Returns an open descriptor, or -1 when it is missing or not safely ours (a
// link, someone else's, or writable by others).
int openJournalFolder(bool create);
// The file name of a key's journal: hex digits only, and ".journal".
std::string journalFileName(const JournalKey& key);
// Reads the key's journal from the folder: Empty when there is none. A file that is not a
// regular file of the user's is Foreign.
JournalRestore readJournalFile(const JournalKey& key);
// Removes the key's journal, if there is one.
void removeJournal(const JournalKey& key);

}  // namespace smudra
