// A small filter plug-in for the editor's tests: it exports the module entry, the resource
// directory with a property list and the decorated filter entry point (linked under a stand-in
// of the same length, since ELF linkers read "@@" as a version tag, and renamed after the link
// by the plug-in's export patcher), and on start reads and
// writes the document through the channel ports. What it does is chosen by environment
// variables so one module serves every end-to-end case:
//   SMUDRA_FIXTURE_ACTION  invert (default) | none | cancel | fail | abort-after-first |
//                          wait-for-abort | bad-settings | bad-data | dialog | shoot-progress |
//                          other-grid
//                          (dialog: a modal window first; its close command cancels, a loop
//                          that ends otherwise goes on to invert, as a careless filter would;
//                          shoot-progress: inverts and saves the screen after every progress
//                          call as progress-N.png beside the report; other-grid: inverts and
//                          keeps a grid of another shape than its preview's in its mesh file,
//                          as a filter that threw a handed-over mesh away would)
//   SMUDRA_FIXTURE_REPORT  a file to write what the plug-in saw, one "key value" line each
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/ModuleAbi.h"
#include "platform/Platform.h"
#include "sdk/FilterRecord.h"
#include "sdk/MeshTempFile.h"
#include "tests/editor/PiplBuilder.h"

namespace {

using smudra::editor::testing::piplBytes;
using smudra::editor::testing::standardPipl;

std::vector<uint8_t> makeList() {
    auto entries = standardPipl();
#ifdef FIXTURE_RGB_ONLY
    entries[5].data = {0x10, 0x00, 0, 0};
#endif
    return piplBytes(entries);
}

const std::vector<uint8_t> gPipl = makeList();
const char kAboutText[] = "Fixture filter for the editor tests";
const ResourceEntry gEntries[] = {
    {"PIPL", 16000, nullptr, gPipl.data(), static_cast<uint32_t>(gPipl.size()), nullptr},
    {"STRING", 1, nullptr, reinterpret_cast<const uint8_t*>(kAboutText), sizeof kAboutText - 1, nullptr},
};
const ResourceDirectory gDirectory{2, gEntries};

// The settings block the data value points to (same size as the real filter's).
int32_t gBlock[15];

std::string action() {
    const char* value = std::getenv("SMUDRA_FIXTURE_ACTION");
    return value != nullptr ? value : "invert";
}

struct Report {
    FILE* file = nullptr;
    Report() {
        const char* path = std::getenv("SMUDRA_FIXTURE_REPORT");
        if (path != nullptr) file = std::fopen(path, "a");
    }
    ~Report() {
        if (file != nullptr) std::fclose(file);
    }
    template <typename... Args>
    void line(const char* format, Args... args) {
        if (file == nullptr) return;
        std::fprintf(file, format, args...);
        std::fputc('\n', file);
    }
};

void listChannels(Report& report, const char* list, const ChannelDesc* channel) {
    for (; channel != nullptr; channel = channel->next) {
        report.line("channel %s %s type=%d target=%d writable=%d", list,
                    channel->name != nullptr ? channel->name : "-", channel->channelType,
                    channel->target, channel->writePort != nullptr ? 1 : 0);
    }
}

// Reads the filter rectangle of one channel at full size.
bool readRect(FilterRecord* record, const ChannelDesc* channel, const Rect32& rect,
              std::vector<uint8_t>& pixels) {
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    pixels.assign(static_cast<size_t>(width) * height, 0);
    ChannelScaling scaling{rect, rect};
    PixelMemoryDesc memory{pixels.data(), width * 8, 8, 0, 8};
    Rect32 wrote{};
    return record->channelPortProcs->readPixelsProc(channel->port, &scaling, &rect, &memory,
                                                     &wrote) == 0;
}

// Keeps a resting grid one node wider than a one-to-one preview of `rect` takes, in the mesh
// file below XDG_CACHE_HOME.
void storeOtherGrid(const Rect32& rect) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache == nullptr) return;
    const int32_t width = meshGridSideForPreview(rect.right - rect.left, 1, 0) + 1;
    const int32_t height = meshGridSideForPreview(rect.bottom - rect.top, 1, 0);
    const int32_t header[3] = {kMeshTempFileTag, width, height};
    const std::vector<float> nodes(size_t(width) * size_t(height) * 2, 0.0f);
    FILE* file = std::fopen((std::string(cache) + "/smudra/Smudra.tmp").c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(header, sizeof header, 1, file);
    std::fwrite(nodes.data(), sizeof(float), nodes.size(), file);
    std::fclose(file);
}

ModuleHandle gModule = nullptr;
bool gColoursChanged = false;
constexpr const char* kDialogClass = "FixtureDialogClass";

