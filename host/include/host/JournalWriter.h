// Appends a session's journal records off the brush thread: the dialog hands each record to a
// queue and goes on; a writer thread of its own appends them to the file and syncs it, so a
// stroke never waits on the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/Journal.h"

namespace smudra {

class JournalWriter {
public:
    // Starts a new journal for `key` in the journal folder, replacing an older one of that key,
    // with its header and the session's starting state; null when the folder or the file cannot
    // be made safely (the session then runs without a journal).
    static std::unique_ptr<JournalWriter> start(const JournalKey& key, const GridView& grid, const MaskState& mask);

    // Stops the thread once every queued record is written; the file stays, as after a crash.
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Queue one record each; they return at once.
    void appendStep(const Step& step);
    void appendBack();
    void appendForward();

    // Waits until every record queued so far is written and synced; false when a write failed
    // (the journal then ends before the failed record and takes no more).
    bool flush();
    // The run ended (confirmed or cancelled): stops the thread and removes the journal.
    void discard();

private:
    JournalWriter(const JournalKey& key, int fd);
    void queue(std::vector<std::uint8_t> record);
    void run();
    void stop();

    JournalKey key_;
    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;     // records queued, or stopping
    std::condition_variable written_;  // the queue drained to the file
    std::deque<std::vector<std::uint8_t>> queue_;
    std::uint64_t queued_ = 0;   // records handed over
    std::uint64_t synced_ = 0;   // records written and synced
    bool stopping_ = false;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace smudra
