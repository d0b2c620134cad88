// plug-in-smudra started from an image display of GIMP's own user interface, on a private X
// display with a window manager: the filter's dialog must belong to that image window (so it
// stays above it and goes with it), and no editor window of ours may appear beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "editor/ImageIO.h"

// After everything else: Xlib's macros (None, Bool, Status) would break other headers.
#include "tests/desktop/Desktop.h"

namespace smudra::integration {
namespace {

constexpr const char* kDialogName = "T\xC3\xA4njverk";
constexpr const char* kEditorName = "Smudra - ";
// The key the throw-away profile binds to the filter's menu entry: a call through a display's
// menu is the one GIMP names the display for.
constexpr const char* kFilterKey = "F9";

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// GIMP with its user interface, started by the test and ended by it: it never quits by itself.
class GimpProcess {
public:
    ~GimpProcess() { stop(); }

    void start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const std::string& log) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) _exit(127);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }

    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class GimpImageDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::access(SMUDRA_GIMP, X_OK), 0) << SMUDRA_GIMP << " is missing (scripts/setup-deps installs it)";
        ASSERT_EQ(desktop_.start("1280x800x24"), "");
        std::string error;
        ASSERT_TRUE(editor::saveDocument(*patternDocument(64, 48), scratch_.file("in.png"), editor::FileFormat::Png,
                                         error))
            << error;
        for (const char* folder : {"home", "config", "cache", "profile", "plug-ins", "plug-ins/smudra-gimp"})
            ::mkdir(scratch_.file(folder).c_str(), 0700);
        // GIMP starts the program named like its folder; the link keeps the filter library
        // beside the real program.
        ASSERT_EQ(::symlink(SMUDRA_GIMP_PLUGIN, scratch_.file("plug-ins/smudra-gimp/smudra-gimp").c_str()), 0);
        writeText(scratch_.file("gimprc"), "(plug-in-path \"${gimp_dir}/plug-ins:${gimp_plug_in_dir}/plug-ins:" +
                                               scratch_.file("plug-ins") + "\")\n");
        writeText(scratch_.file("profile/menurc"),
                  std::string("(gtk_accel_path \"<Actions>/plug-in/plug-in-smudra\" \"") + kFilterKey + "\")\n");
    }

    // Starts GIMP with its interface, the picture opened in an image display of its own.
    void startGimp() {
        const std::string input = scratch_.file("in.png");
        gimp_.start({SMUDRA_GIMP, "-n", "-d", "-f", "-s", "--no-shm", "-g", scratch_.file("gimprc"), "-b",
                     "(gimp-display-new (car (gimp-file-load RUN-NONINTERACTIVE \"" + input + "\" \"" + input +
                         "\")))"},
                    {"DISPLAY=" + desktop_.name(), "HOME=" + scratch_.file("home"),
                     "XDG_CONFIG_HOME=" + scratch_.file("config"), "XDG_CACHE_HOME=" + scratch_.file("cache"),
                     "GIMP2_DIRECTORY=" + scratch_.file("profile"), "BABL_INHIBIT_CACHE=1",
                     std::string("LSAN_OPTIONS=suppressions=") + SMUDRA_LSAN_SUPPRESSIONS, "LC_ALL=C"},
                    scratch_.file("gimp.log"));
    }

    // Presses and releases `key` in `window`, as a person at the keyboard would.
    void press(Window window, const char* key) {
        Display* display = desktop_.connection();
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XKeyEvent event{};
        event.display = display;
        event.window = window;
        event.root = DefaultRootWindow(display);
        event.same_screen = True;
        event.keycode = XKeysymToKeycode(display, XStringToKeysym(key));
        for (int type : {KeyPress, KeyRelease}) {
            event.type = type;
            event.time = CurrentTime;
            XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&event));
        }
        XSync(display, False);
    }

    // Clicks the window's close box: the window manager's delete request.
    void closeBox(Window window) {
        Display* display = desktop_.connection();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

    // The names of the shown windows, for a failure's message.
    std::string shownNames() {
        std::string names;
        for (const ShownWindow& shown : desktop_.windows()) names += "\n  " + shown.name;
        return names;
    }

    bool dialogShown() {
        for (const ShownWindow& shown : desktop_.windows())
            if (shown.name.rfind(kDialogName, 0) == 0) return true;
        return false;
    }

    ScratchFolder scratch_;
    Desktop desktop_;
    GimpProcess gimp_;
};

TEST_F(GimpImageDisplay, TheDialogBelongsToTheImageWindowItWasStartedFrom) {
    startGimp();
    // GIMP's image window is titled after the picture: "*in.png-1.0 (RGB ...) 64x48 – GIMP".
    ShownWindow image;
    bool found = false;
    for (int tries = 0; tries < 1200 && !found && gimp_.running(); ++tries) {
        for (const ShownWindow& shown : desktop_.windows())
            if (shown.name.find("in.png-") != std::string::npos && shown.name.find("GIMP") != std::string::npos) {
                image = shown;
                found = true;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(found) << shownNames();

    // GIMP reads its menus' keys a moment after the window shows: press until the dialog comes.
    ShownWindow dialog;
    bool opened = false;
    for (int attempt = 0; attempt < 20 && !opened && gimp_.running(); ++attempt) {
        press(image.id, kFilterKey);
        for (int tries = 0; tries < 40 && !opened; ++tries) {
            opened = dialogShown();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(opened) << shownNames();
    ASSERT_TRUE(desktop_.waitFor(kDialogName, dialog));

    EXPECT_EQ(dialog.transientFor, image.id) << "the dialog belongs to window " << dialog.transientFor
                                             << ", GIMP's image window is " << image.id;
    for (const ShownWindow& shown : desktop_.windows())
        EXPECT_NE(shown.name.rfind(kEditorName, 0), 0u) << "an editor window beside GIMP: " << shown.name;

    // The close box cancels: the dialog goes and GIMP goes on.
    closeBox(dialog.id);
    bool closed = false;
    for (int tries = 0; tries < 600 && !closed; ++tries) {
        closed = !dialogShown();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(gimp_.running());
    gimp_.stop();
    const std::string log = fileText(scratch_.file("gimp.log"));
    for (const char* fault : {"Sanitizer", "runtime error", "crashed"})
        EXPECT_EQ(log.find(fault), std::string::npos) << log;
}

}  // namespace
}  // namespace smudra::integration
