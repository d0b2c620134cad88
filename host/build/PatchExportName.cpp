// Post-link step of the plug-in: gives the entry point its decorated export name.
//
// The host looks the entry point up as "?ENTRYPOINT@@YAXFPAUFilterRecord@@PAJPAF@Z", but ELF
// linkers read "@@" inside a symbol name as a version tag, so the objects carry a stand-in of
// the same length. This tool replaces the stand-in in the dynamic string table (and the static
// one, for debuggers) and rebuilds the SysV symbol hash table that dlsym searches. The library
// must be linked with --hash-style=sysv: a GNU hash table orders symbols by hash and cannot be
// rebuilt in place, so its presence is an error.
//
// Usage: smudra_patch_export LIBRARY STAND_IN REAL_NAME
#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Failure {
    std::string why;
};

template <typename T>
T read(const std::vector<char>& image, std::uint64_t offset) {
    if (offset > image.size() || image.size() - offset < sizeof(T)) throw Failure{"truncated ELF file"};
    T value;
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

template <typename T>
void write(std::vector<char>& image, std::uint64_t offset, const T& value) {
    if (offset > image.size() || image.size() - offset < sizeof(T)) throw Failure{"truncated ELF file"};
    std::memcpy(image.data() + offset, &value, sizeof(T));
}

std::uint32_t elfHash(const char* name) {
    std::uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h = (h << 4) + *p;
        std::uint32_t g = h & 0xF0000000u;
        if (g != 0) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Replaces every whole NUL-terminated occurrence of `from` inside the section; returns the
// count.
int replaceStrings(std::vector<char>& image, const Elf64_Shdr& table, const std::string& from,
                   const std::string& to) {
    if (table.sh_offset > image.size() || image.size() - table.sh_offset < table.sh_size)
        throw Failure{"string table outside the file"};
    char* begin = image.data() + table.sh_offset;
    char* end = begin + table.sh_size;
    int count = 0;
    for (char* p = begin; p + from.size() < end; ++p) {
        if ((p == begin || p[-1] == '\0') && std::memcmp(p, from.data(), from.size()) == 0 &&
            p[from.size()] == '\0') {
            std::memcpy(p, to.data(), to.size());
            ++count;
        }
    }
    return count;
}

void patch(const std::string& path, const std::string& standIn, const std::string& realName) {
    if (standIn.size() != realName.size()) throw Failure{"names differ in length"};
    std::vector<char> image;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Failure{"cannot open"};
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto header = read<Elf64_Ehdr>(image, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
        throw Failure{"not a 64-bit little-endian ELF file"};

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t k = 0; k < sections.size(); ++k)
        sections[k] = read<Elf64_Shdr>(image, header.e_shoff + k * sizeof(Elf64_Shdr));

    const Elf64_Shdr* dynsym = nullptr;
    const Elf64_Shdr* hash = nullptr;
    int dynamicReplaced = 0;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type == SHT_GNU_HASH)
            throw Failure{"has a GNU hash table; link with -Wl,--hash-style=sysv"};
        if (section.sh_type == SHT_HASH) hash = &section;
        if (section.sh_type == SHT_DYNSYM) dynsym = &section;
        if ((section.sh_type == SHT_DYNSYM || section.sh_type == SHT_SYMTAB) &&
            section.sh_link < sections.size()) {
            int replaced = replaceStrings(image, sections[section.sh_link], standIn, realName);
            if (section.sh_type == SHT_DYNSYM) dynamicReplaced += replaced;
        }
    }
    if (dynsym == nullptr || hash == nullptr) throw Failure{"no dynamic symbols or no hash table"};
    if (dynamicReplaced != 1)
        throw Failure{dynamicReplaced == 0 ? "the stand-in name is not exported"
                                           : "the stand-in name appears more than once"};

    // Rebuild the hash chains from the (now renamed) symbols.
    const Elf64_Shdr& names = sections.at(dynsym->sh_link);
    std::uint64_t symbolCount = dynsym->sh_size / sizeof(Elf64_Sym);
    auto bucketCount = read<std::uint32_t>(image, hash->sh_offset);
    auto chainCount = read<std::uint32_t>(image, hash->sh_offset + 4);
    if (bucketCount == 0 || chainCount != symbolCount ||
        hash->sh_size < 8 + 4ull * (bucketCount + chainCount))
        throw Failure{"hash table does not match the symbol table"};
    std::vector<std::uint32_t> buckets(bucketCount, 0), chains(chainCount, 0);
    for (std::uint32_t index = 1; index < symbolCount; ++index) {
        auto symbol = read<Elf64_Sym>(image, dynsym->sh_offset + index * sizeof(Elf64_Sym));
        if (symbol.st_name >= names.sh_size) throw Failure{"symbol name outside its table"};
        const char* name = image.data() + names.sh_offset + symbol.st_name;
        if (std::memchr(name, '\0', names.sh_size - symbol.st_name) == nullptr)
            throw Failure{"unterminated symbol name"};
        std::uint32_t bucket = elfHash(name) % bucketCount;
        chains[index] = buckets[bucket];
        buckets[bucket] = index;
    }
    for (std::uint32_t k = 0; k < bucketCount; ++k) write(image, hash->sh_offset + 8 + 4ull * k, buckets[k]);
    for (std::uint32_t k = 0; k < chainCount; ++k)
        write(image, hash->sh_offset + 8 + 4ull * (bucketCount + k), chains[k]);

    std::string temporary = path + ".patching";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        if (!out) throw Failure{"cannot write"};
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Failure{"cannot replace the library"};
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: smudra_patch_export LIBRARY STAND_IN REAL_NAME\n");
        return 2;
    }
    try {
        patch(argv[1], argv[2], argv[3]);
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "smudra_patch_export: %s: %s\n", argv[1], failure.why.c_str());
        return 1;
    }
}
