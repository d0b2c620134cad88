// The languages a process wants its texts in, most wanted first: chosen from the locale
// variables as gettext reads them, or set outright (a command's --lang). Resource lookup takes
// a text in the first of them a module has, else the module's own.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Language codes ("sv", "en") from the locale variables, in gettext's precedence: the first
// non-empty of LC_ALL, LC_MESSAGES and LANG names the locale; when that is unset, "C" or
// "POSIX" the answer is empty (the module's own texts). Otherwise LANGUAGE, a colon-separated
// list, wins over the locale's own language when set. Territory, codeset and modifier are
// dropped ("en_GB.UTF-8@euro" is "en"). The locale need not be installed: only its name counts.
std::vector<std::string> languagesFromLocale(const char* language, const char* lcAll,
                                             const char* lcMessages, const char* lang);

// The process's languages: what setResourceLanguages gave, else languagesFromLocale over the
// environment, read once at the first lookup.
std::vector<std::string> resourceLanguages();
void setResourceLanguages(std::vector<std::string> languages);

}  // namespace platform
