// The three settings readers over loadText and splitFields.
#include "ui/Settings.h"

#include <cerrno>
#include <cstdlib>

#include "ui/Messages.h"

namespace smudra {
namespace {

constexpr std::size_t kValueField = 3;

// The value field of a line; false when the line has fewer than four fields.
bool valueOf(std::uint32_t lineId, Text& value) {
    TextList fields;
    if (splitFields(fields, loadText(lineId), ";") <= static_cast<int>(kValueField)) return false;
    value = fields[kValueField];
    return true;
}

// Reads one integer at `position`, leaving `position` behind it; false when none starts there
// or it does not fit in 32 bits.
bool readInteger(const char*& position, std::int32_t& value) {
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(position, &end, 10);
    if (end == position || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<std::int32_t>(parsed);
    position = end;
    return true;
}

}  // namespace

void readSettingInt(std::uint32_t lineId, std::int32_t& value) {
    Text field;
    if (!valueOf(lineId, field)) return;
    const char* position = field.c_str();
    readInteger(position, value);
}

void readSettingRect(std::uint32_t lineId, Rect& rect) {
    Text field;
    if (!valueOf(lineId, field)) return;
    const char* position = field.c_str();
    for (std::int32_t* target : {&rect.x, &rect.y, &rect.width, &rect.height})
        if (!readInteger(position, *target)) return;
}

void readSettingText(std::uint32_t lineId, Text& value) {
    Text field;
    if (valueOf(lineId, field)) value = field;
}

}  // namespace smudra
