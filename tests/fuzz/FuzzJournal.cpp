// The crash journal's reader with any bytes. The first input byte picks the key the run asks
// for: a small fixed one, or (bit 0) the one in the input's own header when its shape is small,
// so that matching headers are common and the records behind them get read; bit 1 mends every
// record's checksum first, so mutated payloads reach the step parser; the rest is the journal.
//   - only a Restored result carries a state, and it has exactly the key's shape, valid mask
//     flags and at least one replayed step;
//   - a Restored history steps back to the start and forward again to the same state;
//   - reading is deterministic.
#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "host/Journal.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

std::int32_t at32(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    std::uint32_t value = 0;
    if (size >= at + 4)
        for (int k = 0; k < 4; ++k) value |= static_cast<std::uint32_t>(bytes[at + k]) << (8 * k);
    return static_cast<std::int32_t>(value);
}

smudra::JournalKey keyFor(std::uint8_t choice, const std::uint8_t* journal, std::size_t size) {
    smudra::JournalKey key;
    key.filterRect = smudra::Rect{0, 0, 64, 48};
    key.gridWidth = 5;
    key.gridHeight = 4;
    key.maskWidth = 16;
    key.maskHeight = 12;
    // The header's payload starts after the 16-byte record header: contents, rectangle, shape.
    constexpr std::size_t kPayload = smudra::kJournalRecordHeaderBytes;
    if ((choice & 1) == 0 || size < kPayload + 64) return key;
    smudra::JournalKey stored;
    std::memcpy(stored.contents.data(), journal + kPayload, stored.contents.size());
    stored.filterRect = smudra::Rect{at32(journal, size, kPayload + 32), at32(journal, size, kPayload + 36),
                                     at32(journal, size, kPayload + 40), at32(journal, size, kPayload + 44)};
    stored.gridWidth = at32(journal, size, kPayload + 48);
    stored.gridHeight = at32(journal, size, kPayload + 52);
    stored.maskWidth = at32(journal, size, kPayload + 56);
    stored.maskHeight = at32(journal, size, kPayload + 60);
    const auto small = [](std::int32_t v, std::int32_t most) { return v >= 1 && v <= most; };
    if (small(stored.gridWidth, 64) && small(stored.gridHeight, 64) && small(stored.maskWidth, 256) &&
        small(stored.maskHeight, 256))
        return stored;
    return key;
}

// Rewrites the checksum of every record whose length fits in the bytes.
void mendChecksums(std::vector<std::uint8_t>& journal) {
    std::size_t at = 0;
    while (journal.size() - at >= smudra::kJournalRecordHeaderBytes) {
        const std::uint32_t length = static_cast<std::uint32_t>(at32(journal.data(), journal.size(), at + 8));
        if (length > journal.size() - at - smudra::kJournalRecordHeaderBytes) return;
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32(crc, journal.data() + at + 4, 8);
        crc = crc32(crc, journal.data() + at + smudra::kJournalRecordHeaderBytes, length);
        for (int k = 0; k < 4; ++k) journal[at + 12 + k] = static_cast<std::uint8_t>(crc >> (8 * k));
        at += smudra::kJournalRecordHeaderBytes + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 2) != 0) mendChecksums(bytes);
    const std::uint8_t* journal = bytes.data();
    const std::size_t length = bytes.size();
    const smudra::JournalKey key = keyFor(data[0], journal, length);

    smudra::JournalRestore restore = smudra::readJournal(std::span(journal, length), key);
    if (restore.result != smudra::JournalRead::Restored) {
        FUZZ_CHECK(restore.nodes.empty() && restore.mask.empty(), "a journal not restored gave a state");
        FUZZ_CHECK(restore.history.stepsBehind() == 0 && restore.history.stepsAhead() == 0,
                   "a journal not restored gave a history");
        return 0;
    }
    FUZZ_CHECK(restore.steps >= 1, "restored without a step");
    FUZZ_CHECK(restore.nodes.size() == 2 * static_cast<std::size_t>(key.gridWidth) * key.gridHeight,
               "the restored grid is not the key's shape");
    FUZZ_CHECK(restore.mask.size() == static_cast<std::size_t>(key.maskWidth) * key.maskHeight,
               "the restored mask is not the key's shape");
    for (std::uint8_t flag : {restore.flags.allFree, restore.flags.allFrozen, restore.flags.sameAsBase,
                              restore.flags.modified})
        FUZZ_CHECK(flag <= 1, "a restored mask flag is not 0 or 1");

    const smudra::JournalRestore again = smudra::readJournal(std::span(journal, length), key);
    FUZZ_CHECK(again.result == restore.result && again.nodes.size() == restore.nodes.size() &&
                   std::memcmp(again.nodes.data(), restore.nodes.data(), restore.nodes.size() * sizeof(float)) == 0 &&
                   again.mask == restore.mask && again.flags == restore.flags,
               "reading the same journal twice gave two states");

    // Every step read is whole: back to the start and forward again gives the same state.
    std::vector<float> nodes = restore.nodes;
    std::vector<std::uint8_t> mask = restore.mask;
    smudra::MaskFlags flags = restore.flags;
    const smudra::GridView grid{nodes.data(), key.gridWidth, key.gridHeight};
    const smudra::MaskState maskView{mask.data(), key.maskWidth, key.maskHeight, &flags};
    const std::size_t behind = restore.history.stepsBehind();
    for (std::size_t k = 0; k < behind; ++k)
        FUZZ_CHECK(restore.history.back(grid, maskView) != nullptr, "a restored step does not step back");
    for (std::size_t k = 0; k < behind; ++k)
        FUZZ_CHECK(restore.history.forward(grid, maskView) != nullptr, "a restored step does not step forward");
    FUZZ_CHECK(std::memcmp(nodes.data(), restore.nodes.data(), nodes.size() * sizeof(float)) == 0 &&
                   mask == restore.mask && flags == restore.flags,
               "back and forward through the restored steps did not return to the restored state");
    return 0;
}
