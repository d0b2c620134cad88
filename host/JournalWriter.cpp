// The journal's writer thread: drains the queue to the file in order, one write per record so
// a record is never interleaved, and syncs after each drained batch.
#include "host/JournalWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace smudra {
namespace {

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::unique_ptr<JournalWriter> JournalWriter::start(const JournalKey& key, const GridView& grid, const MaskState& mask) {
    const int folder = openJournalFolder(true);
    if (folder < 0) return nullptr;
    // Never through a link, and only a regular file of the user's is taken over.
    const int fd = ::openat(folder, journalFileName(key).c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    ::close(folder);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<JournalWriter> writer;
    try {
        writer.reset(new JournalWriter(key, fd));
    } catch (const std::system_error&) {
        // No thread to be had: the session runs without a journal rather than failing.
        ::close(fd);
        return nullptr;
    }
    writer->queue(encodeJournalHeader(key));
    writer->queue(encodeJournalBase(grid, mask));
    return writer;
}

JournalWriter::JournalWriter(const JournalKey& key, int fd) : key_(key), fd_(fd) {
    thread_ = std::thread([this] { run(); });
}

JournalWriter::~JournalWriter() { stop(); }

void JournalWriter::appendStep(const Step& step) { queue(encodeJournalStep(step)); }
void JournalWriter::appendBack() { queue(encodeJournalRecord(JournalRecord::Back, {})); }
void JournalWriter::appendForward() { queue(encodeJournalRecord(JournalRecord::Forward, {})); }

void JournalWriter::queue(std::vector<std::uint8_t> record) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || failed_) return;
        queue_.push_back(std::move(record));
        ++queued_;
    }
    wake_.notify_one();
}

bool JournalWriter::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = queued_;
    written_.wait(lock, [&] { return synced_ >= target || failed_ || !thread_.joinable(); });
    return !failed_ && synced_ >= target;
}

void JournalWriter::discard() {
    stop();
    removeJournal(key_);
}

void JournalWriter::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    ::close(fd_);
    fd_ = -1;
    written_.notify_all();
}

void JournalWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything is written
        std::deque<std::vector<std::uint8_t>> batch;
        batch.swap(queue_);
        lock.unlock();
        // The disk is slow; the dialog keeps queueing meanwhile.
        bool ok = true;
        std::uint64_t written = 0;
        for (const auto& record : batch) {
            if (!writeAll(fd_, record)) {
                ok = false;
                break;
            }
            ++written;
        }
        if (ok && ::fdatasync(fd_) != 0) ok = false;
        lock.lock();
        if (!ok) {
            // Later records would replay on a state the file does not hold: take no more.
            failed_ = true;
            queue_.clear();
            written_.notify_all();
            return;
        }
        synced_ += written;
        written_.notify_all();
    }
}

}  // namespace smudra
