// Loader tests: attach/detach order, refusal of libraries that are not modules, resource
// lookup by id and by name, and string loading with UTF-8-safe cutting.
#include "platform/Languages.h"
#include "platform/Module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One notification received by testModuleEvent: the handle it was given and the reason code.
struct Event {
    ModuleHandle module;
    uint32_t reason;
};
// Filled in call order by testModuleEvent. It is cleared before each test and before each
// refused-load case, so its size counts the calls made during a single load or free.
std::vector<Event> gEvents;

}  // namespace

// C linkage and default visibility export this function from the test binary under its plain name.
// The attach and detach events checked after loadModule and freeModule arrive here.
extern "C" __attribute__((visibility("default"))) void testModuleEvent(ModuleHandle module,
                                                                       uint32_t reason)
{
    // The call is recorded before the check, so it still counts if the check fails. The check runs
    // for every reason, detach included, so the tests expect resources to be reachable for as long
    // as the callback runs.
    gEvents.push_back({module, reason});
    // The module is already known to the loader while it attaches.
    EXPECT_NE(platform::findResource(module, "STRING", 500), nullptr);
}

namespace {

class ModuleTest : public ::testing::Test {
protected:
    // Clears the shared log so each test's event counts start at zero.
    void SetUp() override { gEvents.clear(); }
};

TEST_F(ModuleTest, LoadAttachesAndFreeDetaches)
{
    std::string why;
    // On failure, why holds the loader's reason, which the assertion below prints.
    ModuleHandle module = platform::loadModule(TEST_MODULE_PATH, &why);
    ASSERT_NE(module, nullptr) << why;
    // Exactly one event: the attach runs inside loadModule, before the handle is returned.
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0].module, module);
    EXPECT_EQ(gEvents[0].reason, uint32_t(kModuleAttach));
    EXPECT_TRUE(platform::isModule(module));

    // findSymbol returns an untyped address; it is cast to the function's real type int() before
    // the call.
    auto answer = reinterpret_cast<int (*)()>(platform::findSymbol(module, "testModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(platform::findSymbol(module, "noSuchSymbol"), nullptr);

    // The detach is the second event and happens within freeModule.
    EXPECT_TRUE(platform::freeModule(module));
    ASSERT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[1].reason, uint32_t(kModuleDetach));
    // The handle is dead now: every call on it fails cleanly.
    EXPECT_FALSE(platform::isModule(module));
    // A second free of the same handle fails instead of detaching again.
    EXPECT_FALSE(platform::freeModule(module));
    EXPECT_EQ(platform::findResource(module, "STRING", 500), nullptr);
    EXPECT_EQ(platform::findSymbol(module, "testModuleAnswer"), nullptr);
}

TEST_F(ModuleTest, RefusedLoadsGiveAReason)
{
    struct Case {
        const char* path;
        const char* reasonPart;
        size_t attachCalls;
    };
    // attachCalls shows how far each load got. Only the refusing module reaches its attach
    // callback. The others are turned away earlier: no export, no file, a bare name, or an empty
    // path.
    const Case cases[] = {
        {NOT_A_MODULE_PATH, "does not export ModuleEntry", 0},
        {REFUSING_MODULE_PATH, "refused to attach", 1},
        {"/nonexistent/dir/module.so", "cannot load", 0},
        {"module.so", "not an explicit path", 0},
        {"", "no module path", 0},
    };
    for (const Case& c : cases) {
        gEvents.clear();
        std::string why;
        EXPECT_EQ(platform::loadModule(c.path, &why), nullptr) << c.path;
        // A substring match, so the wording around each reason part may change.
        EXPECT_NE(why.find(c.reasonPart), std::string::npos) << c.path << ": " << why;
        EXPECT_EQ(gEvents.size(), c.attachCalls) << c.path;
    }
    // A refused attach leaves nothing behind: the handle it was given is no module.
    gEvents.clear();
    // The reason argument is optional; this call leaves it out.
    EXPECT_EQ(platform::loadModule(REFUSING_MODULE_PATH), nullptr);
    ASSERT_EQ(gEvents.size(), 1u);
    // The handle recorded during the refused attach is checked after loadModule returned null.
    EXPECT_FALSE(platform::isModule(gEvents[0].module));
    EXPECT_EQ(platform::loadModule(nullptr), nullptr);
}