// The dialog-like window: reports the messages the session verbs should reach it with.
platform::MsgResult dialogProc(platform::WindowHandle window, uint32_t message, platform::MsgWord word,
                               platform::MsgLong param) {
    switch (message) {
    case platform::kMsgSystemCommand:
        if ((word & 0xFFF0) == platform::kSysCommandClose) {
            Report().line("dialog close-command");
            platform::destroyWindow(window);
            platform::postQuitMessage(1);
            return 0;
        }
        break;
    case platform::kMsgSystemColorChange:
        Report().line("dialog colours-changed");
        gColoursChanged = true;
        return 0;
    case platform::kMsgEraseBackground:
        if (gColoursChanged) Report().line("dialog erased-after-colour-change");
        gColoursChanged = false;
        return 1;
    case platform::kMsgDestroy: Report().line("dialog destroyed"); return 0;
    default: break;
    }
    return platform::defaultWindowProc(window, message, word, param);
}

// Two list items without ids inside the dialog: a press reports which one (by its title).
platform::MsgResult itemProc(platform::WindowHandle window, uint32_t message, platform::MsgWord word,
                             platform::MsgLong param) {
    if (message == platform::kMsgLeftButtonDown) {
        char title[32];
        platform::getWindowText(window, title, sizeof title);
        Report().line("item %s pressed", title);
        return 0;
    }
    return platform::defaultWindowProc(window, message, word, param);
}

// True when the dialog's close command ended the loop.
bool runDialog(FilterRecord* record) {
    platform::WindowClass windowClass;
    windowClass.name = kDialogClass;
    windowClass.procedure = dialogProc;
    windowClass.module = gModule;
    windowClass.background = platform::rgb(200, 200, 200);
    platform::registerClass(windowClass);
    const auto owner = reinterpret_cast<platform::WindowHandle>(record->platformData->hostWindow);
    platform::WindowHandle dialog = platform::createWindow(
        0, kDialogClass, "Fixture", platform::kStylePopup | platform::kStyleCaption | platform::kStyleVisible,
        40, 40, 200, 120, owner, 0, gModule, nullptr);
    if (dialog == nullptr) return false;
    platform::WindowClass itemClass;
    itemClass.name = "FixtureItem";
    itemClass.procedure = itemProc;
    itemClass.module = gModule;
    platform::registerClass(itemClass);
    for (const char* title : {"first", "second"})
        platform::createWindow(0, "FixtureItem", title, platform::kStyleChild | platform::kStyleVisible,
                               std::strcmp(title, "first") == 0 ? 10 : 80, 10, 50, 30, dialog, 0, gModule,
                               nullptr);
    platform::setActiveWindow(dialog);
    Report().line("dialog open");
    platform::Message message;
    while (platform::getMessage(&message, nullptr, 0, 0)) {
        platform::translateMessage(&message);
        platform::dispatchMessage(&message);
    }
    return message.word == 1;
}

