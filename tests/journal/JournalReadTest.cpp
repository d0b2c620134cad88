// Replaying a journal's bytes: a whole journal gives the session's last state and its history,
// a journal cut anywhere gives the state at its last whole record, and damaged or foreign bytes
// are refused by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "JournalSession.h"

namespace smudra::journaltest {
namespace {

// The script in play() makes eight strokes, so there are eight step records. Its two backs and one
// forward are records but not steps. stroke(5) drops the step ahead and nothing is undone after
// it, so the restored history has nothing ahead.
TEST(JournalRead, WholeJournalRestoresTheLastStateAndTheHistory) {
    Session session;
    session.play();
    JournalRestore restore = readJournal(session.bytes, sessionKey());
    ASSERT_EQ(restore.result, JournalRead::Restored) << restore.reason;
    EXPECT_FALSE(restore.tornTail);
    EXPECT_EQ(restore.steps, 8u);
    EXPECT_TRUE(session.current.sameAs(restore));
    EXPECT_EQ(restore.history.stepsBehind(), session.live.stepsBehind());
    EXPECT_EQ(restore.history.stepsAhead(), 0u);

    // The restored history steps back through the same states as the live one, to the start.
    State restored;
    // The restored state is built from the restore's vectors so that history.back has grid and
    // mask views it can rewrite in place, as the live history rewrites session.current.
    restored.nodes = restore.nodes;
    restored.mask = restore.mask;
    restored.flags = restore.flags;
    // Each pass undoes one live step and one restored step, then compares the two states. The loop
    // ends when the live history returns nullptr because it has nothing left to undo.
    while (session.live.back(session.current.grid(), session.current.maskView()) != nullptr) {
        ASSERT_NE(restore.history.back(restored.grid(), restored.maskView()), nullptr);
        EXPECT_TRUE(restored.sameAs(session.current));
    }
    // Both histories must run out together, and the last undo must land on states[1], the state
    // recorded after the base record (index 0 is the header).
    EXPECT_EQ(restore.history.back(restored.grid(), restored.maskView()), nullptr);
    EXPECT_TRUE(restored.sameAs(session.states[1]));  // the base
}

// Killed while appending: every length the file can have restores the state after the last
// whole record, and says when it stopped inside one.
TEST(JournalRead, CutAnywhereRestoresTheLastWholeRecord) {
    Session session;
    session.play();
    // Every prefix length from 0 to the full size inclusive is tried, so the reader is tested on
    // each boundary and on every byte inside a record.
    for (std::size_t length = 0; length <= session.bytes.size(); ++length) {
        // For example, a length of ends[1] gives whole 2 and no torn tail. One byte more still
        // gives whole 2, but now the tail is torn.
        std::size_t whole = 0;  // whole records in the first `length` bytes
        while (whole < session.ends.size() && session.ends[whole] <= length) ++whole;
        const bool atBoundary = length == 0 || (whole > 0 && session.ends[whole - 1] == length);
        const JournalRestore restore =
            readJournal(std::span(session.bytes.data(), length), sessionKey());
        // stepsUpTo counts step records only, so a prefix holding just the header and base, or
        // ending on a Back, can give fewer steps than whole records.
        const std::size_t steps = whole == 0 ? 0 : session.stepsUpTo[whole - 1];
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(restore.tornTail, !atBoundary);
        // With no whole step the journal is Empty even when a torn tail is reported. This covers
        // length 0 and the header-plus-base prefix.
        if (steps == 0) {
            EXPECT_EQ(restore.result, JournalRead::Empty) << restore.reason;
            continue;
        }
        ASSERT_EQ(restore.result, JournalRead::Restored) << restore.reason;
        EXPECT_EQ(restore.steps, steps);
        // states[whole - 1] is the state after the last whole record, so a prefix ending on a Back
        // or Forward must restore the undone or redone state.
        EXPECT_TRUE(session.states[whole - 1].sameAs(restore));
    }
}

TEST(JournalRead, ZerosAfterTheLastRecordAreATornTail) {
    Session session;
    session.play();
    // 4096 zero bytes after the last record must read as a torn tail, not as damage, and must
    // leave the last state intact.
    session.bytes.resize(session.bytes.size() + 4096, 0);
    const JournalRestore restore = readJournal(session.bytes, sessionKey());
    ASSERT_EQ(restore.result, JournalRead::Restored) << restore.reason;
    EXPECT_TRUE(restore.tornTail);
    EXPECT_TRUE(session.current.sameAs(restore));
}

TEST(JournalRead, NothingToOfferWithoutAWholeStep) {
    Session session;
    EXPECT_EQ(readJournal({}, sessionKey()).result, JournalRead::Empty);
    // A fresh Session has written only the header and base records, so no step exists to restore.
    EXPECT_EQ(readJournal(session.bytes, sessionKey()).result, JournalRead::Empty);  // header and base only
}

// Each entry names a refusal for failure messages, gives a change applied to a freshly played
// session's bytes and key, and gives the result the reader must report.
struct Refusal {
    const char* name;
    // Changes the played session's bytes (or builds new ones) and the key asked for.
    std::function<void(std::vector<std::uint8_t>&, JournalKey&, const Session&)> change;
    JournalRead expected;
};

// The payload defaults to empty. Back and Forward records are built this way, and the tests add a
// payload or an unknown kind to make them invalid.
std::vector<std::uint8_t> record(JournalRecord type, std::vector<std::uint8_t> payload = {}) {
    return encodeJournalRecord(type, payload);
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// The first two records (header, base) of a session, with nothing after them.
std::vector<std::uint8_t> opening(const Session& s) { return {s.bytes.begin(), s.bytes.begin() + s.ends[1]}; }

const Refusal kRefusals[] = {
    {"payload_byte_flipped_in_a_middle_step",
     [](auto& b, auto&, const Session& s) { b[s.ends[3] + kJournalRecordHeaderBytes + 20] ^= 0x10; },
     JournalRead::Damaged},
    {"checksum_byte_flipped", [](auto& b, auto&, const Session& s) { b[s.ends[4] + 13] ^= 1; }, JournalRead::Damaged},
    {"junk_between_records",
     [](auto& b, auto&, const Session& s) { b.insert(b.begin() + s.ends[3], 8, 0x41); }, JournalRead::Damaged},
    {"impossibly_long_record",
     [](auto& b, auto&, const Session& s) {
         // The bytes are cut after the header, base and first step, so the Back appended next
         // starts at ends[2].
         b.resize(s.ends[2]);
         append(b, record(JournalRecord::Back));
         b[s.ends[2] + 11] = 0x7f;  // length's high byte
     },
     JournalRead::Damaged},
    {"back_with_no_step_to_undo",
     [](auto& b, auto&, const Session& s) {
         // The header and base are kept, then a Back comes before any step, then the first step.
         // The step that follows does not make the earlier Back valid.
         b = opening(s);
         append(b, record(JournalRecord::Back));
         append(b, {s.bytes.begin() + s.ends[1], s.bytes.begin() + s.ends[2]});
     },
     JournalRead::Damaged},
    {"forward_with_no_step_to_redo",
     [](auto& b, auto&, const Session&) { append(b, record(JournalRecord::Forward)); }, JournalRead::Damaged},
    {"back_record_with_a_payload",
     [](auto& b, auto&, const Session&) { append(b, record(JournalRecord::Back, {1})); }, JournalRead::Damaged},
    {"step_before_the_base",
     [](auto& b, auto&, const Session& s) {
         // The header is followed directly by the first step, leaving out the base.
         std::vector<std::uint8_t> header(s.bytes.begin(), s.bytes.begin() + s.ends[0]);
         append(header, {s.bytes.begin() + s.ends[1], s.bytes.begin() + s.ends[2]});
         b = header;
     },
     JournalRead::Damaged},
    {"second_base",
     [](auto& b, auto&, const Session& s) { append(b, {s.bytes.begin() + s.ends[0], s.bytes.begin() + s.ends[1]}); },
     JournalRead::Damaged},
    {"second_header",
     [](auto& b, auto&, const Session& s) { append(b, {s.bytes.begin(), s.bytes.begin() + s.ends[0]}); },
     JournalRead::Damaged},
    {"record_of_an_unknown_kind", [](auto& b, auto&, const Session&) { append(b, record(JournalRecord{9})); },
     JournalRead::Damaged},
    {"step_of_another_shape",
     [](auto& b, auto&, const Session&) {
         // This grid is 7 × 5 while the key says 6 × 5. The header still matches, so the stray
         // step counts as damage, not as a foreign journal.
         std::vector<float> nodes(2 * 7 * 5, 0.0f), moved = nodes;
         std::vector<std::uint8_t> mask(kMaskWidth * kMaskHeight, 255);
         // One node is moved so the captured step holds a change.
         moved[0] = 1.0f;
         const Step step = Step::capture(GridView{nodes.data(), 7, 5}, GridView{moved.data(), 7, 5}, Rect{0, 0, 7, 5},
                                         MaskState{mask.data(), kMaskWidth, kMaskHeight, nullptr},
                                         MaskState{mask.data(), kMaskWidth, kMaskHeight, nullptr});
         append(b, encodeJournalStep(step));
     },
     JournalRead::Damaged},
    {"starts_without_a_header",
     [](auto& b, auto&, const Session& s) { b.erase(b.begin(), b.begin() + s.ends[0]); }, JournalRead::Damaged},
    {"a_step_left_out",
     [](auto& b, auto&, const Session& s) { b.erase(b.begin() + s.ends[2], b.begin() + s.ends[3]); },
     JournalRead::Damaged},
    {"a_step_repeated",
     [](auto& b, auto&, const Session& s) {
         // The bytes of the first step are inserted again right after it.
         b.insert(b.begin() + s.ends[3], s.bytes.begin() + s.ends[2], s.bytes.begin() + s.ends[3]);
     },
     JournalRead::Damaged},
    {"other_picture", [](auto&, auto& key, const Session&) { key.contents[31] ^= 1; }, JournalRead::Foreign},
    {"other_filter_rectangle", [](auto&, auto& key, const Session&) { key.filterRect.width += 1; },
     JournalRead::Foreign},
    {"other_mesh_shape", [](auto&, auto& key, const Session&) { key.gridWidth += 1; }, JournalRead::Foreign},
    {"another_version", [](auto& b, auto&, const Session&) { b[4] = 2; }, JournalRead::Foreign},
    {"a_png_file",
     [](auto& b, auto&, const Session&) {
         b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0};
     },
     JournalRead::Foreign},
    {"a_few_bytes_of_text", [](auto& b, auto&, const Session&) { b = {'h', 'e', 'l', 'l', 'o'}; },
     JournalRead::Foreign},
};

// Each refusal gets a newly played session and its own copy of the bytes and key, so no change
// leaks into the next case.
TEST(JournalRead, RefusesDamagedAndForeignJournalsByName) {
    for (const Refusal& refusal : kRefusals) {
        Session session;
        session.play();
        std::vector<std::uint8_t> bytes = session.bytes;
        JournalKey key = sessionKey();
        refusal.change(bytes, key, session);
        const JournalRestore restore = readJournal(bytes, key);
        EXPECT_EQ(restore.result, refusal.expected) << refusal.name << ": " << restore.reason;
        EXPECT_FALSE(restore.reason.empty()) << refusal.name;
        // A refused journal must hand back neither nodes nor a mask, so no partial state survives
        // a refusal.
        EXPECT_TRUE(restore.nodes.empty() && restore.mask.empty()) << refusal.name << ": a refused journal gave a state";
    }
}

}  // namespace
}  // namespace smudra::journaltest
