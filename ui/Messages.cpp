// Text lookup by id into the shared buffer, message boxes and the busy cursor.
#include "ui/Messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "module/ModuleState.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "platform/controls/MessageBox.h"
#include "resources/StringIds.h"
#include "support/PluginSupport.h"

namespace smudra {
namespace {

// Ids up to this value are read as string resources with PIZLoadString; larger ids go to the
// message tables instead.
constexpr std::uint32_t kLastStringId = 32766;
constexpr std::uint32_t kLanguageEnglishUs = 1033;
// Size of the formatted message and of its format string; longer results are cut short by the
// snprintf family, which still ends them with a terminator.
constexpr int kMessageBufferSize = 256;

MessageOwner gNoOwner;
// Not owned here; while it is null, messageOwner falls back to gNoOwner.
MessageOwner* gOwner = nullptr;

char gTextBuffer[kTextBufferSize];
char gMessageText[kMessageBufferSize];

// Strips every trailing carriage return and line feed, so "Text\r\n" becomes "Text"; an empty
// string stays as it is.
void trimLineEnds(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        text[--length] = '\0';
}

// A message-table text: the module's table, then the system's, else "MSG%08X".
void loadMessageText(std::uint32_t id, char* buffer, int size) {
    // A result of zero or less counts as a miss; an id of 0x80000005 found in neither table
    // becomes the text "MSG80000005".
    if (platform::formatMessage(gModule.instance, id, kLanguageEnglishUs, buffer, size) <= 0 &&
        platform::formatMessage(nullptr, id, 0, buffer, size) <= 0)
        std::snprintf(buffer, static_cast<std::size_t>(size), "MSG%08X", id);
    trimLineEnds(buffer);
}

}  // namespace

// The result points into one shared buffer that the next call overwrites, so a caller that needs
// two texts at once copies the first.
const char* loadText(std::uint32_t id) {
    if (id <= kLastStringId)
        PIZLoadString(gModule.instance, id, gTextBuffer, sizeof gTextBuffer);
    else
        loadMessageText(id, gTextBuffer, sizeof gTextBuffer);
    return gTextBuffer;
}

// Only string-resource ids use the variable arguments. The owner shows the arrow cursor for the
// box and restores its own cursor afterwards; the box's answer is returned as is.
int showMessage(std::uint32_t type, std::uint32_t id, ...) {
    MessageOwner& owner = messageOwner();
    owner.showArrow();

    if (id <= kLastStringId) {
        char format[kMessageBufferSize];
        PIZLoadString(gModule.instance, id, format, sizeof format);
        va_list arguments;
        va_start(arguments, id);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The format is one of the module's own string resources.
        std::vsnprintf(gMessageText, sizeof gMessageText, format, arguments);
#pragma GCC diagnostic pop
        va_end(arguments);
    } else {
        // Message-table texts take no printf arguments; their inserts stay as written.
        loadMessageText(id, gMessageText, sizeof gMessageText);
    }

    char caption[kTextBufferSize];
    // Copied, because loadText's buffer is shared by every caller.
    std::snprintf(caption, sizeof caption, "%s", loadText(kTextMessageCaption));

    int answer = platform::messageBox(owner.ownerWindow(), gMessageText, caption, type);

    owner.restoreCursor();
    return answer;
}

// The text stays here until the next showMessage call.
const char* lastMessageText() { return gMessageText; }

void installMessageOwner(MessageOwner* owner) { gOwner = owner; }
MessageOwner& messageOwner() { return gOwner != nullptr ? *gOwner : gNoOwner; }

void setBusyCursor(bool on) {
    if (on) {
        platform::setCursor(platform::loadCursor(nullptr, platform::kCursorWait));
    } else {
        // Turning the busy cursor off brings back no saved cursor; the current owner decides what
        // to show.
        messageOwner().restoreCursor();
    }
}

}  // namespace smudra
