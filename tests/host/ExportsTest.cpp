// The built plug-in exports exactly its three entry points, the filter entry under its
// decorated name, and that name is the one its property list announces.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <cstring>
#include <set>
#include <string>

#include "platform/Module.h"
#include "platform/ModuleAbi.h"
#include "sdk/FilterRecord.h"

namespace {

constexpr const char* kEntryName = "?ENTRYPOINT@@YAXFPAUFilterRecord@@PAJPAF@Z";

std::set<std::string> definedDynamicSymbols(const char* library) {
    std::set<std::string> names;
    std::string command = std::string("nm -D --defined-only '") + library + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::size_t space = text.rfind(' ');
        if (space != std::string::npos) names.insert(text.substr(space + 1));
    }
    ::pclose(pipe);
    return names;
}

TEST(PluginExports, DynamicSymbolTableHoldsExactlyTheThreeExports) {
    EXPECT_EQ(definedDynamicSymbols(SMUDRA_FILTER_PATH),
              (std::set<std::string>{kEntryName, "ModuleEntry", "ModuleResources"}));
}

// The entry point the property list names is found by a loader and answers as the protocol
// says.
TEST(PluginExports, TheAnnouncedEntryPointIsCallable) {
    void* library = ::dlopen(SMUDRA_FILTER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto resources = reinterpret_cast<ModuleResourcesProc>(::dlsym(library, MODULE_RESOURCES_SYMBOL));
    ASSERT_NE(resources, nullptr);
    ASSERT_NE(::dlsym(library, MODULE_ENTRY_SYMBOL), nullptr);

    // The 'wx86' property of PIPL 16000 carries the name to look up.
    std::string announced;
    const ResourceDirectory* directory = resources();
    for (uint32_t k = 0; k < directory->count; ++k) {
        const ResourceEntry& entry = directory->entries[k];
        if (std::strcmp(entry.type, "PIPL") != 0 || entry.id != 16000) continue;
        std::string bytes(reinterpret_cast<const char*>(entry.data), entry.size);
        std::size_t key = bytes.find("68xw");
        ASSERT_NE(key, std::string::npos);
        announced = bytes.c_str() + key + 12;  // past key, id and length
    }
    EXPECT_EQ(announced, kEntryName);

    using EntryProc = void (*)(int16_t, FilterRecord*, intptr_t*, int16_t*);
    auto entry = reinterpret_cast<EntryProc>(::dlsym(library, announced.c_str()));
    ASSERT_NE(entry, nullptr) << ::dlerror();
    FilterRecord record{};
    intptr_t data = 42;
    int16_t result = 0;
    entry(6, &record, &data, &result);  // no basic suite: dialog support refuses first
    EXPECT_EQ(result, -30900);
    EXPECT_EQ(data, 42);
    ::dlclose(library);
}

// The platform's loader attaches the plug-in, a host drives a whole start call through the
// announced entry point, and the parameter block comes back with the defaults.
// Host buffers from the C heap, remembered until freed.
std::map<BufferId, void*> gBlocks;
int gAllocations = 0;
HostResult allocateBuffer(int32_t size, BufferId* id) {
    static BufferId next = 1;
    ++gAllocations;
    void* block = std::calloc(1, static_cast<std::size_t>(size));
    if (block == nullptr) return -108;
    *id = next++;
    gBlocks[*id] = block;
    return 0;
}
void* lockBuffer(BufferId id, uint8_t) { return gBlocks.at(id); }
void unlockBuffer(BufferId) {}
void freeBuffer(BufferId id) {
    std::free(gBlocks.at(id));
    gBlocks.erase(id);
}
SuiteResult noSuite(const char*, int32_t, const void**) { return -1; }
SuiteResult releaseNothing(const char*, int32_t) { return 0; }
void advance() {}

TEST(PluginExports, TheLoaderRunsAWholeStartCallThroughThePlugin) {
    std::string whyNot;
    ModuleHandle module = platform::loadModule(SMUDRA_FILTER_PATH, &whyNot);
    ASSERT_NE(module, nullptr) << whyNot;
    using EntryProc = void (*)(int16_t, FilterRecord*, intptr_t*, int16_t*);
    auto entry = reinterpret_cast<EntryProc>(platform::findSymbol(module, kEntryName));
    ASSERT_NE(entry, nullptr);

    BufferProcs buffers{};
    buffers.allocateProc = &allocateBuffer;
    buffers.lockProc = &lockBuffer;
    buffers.unlockProc = &unlockBuffer;
    buffers.freeProc = &freeBuffer;
    BasicSuite basic{&noSuite, &releaseNothing};
    FilterRecord record{};
    record.bufferProcs = &buffers;
    record.basicSuite = &basic;
    record.advanceState = &advance;
    intptr_t data = 0;
    int16_t result = 1;
    entry(3, &record, &data, &result);
    // The record offers no channel ports, so the mesh cannot read the image: the run reports
    // the missing host service, yet still stores the settings and frees what it took.
    EXPECT_EQ(result, kResultHostServiceMissing);
    ASSERT_NE(data, 0);
    int32_t stored[15];
    std::memcpy(stored, reinterpret_cast<const void*>(data), sizeof stored);
    const int32_t defaults[15] = {0, 0, 0, 0, 40023, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};
    EXPECT_EQ(std::memcmp(stored, defaults, sizeof stored), 0);
    EXPECT_GT(gAllocations, 0);  // the run's texts came from the host
    EXPECT_TRUE(gBlocks.empty()) << "every host buffer was freed";
    EXPECT_TRUE(platform::freeModule(module));
}

}  // namespace