TEST_F(ModuleTest, ResourcesByIdAndName)
{
    ModuleHandle module = platform::loadModule(TEST_MODULE_PATH);
    ASSERT_NE(module, nullptr);
    const ResourceEntry* cursor = platform::findResource(module, "CURSOR", 500);
    ASSERT_NE(cursor, nullptr);
    // The sizes 9 and 4 are the test module's own resource data.
    EXPECT_EQ(cursor->size, 9u);
    // The same entry pointer comes back, not a copy: only the type's case differs.
    EXPECT_EQ(platform::findResource(module, "cursor", 500), cursor);  // types ignore case
    EXPECT_EQ(platform::findResource(module, "CURSOR", 501), nullptr);
    EXPECT_EQ(platform::findResource(module, "DIALOG", 500), nullptr);
    EXPECT_EQ(platform::findResource(module, nullptr, 500), nullptr);
    // A named resource is not found by id 0, nor a numbered one by name.
    EXPECT_EQ(platform::findResource(module, "BMP", 0), nullptr);
    const ResourceEntry* caps = platform::findNamedResource(module, "BMP", "TOOLCAPS");
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->size, 4u);
    EXPECT_EQ(platform::findNamedResource(module, "BMP", "toolcaps"), caps);
    EXPECT_EQ(platform::findNamedResource(module, "BMP", "OTHER"), nullptr);
    EXPECT_EQ(platform::findNamedResource(module, "BMP", nullptr), nullptr);
    EXPECT_TRUE(platform::freeModule(module));
}

