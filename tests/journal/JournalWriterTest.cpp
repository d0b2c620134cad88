// The journal on disk: the writer thread's file restores the live session, it lives in a
// private folder and is never written through a planted link, a discarded run leaves nothing,
// and a writer killed mid-session leaves a journal of whole steps.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "JournalSession.h"

namespace smudra::journaltest {
namespace {

class JournalFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/smudra-journal-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        cacheHome = pattern;
        if (const char* old = std::getenv("XDG_CACHE_HOME")) savedCacheHome = old;
        ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        folder = cacheHome + "/smudra/journal";
        file = folder + "/" + journalFileName(sessionKey());
    }
    void TearDown() override {
        if (savedCacheHome.empty())
            ::unsetenv("XDG_CACHE_HOME");
        else
            ::setenv("XDG_CACHE_HOME", savedCacheHome.c_str(), 1);
        std::system(("rm -rf '" + cacheHome + "'").c_str());
    }
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
    }
    // Starts a writer on the session's starting state.
    std::unique_ptr<JournalWriter> startWriter() {
        Session start;
        return JournalWriter::start(sessionKey(), start.current.grid(), start.current.maskView());
    }

    std::string cacheHome, savedCacheHome, folder, file;
};

TEST_F(JournalFile, WriterThreadsJournalRestoresTheLiveSession) {
    std::unique_ptr<JournalWriter> writer = startWriter();
    ASSERT_NE(writer, nullptr);
    Session session(writer.get());
    session.play();
    ASSERT_TRUE(writer->flush());

    const JournalRestore restore = readJournalFile(sessionKey());
    ASSERT_EQ(restore.result, JournalRead::Restored) << restore.reason;
    EXPECT_FALSE(restore.tornTail);
    EXPECT_TRUE(session.current.sameAs(restore));

    // Private: the folders 0700, the file 0600, as the user's own.
    EXPECT_EQ(modeOf(cacheHome + "/smudra") & 07777, 0700u);
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    EXPECT_EQ(modeOf(file) & 07777, 0600u);
    EXPECT_TRUE(S_ISREG(modeOf(file)));
}

TEST_F(JournalFile, EndedWriterKeepsTheJournalAndADiscardedOneRemovesIt) {
    {
        std::unique_ptr<JournalWriter> writer = startWriter();
        ASSERT_NE(writer, nullptr);
        Session session(writer.get());
        session.stroke(0);
        // Ended without a flush, as when the dialog's process goes down: the queue is written.
    }
    EXPECT_EQ(readJournalFile(sessionKey()).result, JournalRead::Restored);

    std::unique_ptr<JournalWriter> writer = startWriter();
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(readJournalFile(sessionKey()).result, JournalRead::Empty) << "a new run starts a new journal";
    Session session(writer.get());
    session.stroke(0);
    writer->discard();
    EXPECT_EQ(modeOf(file), 0u);
    EXPECT_EQ(readJournalFile(sessionKey()).result, JournalRead::Empty);
}

TEST_F(JournalFile, NoJournalIsEmpty) { EXPECT_EQ(readJournalFile(sessionKey()).result, JournalRead::Empty); }

// Links planted where the folder or the file would be are never followed, and a folder others
// may write to is not used.
TEST_F(JournalFile, RefusesPlantedLinksAndOpenFolders) {
    const std::string elsewhere = cacheHome + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((cacheHome + "/smudra").c_str(), 0700), 0);

    ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
    EXPECT_EQ(startWriter(), nullptr) << "the journal folder is a link";
    ASSERT_EQ(::unlink(folder.c_str()), 0);

    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string target = elsewhere + "/victim";
    { std::ofstream(target) << "keep me"; }
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    EXPECT_EQ(startWriter(), nullptr) << "the journal file is a link";
    EXPECT_EQ(readJournalFile(sessionKey()).result, JournalRead::Foreign);
    std::string kept;
    std::getline(std::ifstream(target), kept);
    EXPECT_EQ(kept, "keep me");
    ASSERT_EQ(::unlink(file.c_str()), 0);

    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(startWriter(), nullptr) << "others may write to the folder";
}

// A writer killed with SIGKILL while steps are still queued: the journal holds a whole prefix of
// the session, never a state the session did not pass through, and at least every step flushed
// before the kill.
TEST_F(JournalFile, KilledWriterLeavesTheStateOfAWholeStep) {
    constexpr int kFlushed = 4;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<JournalWriter> writer = startWriter();
        if (writer == nullptr) ::_exit(3);
        Session session(writer.get());
        for (int n = 0; n < kFlushed; ++n) session.stroke(n);
        if (!writer->flush()) ::_exit(4);
        for (int n = kFlushed; n < 40; ++n) session.stroke(n);
        ::kill(::getpid(), SIGKILL);
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    const JournalRestore restore = readJournalFile(sessionKey());
    ASSERT_EQ(restore.result, JournalRead::Restored) << restore.reason;
    ASSERT_GE(restore.steps, static_cast<std::size_t>(kFlushed));
    Session replay;
    for (std::size_t n = 0; n < restore.steps; ++n) replay.stroke(static_cast<int>(n));
    EXPECT_TRUE(replay.current.sameAs(restore));
}

}  // namespace
}  // namespace smudra::journaltest
