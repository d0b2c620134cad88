// The support library: string loading by id, dialog-support balance, capability warnings and
// host buffers with missing procedures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Module.h"
#include "support/PluginSupport.h"

namespace {

const char kGreeting[] = "Tänjverk";  // 'ä' is two bytes: T, C3 A4, n...
// The stored bytes are the greeting without its terminating NUL (sizeof minus one, so 9 bytes), so
// every NUL in the results below is one that the loader wrote itself.
const ResourceEntry kEntries[] = {
    {"STRING", 592, nullptr, reinterpret_cast<const uint8_t*>(kGreeting), sizeof kGreeting - 1, nullptr},
};
// One entry: the directory count is 1 and it points at kEntries. The fixture registers it before
// each test.
const ResourceDirectory kDirectory = {1, kEntries};

// The module handle is valid only between SetUp and TearDown, so each test sees a freshly
// registered directory.
class LoadStringTest : public ::testing::Test {
protected:
    void SetUp() override { module = platform::registerModule(&kDirectory); }
    void TearDown() override { platform::unregisterModule(module); }
    ModuleHandle module = nullptr;
};

TEST_F(LoadStringTest, CopiesCutsAndTerminates) {
    struct Case {
        uint32_t id;
        std::size_t size;
        const char* expected;
    };
    // Sizes count the terminator. Size 1 leaves room for nothing but the NUL, so the result is
    // empty. An id absent from the directory also yields an empty string rather than leaving the
    // buffer untouched.
    const Case cases[] = {
        {592, 128, "Tänjverk"},
        {592, 10, "Tänjverk"},  // 9 bytes + NUL: fits exactly
        {592, 4, "Tä"},         // 3 bytes fit: T and the whole ä
        {592, 3, "T"},          // the cut would split ä: it is left out
        {592, 1, ""},
        {593, 128, ""},  // unknown id
    };
    for (const Case& c : cases) {
        char buffer[128];
        // Filling with 'x' means a copy that forgot its terminator would show trailing x's and
        // fail the comparison, instead of passing on a stray zero.
        std::memset(buffer, 'x', sizeof buffer);
        PIZLoadString(module, c.id, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << "id " << c.id << " size " << c.size;
    }
}

TEST_F(LoadStringTest, UnknownModuleAndZeroSizeAreHarmless) {
    char buffer[8] = "keep";
    // A null module still writes an empty string into a buffer of nonzero size.
    PIZLoadString(nullptr, 592, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "keep");
    // With size 0 not even the terminator may be written, so the earlier "keep" must survive.
    PIZLoadString(module, 592, buffer, 0);
    EXPECT_STREQ(buffer, "keep");
}

// These procedures only fill a BasicSuite. The test checks the support counters and never what
// these return.
int32_t acquireNothing(const char*, int32_t, const void**) { return -1; }
int32_t releaseNothing(const char*, int32_t) { return 0; }

TEST(DialogSupport, RefusesWithoutABasicSuiteAndStaysBalanced) {
    const BasicSuite usable = {&acquireNothing, &releaseNothing};
    // The release procedure is null, and this suite is expected to be refused just like a null
    // suite.
    const BasicSuite halfEmpty = {&acquireNothing, nullptr};
    // The counters are global and accumulate across tests, so every check below compares
    // differences against this snapshot.
    support::DialogSupportCounts before = support::dialogSupportCounts();

    EXPECT_EQ(InitializePIExpressDialogs(&usable), 0);
    EXPECT_EQ(support::dialogSupportCounts().active, before.active + 1);
    DeinitializePIExpressDialogs(&usable);
    EXPECT_NE(InitializePIExpressDialogs(nullptr), 0);
    EXPECT_NE(InitializePIExpressDialogs(&halfEmpty), 0);
    // This end call has no matching start. It still counts as deinitialised: one real end plus
    // this one gives 2 below. Active stays at the earlier value because it never drops below zero.
    DeinitializePIExpressDialogs(nullptr);

    support::DialogSupportCounts after = support::dialogSupportCounts();
    EXPECT_EQ(after.initialised - before.initialised, 1);
    EXPECT_EQ(after.refused - before.refused, 2);
    EXPECT_EQ(after.deinitialised - before.deinitialised, 2);
    EXPECT_EQ(after.active, before.active);  // an unbalanced end never goes below zero
}

// Holds the text of the last warning passed to the presenter.
std::string gShown;
void remember(const char* text) { gShown = text; }
void advance() {}
// These procedures only fill BufferProcs. The availability checks care that they are non-null, not
// what they do.
HostResult allocate(int32_t, BufferId*) { return 0; }
void* lock(BufferId, uint8_t) { return nullptr; }
void unlock(BufferId) {}
void release(BufferId) {}

TEST(CapabilityWarnings, AnswerFalseAndWarnOnlyWhenAServiceIsMissing) {
    // Warnings are routed into gShown. The presenter is reset to null at the end so later tests do
    // not write into this global.
    support::setWarningPresenter(&remember);
    gShown.clear();
    EXPECT_EQ(WarnHostAdvanceStateAvailable(&advance), 1);
    BufferProcs complete{};
    complete.allocateProc = &allocate;
    complete.lockProc = &lock;
    complete.unlockProc = &unlock;
    complete.freeProc = &release;
    EXPECT_EQ(WarnHostBufferProcsAvailable(&complete), 1);
    // With every service present, neither check shows a warning.
    EXPECT_EQ(gShown, "");

    EXPECT_EQ(WarnHostAdvanceStateAvailable(nullptr), 0);
    EXPECT_NE(gShown, "");
    gShown.clear();
    BufferProcs noFree = complete;
    noFree.freeProc = nullptr;
    EXPECT_EQ(WarnHostBufferProcsAvailable(&noFree), 0);
    // Both refusals leave gShown equal to the warning the library last recorded.
    EXPECT_EQ(WarnHostBufferProcsAvailable(nullptr), 0);
    EXPECT_EQ(gShown, support::lastWarning());
    support::setWarningPresenter(nullptr);
}

TEST(HostBuffers, MissingProceduresAnswerAsFailedCalls) {
    BufferProcs empty{};
    BufferId id = 7;
    // A missing allocate procedure and a null procs table are both expected to answer with the
    // same error value.
    EXPECT_EQ(HostAllocateBuffer(&empty, 16, &id), -108);
    EXPECT_EQ(HostAllocateBuffer(nullptr, 16, &id), -108);
    EXPECT_EQ(HostLockBuffer(&empty, id, 0), nullptr);
    // Unlock and free return nothing, so these lines pass only by returning without a crash.
    HostUnlockBuffer(&empty, id);  // must not call through null
    HostFreeBuffer(nullptr, id);
}

}  // namespace