TEST_F(ModuleTest, LoadStringCutsWholeCharacters)
{
    // The resource is 12 bytes: "Hej v" (5), the two-byte sequence C3 A4, and "rlden" (5). sizeof
    // text - 1 leaves the NUL out of the entry.
    const char text[] = "Hej v\xC3\xA4rlden";
    const ResourceEntry entries[] = {
        {"STRING", 7, nullptr, reinterpret_cast<const uint8_t*>(text), sizeof text - 1, nullptr},
    };
    const ResourceDirectory directory = {1, entries};
    ModuleHandle module = platform::registerModule(&directory);
    ASSERT_NE(module, nullptr);

    struct Case {
        uint32_t id;
        int size;
        const char* expected;
    };
    // Each size includes room for the NUL. Size 8 leaves 7 bytes, which ends just after A4. Size 7
    // leaves 6 bytes, which would end on C3 alone, so the cut backs up to the 5 bytes of "Hej v".
    // Size 1 holds only the NUL. Id 8 has no entry and yields an empty string.
    const Case cases[] = {
        {7, 64, "Hej v\xC3\xA4rlden"},
        {7, 14, "Hej v\xC3\xA4rlden"},  // exactly fits with its NUL
        {7, 8, "Hej v\xC3\xA4"},
        {7, 7, "Hej v"},                 // the cut would split the two-byte character
        {7, 1, ""},
        {8, 64, ""},                     // absent
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filling with 'x' makes a missing terminator or stray bytes show up in the string
        // comparison.
        std::memset(buffer, 'x', sizeof buffer);
        int copied = platform::loadString(module, c.id, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << "id " << c.id << " size " << c.size;
        // The return value counts the bytes copied, without the NUL.
        EXPECT_EQ(copied, int(std::strlen(c.expected))) << "id " << c.id << " size " << c.size;
    }
    char untouched = 'x';
    // With size 0 nothing is written, not even a NUL.
    EXPECT_EQ(platform::loadString(module, 7, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');

    // A registered directory is not a library: no symbols, no freeModule.
    EXPECT_EQ(platform::findSymbol(module, "anything"), nullptr);
    // A registered directory is released with unregisterModule, not freeModule.
    EXPECT_FALSE(platform::freeModule(module));
    platform::unregisterModule(module);
    EXPECT_FALSE(platform::isModule(module));
    // After unregistering, loadString still writes an empty string into the buffer and returns 0.
    char buffer[8] = "x";
    EXPECT_EQ(platform::loadString(module, 7, buffer, 8), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(platform::registerModule(nullptr), nullptr);
}

}  // namespace

namespace {

// The languages gettext would take from the locale variables, whether or not the locale is
// installed.
TEST(ResourceLanguagesTest, ComeFromTheLocaleVariablesInGettextsOrder)
{
    // The fields hold the values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG; null means the
    // variable is unset.
    struct Case {
        const char* what;
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> expected;
    };
    // Only the language part is kept: "sv_SE.UTF-8" gives "sv" and "en_IE@euro" gives "en". A C or
    // POSIX locale gives an empty list even when LANGUAGE is set. LANGUAGE is colon-separated, so
    // "de_DE:en_GB:sv" gives de, en, sv. Empty values count as unset.
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, nullptr, {}},
        {"the C locale", nullptr, nullptr, nullptr, "C", {}},
        {"C.UTF-8", nullptr, nullptr, nullptr, "C.UTF-8", {}},
        {"POSIX", nullptr, "POSIX", nullptr, "en_US.UTF-8", {}},
        {"LANG alone", nullptr, nullptr, nullptr, "en_US.UTF-8", {"en"}},
        {"Swedish", nullptr, nullptr, nullptr, "sv_SE.UTF-8", {"sv"}},
        {"a modifier", nullptr, nullptr, nullptr, "en_IE@euro", {"en"}},
        {"LC_MESSAGES over LANG", nullptr, nullptr, "en_GB.UTF-8", "sv_SE.UTF-8", {"en"}},
        {"LC_ALL over both", nullptr, "sv_FI.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", {"sv"}},
        {"an empty LC_ALL counts as unset", nullptr, "", nullptr, "en_US.UTF-8", {"en"}},
        {"LANGUAGE over the locale", "en", nullptr, nullptr, "sv_SE.UTF-8", {"en"}},
        {"a LANGUAGE list", "de_DE:en_GB:sv", nullptr, nullptr, "sv_SE.UTF-8", {"de", "en", "sv"}},
        {"LANGUAGE under the C locale", "en", nullptr, nullptr, "C", {}},
        {"LANGUAGE without a locale", "en", nullptr, nullptr, nullptr, {}},
        {"an empty LANGUAGE", "", nullptr, nullptr, "en_US.UTF-8", {"en"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::languagesFromLocale(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << c.what;
}

// A text in the first wanted language the module has, else the one shared by every
// language, else the module's own (its first translation).
TEST(ResourceLanguagesTest, LookupTakesTheFirstWantedLanguageTheModuleHas)
{
    const auto bytes = [](const char* text) { return reinterpret_cast<const uint8_t*>(text); };
    // String 1 has two translations, with sv listed first. String 2 has no language, so every
    // language shares it.
    const ResourceEntry entries[] = {
        {"STRING", 1, nullptr, bytes("Avbryt"), 6, "sv"},
        {"STRING", 1, nullptr, bytes("Cancel"), 6, "en"},
        {"STRING", 2, nullptr, bytes("u;l;w0;0 0 620 572"), 18, nullptr},
    };
    const ResourceDirectory directory = {3, entries};
    ModuleHandle module = platform::registerModule(&directory);
    ASSERT_NE(module, nullptr);
    // The language setting takes no module and outlives this test, so it is saved here and
    // restored before the module is unregistered.
    const std::vector<std::string> before = platform::resourceLanguages();

    struct Case {
        std::vector<std::string> languages;
        const char* text1;
    };
    // Tracing the cases: an empty list falls back to the first translation, Avbryt. "de" is
    // absent, so it also falls back. {"de", "en"} skips de and takes Cancel. "EN" matches "en", so
    // the comparison ignores case.
    const Case cases[] = {
        {{"sv"}, "Avbryt"}, {{"en"}, "Cancel"},       {{}, "Avbryt"},
        {{"de"}, "Avbryt"}, {{"de", "en"}, "Cancel"}, {{"EN"}, "Cancel"},
    };
    for (const Case& c : cases) {
        platform::setResourceLanguages(c.languages);
        char buffer[64];
        platform::loadString(module, 1, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text1) << ::testing::PrintToString(c.languages);
        platform::loadString(module, 2, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "u;l;w0;0 0 620 572") << ::testing::PrintToString(c.languages);
    }
    platform::setResourceLanguages(before);
    platform::unregisterModule(module);
}

}  // namespace