int16_t start(FilterRecord* record, intptr_t* data) {
    Report report;
    const std::string what = action();
    DocumentDesc* document = record->documentInfo;
    report.line("mode %d", record->imageMode);
    report.line("case %d", record->filterCase);
    report.line("rect %d %d %d %d", record->filterRect.top, record->filterRect.left,
                record->filterRect.bottom, record->filterRect.right);
    listChannels(report, "composite", document->targetCompositeChannels);
    listChannels(report, "transparency", document->targetTransparency);
    listChannels(report, "layermask", document->targetLayerMask);
    listChannels(report, "alpha", document->alphaChannels);
    listChannels(report, "selection", document->selection);
    const Rect32 rect{record->filterRect.top, record->filterRect.left, record->filterRect.bottom,
                      record->filterRect.right};
    if (document->selection != nullptr) {
        std::vector<uint8_t> pixels;
        readRect(record, document->selection, rect, pixels);
        long sum = 0;
        for (uint8_t value : pixels) sum += value;
        report.line("selection-sum %ld", sum);
    }

    // Suites and properties as the plug-in would ask for them.
    const void* suite = nullptr;
    const bool pen = record->basicSuite->acquireSuite(SDK_MOUSE_TRACKING_SUITE, 1, &suite) == 0;
    if (pen) {
        PenState state{};
        static_cast<const MouseTrackingSuite*>(suite)->readState(&state);
        report.line("pen %d %d", static_cast<const MouseTrackingSuite*>(suite)->isAvailable(),
                    state.penPressure);
        record->basicSuite->releaseSuite(SDK_MOUSE_TRACKING_SUITE, 1);
    } else {
        report.line("pen none");
    }
    intptr_t cursor = 0;
    if (record->propertyProcs->getPropertyProc(SDK_SIGNATURE, SDK_PROP_PAINT_CURSOR_KIND, 1,
                                               &cursor, nullptr) == 0)
        report.line("cursor %ld", static_cast<long>(cursor));
    intptr_t tips = -1;
    if (record->propertyProcs->getPropertyProc(SDK_SIGNATURE, SDK_PROP_TOOL_TIPS, 1, &tips, nullptr) == 0)
        report.line("tooltips %ld", static_cast<long>(tips));
    {
        // The display the host gives the filter's windows.
        platform::ContextHandle screen = platform::getContext(nullptr);
        report.line("screen %d %d %d", platform::getSystemMetric(platform::kMetricScreenWidth),
                    platform::getSystemMetric(platform::kMetricScreenHeight),
                    platform::getDeviceCaps(screen, platform::kCapBitsPerPixel));
        platform::releaseContext(nullptr, screen);
    }

    // Settings block: start from the stored one, count the runs in the brush size.
    if (*data == 0) {
        const int32_t defaults[15] = {0, 0, 0, 0, 40023, 50, 64, 2, 1, 6, 0, 1, 1, 0, 0};
        std::memcpy(gBlock, defaults, sizeof gBlock);
        *data = reinterpret_cast<intptr_t>(gBlock);
        report.line("data fresh");
    } else {
        std::memcpy(gBlock, reinterpret_cast<const void*>(*data), sizeof gBlock);
        *data = reinterpret_cast<intptr_t>(gBlock);
        report.line("data size=%d", gBlock[6]);
    }
    gBlock[6] = gBlock[6] % 150 + 1;
    if (what == "bad-settings") gBlock[5] = 1000;
    if (what == "bad-data") *data = 16;  // an address no block can be at

    if (what == "none") return 0;
    if (what == "dialog" && runDialog(record)) return -128;
    int16_t result = 0;
    ChannelDesc* lists[] = {document->targetCompositeChannels, document->targetTransparency,
                            document->targetLayerMask, document->alphaChannels};
    int32_t done = 0;
    for (ChannelDesc* channel : lists) {
        for (; channel != nullptr && result == 0; channel = channel->next) {
            if (!channel->target || channel->writePort == nullptr) continue;
            std::vector<uint8_t> pixels;
            if (!readRect(record, channel, rect, pixels)) return -108;
            for (auto& value : pixels) value = static_cast<uint8_t>(255 - value);
            const int32_t width = rect.right - rect.left;
            PixelMemoryDesc memory{pixels.data(), width * 8, 8, 0, 8};
            if (record->channelPortProcs->writeBasePixelsProc(channel->writePort, &rect, &memory) != 0)
                return -30900;
            record->progressProc(++done, 4);
            if (what == "shoot-progress") {
                // What the host shows while the apply runs, with no message handled meanwhile.
                const char* reportPath = std::getenv("SMUDRA_FIXTURE_REPORT");
                std::string folder = reportPath != nullptr ? reportPath : "./report";
                folder.resize(folder.find_last_of('/') == std::string::npos ? 1 : folder.find_last_of('/'));
                platform::input::saveScreenPng(folder + "/progress-" + std::to_string(done) + ".png");
            }
            if (what == "abort-after-first" || record->abortProc()) result = -128;
        }
    }
    if (what == "other-grid") storeOtherGrid(rect);
    // An empty scripting descriptor, as the real filter writes after every run.
    DescriptorParams* parameters = record->descriptorParameters;
    if (parameters != nullptr && parameters->writeDescriptorProcs != nullptr) {
        DescriptorToken token = parameters->writeDescriptorProcs->openWriteDescriptorProc();
        parameters->recordInfo = 1;
        parameters->writeDescriptorProcs->closeWriteDescriptorProc(token, &parameters->descriptor);
    }
    if (what == "wait-for-abort") {
        // Stands for a long apply: asks the host's abort test until it says stop (20 s at most).
        report.line("waiting");
        std::fflush(report.file);
        for (int i = 0; i < 2000 && result == 0; ++i) {
            if (record->abortProc()) result = -128;
            else usleep(10000);
        }
        report.line("aborted %d", result == -128 ? 1 : 0);
    }
    if (what == "cancel") return -128;
    if (what == "fail") return -108;
    return result;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int ModuleEntry(ModuleHandle module, uint32_t) {
    gModule = module;
    return 1;
}

__attribute__((visibility("default"))) const ResourceDirectory* ModuleResources() {
    return &gDirectory;
}

__attribute__((visibility("default"))) void fixtureEntry(int16_t selector, FilterRecord* record,
                                                         intptr_t* data, int16_t* result)
    __asm__("\"?ENTRYPOINT$$YAXFPAUFilterRecord$$PAJPAF$Z\"");

}  // extern "C"

namespace {

// Kept out of the labelled function: the compiler may split a function into hot and cold parts,
// and the cold part's derived name cannot be built from a quoted label.
__attribute__((noinline)) void dispatch(int16_t selector, FilterRecord* record, intptr_t* data,
                                        int16_t* result) {
    *result = 0;
    {
        Report report;
        report.line("selector %d", selector);
    }
    switch (selector) {
    case 0: break;
    case 1: break;
    case 2: record->bufferSpace = 0; break;
    case 3: *result = start(record, data); break;
    case 4: record->inRect = record->outRect = record->maskRect = Rect16{0, 0, 0, 0}; break;
    case 5: break;
    default: *result = -30100;
    }
}

}  // namespace

extern "C" void fixtureEntry(int16_t selector, FilterRecord* record, intptr_t* data,
                             int16_t* result) {
    dispatch(selector, record, data, result);
}
