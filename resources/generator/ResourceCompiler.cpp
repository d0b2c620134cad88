// Build-time resource compiler: turns the plug-in's resource source files (string table,
// property list description, dialog templates, binary files) into one C++ file that defines
// the module's ResourceDirectory. Any malformed input stops the build with file and line.
//
// Usage: smudra_rcgen OUTPUT.cpp [--language TAG] [--strings FILE] [--pipl ID FILE]
//                                [--text TYPE ID FILE] [--binary TYPE ID FILE]
//                                [--named-binary TYPE NAME FILE] [--cursors FILE]
//                                [--tool-faces NAME FILE] [--contact-sheet PNG]
// --language TAG tags the texts of the --strings and --text inputs after it with a language
// ("-" for none); settings lines ("u;section;key;value") are never tagged, so every language
// shares one copy of them. Each language must give the same texts: the build stops on an id
// one language has and another lacks.
// --cursors and --tool-faces compile the text pixel art of resources/art/ (see ArtCompiler.h);
// --contact-sheet also writes all of that art, enlarged four times, into a PNG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ArtCompiler.h"

namespace {

struct Resource {
    std::string type;
    std::uint32_t id = 0;
    std::string name;  // empty: addressed by id
    std::vector<std::uint8_t> data;
    std::string language;  // empty: the same for every language
};

// A settings line is a tunable, not a text: it is the same in every language.
bool isSettingsLine(const std::string& text) { return text.rfind("u;", 0) == 0; }

// Longest STRING the module's message formatting buffer holds (256 bytes with its NUL).
constexpr std::size_t kMaxStringBytes = 255;
// Ids above this are message-table ids, never string-table ids.
constexpr std::uint32_t kMaxStringId = 32766;

[[noreturn]] void fail(const std::string& where, const std::string& why) {
    throw std::runtime_error(where + ": " + why);
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, "cannot open");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t parseNumber(const std::string& text, const std::string& where) {
    if (text.empty()) fail(where, "number expected");
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || value > 0xFFFFFFFFull || text[0] == '-')
        fail(where, "bad number '" + text + "'");
    return static_cast<std::uint32_t>(value);
}

// Reads a double-quoted string with C escapes (\n \t \" \\ \xHH) starting at `pos`; leaves
// `pos` behind the closing quote.
std::string parseQuoted(const std::string& line, std::size_t& pos, const std::string& where) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '"') fail(where, "quoted text expected");
    ++pos;
    std::string out;
    while (true) {
        if (pos >= line.size()) fail(where, "unterminated text");
        char c = line[pos++];
        if (c == '"') break;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos >= line.size()) fail(where, "dangling escape");
        char e = line[pos++];
        switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'x': {
            if (pos + 2 > line.size()) fail(where, "short \\x escape");
            std::string hex = line.substr(pos, 2);
            pos += 2;
            out.push_back(static_cast<char>(parseNumber("0x" + hex, where)));
            break;
        }
        default: fail(where, std::string("unknown escape \\") + e);
        }
    }
    return out;
}

bool isBlankOrComment(const std::string& line) {
    for (char c : line) {
        if (c == '#') return true;
        if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

// A strict UTF-8 check: the platform cuts strings on sequence boundaries and fonts expect
// well-formed text.
bool isValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3;
        else
            return false;
        if (extra > text.size() - i - 1) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// True when an earlier table already gave texts in this language's place, i.e. this is a
// translation rather than the module's own table.
bool languageSeenBefore(const std::vector<Resource>& out, const std::string& language) {
    for (const Resource& res : out)
        if (res.type == "STRING" && !res.language.empty() && res.language != language) return true;
    return false;
}

// String table: one `<id> "<text>"` a line.
void compileStrings(const std::string& path, const std::string& language,
                    std::vector<Resource>& out) {
    std::vector<std::string> lines = splitLines(readWholeFile(path));
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string where = path + ":" + std::to_string(n + 1);
        if (isBlankOrComment(line)) continue;
        std::size_t pos = 0;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
        std::uint32_t id = parseNumber(line.substr(0, pos), where);
        if (id == 0 || id > kMaxStringId) fail(where, "string id out of range");
        std::string text = parseQuoted(line, pos, where);
        if (!isBlankOrComment(line.substr(pos))) fail(where, "junk after the text");
        if (text.size() > kMaxStringBytes) fail(where, "text longer than 255 bytes");
        if (!isValidUtf8(text)) fail(where, "text is not valid UTF-8");
        bool shared = isSettingsLine(text);
        if (shared && !language.empty() && !out.empty() && languageSeenBefore(out, language))
            fail(where, "settings lines are shared by every language; keep them in the first table");
        out.push_back({"STRING", id, "", std::vector<std::uint8_t>(text.begin(), text.end()),
                       shared ? std::string() : language});
    }
}

// Every language given a table must give the same texts, so no lookup falls through to
// another language.
void checkLanguagesAgree(const std::vector<Resource>& resources, const std::set<std::string>& languages) {
    std::set<std::pair<std::string, std::uint32_t>> texts;
    std::set<std::tuple<std::string, std::uint32_t, std::string>> given;
    for (const Resource& res : resources) {
        if (res.language.empty()) continue;
        texts.insert({res.type, res.id});
        given.insert({res.type, res.id, res.language});
    }
    for (const auto& [type, id] : texts)
        for (const std::string& language : languages)
            if (given.count({type, id, language}) == 0)
                fail("smudra_rcgen", type + " " + std::to_string(id) + " has no text in language '" +
                                         language + "'");
}

void appendLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// A four-character code is the little-endian integer whose most significant byte is the first
// character, so the characters land in reverse order.
void appendFourCC(std::vector<std::uint8_t>& bytes, const std::string& code,
                  const std::string& where) {
    if (code.size() != 4) fail(where, "four-character code expected, got '" + code + "'");
    for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<std::uint8_t>(code[k]));
}

