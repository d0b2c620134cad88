// A tiny loadable module for the loader tests. Its attach answer comes from a compile
// definition; attach and detach are reported to the test program through testModuleEvent,
// which the test executable exports.
#include "platform/ModuleAbi.h"

#include <cstdint>

extern "C" void testModuleEvent(ModuleHandle module, uint32_t reason);

namespace {

const char kGreeting[] = "Hej v\xC3\xA4rlden";  // "Hej världen", two-byte ä
const uint8_t kCursor[] = {1, 0, 1, 0, 0, 0, 0, 0, 1};
const ResourceEntry kEntries[] = {
    {"STRING", 500, nullptr, reinterpret_cast<const uint8_t*>(kGreeting), sizeof kGreeting - 1, nullptr},
    {"STRING", 501, nullptr, reinterpret_cast<const uint8_t*>(""), 0, nullptr},
    {"CURSOR", 500, nullptr, kCursor, sizeof kCursor, nullptr},
    {"BMP", 0, "TOOLCAPS", kCursor, 4, nullptr},
};
const ResourceDirectory kDirectory = {sizeof kEntries / sizeof kEntries[0], kEntries};

}  // namespace

extern "C" __attribute__((visibility("default"))) int ModuleEntry(ModuleHandle module,
                                                                   uint32_t reason)
{
    testModuleEvent(module, reason);
    return reason == kModuleAttach ? TEST_ATTACH_ANSWER : 1;
}

extern "C" __attribute__((visibility("default"))) const ResourceDirectory* ModuleResources()
{
    return &kDirectory;
}

extern "C" __attribute__((visibility("default"))) int testModuleAnswer()
{
    return 42;
}
