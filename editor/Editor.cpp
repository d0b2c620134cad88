// The command's flow, from options to exit status.
#include "editor/Editor.h"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "editor/DataValueStore.h"
#include "editor/FileDocument.h"
#include "editor/FilterDriver.h"
#include "editor/FilterHost.h"
#include "editor/ImageIO.h"
#include "editor/MeshFile.h"
#include "editor/MeshHandOff.h"
#include "editor/Pipl.h"
#include "editor/PreviewGeometry.h"
#include "editor/Screen.h"
#include "editor/Session.h"
#include "platform/Languages.h"
#include "platform/Window.h"

namespace smudra::editor {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void onInterrupt(int) { gInterrupted = 1; }

// Ctrl+C in the terminal asks the filter to stop (through its abort test) instead of killing
// the process mid-write; the previous handler comes back afterwards.
class InterruptScope {
public:
    InterruptScope() {
        gInterrupted = 0;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptScope() { sigaction(SIGINT, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

// A one-line progress bar on a terminal.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)) {}
    ~ProgressBar() { finish(); }
    void show(int32_t done, int32_t total) {
        if (!enabled_ || total <= 0) return;
        const int percent = static_cast<int>(int64_t(done) * 100 / total);
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        constexpr int kWidth = 40;
        char bar[kWidth + 1];
        const int filled = percent * kWidth / 100;
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\rsmudra: applying [%s] %3d%%", bar, percent);
        std::fflush(stderr);
        shown_ = true;
    }
    void finish() {
        if (shown_) std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
    int lastPercent_ = -1;
};

std::function<void(const std::string&)> gMessageSink;

void say(const std::string& message) {
    std::fprintf(stderr, "smudra: %s\n", message.c_str());
    if (gMessageSink) gMessageSink(message);
}

int refuse(const std::string& message) {
    say(message);
    say("nothing written");
    return kExitRefused;
}

bool validChannelName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies the block the data value points to. The value is the plug-in's; a copy through the
// kernel answers a bad address with an error instead of a crash.
bool copyFromProcess(intptr_t address, DataBlock& block) {
    iovec local{block.data(), block.size()};
    iovec remote{reinterpret_cast<void*>(address), block.size()};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(block.size());
}

}  // namespace

void setMessageSink(std::function<void(const std::string&)> sink) { gMessageSink = std::move(sink); }

bool applyDocumentOptions(Document& document, const Options& options, std::string& error) {
    std::vector<uint8_t> mask;
    if (!options.selection.empty()) {
        if (!loadMask(options.selection, document.width, document.height, mask, error)) return false;
        document.addChannel(ChannelRole::Selection, kChannelSelectionMask, "Selection", std::move(mask));
    }
    if (!options.layerMask.empty()) {
        if (!loadMask(options.layerMask, document.width, document.height, mask, error)) return false;
        // The layer mask shapes what the filter shows; it is not saved, so it is not writable.
        Channel& channel = document.addChannel(ChannelRole::LayerMask, kChannelLayerMask,
                                               "Layer mask", std::move(mask));
        channel.targeted = true;
    }
    std::set<std::string> names;
    for (const Channel* channel : document.channelsWithRole(ChannelRole::Alpha)) names.insert(channel->name);
    if (document.channels.size() + options.channels.size() > kMaxExtraChannels + 8) {
        error = "too many channels";
        return false;
    }
    for (const auto& [name, file] : options.channels) {
        if (!validChannelName(name)) {
            error = "channel name \"" + name + "\" must be 1-64 printable characters";
            return false;
        }
        if (!names.insert(name).second) {
            error = "there is already a channel named \"" + name + "\"";
            return false;
        }
        if (!loadMask(file, document.width, document.height, mask, error)) return false;
        document.addChannel(ChannelRole::Alpha, kChannelAlpha, name, std::move(mask));
    }
    if (options.hasRect) {
        const int64_t right = int64_t(options.rect[0]) + options.rect[2];
        const int64_t bottom = int64_t(options.rect[1]) + options.rect[3];
        if (right > document.width || bottom > document.height) {
            error = "--rect " + std::to_string(options.rect[0]) + "," + std::to_string(options.rect[1]) +
                    "," + std::to_string(options.rect[2]) + "," + std::to_string(options.rect[3]) +
                    " reaches outside the " + std::to_string(document.width) + " x " +
                    std::to_string(document.height) + " image";
            return false;
        }
        document.filterRect = Rect32{options.rect[1], options.rect[0], static_cast<int32_t>(bottom),
                                     static_cast<int32_t>(right)};
    }
    if (options.lockTransparency) {
        if (document.channelsWithRole(ChannelRole::Transparency).empty())
            say("warning: --lock-transparency: the image has no transparency to lock");
        document.lockedTransparency = true;
    }
    return true;
}

std::string defaultPluginPath() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    self[length] = '\0';
    return folderOf(self) + "/smudra-filter.so";
}

int runEditor(const Options& options) {
    FileDocument files(options);
    return runEditor(options, files);
}

int runEditor(const Options& options, DocumentBackend& backend) {
    // The filter's texts follow the environment's language unless --lang names one.
    if (!options.language.empty()) platform::setResourceLanguages({options.language});
    removeStaleMeshFolders();

    // Everything the user gave is checked before the filter runs.
    Session session;
    std::string error;
    if (!options.session.empty() && !loadSession(options.session, session, error))
        return refuse(error);
    if (!options.session.empty() && session.beforeStart.empty() && session.events.empty()) {
        say("the session " + options.session + " holds no events: the filter's window would get no input");
        say("nothing written");
        return kExitFailed;
    }

    const std::string pluginPath = options.plugin.empty() ? defaultPluginPath() : options.plugin;
    if (pluginPath.empty()) return refuse("cannot find the program's folder to load the plug-in from");

    std::unique_ptr<Document> document;
    if (!options.about) {
        document = backend.open(error);
        if (!document) return refuse(error);
        if (!applyDocumentOptions(*document, options, error)) return refuse(error);
        // Every output condition is settled now: finding one after the filter ran would lose
        // the user's interactive work.
        if (!backend.prepareStore(*document, error)) return refuse(error);
    } else {
        document = std::make_unique<Document>();
    }

    // The platform starts before the plug-in is loaded: loading runs the plug-in's library
    // entry, whose first platform call would otherwise start the default backend. The plug-in
    // is declared after the screen so that it is unloaded while the platform still runs.
    auto screen = openScreen(options, error);
    if (!screen) return refuse(error);

    // Named meshes go to and come from the filter through its temporary file, kept private
    // to this run. A mesh file is read only as far as this picture's preview can use it.
    MeshGrid meshIn;
    MeshHandOff meshHandOff;
    if (!options.meshIn.empty()) {
        const Rect32& rect = document->filterRect;
        bool unfit = false;
        const MeshGridBound largest =
            largestMeshGrid(rect.right - rect.left, rect.bottom - rect.top,
                            platform::getSystemMetric(platform::kMetricScreenWidth),
                            platform::getSystemMetric(platform::kMetricScreenHeight));
        if (!readMeshFile(options.meshIn, meshIn, error, largest, &unfit)) {
            if (!unfit) return refuse(error);
            say(error);
            say("nothing written");
            return kExitFailed;
        }
    }
    if (!options.meshOut.empty() && !checkMeshOutput(options.meshOut, error)) return refuse(error);
    if (!options.about && (!options.meshIn.empty() || !options.meshOut.empty()) && !meshHandOff.begin(error))
        return refuse(error);
    auto plugin = LoadedPlugin::load(pluginPath, error);
    if (!plugin) return refuse(error);
    if (!options.about &&
        !checkPlugin(plugin->info(), document->imageMode, document->filterCase(), error))
        return refuse(plugin->info().name + ": " + error);
    if (!options.about) screen->showDocument(*document, backend.title());

    // The stored settings block, unless the user asked for a fresh start.
    alignas(8) static DataBlock hostBlock{};
    intptr_t data = 0;
    std::string dataPath = dataValuePath(error);
    if (dataPath.empty()) say("warning: settings are not kept: " + error);
    if (!options.fresh && !dataPath.empty()) {
        std::string warning;
        if (readDataBlock(dataPath, hostBlock, warning)) data = reinterpret_cast<intptr_t>(hostBlock.data());
        else if (!warning.empty()) say("warning: " + warning);
    }

    ProgressBar progress(!options.quiet);
    HostSettings settings;
    settings.paintCursorKind = options.paintCursorKind;
    settings.toolTips = !options.noToolTips;
    // Asking for the mesh file says to keep the mesh, whichever key confirms the dialog. With a
    // mesh handed over, the grid the filter keeps also shows whether it took that mesh.
    settings.keepMesh = !options.meshOut.empty() || (!options.meshIn.empty() && !options.about);
    settings.penSuite = !options.noPen;
    settings.hostWindow = screen->hostWindow();
    Screen* screenView = screen.get();
    settings.penPressure = [screenView] { return screenView->penPressure(); };
    settings.abortRequested = [screenView] { return gInterrupted != 0 || screenView->escapePressed(); };
    settings.progress = [&progress, screenView, &backend](int32_t done, int32_t total) {
        progress.show(done, total);
        screenView->showProgress(done, total);
        backend.showProgress(done, total);
    };
    settings.interfaceColour = [screenView](int32_t index, uint8_t rgb[3]) {
        return screenView->interfaceColour(index, rgb);
    };
    settings.displayPixels = screen->displayPixels();
    // The filter builds its preview by reading the filter rectangle scaled to the preview's
    // size: that read tells where the picture's pixels lie for @image lines and recordings.
    PreviewGeometry preview(document->filterRect);
    // The named mesh is handed over when that read shows the preview's size, before the filter
    // looks for it: one it would refuse is not handed over, and the run ends refused.
    bool meshPending = !options.meshIn.empty() && !options.about;
    std::string meshRefusal;
    settings.channelRead = [&](const Rect32& source, const Rect32& destination) {
        preview.noteRead(source, destination);
        if (!meshPending || !preview.known()) return;
        meshPending = false;
        meshHandOff.handOver(meshIn, preview, meshRefusal);
    };
    FilterHost host(*document, std::move(settings));
    screen->followPreview(&preview);
    struct ForgetPreview {
        Screen& screen;
        ~ForgetPreview() { screen.followPreview(nullptr); }
    } forgetPreview{*screen};

    if (!options.record.empty() && screen->headless())
        return refuse("--record needs a screen to record from (a desktop session; not with "
                      "--headless)");
    if (!options.record.empty() && !screen->startRecording(options.record, error))
        return refuse(error);
    if (!options.meshIn.empty() && !options.about) {
        // Shift held when the filter starts makes it read the mesh. In batch with no session it
        // stays held (so the filter also stores the grid it ends with) and Enter confirms the
        // dialog as it opens; on a screen it is let go as soon as the dialog waits for the user.
        Session shift;
        const bool interactive = options.session.empty() && !screen->headless();
        const bool batch = options.session.empty() && screen->headless();
        parseSession(interactive ? "key Shift down\nwait 1\nkey Shift up\n"
                     : batch     ? "key Shift down\nwait 1\nkey Enter\n"
                                 : "key Shift down\n",
                     shift, error);
        session.beforeStart.insert(session.beforeStart.begin(), shift.beforeStart.begin(), shift.beforeStart.end());
        session.events.insert(session.events.begin(), shift.events.begin(), shift.events.end());
    }
    const bool playsSession = !session.beforeStart.empty() || !session.events.empty();
    if (playsSession) {
        screen->holdKeys(session);
        // Screenshots land beside the output (beside the session file for --about).
        screen->playSession(session, folderOf(options.output.empty() ? options.session : options.output));
    }

    RunResult run;
    {
        InterruptScope interrupt;
        run = options.about ? runAboutSelector(*plugin, host, data)
                            : runFilterSelectors(*plugin, host, data);
    }
    progress.finish();
    // A run whose input did not all happen is not the run the user asked for.
    std::vector<std::string> unplayed = screen->sessionProblems();
    // Headless with nothing to play, the filter's window could not take input: whether it
    // waited for some or ended without changing a pixel, the picture is not the user's work.
    if (!options.about && options.session.empty() && options.meshIn.empty() && screen->headless() &&
        (screen->inputRanOut() || (run.result == 0 && !document->hasPendingWrites())))
        unplayed.push_back("the filter's window could not take input (no screen and no "
                           "--session); the picture was not changed");
    for (const std::string& shot : screen->screenshots()) {
        // Standard output may be carrying the picture.
        if (!backend.usesStandardOutput()) std::printf("%s\n", shot.c_str());
        say("screenshot " + shot);
    }
    if (!options.record.empty()) {
        if (screen->finishRecording(error)) say("session recorded in " + options.record);
        else say("warning: " + error);
    }

    // A mesh the filter would have refused never reached it: the run started from rest, which
    // is not what the user asked for, whatever else happened.
    if (!options.meshIn.empty() && !options.about && !meshRefusal.empty()) {
        document->discardPendingWrites();
        say("--mesh-in " + options.meshIn + ": " + meshRefusal);
        say("nothing written");
        return kExitFailed;
    }
    // A session that ran out while the dialog still waited never counts as a result.
    if (playsSession && screen->inputRanOut()) {
        document->discardPendingWrites();
        const std::string unanswered = screen->unansweredMessage();
        if (!unanswered.empty())
            say("the session ended while the filter's message waited for an answer: " + unanswered);
        else
            say("the session ended before the filter's dialog was closed");
        say("nothing written");
        return kExitFailed;
    }

    // Keep the settings block the filter left, when it is one we can trust.
    if (data != 0 && !dataPath.empty() && !options.about) {
        DataBlock after;
        std::string why;
        if (!copyFromProcess(data, after)) say("warning: the filter's data value points to no readable settings block");
        else if (!validDataBlock(after, &why)) say("warning: the filter's settings were not kept: " + why);
        else if (!writeDataBlock(dataPath, after, why)) say("warning: " + why);
    }

    if (options.about) {
        const PluginInfo& info = plugin->info();
        std::string modes;
        for (int32_t mode : {kModeGrayScale, kModeRGBColor, kModeCMYKColor, kModeLabColor})
            if (info.hasModes && (info.modeFlags & (0x8000u >> mode)) != 0)
                modes += std::string(modes.empty() ? "" : ", ") + imageModeName(mode);
        std::printf("%s: filter \"%s\" in \"%s\", interface %d.%d, modes: %s\n", pluginPath.c_str(),
                    info.name.c_str(), info.category.c_str(), info.version >> 16, info.version & 0xFFFF,
                    modes.empty() ? "none" : modes.c_str());
        if (run.result != 0) {
            say("about box: " + resultMessage(run.result));
            return kExitFailed;
        }
        return kExitSaved;
    }
    // A failed run explains the lines it left unplayed: its failure is what the user needs.
    if (run.result != 0 && run.result != kResultUserCanceled) {
        document->discardPendingWrites();
        say(resultMessage(run.result) + " (result " + std::to_string(run.result) + ")");
        say("nothing written");
        return kExitFailed;
    }
    if (!unplayed.empty()) {
        if (!options.about) document->discardPendingWrites();
        for (const std::string& problem : unplayed) say(problem);
        say("nothing written");
        return kExitFailed;
    }
    if (run.result == kResultUserCanceled) {
        document->discardPendingWrites();
        say("cancelled; nothing written");
        return kExitCancelled;
    }
    // A run that ended well without the filter reading its preview never gave it the mesh.
    if (!options.meshIn.empty() && meshPending) {
        document->discardPendingWrites();
        say("the filter read no preview of the picture, so the mesh in " + options.meshIn +
            " could not be fitted to it");
        say("nothing written");
        return kExitFailed;
    }
    MeshGrid storedMesh;
    const bool meshStored = meshHandOff.storedGrid(storedMesh);
    // The filter keeps the grid it worked on: one of another shape than the mesh handed over
    // means it threw that mesh away and started from rest, whatever the editor checked.
    if (!options.meshIn.empty() && meshStored &&
        (storedMesh.gridWidth != meshIn.gridWidth || storedMesh.gridHeight != meshIn.gridHeight)) {
        document->discardPendingWrites();
        say("--mesh-in " + options.meshIn + ": the filter did not take the mesh (a " + std::to_string(meshIn.gridWidth) +
            " x " + std::to_string(meshIn.gridHeight) + " grid; it worked on a " +
            std::to_string(storedMesh.gridWidth) + " x " + std::to_string(storedMesh.gridHeight) + " grid)");
        say("nothing written");
        return kExitFailed;
    }
    document->commitPendingWrites();
    std::string stored;
    if (!backend.store(*document, stored, error)) {
        say(error);
        say("nothing written");
        return kExitFailed;
    }
    say(stored);
    if (!options.meshOut.empty()) {
        if (!meshStored) {
            say("--mesh-out: the filter stored no mesh (it could not write its temporary file)");
            return kExitFailed;
        }
        if (!writeMeshFile(options.meshOut, storedMesh, error)) {
            say("--mesh-out: " + error);
            return kExitFailed;
        }
        say("mesh stored in " + options.meshOut);
    }
    return kExitSaved;
}

}  // namespace smudra::editor