// Property list description: `vendor XXXX`, then one property a line:
//   <key> fourcc XXXX | pstring "<text>" | cstring "<text>" | int32 <n> | bytes <hex>...
void compilePropertyList(std::uint32_t id, const std::string& path, std::vector<Resource>& out) {
    std::vector<std::string> lines = splitLines(readWholeFile(path));
    std::string vendor;
    std::vector<std::uint8_t> properties;
    std::uint32_t count = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string where = path + ":" + std::to_string(n + 1);
        if (isBlankOrComment(line)) continue;
        std::istringstream words(line);
        std::string key, kind;
        words >> key >> kind;
        if (key == "vendor") {
            vendor = kind;
            if (vendor.size() != 4) fail(where, "vendor must be four characters");
            continue;
        }
        if (vendor.empty()) fail(where, "vendor must come first");
        std::vector<std::uint8_t> data;
        if (kind == "fourcc") {
            std::string code;
            words >> code;
            appendFourCC(data, code, where);
        } else if (kind == "pstring" || kind == "cstring") {
            std::size_t pos = line.find(kind) + kind.size();
            std::string text = parseQuoted(line, pos, where);
            if (kind == "pstring") {
                if (text.size() > 255) fail(where, "length-prefixed text over 255 bytes");
                data.push_back(static_cast<std::uint8_t>(text.size()));
                data.insert(data.end(), text.begin(), text.end());
            } else {
                if (text.find('\0') != std::string::npos) fail(where, "NUL inside text");
                data.insert(data.end(), text.begin(), text.end());
                data.push_back(0);
            }
        } else if (kind == "int32") {
            std::string number;
            words >> number;
            appendLe32(data, parseNumber(number, where));
        } else if (kind == "bytes") {
            std::string hex;
            while (words >> hex) {
                std::uint32_t value = parseNumber("0x" + hex, where);
                if (hex.size() != 2 || value > 0xFF) fail(where, "byte expected: " + hex);
                data.push_back(static_cast<std::uint8_t>(value));
            }
            if (data.empty()) fail(where, "no bytes");
        } else {
            fail(where, "unknown property kind '" + kind + "'");
        }
        appendFourCC(properties, vendor, where);
        appendFourCC(properties, key, where);
        appendLe32(properties, 0);
        appendLe32(properties, static_cast<std::uint32_t>(data.size()));
        properties.insert(properties.end(), data.begin(), data.end());
        while (properties.size() % 4 != 0) properties.push_back(0);
        ++count;
    }
    std::vector<std::uint8_t> bytes{1, 0};  // 16-bit list version 1
    appendLe32(bytes, 0);                   // 32-bit version 0
    appendLe32(bytes, count);
    bytes.insert(bytes.end(), properties.begin(), properties.end());
    out.push_back({"PIPL", id, "", std::move(bytes), ""});
}

void writeOutput(const std::string& path, const std::vector<Resource>& resources) {
    std::ostringstream code;
    code << "// Generated by smudra_rcgen from the files in resources/; do not edit.\n"
            "#include \"resources/Resources.h\"\n\n"
            "namespace {\n\n";
    for (std::size_t r = 0; r < resources.size(); ++r) {
        const std::vector<std::uint8_t>& data = resources[r].data;
        // One spare zero byte: an empty resource still has an address, and text resources can
        // be inspected as C strings while debugging. Sizes never count it.
        code << "const std::uint8_t kData" << r << "[" << data.size() + 1 << "] = {";
        for (std::size_t k = 0; k < data.size(); ++k)
            code << (k % 20 == 0 ? "\n    " : "") << static_cast<unsigned>(data[k]) << ",";
        code << " 0};\n";
    }
    code << "\nconst ResourceEntry kEntries[" << resources.size() << "] = {\n";
    for (std::size_t r = 0; r < resources.size(); ++r) {
        const Resource& res = resources[r];
        code << "    {\"" << res.type << "\", " << res.id << "u, ";
        if (res.name.empty())
            code << "nullptr";
        else
            code << "\"" << res.name << "\"";
        code << ", kData" << r << ", " << res.data.size() << "u, ";
        if (res.language.empty())
            code << "nullptr";
        else
            code << "\"" << res.language << "\"";
        code << "},\n";
    }
    code << "};\n\n"
            "const ResourceDirectory kDirectory = {"
         << resources.size()
         << "u, kEntries};\n\n"
            "}  // namespace\n\n"
            "namespace smudra::resources {\n\n"
            "const ResourceDirectory* directory() { return &kDirectory; }\n\n"
            "}  // namespace smudra::resources\n";
    std::string text = code.str();
    // Leave an unchanged file alone so dependants are not rebuilt.
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
        std::string old((std::istreambuf_iterator<char>(existing)),
                        std::istreambuf_iterator<char>());
        if (old == text) return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) fail(path, "cannot write");
    out << text;
    if (!out) fail(path, "write failed");
}

