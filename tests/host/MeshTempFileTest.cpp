// The mesh temporary file: private location, atomic write, and every check on read.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "host/FilterRun.h"
#include "host/MeshTempFile.h"
#include "ui/Messages.h"
#include "platform/InputDriver.h"
#include "platform/Window.h"
#include "platform/controls/Controls.h"

namespace smudra::testing {
namespace {

class MeshTempFileTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        char pattern[] = "/tmp/smudra-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        cacheHome = pattern;
        if (const char* old = std::getenv("XDG_CACHE_HOME")) savedCacheHome = old;
        if (const char* old = std::getenv("HOME")) savedHome = old;
        ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        file = cacheHome + "/smudra/Smudra.tmp";
        for (std::size_t k = 0; k < nodes.size(); ++k) nodes[k] = 0.25f * static_cast<float>(k) - 3.0f;
    }
    void TearDown() override {
        if (savedCacheHome.empty())
            ::unsetenv("XDG_CACHE_HOME");
        else
            ::setenv("XDG_CACHE_HOME", savedCacheHome.c_str(), 1);
        if (savedHome.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", savedHome.c_str(), 1);
        std::system(("rm -rf '" + cacheHome + "'").c_str());
        PluginTest::TearDown();
    }
    // 3 × 2 nodes over a picture of 8 × 4 pixels: node (i, j) lies at pixel (4i, 4j).
    MeshGridView grid(std::vector<float>& values, int32_t width = 3, int32_t height = 2) {
        return MeshGridView{width, height, values.data(), 8, 4};
    }
    // Writes raw bytes as the file.
    void writeRaw(const std::vector<int32_t>& header, const std::vector<float>& values) {
        ::mkdir((cacheHome + "/smudra").c_str(), 0700);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header.data()),
                  static_cast<std::streamsize>(header.size() * 4));
        out.write(reinterpret_cast<const char*>(values.data()),
                  static_cast<std::streamsize>(values.size() * 4));
    }

    // The names in a folder, "." and ".." left out.
    static std::set<std::string> listFolder(const std::string& folder) {
        std::set<std::string> names;
        if (DIR* listing = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(listing))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.insert(entry->d_name);
            ::closedir(listing);
        }
        return names;
    }

    std::string cacheHome, savedCacheHome, savedHome, file;
    std::vector<float> nodes = std::vector<float>(12);  // 3 × 2 nodes
};

TEST_F(MeshTempFileTest, RoundTripsTheGridPrivately) {
    ASSERT_TRUE(writeMeshTempFile(grid(nodes)));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 12 + 6 * 8);
    ASSERT_EQ(::stat((cacheHome + "/smudra").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::vector<float> loaded(12, 99.0f);
    EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::Loaded);
    EXPECT_EQ(loaded, nodes);
}

TEST_F(MeshTempFileTest, RejectsFilesThatDoNotMatchThisMesh) {
    std::vector<float> nan = nodes;
    nan[5] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> infinite = nodes;
    infinite[11] = -std::numeric_limits<float>::infinity();
    // Finite, but far beyond the picture: no dab writes such a node.
    std::vector<float> huge = nodes;
    huge[4] = 1e30f;
    // Node (2, 1) at pixel (8, 4) and node (0, 0): one step past one picture size beyond
    // the picture (x ≤ 2 · 8 − 1, y ≥ −4).
    std::vector<float> farRight = nodes;
    farRight[10] = 8.0f;
    std::vector<float> farUp = nodes;
    farUp[1] = -4.5f;
    struct Case {
        const char* what;
        std::vector<int32_t> header;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"too few nodes", {1, 3, 2}, std::vector<float>(nodes.begin(), nodes.end() - 2)},
        {"too many nodes", {1, 3, 2}, std::vector<float>(14, 0.0f)},
        {"other width", {1, 2, 3}, nodes},
        {"other tag", {2, 3, 2}, nodes},
        {"header only", {1, 3, 2}, {}},
        {"short header", {1}, {}},
        {"NaN", {1, 3, 2}, nan},
        {"infinity", {1, 3, 2}, infinite},
        {"a node of 1e30", {1, 3, 2}, huge},
        {"more than the width right of the picture", {1, 3, 2}, farRight},
        {"more than the height above the picture", {1, 3, 2}, farUp},
    };
    for (const Case& c : cases) {
        writeRaw(c.header, c.values);
        std::vector<float> loaded(12, 0.0f);
        EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::Rejected) << c.what;
    }
}

