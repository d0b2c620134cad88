// Copy-on-write text, formatting and field splitting.
#include "ui/Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ErrData.h"
#include "core/Memory.h"
#include "sdk/Types.h"

namespace smudra {

// Allocates the header and capacity + 1 characters as one block, so the terminator always fits,
// and starts the buffer empty with one reference. A capacity above half the size range throws
// ErrData with the out-of-memory code before the size sum could wrap.
Text::Buffer* Text::newBuffer(std::size_t capacity) {
    if (capacity > static_cast<std::size_t>(-1) / 2) throw ErrData{kResultOutOfMemory};
    auto* buffer = static_cast<Buffer*>(allocBlock(offsetof(Buffer, characters) + capacity + 1));
    buffer->references = 1;
    buffer->length = 0;
    buffer->capacity = capacity;
    buffer->characters[0] = '\0';
    return buffer;
}

// Drops this text's reference and frees the block only when it was the last one; either way this
// text is left with no buffer.
void Text::release() {
    if (buffer_ != nullptr && --buffer_->references == 0) freeBlock(buffer_);
    buffer_ = nullptr;
}

// Returns at once when this text alone owns a buffer that is big enough. Otherwise it copies the
// characters into a fresh buffer that is never smaller than the current length and drops the old
// reference, so later writes touch no other text. Example: a shared five-character text asked for
// capacity 3 gets a fresh buffer of capacity 5.
void Text::makeUnique(std::size_t capacity) {
    if (buffer_ != nullptr && buffer_->references == 1 && buffer_->capacity >= capacity) return;
    std::size_t keep = length();
    Buffer* fresh = newBuffer(capacity < keep ? keep : capacity);
    if (keep > 0) std::memcpy(fresh->characters, buffer_->characters, keep);
    fresh->length = keep;
    fresh->characters[keep] = '\0';
    release();
    buffer_ = fresh;
}

// A null pointer is read as zero characters.
Text::Text(const char* text) { assign(text, text != nullptr ? std::strlen(text) : 0); }
Text::Text(const char* characters, std::size_t length) { assign(characters, length); }

// Copying shares the buffer and only raises its count; no characters are copied.
Text::Text(const Text& other) noexcept : buffer_(other.buffer_) {
    if (buffer_ != nullptr) ++buffer_->references;
}

Text::Text(Text&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }

// The count is raised before release, so self-assignment with a count of 1 goes 1 → 2 → 1 and
// never frees the buffer it keeps.
Text& Text::operator=(const Text& other) noexcept {
    Buffer* shared = other.buffer_;  // `other` may be this text
    if (shared != nullptr) ++shared->references;
    release();
    buffer_ = shared;
    return *this;
}

Text& Text::operator=(Text&& other) noexcept {
    // The guard stops a self-move from releasing the buffer and then taking back the freed
    // pointer.
    if (this != &other) {
        release();
        buffer_ = other.buffer_;
        other.buffer_ = nullptr;
    }
    return *this;
}

Text& Text::operator=(const char* text) {
    assign(text, text != nullptr ? std::strlen(text) : 0);
    return *this;
}

Text::~Text() { release(); }

void Text::assign(const char* characters, std::size_t length) {
    // Zero characters means no buffer at all, not an empty allocated one.
    if (length == 0) {
        release();
        return;
    }
    // The source may live in this text's own buffer: build the new one before letting go.
    Buffer* fresh = newBuffer(length);
    std::memcpy(fresh->characters, characters, length);
    fresh->characters[length] = '\0';
    fresh->length = length;
    release();
    buffer_ = fresh;
}

void Text::append(const char* characters, std::size_t count) {
    if (count == 0) return;
    // Appends in place only when this text owns the buffer alone and it has room. Otherwise it
    // joins old and new characters into a buffer of exactly the summed length and moves that in,
    // so a shared buffer is never written. Example: shared "ab" plus "cd" gets a fresh buffer of
    // capacity 4.
    if (buffer_ == nullptr || buffer_->references != 1 || buffer_->capacity < length() + count) {
        Text joined;
        joined.buffer_ = newBuffer(length() + count);
        std::memcpy(joined.buffer_->characters, c_str(), length());
        std::memcpy(joined.buffer_->characters + length(), characters, count);
        joined.buffer_->length = length() + count;
        joined.buffer_->characters[joined.buffer_->length] = '\0';
        *this = std::move(joined);
        return;
    }
    // memmove is used because the source may point into this same buffer.
    std::memmove(buffer_->characters + buffer_->length, characters, count);
    buffer_->length += count;
    buffer_->characters[buffer_->length] = '\0';
}

void Text::setAt(std::size_t index, char character) {
    // An index past the end is ignored; makeUnique with the current length detaches a shared
    // buffer without growing it.
    if (index >= length()) return;
    makeUnique(length());
    buffer_->characters[index] = character;
}

void Text::clear() { release(); }

bool operator==(const Text& a, const Text& b) {
    // Lengths are compared first and memcmp covers exactly that many bytes, so embedded zero
    // characters count.
    return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

bool operator==(const Text& a, const char* b) {
    if (b == nullptr) b = "";
    return a.length() == std::strlen(b) && std::memcmp(a.c_str(), b, a.length()) == 0;
}

// Formats in two passes. A copy of the argument list is used for measuring, because a va_list can
// be consumed only once, and the real pass writes into a scratch block of length + 1. A zero or
// negative length clears the text. The scratch block is freed on both paths, and the text is
// replaced only after success, so a throw leaves it unchanged.
void formatText(Text& text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) {
        va_end(arguments);
        text.clear();
        return;
    }
    Text formatted;
    std::size_t size = static_cast<std::size_t>(length) + 1;
    char* scratch = static_cast<char*>(allocBlock(size));
    std::vsnprintf(scratch, size, format, arguments);
#pragma GCC diagnostic pop
    va_end(arguments);
    try {
        formatted.assign(scratch, static_cast<std::size_t>(length));
    } catch (...) {
        freeBlock(scratch);
        throw;
    }
    freeBlock(scratch);
    text = std::move(formatted);
}

namespace {

// The '\0' test is needed because strchr also finds the terminator in any delimiter string, which
// would make the end of the text count as a delimiter.
bool isDelimiter(char c, const char* delimiters) { return c != '\0' && std::strchr(delimiters, c) != nullptr; }

// Walks the fields of `text`, calling `take` with each one's start and length.
template <typename Take>
int walkFields(const char* text, const char* delimiters, Take take) {
    // Runs of delimiters are skipped, so leading and repeated delimiters give no fields, but
    // trailing ones give a final empty field. Example: "a;b;" with ";" takes "a", then "b", then
    // an empty field at the terminator, and returns 3. A null text gives 0; null delimiters make
    // the whole text one field.
    if (text == nullptr) return 0;
    if (delimiters == nullptr) delimiters = "";
    int count = 0;
    const char* position = text;
    while (*position != '\0') {
        while (isDelimiter(*position, delimiters)) ++position;
        const char* start = position;
        while (*position != '\0' && !isDelimiter(*position, delimiters)) ++position;
        take(start, static_cast<std::size_t>(position - start));
        ++count;
    }
    return count;
}

}  // namespace

int splitFields(TextList& fields, const char* text, const char* delimiters) {
    // The list is cleared first, so a null text leaves it empty with a count of 0.
    fields.clear();
    return walkFields(text, delimiters,
                      [&](const char* start, std::size_t length) { fields.append(Text(start, length)); });
}

int countFields(const char* text, const char* delimiters) {
    return walkFields(text, delimiters, [](const char*, std::size_t) {});
}

}  // namespace smudra