bool isSafeName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) fail("smudra_rcgen", "usage: smudra_rcgen OUTPUT.cpp [inputs...]");
        std::string output = argv[1];
        std::vector<Resource> resources;
        std::vector<art::CursorArt> cursors;
        std::vector<std::uint8_t> toolFaces;
        std::string sheetPath;
        std::string language;
        std::set<std::string> languages;  // every language a table was given in
        auto need = [&](int i, int count) {
            if (i + count >= argc) fail("smudra_rcgen", std::string(argv[i]) + ": missing arguments");
        };
        for (int i = 2; i < argc; ++i) {
            std::string option = argv[i];
            if (option == "--language") {
                need(i, 1);
                language = argv[i + 1];
                if (language == "-") language.clear();
                else if (!isSafeName(language)) fail(option, "bad language tag");
                i += 1;
            } else if (option == "--strings") {
                need(i, 1);
                if (!language.empty()) languages.insert(language);
                compileStrings(argv[i + 1], language, resources);
                i += 1;
            } else if (option == "--pipl") {
                need(i, 2);
                compilePropertyList(parseNumber(argv[i + 1], option), argv[i + 2], resources);
                i += 2;
            } else if (option == "--text" || option == "--binary") {
                need(i, 3);
                std::string data = readWholeFile(argv[i + 3]);
                if (option == "--text" && !isValidUtf8(data))
                    fail(argv[i + 3], "text resource is not valid UTF-8");
                if (!isSafeName(argv[i + 1])) fail(option, "bad type name");
                resources.push_back({argv[i + 1], parseNumber(argv[i + 2], option), "",
                                     std::vector<std::uint8_t>(data.begin(), data.end()),
                                     option == "--text" ? language : std::string()});
                if (option == "--text" && !language.empty()) languages.insert(language);
                i += 3;
            } else if (option == "--named-binary") {
                need(i, 3);
                std::string data = readWholeFile(argv[i + 3]);
                if (!isSafeName(argv[i + 1]) || !isSafeName(argv[i + 2]))
                    fail(option, "bad type or resource name");
                resources.push_back({argv[i + 1], 0, argv[i + 2],
                                     std::vector<std::uint8_t>(data.begin(), data.end()), ""});
                i += 3;
            } else if (option == "--cursors") {
                need(i, 1);
                for (art::CursorArt& cursor : art::compileCursors(readWholeFile(argv[i + 1]), argv[i + 1])) {
                    resources.push_back({"CURSOR", cursor.id, "", cursor.bytes, ""});
                    cursors.push_back(std::move(cursor));
                }
                i += 1;
            } else if (option == "--tool-faces") {
                need(i, 2);
                if (!isSafeName(argv[i + 1])) fail(option, "bad resource name");
                toolFaces = art::compileToolFaces(readWholeFile(argv[i + 2]), argv[i + 2]);
                resources.push_back({"BMP", 0, argv[i + 1], toolFaces, ""});
                i += 2;
            } else if (option == "--contact-sheet") {
                need(i, 1);
                sheetPath = argv[i + 1];
                i += 1;
            } else {
                fail("smudra_rcgen", "unknown option " + option);
            }
        }
        std::set<std::pair<std::string, std::string>> seen;
        for (const Resource& res : resources) {
            std::string key = res.name.empty() ? std::to_string(res.id) : "@" + res.name;
            if (!res.language.empty()) key += " in '" + res.language + "'";
            if (!seen.insert({res.type, key}).second)
                fail("smudra_rcgen", "duplicate resource " + res.type + " " + key);
        }
        checkLanguagesAgree(resources, languages);
        writeOutput(output, resources);
        if (!sheetPath.empty()) {
            if (cursors.empty() || toolFaces.empty())
                fail("--contact-sheet", "needs --cursors and --tool-faces");
            const std::vector<std::uint8_t> png = art::contactSheet(cursors, toolFaces, 4);
            std::ofstream sheet(sheetPath, std::ios::binary | std::ios::trunc);
            sheet.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            if (!sheet) fail(sheetPath, "cannot write");
        }
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "smudra_rcgen: %s\n", failure.what());
        return 1;
    }
}
