// A filter module for the fault tests: it carries no filter of its own but loads the real
// plug-in beside it (its resources, property list and library entry are the real ones) and
// stands between it and the host, so that the unchanged `smudra` command can be run with one
// host call failing. Chosen by environment variables:
//   SMUDRA_FAULT         read:N | write:N | abort:N | allocation:N — the N-th channel read or
//                        write fails, the N-th abort test answers yes, or the N-th host buffer
//                        is refused (1-based, counted over the whole run); unset breaks nothing
//   SMUDRA_FAULT_REPORT  a file that receives what the run asked, one "key value" line each,
//                        after every start call
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ModuleAbi.h"
#include "sdk/FilterRecord.h"

namespace {

// The real plug-in's entry point, by the name its property list gives it.
constexpr char kRealEntryName[] = "?ENTRYPOINT@@YAXFPAUFilterRecord@@PAJPAF@Z";
constexpr HostResult kHostFailure = -1;

using EntryProc = void (*)(int16_t, FilterRecord*, intptr_t*, int16_t*);

struct Real {
    void* library = nullptr;
    ModuleEntryProc moduleEntry = nullptr;
    ModuleResourcesProc resources = nullptr;
    EntryProc entry = nullptr;
};
Real gReal;

// Loads the real plug-in once; false (with a reason on stderr) when it cannot.
bool loadReal() {
    if (gReal.library != nullptr) return true;
    void* library = dlopen(SMUDRA_FILTER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "fault plug-in: %s\n", dlerror());
        return false;
    }
    gReal.library = library;
    gReal.moduleEntry = reinterpret_cast<ModuleEntryProc>(dlsym(library, MODULE_ENTRY_SYMBOL));
    gReal.resources = reinterpret_cast<ModuleResourcesProc>(dlsym(library, MODULE_RESOURCES_SYMBOL));
    gReal.entry = reinterpret_cast<EntryProc>(dlsym(library, kRealEntryName));
    if (gReal.moduleEntry == nullptr || gReal.resources == nullptr || gReal.entry == nullptr) {
        std::fprintf(stderr, "fault plug-in: the real plug-in lacks an export\n");
        return false;
    }
    return true;
}

enum class Kind { None, Read, Write, Abort, Allocation };

struct Plan {
    Kind kind = Kind::None;
    int64_t at = 0;
};

Plan planFromEnvironment() {
    Plan plan;
    const char* value = std::getenv("SMUDRA_FAULT");
    if (value == nullptr) return plan;
    const char* colon = std::strchr(value, ':');
    if (colon == nullptr) return plan;
    const std::size_t length = static_cast<std::size_t>(colon - value);
    auto named = [&](const char* name) { return std::strlen(name) == length && std::strncmp(value, name, length) == 0; };
    if (named("read")) plan.kind = Kind::Read;
    else if (named("write")) plan.kind = Kind::Write;
    else if (named("abort")) plan.kind = Kind::Abort;
    else if (named("allocation")) plan.kind = Kind::Allocation;
    plan.at = std::strtoll(colon + 1, nullptr, 10);
    return plan;
}

struct Counts {
    int64_t reads = 0, writes = 0, abortTests = 0, allocations = 0;
    int64_t firstApplyRead = 0;  // the first unscaled 256 × 256 tile read
    bool injected = false;
};

Plan gPlan;
Counts gCounts;
BufferProcs gHostBuffers{}, gWrappedBuffers{};
ChannelPortProcs gHostPorts{}, gWrappedPorts{};
AbortProc gHostAbort = nullptr;

bool breakHere(Kind kind, int64_t call) {
    if (gPlan.kind != kind || gPlan.at != call) return false;
    gCounts.injected = true;
    return true;
}

HostResult allocate(int32_t size, BufferId* id) {
    if (breakHere(Kind::Allocation, ++gCounts.allocations)) {
        if (id != nullptr) *id = 0;
        return kResultOutOfMemory;
    }
    return gHostBuffers.allocateProc(size, id);
}

