// Headless lockstep: threads other than the UI thread sleep on the virtual clock, and each
// time the clock moves the UI thread lets the due ones run one pass and waits for them. So a
// background thread (the brush outline) draws at fixed virtual times: same script, same
// pixels. A pass that does not end within a second of real time is left to run on its own, so
// a thread blocked on something the UI thread holds cannot hang the program.
#include "Core.h"

#include <algorithm>
#include <chrono>

namespace platform::detail {
namespace {

constexpr auto kPassPatience = std::chrono::milliseconds(1000);

thread_local bool tInPass = false;

}  // namespace

bool headlessUiThread()
{
    Layer& l = layer();
    return l.initialised && l.backend == Backend::Headless && isUiThread();
}

void waitForPasses(Lock& lock)
{
    Layer& l = layer();
    if (!l.lockstep.wait_for(lock, kPassPatience, [&l] { return l.runningPasses <= 0; }))
        l.runningPasses = 0;   // give up on the stragglers rather than hang
}

void advanceClockTo(Lock& lock, uint64_t target)
{
    Layer& l = layer();
    // Step through the sleepers' wake-up times, so each thread wakes at its own time and sees
    // the clock there, not at the end of a longer stretch.
    for (;;) {
        uint64_t next = UINT64_MAX;
        for (Layer::Sleeper* sleeper : l.sleepers)
            if (!sleeper->released)
                next = std::min(next, sleeper->wakeAt);
        if (next > target)
            break;
        l.virtualNow = std::max(l.virtualNow, next);
        for (Layer::Sleeper* sleeper : l.sleepers)
            if (!sleeper->released && sleeper->wakeAt <= l.virtualNow) {
                sleeper->released = true;
                ++l.runningPasses;
            }
        l.lockstep.notify_all();
        waitForPasses(lock);
    }
    l.virtualNow = std::max(l.virtualNow, target);
}

uint64_t nextSleeperWake()
{
    uint64_t next = UINT64_MAX;
    for (Layer::Sleeper* sleeper : layer().sleepers)
        if (!sleeper->released)
            next = std::min(next, sleeper->wakeAt);
    return next;
}

void beginGrantedPass()
{
    tInPass = true;
}

void endPass()
{
    if (!tInPass)
        return;
    tInPass = false;
    Lock lock = lockLayer();
    Layer& l = layer();
    if (l.runningPasses > 0)
        --l.runningPasses;
    l.lockstep.notify_all();
}

bool virtualSleep(uint32_t ms, bool evenForNoTime)
{
    if (ms == 0 && !evenForNoTime)
        return false;
    return withLayer([&](Lock& lock) {
        Layer& l = layer();
        if (l.backend != Backend::Headless || isUiThread())
            return false;
        if (tInPass) {
            tInPass = false;
            if (l.runningPasses > 0)
                --l.runningPasses;
        }
        Layer::Sleeper me{now() + ms};
        l.sleepers.push_back(&me);
        l.lockstep.notify_all();
        l.lockstep.wait(lock, [&] {
            return me.released || !l.initialised || l.backend != Backend::Headless;
        });
        l.sleepers.erase(std::remove(l.sleepers.begin(), l.sleepers.end(), &me), l.sleepers.end());
        tInPass = me.released;
        return true;
    });
}

}  // namespace platform::detail
