// The handler runs inside a signal: it uses only a fixed buffer, unlink and the default action.
#include "editor/TemporaryFileGuard.h"

#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace smudra::editor {

namespace {

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

char gTemporaryPath[PATH_MAX];
volatile std::sig_atomic_t gArmed = 0;
struct sigaction gPrevious[kSignalCount];
bool gInstalled[kSignalCount];

void onSignal(int number) {
    if (gArmed) ::unlink(gTemporaryPath);
    gArmed = 0;
    std::signal(number, SIG_DFL);
    std::raise(number);
}

}  // namespace

TemporaryFileGuard::TemporaryFileGuard(const std::string& path) {
    if (path.size() >= sizeof gTemporaryPath) return;  // no such path was created either
    std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        gInstalled[i] = false;
        struct sigaction current {};
        if (sigaction(kGuardedSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        gInstalled[i] = sigaction(kGuardedSignals[i], &action, &gPrevious[i]) == 0;
    }
    gArmed = 1;
}

TemporaryFileGuard::~TemporaryFileGuard() {
    release();
    for (int i = 0; i < kSignalCount; ++i)
        if (gInstalled[i]) sigaction(kGuardedSignals[i], &gPrevious[i], nullptr);
}

void TemporaryFileGuard::release() { gArmed = 0; }

}  // namespace smudra::editor
