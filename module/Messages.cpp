// Text lookup by id into the shared buffer, message boxes and the busy cursor.
#include "module/Messages.h"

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

// Ids up to this value are loaded as string resources; larger ids are looked up in the message
// tables.
constexpr std::uint32_t kLastStringId = 32766;
constexpr std::uint32_t kLanguageEnglishUs = 1033;
constexpr int kMessageBufferSize = 256;

// Both buffers are shared: every loadText call overwrites gTextBuffer, and every showMessage call
// overwrites gMessageText.
char gTextBuffer[kTextBufferSize];
char gMessageText[kMessageBufferSize];

// Strips trailing CR and LF characters in place; an empty string stays empty.
void trimLineEnds(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        text[--length] = '\0';
}

// A message-table text: the module's table, then the system's, else "MSG%08X".
void loadMessageText(std::uint32_t id, char* buffer, int size) {
    if (platform::formatMessage(gModule.instance, id, kLanguageEnglishUs, buffer, size) <= 0 &&
        platform::formatMessage(nullptr, id, 0, buffer, size) <= 0)
        std::snprintf(buffer, static_cast<std::size_t>(size), "MSG%08X", id);
    // Trimming runs on every path, including the placeholder, which has no line ends.
    trimLineEnds(buffer);
}

}  // namespace

// The returned pointer is only good until the next loadText call, so callers that keep the text
// must copy it.
const char* loadText(std::uint32_t id) {
    if (id <= kLastStringId)
        PIZLoadString(gModule.instance, id, gTextBuffer, sizeof gTextBuffer);
    else
        loadMessageText(id, gTextBuffer, sizeof gTextBuffer);
    return gTextBuffer;
}

int showMessage(std::uint32_t type, std::uint32_t id, ...) {
    if (gMessageHooks.viewShowArrow != nullptr) gMessageHooks.viewShowArrow();

    // The resource text is used as the printf format for the variadic arguments; output beyond the
    // buffer is truncated.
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

    // The caption is copied out of the shared text buffer because loadText overwrites it on each
    // call.
    char caption[kTextBufferSize];
    std::snprintf(caption, sizeof caption, "%s", loadText(kTextMessageCaption));

    // Without a main-window hook the box is shown with no owner.
    platform::WindowHandle owner = gMessageHooks.mainWindow != nullptr ? gMessageHooks.mainWindow() : nullptr;
    int answer = platform::messageBox(owner, gMessageText, caption, type);

    // Restores the view's cursor after the box closes, matching the arrow shown on entry.
    if (gMessageHooks.viewRestoreCursor != nullptr) gMessageHooks.viewRestoreCursor();
    return answer;
}

// Holds the last message shown until the next showMessage call replaces it.
const char* lastMessageText() { return gMessageText; }

// On sets the system wait cursor; off hands the cursor back to the view hook and does nothing if
// none is set.
void setBusyCursor(bool on) {
    if (on) {
        platform::setCursor(platform::loadCursor(nullptr, platform::kCursorWait));
    } else if (gMessageHooks.viewRestoreCursor != nullptr) {
        gMessageHooks.viewRestoreCursor();
    }
}

}  // namespace smudra
