/*
 * Implements the headless fixture for the panel, tool bar and popup slider. SetUp starts the
 * headless platform on an 800 × 640 screen, registers the module with its resources, loads fonts,
 * layout and defaults, and starts the palette, panel, tool bar and slider stages in that order. It
 * then builds a 100 × 100 mesh with a size 64, pressure 50 brush whose services write into the
 * global settings. Tests call buildDialog, queue input with moveTo, press, release and key, and
 * let pump run it. TearDown ends the stages in reverse order and clears every global it set, so
 * each test starts from the same state.
 */
#include "PanelTestSupport.h"

#include "imaging/Palette.h"
#include "module/ModuleState.h"
#include "module/ParamBlock.h"
#include "module/Stages.h"
#include "platform/controls/Controls.h"
#include "resources/Resources.h"
#include "tools/DialogRoles.h"
#include "ui/MainWindow.h"
#include "tools/KeyState.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/OptionsPanel.h"
#include "ui/PopupSlider.h"
#include "ui/ToolBar.h"
#include "ui/UiFonts.h"

namespace smudra::paneltest {
namespace {

using namespace platform;

constexpr const char* kMainClass = "PanelTestMain";
// Points at the fixture's commands_ only between SetUp and TearDown; while it is null,
// mainProcedure records nothing.
std::vector<std::int32_t>* gCommands = nullptr;

// Routes messages as the main window does: the panel first, then a control's id to the tools.
MsgResult mainProcedure(WindowHandle window, std::uint32_t message, MsgWord word, MsgLong param) {
    switch (message) {
    // Commands the panel does not take go on to the tools. The low word is sign-extended from 16
    // bits to give the id, and the high word is passed as the argument.
    case kMsgCommand:
        if (!handlePanelMessage(message, word, param)) {
            const auto id = static_cast<std::int32_t>(static_cast<std::int16_t>(lowWord(word)));
            if (gCommands != nullptr) gCommands->push_back(id);
            invokeCommand(id, static_cast<std::int32_t>(highWord(word)));
        }
        return 0;
    // Reports 1 only when the panel drew the item itself.
    case kMsgDrawItem: return handlePanelMessage(message, word, param) ? 1 : 0;
    // Button-up and move messages are offered to the panel and then always reach the default
    // procedure, whether or not the panel handled them.
    case kMsgLeftButtonUp:
    case kMsgMouseMove:
        handlePanelMessage(message, word, param);
        return defaultWindowProc(window, message, word, param);
    default: return defaultWindowProc(window, message, word, param);
    }
}

// Bit 0x8000 of the async state is set while the key is held.
bool down(std::uint32_t virtualKey) { return (getAsyncKeyState(virtualKey) & 0x8000) != 0; }

// Stores a snapshot of Alt, Shift and the left button for the code that reads KeyState. pump takes
// it before each message and after each pass, so a message is handled with the keys as they were
// when it came.
void sampleKeys() { setKeyState(KeyState{down(kKeyAlt), down(kKeyShift), down(kKeyLeftButton)}); }

}  // namespace

std::int32_t PanelServices::reconstructionIndex() const { return gSettings.reconstructionIndex; }
void PanelServices::setRevertEnabled(bool enabled) { smudra::setRevertEnabled(enabled); }
void PanelServices::setReconstructEnabled(bool enabled) { smudra::setReconstructEnabled(enabled); }
void PanelServices::refreshEnabling() { smudra::refreshEnabling(); }
void PanelServices::storeBrushSize(std::int32_t size) { gSettings.brushSize = size; }
void PanelServices::storeBrushPressure(std::int32_t pressure) { gSettings.brushPressure = pressure; }
// Rebuilds the reader from the module's current filter record on every call, so a record installed
// after SetUp is seen. The returned reference stays the same object across calls.
ChannelReader& PanelServices::channels() {
    reader_ = RecordChannelReader(gModule.filterRecord);
    return reader_;
}

// Links the descriptors into a chain in name order; the last one has a null next. Each
// descriptor's name points into the member copy `names`, so neither vector may change after
// construction. With no names, alphaChannels is null.
HostChannels::HostChannels(const std::vector<std::string>& channelNames) : names(channelNames) {
    channels.resize(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        channels[k].name = names[k].c_str();
        channels[k].channelType = kChannelAlpha;
        channels[k].next = k + 1 < names.size() ? &channels[k + 1] : nullptr;
    }
    document.alphaChannels = channels.empty() ? nullptr : channels.data();
    record.documentInfo = &document;
}

void PanelDialogTest::SetUp() {
    PlatformConfig config;
    config.backend = Backend::Headless;
    config.screenWidth = 800;
    config.screenHeight = 640;
    std::string whyNot;
    ASSERT_TRUE(initialise(config, &whyNot)) << whyNot;
    module_ = registerModule(resources::directory());
    gModule.instance = module_;
    createUiFonts();
    loadLayout();
    loadDefaults(gSettings);
    // The stages start here and end in reverse order in TearDown.
    paletteStage(kStageRunStart, nullptr);
    optionsPanelStage(kStageRunStart);
    toolBarStage(kStageRunStart);
    popupSliderStage(kStageRunStart);
    WindowClass mainClass;
    mainClass.name = kMainClass;
    mainClass.procedure = mainProcedure;
    mainClass.background = systemColorBackground(kColorFace);
    ASSERT_TRUE(registerClass(mainClass));
    mesh_ = new Mesh(&services_);
    ProxyGeometry proxy;
    proxy.width = proxy.height = 100;
    proxy.imageRect = Rect{0, 0, 100, 100};
    mesh_->setupGeometry(proxy);
    // Size 64 and pressure 50 are the start values the slider tests restore to and step from.
    mesh_->createBrush(64, 50);
    gCurrentMesh = mesh_;
    gCommands = &commands_;
    installDialogRoles(dialogRolesOfMainWindow());
}

void PanelDialogTest::TearDown() {
    input::clearEvents();
    // Queued input a test never pumped is dropped before the windows it would reach are destroyed.
    if (main_ != nullptr) destroyWindow(main_);
    popupSliderStage(kStageRunEnd);
    toolBarStage(kStageRunEnd);
    optionsPanelStage(kStageRunEnd);
    paletteStage(kStageRunEnd, nullptr);
    clearDialogRoles();
    clearToolRegistry();
    setKeyState(KeyState{});
    gCommands = nullptr;
    gCurrentMesh = nullptr;
    // The mesh is released through its own release() rather than deleted.
    if (mesh_ != nullptr) mesh_->release();
    gModule.filterRecord = nullptr;
    gModule.penPressureAvailable = 0;
    deleteUiFonts();
    unregisterClass(kMainClass, nullptr);
    gModule.instance = nullptr;
    unregisterModule(module_);
    shutdown();
}

void PanelDialogTest::buildDialog() {
    const Rect& design = dialogState().layout.w[0];
    main_ = createWindow(0, kMainClass, "Tänjverk", kStylePopup | kStyleVisible, 10, 10, design.width,
                         design.height, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(main_, nullptr);
    buildPanel(main_);
    buildToolbar(main_);
    createSlider(main_);
    // The window-created update is flushed before the first pump, so the controls show the
    // settings before any input runs.
    setFocus(main_);
    requestUiUpdate(kUpdateWindowCreated);
    flushUiUpdates();
    pump();
}

// Every message goes to the slider filter first; a message it takes is neither translated nor
// dispatched. After each drain, a loop-pass update is flushed, as the modal loop does. pump
// returns once no queued input remains or a quit arrives; otherwise it blocks for the next event.
void PanelDialogTest::pump() {
    // Waits at the end of the script are no events of their own: a last, empty event makes the
    // clock (and the timers due on the way) run up to the end of them.
    input::callback([] {});
    for (;;) {
        Message message;
        while (peekMessage(&message, nullptr, 0, 0, kPeekRemove)) {
            if (message.message == kMsgQuit) return;
            sampleKeys();
            if (sliderFilter(message)) continue;
            translateMessage(&message);
            dispatchMessage(&message);
        }
        sampleKeys();
        requestUiUpdate(kUpdateLoopPass);
        flushUiUpdates();
        if (input::pendingEvents() == 0) return;
        waitMessage();
    }
}

// Converts the client point to screen coordinates. Each of these helpers advances the input clock
// by 10 ms.
void PanelDialogTest::moveTo(WindowHandle window, std::int32_t x, std::int32_t y) {
    Point p{x, y};
    clientToScreen(window, &p);
    input::pointerMove(p.x, p.y);
    input::wait(10);
}

void PanelDialogTest::press(WindowHandle window, std::int32_t x, std::int32_t y) {
    moveTo(window, x, y);
    input::buttonDown(input::Button::Left);
    input::wait(10);
}

void PanelDialogTest::release(WindowHandle window, std::int32_t x, std::int32_t y) {
    moveTo(window, x, y);
    input::buttonUp(input::Button::Left);
    input::wait(10);
}

// Down and up come back to back, so a modifier held with input::keyDown stays held across the key.
void PanelDialogTest::key(std::uint32_t virtualKey) {
    input::keyDown(virtualKey);
    input::keyUp(virtualKey);
    input::wait(10);
}

// Packs the entry in the same 0x00RRGGBB layout the screenshots use. The index is not
// range-checked.
std::uint32_t PanelDialogTest::paletteColour(int index) {
    const PaletteEntry& entry = paletteEntries()[index];
    return std::uint32_t(entry.red) << 16 | std::uint32_t(entry.green) << 8 | entry.blue;
}

WindowHandle PanelDialogTest::child(std::int32_t id) const { return getChildById(main_, id); }

// Gives an empty Rect when the bounds cannot be read. Only the top-left corner is converted; the
// size comes from the bounds as they are.
Rect PanelDialogTest::placeOf(WindowHandle window) const {
    Bounds bounds;
    if (!getWindowBounds(window, &bounds)) return Rect{};
    Point origin{bounds.left, bounds.top};
    screenToClient(main_, &origin);
    return Rect{origin.x, origin.y, bounds.width(), bounds.height()};
}

std::string PanelDialogTest::textOf(WindowHandle window) const {
    char buffer[256] = {};
    // Text longer than 255 characters is cut; the zeroed buffer keeps the result terminated.
    getWindowText(window, buffer, int(sizeof buffer));
    return buffer;
}

}  // namespace smudra::paneltest