// Nodes outside the picture by up to its size are loaded as stored; the run's guard then
// pulls them in. A view without a picture size cannot be checked and reads nothing.
TEST_F(MeshTempFileTest, LoadsNodesWithinOnePictureSizeOfThePicture) {
    std::vector<float> edges = nodes;
    edges[10] = 7.0f;  // node (2, 1): x = 15 = 2 · 8 − 1
    edges[11] = 3.0f;  // y = 7 = 2 · 4 − 1
    edges[0] = -8.0f;  // node (0, 0): x = −8
    edges[1] = -4.0f;  // y = −4
    writeRaw({1, 3, 2}, edges);
    std::vector<float> loaded(12, 0.0f);
    EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::Loaded);
    EXPECT_EQ(loaded, edges);

    MeshGridView noPicture{3, 2, loaded.data()};
    EXPECT_EQ(readMeshTempFile(noPicture), MeshFileLoad::NotOpened);
}

TEST_F(MeshTempFileTest, NeverFollowsASymbolicLink) {
    std::string victim = cacheHome + "/victim";
    std::ofstream(victim) << "precious";
    ::mkdir((cacheHome + "/smudra").c_str(), 0700);
    ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0);

    std::vector<float> loaded(12, 5.0f);
    EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::NotOpened);
    EXPECT_EQ(loaded, std::vector<float>(12, 5.0f));

    // Writing replaces the link itself; the file it pointed to is untouched.
    ASSERT_TRUE(writeMeshTempFile(grid(nodes)));
    std::string content;
    std::getline(std::ifstream(victim), content);
    EXPECT_EQ(content, "precious");
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

// A cache folder that is a link (to another disk, say) is the user's own choice: the mesh is
// stored there and read back.
TEST_F(MeshTempFileTest, StoresThroughTheUsersLinkedCacheFolder) {
    struct Case {
        const char* what;
        bool throughHome;  // ~/.cache is the link; else $XDG_CACHE_HOME is
    };
    const Case cases[] = {{"~/.cache a link", true}, {"$XDG_CACHE_HOME a link", false}};
    for (const Case& c : cases) {
        const std::string real = cacheHome + (c.throughHome ? "/real-home-cache" : "/real-xdg-cache");
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0) << c.what;
        if (c.throughHome) {
            const std::string home = cacheHome + "/home";
            ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
            ASSERT_EQ(::symlink(real.c_str(), (home + "/.cache").c_str()), 0);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CACHE_HOME");
        } else {
            const std::string link = cacheHome + "/linked-cache";
            ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
            ::setenv("XDG_CACHE_HOME", link.c_str(), 1);
        }
        EXPECT_TRUE(writeMeshTempFile(grid(nodes))) << c.what;
        struct stat info {};
        ASSERT_EQ(::lstat((real + "/smudra/Smudra.tmp").c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
        std::vector<float> loaded(12, 99.0f);
        EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::Loaded) << c.what;
        EXPECT_EQ(loaded, nodes) << c.what;
    }
}

// A new account has no cache folder: storing makes it and every missing folder above it,
// each private to the user, and the mesh reads back. Reading alone makes nothing.
TEST_F(MeshTempFileTest, MakesAMissingCacheFolderPrivately) {
    struct Case {
        const char* what;
        bool throughHome;             // ~/.cache is missing; else $XDG_CACHE_HOME is
        std::vector<const char*> made;  // below the scratch folder, outermost first
    };
    const Case cases[] = {
        {"~/.cache missing", true, {"home/.cache", "home/.cache/smudra"}},
        {"$XDG_CACHE_HOME and its parents missing", false, {"new", "new/user", "new/user/cache", "new/user/cache/smudra"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.throughHome) {
            ASSERT_EQ(::mkdir((cacheHome + "/home").c_str(), 0755), 0);
            ::setenv("HOME", (cacheHome + "/home").c_str(), 1);
            ::unsetenv("XDG_CACHE_HOME");
        } else {
            ::setenv("XDG_CACHE_HOME", (cacheHome + "/new/user/cache").c_str(), 1);
        }
        std::vector<float> loaded(12, 5.0f);
        EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::NotOpened);
        EXPECT_NE(::access((cacheHome + "/" + c.made.front()).c_str(), F_OK), 0);

        ASSERT_TRUE(writeMeshTempFile(grid(nodes)));
        for (const char* folder : c.made) {
            struct stat info {};
            ASSERT_EQ(::stat((cacheHome + "/" + folder).c_str(), &info), 0) << folder;
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
            EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
        }
        EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::Loaded);
        EXPECT_EQ(loaded, nodes);
    }
}

