// A small stand-in for the filter's main window on the headless platform: the plug-in's
// resources, fonts, layout and palette, a mesh whose panel calls reach the options panel, a
// parent window that routes its messages as the main window does, and a loop that offers every
// message to the popup slider and samples the keys once per pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/Mesh.h"
#include "platform/Platform.h"
#include "sdk/FilterRecord.h"
#include "tools/Tool.h"
#include "module/CommandIds.h"

namespace smudra::paneltest {

// The mesh's services as the run wires them to the panel, with the settings kept.
class PanelServices : public MeshServices {
public:
    std::int32_t reconstructionIndex() const override;
    void setRevertEnabled(bool enabled) override;
    void setReconstructEnabled(bool enabled) override;
    void refreshEnabling() override;
    void storeBrushSize(std::int32_t size) override;
    void storeBrushPressure(std::int32_t pressure) override;
    // The channels of the host record the module holds, as the run reads them.
    ChannelReader& channels() override;

private:
    RecordChannelReader reader_;
};

// A tool that records the commands it is sent.
class RecordingTool : public Tool {
public:
    void invoke(std::int32_t id, std::int32_t /*argument*/) override { invoked.push_back(id); }
    std::vector<std::int32_t> invoked;
};

// Alpha channels of a host document, named, without pixels.
struct HostChannels {
    explicit HostChannels(const std::vector<std::string>& names);
    FilterRecord record{};
    DocumentDesc document{};
    std::vector<std::string> names;
    std::vector<ChannelDesc> channels;
};

class PanelDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The main window, the panel, the tool bar and the slider, as the create handler makes them.
    void buildDialog();

    // Runs the queued input and every message it causes, the way the modal loop does.
    void pump();
    // Pointer events at client points of `window` (10 ms apart).
    void moveTo(platform::WindowHandle window, std::int32_t x, std::int32_t y);
    void press(platform::WindowHandle window, std::int32_t x, std::int32_t y);
    void release(platform::WindowHandle window, std::int32_t x, std::int32_t y);
    void key(std::uint32_t virtualKey);

    // The screen colour (0x00RRGGBB) of palette entry `index`.
    static std::uint32_t paletteColour(int index);
    // A child of the main window by control id.
    platform::WindowHandle child(std::int32_t id) const;
    // The window's rectangle in main-window client coordinates.
    Rect placeOf(platform::WindowHandle window) const;
    std::string textOf(platform::WindowHandle window) const;

    Brush& brush() { return *mesh_->brush; }

    PanelServices services_;
    Mesh* mesh_ = nullptr;
    ModuleHandle module_ = nullptr;
    platform::WindowHandle main_ = nullptr;
    // Commands the main window sent on to the tools.
    std::vector<std::int32_t> commands_;
};

// Where the ten tool buttons sit on the tool bar (tops in tool bar coordinates), the tools
// behind them and their faces' cells in the tool-button bitmap.
struct ButtonAt {
    std::int32_t top;
    std::int32_t commandId;
    int image;
};
inline constexpr ButtonAt kButtons[] = {
    {2, kToolWarp, 1},          {28, kToolTwirlClockwise, 2}, {49, kToolTwirlCounterClockwise, 3},
    {70, kToolPucker, 4},       {91, kToolBloat, 5},          {112, kToolShiftPixels, 6},
    {133, kToolReflect, 7},     {159, kToolReconstruct, 8},   {185, kToolFreeze, 9},
    {206, kToolThaw, 10},
};

}  // namespace smudra::paneltest
