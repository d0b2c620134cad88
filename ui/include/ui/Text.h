// The dialog's text string: value semantics with copy on write, so copies share one buffer
// until one of them changes. The empty text holds no buffer. Storage comes from allocBlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/BlockAllocator.h"

namespace smudra {

class Text {
public:
    Text() = default;
    Text(const char* text);  // NOLINT: converting on purpose, like a string literal
    Text(const char* characters, std::size_t length);
    Text(const Text& other) noexcept;
    Text(Text&& other) noexcept;
    Text& operator=(const Text& other) noexcept;
    Text& operator=(Text&& other) noexcept;
    Text& operator=(const char* text);
    ~Text();

    const char* c_str() const { return buffer_ != nullptr ? buffer_->characters : ""; }
    std::size_t length() const { return buffer_ != nullptr ? buffer_->length : 0; }
    bool empty() const { return length() == 0; }
    char operator[](std::size_t index) const { return c_str()[index]; }

    void assign(const char* characters, std::size_t length);
    void append(const char* characters, std::size_t length);
    void append(const Text& other) { append(other.c_str(), other.length()); }
    // Changes one character; the text first gets a buffer of its own when it shares one.
    void setAt(std::size_t index, char character);
    void clear();

    // True when both texts use the same storage (copy on write in action).
    bool sharesStorageWith(const Text& other) const {
        return buffer_ != nullptr && buffer_ == other.buffer_;
    }

    friend bool operator==(const Text& a, const Text& b);
    friend bool operator==(const Text& a, const char* b);

private:
    struct Buffer {
        std::uint32_t references;
        std::size_t length;
        std::size_t capacity;  // characters, the terminating NUL not counted
        char characters[1];
    };
    static Buffer* newBuffer(std::size_t capacity);
    void release();
    // Makes the buffer unshared and able to hold `capacity` characters.
    void makeUnique(std::size_t capacity);

    Buffer* buffer_ = nullptr;
};

// An ordered, growable list of texts.
class TextList {
public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const Text& operator[](std::size_t index) const { return items_[index]; }
    void append(const Text& text) { items_.push_back(text); }
    void clear() { items_.clear(); }

private:
    std::vector<Text, BlockAllocator<Text>> items_;
};

// printf-style formatting into `text`; the result has exactly the formatted length.
void formatText(Text& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Splits `text` at any of the `delimiters` into `fields` (emptied first) and returns their
// number. Runs of delimiters before a field are skipped, so leading and repeated delimiters
// make no fields; delimiters at the very end make one empty last field.
int splitFields(TextList& fields, const char* text, const char* delimiters);
// The same count without building the list.
int countFields(const char* text, const char* delimiters);

}  // namespace smudra
