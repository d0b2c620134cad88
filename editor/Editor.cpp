// The command's flow, from options to exit status.
#include "editor/Editor.h"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "editor/DataValueStore.h"
#include "editor/FilterDriver.h"
#include "editor/FilterHost.h"
#include "editor/ImageIO.h"
#include "editor/Pipl.h"
#include "editor/Screen.h"
#include "editor/Session.h"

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

void say(const std::string& message) { std::fprintf(stderr, "smudra: %s\n", message.c_str()); }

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
    // Everything the user gave is checked before the filter runs.
    Session session;
    std::string error;
    if (!options.session.empty() && !loadSession(options.session, session, error))
        return refuse(error);

    const std::string pluginPath = options.plugin.empty() ? defaultPluginPath() : options.plugin;
    if (pluginPath.empty()) return refuse("cannot find the program's folder to load the plug-in from");

    std::unique_ptr<Document> document;
    FileFormat outputFormat = FileFormat::Png;
    if (!options.about) {
        document = loadDocument(options.input, error);
        if (!document) return refuse(error);
        if (!applyDocumentOptions(*document, options, error)) return refuse(error);
        if (!formatForPath(options.output, outputFormat)) outputFormat = document->format;
        if (!canSave(*document, outputFormat, error)) return refuse(options.output + ": " + error);
        if (access(folderOf(options.output).c_str(), W_OK) != 0)
            return refuse("cannot write into the folder of " + options.output);
    } else {
        document = std::make_unique<Document>();
    }

    // The platform starts before the plug-in is loaded: loading runs the plug-in's library
    // entry, whose first platform call would otherwise start the default backend. The plug-in
    // is declared after the screen so that it is unloaded while the platform still runs.
    auto screen = openScreen(options, error);
    if (!screen) return refuse(error);
    auto plugin = LoadedPlugin::load(pluginPath, error);
    if (!plugin) return refuse(error);
    if (!options.about &&
        !checkPlugin(plugin->info(), document->imageMode, document->filterCase(), error))
        return refuse(plugin->info().name + ": " + error);
    if (!options.about) screen->showDocument(*document, "Smudra - " + options.input);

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
    settings.penSuite = !options.noPen;
    settings.hostWindow = screen->hostWindow();
    Screen* screenView = screen.get();
    settings.penPressure = [screenView] { return screenView->penPressure(); };
    settings.abortRequested = [screenView] { return gInterrupted != 0 || screenView->escapePressed(); };
    settings.progress = [&progress](int32_t done, int32_t total) { progress.show(done, total); };
    settings.interfaceColour = [screenView](int32_t index, uint8_t rgb[3]) {
        return screenView->interfaceColour(index, rgb);
    };
    settings.displayPixels = screen->displayPixels();
    FilterHost host(*document, std::move(settings));

    if (!options.record.empty() && !screen->startRecording(options.record, error))
        return refuse(error);
    if (screen->headless() && options.session.empty())
        say("note: no screen and no --session: the filter's window gets no input and closes");
    if (!options.session.empty()) {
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
    for (const std::string& problem : screen->sessionProblems()) say("warning: " + problem);
    for (const std::string& shot : screen->screenshots()) {
        std::printf("%s\n", shot.c_str());
        say("screenshot " + shot);
    }
    if (!options.record.empty()) {
        if (screen->finishRecording(error)) say("session recorded in " + options.record);
        else say("warning: " + error);
    }

    // A session that ran out while the dialog still waited never counts as a result.
    if (screen->sessionRanOut()) {
        document->discardPendingWrites();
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
    if (run.result == kResultUserCanceled) {
        document->discardPendingWrites();
        say("cancelled; nothing written");
        return kExitCancelled;
    }
    if (run.result != 0) {
        document->discardPendingWrites();
        say(resultMessage(run.result) + " (result " + std::to_string(run.result) + ")");
        say("nothing written");
        return kExitFailed;
    }
    document->commitPendingWrites();
    if (!saveDocument(*document, options.output, outputFormat, error)) {
        say(error);
        return kExitFailed;
    }
    std::printf("%s\n", options.output.c_str());
    say("saved " + options.output);
    return kExitSaved;
}

}  // namespace smudra::editor