// A cache folder that belongs to someone else is not ours to store in, made or not.
TEST_F(MeshTempFileTest, RefusesACacheFolderOfSomeoneElse) {
    std::string foreign = "/";  // root's, when the test does not run as root
    if (::geteuid() == 0) {
        foreign = cacheHome + "/foreign";
        ASSERT_EQ(::mkdir(foreign.c_str(), 0777), 0);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    ::setenv("XDG_CACHE_HOME", foreign.c_str(), 1);
    EXPECT_FALSE(writeMeshTempFile(grid(nodes)));
    EXPECT_NE(::access((foreign + "/smudra").c_str(), F_OK), 0);
}

// Inside the cache folder only this module creates things: a link named smudra was planted.
TEST_F(MeshTempFileTest, RefusesALinkedSmudraFolder) {
    const std::string elsewhere = cacheHome + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (cacheHome + "/smudra").c_str()), 0);
    writeRaw({1, 3, 2}, nodes);  // lands in the linked folder
    ASSERT_EQ(listFolder(elsewhere), (std::set<std::string>{"Smudra.tmp"}));

    std::vector<float> loaded(12, 5.0f);
    EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::NotOpened);
    EXPECT_EQ(loaded, std::vector<float>(12, 5.0f));
    std::vector<float> other(12, 1.0f);
    EXPECT_FALSE(writeMeshTempFile(grid(other)));
    EXPECT_EQ(listFolder(elsewhere), (std::set<std::string>{"Smudra.tmp"}));
}

// Writing removes what crashed runs left an hour ago or more, and nothing else: neither a
// temporary another run may still be writing, nor other names, links or folders.
TEST_F(MeshTempFileTest, RemovesStaleTemporariesAndLeavesNoneOfItsOwn) {
    const std::string folder = cacheHome + "/smudra";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string victim = cacheHome + "/victim";
    std::ofstream(victim) << "precious";
    struct Entry {
        const char* name;
        enum { File, Link, Folder } kind;
        bool old;
        bool kept;
    };
    const Entry entries[] = {
        {".Smudra.tmp.0123456789abcdef", Entry::File, true, false},
        {".Smudra.tmp.4242.777", Entry::File, true, false},  // an earlier version's name
        {".Smudra.tmp.fedcba9876543210", Entry::File, false, true},  // a run still writing
        {".Smudra.tmp.0123456789abcdeg", Entry::File, true, true},   // not our pattern
        {".Smudra.tmp.", Entry::File, true, true},
        {".Other.tmp.0123456789abcdef", Entry::File, true, true},
        {"notes.txt", Entry::File, true, true},
        {".Smudra.tmp.aaaa", Entry::Link, true, true},
        {".Smudra.tmp.bbbb", Entry::Folder, true, true},
    };
    const timespec twoHoursAgo[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
    std::set<std::string> expected = {"Smudra.tmp"};
    for (const Entry& e : entries) {
        const std::string path = folder + "/" + e.name;
        if (e.kind == Entry::File) std::ofstream(path) << "left over";
        if (e.kind == Entry::Link) {
            ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
        }
        if (e.kind == Entry::Folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
        if (e.old) {
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), twoHoursAgo, AT_SYMLINK_NOFOLLOW), 0);
        }
        if (e.kept) expected.insert(e.name);
    }
    ASSERT_TRUE(writeMeshTempFile(grid(nodes)));
    EXPECT_EQ(listFolder(folder), expected);
    std::string content;
    std::getline(std::ifstream(victim), content);
    EXPECT_EQ(content, "precious");

    // Repeated writes leave only the file.
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'/.[!.]* '" + folder + "/notes.txt'").c_str()), 0);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(writeMeshTempFile(grid(nodes)));
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"Smudra.tmp"}));
}

TEST_F(MeshTempFileTest, RefusesAFolderOthersCanWriteTo) {
    ASSERT_EQ(::mkdir((cacheHome + "/smudra").c_str(), 0777), 0);
    ::chmod((cacheHome + "/smudra").c_str(), 0777);
    EXPECT_FALSE(writeMeshTempFile(grid(nodes)));
    std::vector<float> loaded(12, 0.0f);
    EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::NotOpened);
}

TEST_F(MeshTempFileTest, TakesTheFolderFromTheEnvironment) {
    EXPECT_EQ(meshTempFolder(), cacheHome + "/smudra");
    EXPECT_EQ(meshTempFileName(), "Smudra.tmp");
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: ignored
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(meshTempFolder(), home + "/.cache/smudra");
    }
}

TEST_F(MeshTempFileTest, NoFileLeavesTheGridAlone) {
    std::vector<float> loaded(12, 5.0f);
    EXPECT_EQ(readMeshTempFile(grid(loaded)), MeshFileLoad::NotOpened);
    EXPECT_EQ(loaded, std::vector<float>(12, 5.0f));
}

