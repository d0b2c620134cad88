// A private X display with a window manager (openbox) on it, and the mapped windows read back
// through Xlib: where they lie, whom they belong to, what kind they are. Include it after every
// other header: Xlib's macros (None, Bool, Status) would break them.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/IntegrationSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace smudra::integration {

// One window of the display as X11 sees it.
struct ShownWindow {
    Window id = 0;
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // on the root window
    Window transientFor = 0;
    std::vector<std::string> types;  // _NET_WM_WINDOW_TYPE atoms by name
};

// A private display with openbox on it; start() says why it could not start (the test then
// fails: both programs come with scripts/setup-deps).
class Desktop {
public:
    ~Desktop() { stop(); }

    std::string start(const std::string& screen) {
        if (std::string why = server_.start(screen); !why.empty()) return why;
        // A window may go away between listing and reading it: that is no failure of ours.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(server_.name().c_str());
        if (display_ == nullptr) return "cannot open the private display";
        manager_ = ::fork();
        if (manager_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::setenv("DISPLAY", server_.name().c_str(), 1);
            if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The window manager is up once it names its check window on the root.
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        for (int tries = 0; tries < 300; ++tries) {
            if (!cardinals(DefaultRootWindow(display_), check, XA_WINDOW).empty()) return {};
            int status = 0;
            if (::waitpid(manager_, &status, WNOHANG) == manager_) {
                manager_ = -1;
                return "openbox did not start (bash scripts/setup-deps installs it)";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "openbox did not take the display within 15 s";
    }

    void stop() {
        if (manager_ > 0) {
            ::kill(manager_, SIGTERM);
            ::waitpid(manager_, nullptr, 0);
        }
        manager_ = -1;
        if (display_ != nullptr) XCloseDisplay(display_);
        display_ = nullptr;
        server_.stop();
    }

    const std::string& name() const { return server_.name(); }
    // The test's own connection, for events it sends and properties it reads.
    Display* connection() const { return display_; }

    // The work area: the screen less the panels (x, y, width, height).
    std::vector<long> workArea() {
        std::vector<long> area =
            cardinals(DefaultRootWindow(display_), XInternAtom(display_, "_NET_WORKAREA", False), XA_CARDINAL);
        area.resize(4, 0);
        return area;
    }

    // Every mapped window that carries a name or a window type, wherever it sits in the tree.
    std::vector<ShownWindow> windows() {
        std::vector<ShownWindow> found;
        collect(DefaultRootWindow(display_), found);
        return found;
    }

    // Waits up to 30 s for a mapped window whose name begins with `name`.
    bool waitFor(const std::string& name, ShownWindow& window) {
        for (int tries = 0; tries < 600; ++tries) {
            for (const ShownWindow& shown : windows())
                if (shown.name.compare(0, name.size(), name) == 0) {
                    window = shown;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits up to 30 s for a mapped window of the given type.
    bool waitForType(const std::string& type, ShownWindow& window) {
        for (int tries = 0; tries < 600; ++tries) {
            for (const ShownWindow& shown : windows())
                for (const std::string& named : shown.types)
                    if (named == type) {
                        window = shown;
                        return true;
                    }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits up to 30 s for a mapped window transient for `owner`.
    bool waitForOwned(Window owner, ShownWindow& window) {
        for (int tries = 0; tries < 600; ++tries) {
            for (const ShownWindow& shown : windows())
                if (shown.transientFor == owner) {
                    window = shown;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::vector<long> cardinals(Window window, Atom property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(display_, window, property, 0, 64, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data != nullptr) XFree(data);
        return values;
    }

    std::string utf8Name(Window window) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(display_, "UTF8_STRING", False), &actual, &format, &count, &after,
                               &data) == Success &&
            data != nullptr)
            name.assign(reinterpret_cast<char*>(data), count);
        if (data != nullptr) XFree(data);
        return name;
    }

    void collect(Window window, std::vector<ShownWindow>& found) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) == 0) return;
        if (window != DefaultRootWindow(display_) && attributes.map_state != IsViewable) return;
        // Popups carry no name, but a window type.
        ShownWindow shown;
        shown.id = window;
        shown.name = utf8Name(window);
        for (long atom : cardinals(window, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM)) {
            char* atomName = XGetAtomName(display_, Atom(atom));
            if (atomName != nullptr) {
                shown.types.emplace_back(atomName);
                XFree(atomName);
            }
        }
        if (!shown.name.empty() || !shown.types.empty()) {
            Window child = 0;
            XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &shown.x, &shown.y, &child);
            shown.width = attributes.width;
            shown.height = attributes.height;
            Window owner = 0;
            if (XGetTransientForHint(display_, window, &owner) != 0) shown.transientFor = owner;
            found.push_back(shown);
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) return;
        std::vector<Window> below(children, children + count);
        if (children != nullptr) XFree(children);
        for (Window child : below) collect(child, found);
    }

    PrivateDisplay server_;
    Display* display_ = nullptr;
    pid_t manager_ = -1;
};

}  // namespace smudra::integration