HostResult read(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                const PixelMemoryDesc* destination, Rect32* wroteRect) {
    ++gCounts.reads;
    if (gCounts.firstApplyRead == 0 && scaling != nullptr &&
        scaling->sourceRect.right - scaling->sourceRect.left == 256 &&
        scaling->sourceRect.bottom - scaling->sourceRect.top == 256 &&
        scaling->destinationRect.right - scaling->destinationRect.left == 256 &&
        scaling->destinationRect.bottom - scaling->destinationRect.top == 256)
        gCounts.firstApplyRead = gCounts.reads;
    if (breakHere(Kind::Read, gCounts.reads)) {
        if (wroteRect != nullptr) *wroteRect = Rect32{0, 0, 0, 0};
        return kHostFailure;
    }
    return gHostPorts.readPixelsProc(port, scaling, writeRect, destination, wroteRect);
}

HostResult write(ChannelWritePort port, const Rect32* writeRect, const PixelMemoryDesc* source) {
    if (breakHere(Kind::Write, ++gCounts.writes)) return kHostFailure;
    return gHostPorts.writeBasePixelsProc(port, writeRect, source);
}

uint8_t abortTest() {
    if (breakHere(Kind::Abort, ++gCounts.abortTests)) return 1;
    return gHostAbort != nullptr ? gHostAbort() : 0;
}

void report() {
    const char* path = std::getenv("SMUDRA_FAULT_REPORT");
    if (path == nullptr) return;
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return;
    std::fprintf(file, "reads %lld\nfirstApplyRead %lld\nwrites %lld\nabortTests %lld\nallocations %lld\ninjected %d\n",
                 static_cast<long long>(gCounts.reads), static_cast<long long>(gCounts.firstApplyRead),
                 static_cast<long long>(gCounts.writes), static_cast<long long>(gCounts.abortTests),
                 static_cast<long long>(gCounts.allocations), gCounts.injected ? 1 : 0);
    std::fclose(file);
}

// Kept out of the labelled function: the compiler may split a function into hot and cold parts,
// and the cold part's derived name cannot be built from a quoted label.
__attribute__((noinline)) void forward(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result) {
    if (!loadReal()) {
        if (result != nullptr) *result = kResultBadParameters;
        return;
    }
    // The about selector passes a smaller record: nothing of it is wrapped.
    if (selector == 0 || record == nullptr) {
        gReal.entry(selector, record, data, result);
        return;
    }
    BufferProcs* hostBuffers = record->bufferProcs;
    ChannelPortProcs* hostPorts = record->channelPortProcs;
    const AbortProc hostAbort = record->abortProc;
    if (hostBuffers != nullptr) {
        gHostBuffers = gWrappedBuffers = *hostBuffers;
        gWrappedBuffers.allocateProc = allocate;
        record->bufferProcs = &gWrappedBuffers;
    }
    if (hostPorts != nullptr) {
        gHostPorts = gWrappedPorts = *hostPorts;
        gWrappedPorts.readPixelsProc = read;
        gWrappedPorts.writeBasePixelsProc = write;
        record->channelPortProcs = &gWrappedPorts;
    }
    gHostAbort = hostAbort;
    record->abortProc = abortTest;
    gReal.entry(selector, record, data, result);
    // The host's record is its own again for the next selector.
    record->bufferProcs = hostBuffers;
    record->channelPortProcs = hostPorts;
    record->abortProc = hostAbort;
    if (selector == 3) report();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int ModuleEntry(ModuleHandle module, uint32_t reason) {
    if (!loadReal()) return 0;
    if (reason == kModuleAttach) gPlan = planFromEnvironment();
    // The real plug-in answers for this module: its resources are the ones registered for it.
    const int answer = gReal.moduleEntry(module, reason);
    if (reason == kModuleDetach) {
        dlclose(gReal.library);
        gReal = Real{};
    }
    return answer;
}

__attribute__((visibility("default"))) const ResourceDirectory* ModuleResources() {
    return loadReal() ? gReal.resources() : nullptr;
}

__attribute__((visibility("default"))) void faultEntry(int16_t selector, FilterRecord* record, intptr_t* data,
                                                       int16_t* result)
    __asm__("\"?ENTRYPOINT$$YAXFPAUFilterRecord$$PAJPAF$Z\"");

}  // extern "C"

extern "C" void faultEntry(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result) {
    forward(selector, record, data, result);
}
