// The process's resource languages and their choice from the locale variables.
#include "platform/Languages.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {
namespace {

std::mutex& languagesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// An empty optional means the list has not been computed yet, so an empty list that was set
// explicitly is kept and not recomputed.
std::optional<std::vector<std::string>>& chosen()
{
    static std::optional<std::vector<std::string>> languages;
    return languages;
}

bool isSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

// "en_GB.UTF-8@euro" → "en".
std::string languageOf(std::string_view locale)
{
    // With no separator present, npos keeps the whole string.
    return std::string(locale.substr(0, locale.find_first_of("_.@")));
}

bool isPlainLocale(std::string_view locale)
{
    std::string code = languageOf(locale);
    return code == "C" || code == "POSIX";
}

}  // namespace

std::vector<std::string> languagesFromLocale(const char* language, const char* lcAll,
                                             const char* lcMessages, const char* lang)
{
    // LC_ALL takes precedence, then LC_MESSAGES, then LANG. An empty value counts as unset.
    const char* locale = isSet(lcAll) ? lcAll : isSet(lcMessages) ? lcMessages : isSet(lang) ? lang : nullptr;
    // gettext ignores LANGUAGE under the C locale: untranslated texts are what it asks for.
    if (locale == nullptr || isPlainLocale(locale))
        return {};
    std::vector<std::string> languages;
    // LANGUAGE holds a colon-separated list. For example, "fr_FR:C::de" gives fr and de, since
    // empty entries and C/POSIX entries are skipped.
    if (isSet(language)) {
        std::string_view list(language);
        while (!list.empty()) {
            std::string_view entry = list.substr(0, list.find(':'));
            // The min stops the last entry, which has no trailing colon, from removing past the
            // end.
            list.remove_prefix(std::min(list.size(), entry.size() + 1));
            if (!entry.empty() && !isPlainLocale(entry))
                languages.push_back(languageOf(entry));
        }
        if (!languages.empty())
            return languages;
    }
    // Without usable LANGUAGE entries, only the locale's own language is used; LANG=de_AT.UTF-8
    // gives de.
    languages.push_back(languageOf(locale));
    return languages;
}

std::vector<std::string> resourceLanguages()
{
    std::lock_guard<std::mutex> lock(languagesMutex());
    // The environment is read once, on the first call, unless setResourceLanguages came first.
    if (!chosen())
        chosen() = languagesFromLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                       std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    return *chosen();
}

void setResourceLanguages(std::vector<std::string> languages)
{
    std::lock_guard<std::mutex> lock(languagesMutex());
    chosen() = std::move(languages);
}

}  // namespace platform
