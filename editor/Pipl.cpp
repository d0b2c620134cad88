// Property list parsing: a 16-bit list version, a 32-bit list version, a count, then properties
// of vendor, key, id, length and data padded to four bytes, all little-endian.
#include "editor/Pipl.h"

#include <algorithm>
#include <cstring>

#include "sdk/FilterRecord.h"

namespace smudra::editor {

namespace {

// More properties than this is not a property list; stops a forged count early.
constexpr uint32_t kMaxProperties = 256;

// A bounds-checked cursor over a byte span; a read that does not fit fails and leaves the offset
// unchanged.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    bool u16(uint16_t& value) { return take(&value, 2); }
    bool u32(uint32_t& value) { return take(&value, 4); }
    bool skip(size_t count) {
        // Written as a subtraction so that offset_ + count cannot overflow.
        if (count > size_ - offset_) return false;
        offset_ += count;
        return true;
    }
    size_t left() const { return size_ - offset_; }
    const uint8_t* here() const { return bytes_ + offset_; }

private:
    bool take(void* value, size_t count) {
        if (count > size_ - offset_) return false;
        std::memcpy(value, bytes_ + offset_, count);  // little-endian host
        offset_ += count;
        return true;
    }
    const uint8_t* bytes_;
    size_t size_;
    size_t offset_ = 0;
};

// The most significant byte becomes the first character. Bytes outside printable ASCII become '?',
// whether char is signed or not.
std::string fourCharacters(FourCC code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(code >> (24 - 8 * i));
        text[static_cast<size_t>(i)] = c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

// The first byte is the length, and that many bytes must follow; trailing bytes are ignored, so
// {3,'a','b','c',0} gives "abc".
bool pascalString(const std::vector<uint8_t>& data, std::string& text) {
    if (data.empty() || size_t(data[0]) + 1 > data.size()) return false;
    text.assign(data.begin() + 1, data.begin() + 1 + data[0]);
    return true;
}

// Takes the bytes up to the first zero; data with no zero byte is refused.
bool cString(const std::vector<uint8_t>& data, std::string& text) {
    const auto end = std::find(data.begin(), data.end(), uint8_t(0));
    if (end == data.end()) return false;
    text.assign(data.begin(), end);
    return true;
}

}  // namespace

const char* imageModeName(int32_t imageMode) {
    switch (imageMode) {
    case kModeBitmap: return "bitmap";
    case kModeGrayScale: return "greyscale";
    case kModeIndexedColor: return "indexed colour";
    case kModeRGBColor: return "RGB";
    case kModeCMYKColor: return "CMYK";
    case kModeMultichannel: return "multichannel";
    case kModeDuotone: return "duotone";
    case kModeLabColor: return "Lab";
    default: return "unknown";
    }
}

// Works in two passes: first every property is read into info.properties whatever its vendor, then
// the keys it knows from kPiplVendor are interpreted. Any failure sets error and returns nullopt.
std::optional<PluginInfo> parsePipl(const uint8_t* bytes, size_t size, std::string& error) {
    Reader reader(bytes, size);
    uint16_t listKind;
    uint32_t listVersion, count;
    // The null check comes first, so a null buffer is never read.
    if (bytes == nullptr || !reader.u16(listKind) || !reader.u32(listVersion) || !reader.u32(count)) {
        error = "the property list is shorter than its header";
        return std::nullopt;
    }
    // Only list kind 1 with version 0 is accepted.
    if (listKind != 1 || listVersion != 0) {
        error = "unknown property list version " + std::to_string(listKind) + "." +
                std::to_string(listVersion);
        return std::nullopt;
    }
    // Each property takes at least 16 bytes, so a count the bytes cannot hold is refused now.
    if (count > kMaxProperties || count > reader.left() / 16) {
        error = "the property list claims " + std::to_string(count) + " properties in " +
                std::to_string(size) + " bytes";
        return std::nullopt;
    }
    PluginInfo info;
    for (uint32_t i = 0; i < count; ++i) {
        PiplProperty property;
        uint32_t id, length;
        // The length is checked against the remaining bytes before any data is copied.
        if (!reader.u32(property.vendor) || !reader.u32(property.key) || !reader.u32(id) ||
            !reader.u32(length) || length > reader.left()) {
            error = "property " + std::to_string(i + 1) + " runs past the end of the list";
            return std::nullopt;
        }
        property.id = static_cast<int32_t>(id);
        property.data.assign(reader.here(), reader.here() + length);
        // Rounds up to a multiple of four: a length of 5 gives 8.
        const size_t padded = (size_t(length) + 3) & ~size_t(3);
        // A final property whose padding is missing from the buffer is accepted; skipping only its
        // length cannot fail, since the length was checked above.
        if (!reader.skip(padded > reader.left() ? length : padded)) {
            error = "property " + std::to_string(i + 1) + " runs past the end of the list";
            return std::nullopt;
        }
        info.properties.push_back(std::move(property));
    }

    // Properties are visited in list order, so a later property with the same key overwrites the
    // earlier one's value.
    for (const PiplProperty& property : info.properties) {
        if (property.vendor != kPiplVendor) continue;
        const auto& data = property.data;
        const std::string key = fourCharacters(property.key);
        bool ok = true;
        if (key == "kind") {
            ok = data.size() == 4;
            // Copied in host byte order, like every other 32-bit field here.
            if (ok) std::memcpy(&info.kind, data.data(), 4);
        } else if (key == "name") {
            ok = pascalString(data, info.name);
        } else if (key == "catg") {
            ok = pascalString(data, info.category);
        } else if (key == "vers") {
            ok = data.size() == 4;
            if (ok) std::memcpy(&info.version, data.data(), 4);
        } else if (key == "wx86") {
            ok = cString(data, info.entryPoint);
        } else if (key == "mode") {
            ok = data.size() >= 2;
            if (ok) {
                // Unlike the other fields, the mode flags are read big-endian from the first two
                // bytes; bit 15 stands for mode 0, as checkPlugin expects.
                info.modeFlags = static_cast<uint16_t>(data[0] << 8 | data[1]);
                info.hasModes = true;
            }
        } else if (key == "fici") {
            // At most 16 filter cases of four bytes each; a size that is not a multiple of four
            // fails.
            ok = data.size() % 4 == 0 && data.size() <= 4 * 16;
            // A repeated property replaces the earlier one, as for every other key; appending
            // would read one list's entries as another's filter cases.
            info.filterCases.clear();
            for (size_t at = 0; ok && at < data.size(); at += 4)
                info.filterCases.push_back({data[at], data[at + 1], data[at + 2], data[at + 3]});
        }
        // Keys this parser does not know leave ok true and survive only in info.properties.
        if (!ok) {
            error = "malformed '" + key + "' property";
            return std::nullopt;
        }
    }
    return info;
}

// Checks the kind, the interface version and the entry point in that order. The mode and filter
// case are checked only when imageMode is not negative.
bool checkPlugin(const PluginInfo& info, int32_t imageMode, int16_t filterCase, std::string& error) {
    if (info.kind != kKindFilter) {
        error = "the module is not a filter (kind '" + fourCharacters(info.kind) + "')";
        return false;
    }
    // The high 16 bits hold the major version and the low 16 the minor, so 0x00040001 is 4.1.
    const int32_t major = info.version >> 16;
    // A negative version, with its top bit set, is refused even when its shifted major happens to
    // match.
    if (info.version < 0 || major != kHostInterfaceMajor) {
        error = "the filter needs interface version " + std::to_string(major) + "." +
                std::to_string(info.version & 0xFFFF) + "; this host speaks " +
                std::to_string(kHostInterfaceMajor) + ".x";
        return false;
    }
    if (info.entryPoint.empty()) {
        error = "the property list names no entry point";
        return false;
    }
    if (imageMode >= 0) {
        // Mode n is tested at bit 15-n, so mode 3 uses mask 0x1000; the check for modes above 15
        // keeps the shift within the 16 flag bits.
        if (!info.hasModes || imageMode > 15 || (info.modeFlags & (0x8000u >> imageMode)) == 0) {
            error = std::string("the filter does not support ") + imageModeName(imageMode) +
                    " images";
            return false;
        }
        // filterCase counts from 1; an entry whose first byte is zero marks that case as
        // unsupported.
        if (filterCase < 1 || size_t(filterCase) > info.filterCases.size() ||
            info.filterCases[size_t(filterCase) - 1][0] == 0) {
            error = "the filter cannot work on this layout (filter case " +
                    std::to_string(filterCase) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace smudra::editor