// The run's use: only while Shift is held; a rejected file clears the grid; both end with a
// render.
struct FakeMesh {
    static inline std::vector<float> values;
    static inline std::vector<std::string> log;
    static inline bool shift = false;
    static void install() {
        values.assign(12, 0.0f);
        log.clear();
        gTestRun.meshGrid = [](MeshGridView* view) {
            *view = MeshGridView{3, 2, values.data(), 8, 4};
            return true;
        };
        gTestRun.meshGridLoaded = [] { log.push_back("loaded"); };
        gTestRun.meshClearGrid = [] {
            log.push_back("clear");
            values.assign(12, 0.0f);
        };
        gTestRun.meshRenderAll = [] { log.push_back("render"); };
        gTestRun.isShiftDown = [] { return shift; };
    }
};

TEST_F(MeshTempFileTest, TheRunUsesTheFileOnlyWhileShiftIsHeld) {
    FakeMesh::install();
    TestRun run;
    FakeMesh::values = nodes;
    FakeMesh::shift = false;
    saveToTempFile(run);
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
    FakeMesh::shift = true;
    saveToTempFile(run);
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);

    FakeMesh::values.assign(12, 0.0f);
    FakeMesh::shift = false;
    loadFromTempFile(run);
    EXPECT_TRUE(FakeMesh::log.empty());
    FakeMesh::shift = true;
    loadFromTempFile(run);
    EXPECT_EQ(FakeMesh::log, (std::vector<std::string>{"loaded", "render"}));
    EXPECT_EQ(FakeMesh::values, nodes);

    writeRaw({1, 3, 2}, std::vector<float>(nodes.begin(), nodes.end() - 1));
    FakeMesh::log.clear();
    loadFromTempFile(run);
    EXPECT_EQ(FakeMesh::log, (std::vector<std::string>{"clear", "render"}));
    EXPECT_EQ(FakeMesh::values, std::vector<float>(12, 0.0f));
}

// A host that takes the confirmed mesh from the file asks for it through its keep-mesh
// property: the mesh is then stored without Shift. Any other answer keeps the Shift rule.
TEST_F(MeshTempFileTest, AHostThatTakesTheMeshGetsItWithoutShift) {
    FakeMesh::install();
    FakeMesh::values = nodes;
    FakeMesh::shift = false;
    static HostResult answer;
    static intptr_t keep;
    static FourCC askedKey;
    struct Case {
        const char* what;
        bool procs;
        HostResult answer;
        intptr_t keep;
        bool stored;
    };
    const Case cases[] = {
        {"no property procedures", false, 0, 0, false},
        {"the host keeps it", true, kResultNoError, 1, true},
        {"the host does not", true, kResultNoError, 0, false},
        {"the host does not know the key", true, kResultBadParameters, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(file.c_str());
        answer = c.answer;
        keep = c.keep;
        askedKey = 0;
        FakeHost host;
        PropertyProcs procs{1, [](FourCC signature, FourCC key, int32_t, intptr_t* value, HostHandle*) {
                                if (signature == SDK_SIGNATURE) askedKey = key;
                                *value = keep;
                                return answer;
                            }};
        if (c.procs) host.record.propertyProcs = &procs;
        gModule.filterRecord = &host.record;
        TestRun run;
        saveToTempFile(run);
        gModule.filterRecord = nullptr;
        if (c.procs) {
            EXPECT_EQ(askedKey, static_cast<FourCC>(SDK_PROP_KEEP_MESH));
        }
        std::vector<float> loaded(12, 0.0f);
        EXPECT_EQ(readMeshTempFile(grid(loaded)), c.stored ? MeshFileLoad::Loaded : MeshFileLoad::NotOpened);
        if (c.stored) {
            EXPECT_EQ(loaded, nodes);
        }
    }
}

// A mesh the user asked to keep (Shift held) that could not be stored is said so in a message
// box; a stored one shows none.
TEST_F(MeshTempFileTest, SaysWhenTheMeshCouldNotBeStored) {
    FakeMesh::install();
    FakeMesh::values = nodes;
    FakeMesh::shift = true;
    static int boxes;
    boxes = 0;
    // Every box shows the arrow first: counting arrows counts boxes.
    class CountingOwner final : public MessageOwner {
    public:
        void showArrow() override { ++boxes; }
    } owner;
    installMessageOwner(&owner);
    TestRun run;
    saveToTempFile(run);
    EXPECT_EQ(boxes, 0);

    ::chmod((cacheHome + "/smudra").c_str(), 0777);  // now refused
    platform::input::wait(20);
    platform::input::callback([] {
        ASSERT_NE(platform::findWindow(platform::kDialogClass, nullptr), nullptr);
        platform::input::keyDown(platform::kKeyEnter);
        platform::input::keyUp(platform::kKeyEnter);
    });
    saveToTempFile(run);
    EXPECT_EQ(boxes, 1);
    EXPECT_STREQ(lastMessageText(), "Nätet kunde inte sparas.");
    platform::input::clearEvents();
}

}  // namespace
}  // namespace smudra::testing
