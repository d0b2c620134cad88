// The editor's stored settings file, with any content and length.
//   - a block is accepted only from a file of exactly 60 bytes whose every field the check
//     passes, and then it is the file's bytes; a refused file leaves the block as it was;
//   - a block the editor accepts is one the plug-in takes as it is (its repair changes nothing).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "editor/DataValueStore.h"
#include "module/ParamBlock.h"
#include "tests/fuzz/FuzzCheck.h"

namespace smudra::editor {
// Saving the block is not read here; the image library that carries the atomic write stays out
// of this target.
bool writeFileAtomically(const std::string&, const void*, std::size_t, std::string&) { std::abort(); }
}  // namespace smudra::editor

namespace {

std::string gFolder, gFile;

void removeFolder() {
    ::unlink(gFile.c_str());
    ::rmdir(gFolder.c_str());
}

// A private folder in memory-backed storage when there is one: every input is a write.
void prepare() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    gFolder = std::string(base) + "/smudra-fuzz-data-" + std::to_string(::getpid());
    ::mkdir(gFolder.c_str(), 0700);
    gFile = gFolder + "/filter-data";
    std::atexit(removeFolder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (gFile.empty()) prepare();
    {
        std::ofstream file(gFile, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    smudra::editor::DataBlock block;
    block.fill(0xA5);
    std::string warning;
    const bool accepted = smudra::editor::readDataBlock(gFile, block, warning);
    if (!accepted) {
        for (std::uint8_t byte : block) FUZZ_CHECK(byte == 0xA5, "a refused file changed the block");
        FUZZ_CHECK(!warning.empty(), "a file that exists was refused without a reason");
        return 0;
    }
    FUZZ_CHECK(size == smudra::editor::kDataBlockSize, "a block was accepted from a file of another length");
    FUZZ_CHECK(std::memcmp(block.data(), data, size) == 0, "the accepted block is not the file's");
    FUZZ_CHECK(smudra::editor::validDataBlock(block), "an accepted block fails the check");

    smudra::ParamBlock settings;
    static_assert(sizeof settings == smudra::editor::kDataBlockSize);
    std::memcpy(&settings, block.data(), sizeof settings);
    smudra::clampParamBlock(settings);
    FUZZ_CHECK(std::memcmp(&settings, block.data(), sizeof settings) == 0,
               "the plug-in repairs a block the editor accepted");
    return 0;
}
