// The smudra command end to end, headless: a generated PNG, a session that holds Shift when
// the filter starts (or does not), and a mesh temporary file in a private XDG_CACHE_HOME. The
// output file's pixels, the exit status and the file the run leaves are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/ImageIO.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

// Every node moved by (8, −4) proxy pixels; a 64 × 48 filter rectangle is enlarged 4 times in
// the preview, so the image moves two pixels right and one up, on a grid of 65 × 49 nodes.
// The run's guard pulls the nodes of the top row and of the right edge back into the 256 × 192
// proxy picture, so the top and right image cells are stretched instead.
constexpr std::int32_t kGridWidth = 65, kGridHeight = 49;
constexpr std::int64_t kNodes = std::int64_t{kGridWidth} * kGridHeight;
constexpr float kNodeDx = 8.0f, kNodeDy = -4.0f;
constexpr std::int32_t kProxyWidth = 256, kProxyHeight = 192;
constexpr std::int32_t kGuardedCell = 4;  // image pixels of one cell at the proxy's ×4

struct CommandCase {
    const char* name;
    std::int32_t width, height;  // of the image
    bool useRect;                // --rect 8,4,64,48; else the whole 64 × 48 image
    bool shift;                  // the session holds Shift from the start
    std::int32_t storedGridWidth;  // of the temporary file
    bool shifted;
    bool leftHalfSelected = false;  // --selection of the columns left of x = 32
};

constexpr std::int32_t kSelectionEdge = 32;

// A selection mask file: 255 left of the edge, 0 from it on, as an RGB image of equal bands.
void writeLeftHalfSelection(const std::string& path, std::int32_t width, std::int32_t height) {
    editor::Document mask;
    mask.width = width;
    mask.height = height;
    mask.imageMode = kModeRGBColor;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            plane[static_cast<std::size_t>(y) * width + x] = x < kSelectionEdge ? 255 : 0;
    for (std::int16_t type : {kChannelRed, kChannelGreen, kChannelBlue})
        mask.addChannel(editor::ChannelRole::Composite, type, "mask", plane).saved = true;
    std::string error;
    ASSERT_TRUE(editor::saveDocument(mask, path, editor::FileFormat::Png, error)) << error;
}

TEST(CommandRun, AStoredMeshHeldWithShiftReachesTheSavedImage) {
    const CommandCase cases[] = {
        {"Shift held at start", 64, 48, false, true, kGridWidth, true},
        {"Shift held, filter rectangle inside the image", 80, 60, true, true, kGridWidth, true},
        {"no key held", 64, 48, false, false, kGridWidth, false},
        {"Shift held, file of another grid", 80, 60, true, true, kGridWidth + 1, false},
        // The host keeps the filter's result only where the selection covers the image.
        {"Shift held, left half selected", 64, 48, false, true, kGridWidth, true, true},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string cacheHome = scratch.file("cache");
        const std::int64_t storedNodes = std::int64_t{c.storedGridWidth} * kGridHeight;
        writeMeshFile(cacheHome, c.storedGridWidth, kGridHeight, storedNodes, kNodeDx, kNodeDy);
        const std::vector<std::uint8_t> stored = fileBytes(meshFilePath(cacheHome));

        auto input = patternDocument(c.width, c.height);
        std::string error;
        ASSERT_TRUE(editor::saveDocument(*input, scratch.file("in.png"), editor::FileFormat::Png, error)) << error;
        {
            std::ofstream session(scratch.file("start.session"));
            session << (c.shift ? "key shift down\n" : "# nothing held\n");
            session << "wait 100\nkey Enter\n";  // OK keeps the picture (and the mesh, with Shift)
        }
        std::vector<std::string> arguments = {scratch.file("in.png"), "-o", scratch.file("out.png"),
                                              "--session", scratch.file("start.session"), "--quiet"};
        const Area filter = c.useRect ? Area{8, 4, 64, 48} : Area{0, 0, c.width, c.height};
        if (c.useRect) arguments.insert(arguments.end(), {"--rect", "8,4,64,48"});
        if (c.leftHalfSelected) {
            writeLeftHalfSelection(scratch.file("selection.png"), c.width, c.height);
            arguments.insert(arguments.end(), {"--selection", scratch.file("selection.png")});
        }

        const CommandResult result = runProgram(
            SMUDRA_PROGRAM, arguments,
            {{"XDG_CACHE_HOME", cacheHome}, {"XDG_CONFIG_HOME", scratch.file("config")}}, scratch);
        ASSERT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.output, scratch.file("out.png") + "\n");
        EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;

        auto output = editor::loadDocument(scratch.file("out.png"), error);
        ASSERT_NE(output, nullptr) << error;
        ASSERT_EQ(output->width, c.width);
        ASSERT_EQ(output->height, c.height);
        const auto original = compositePlanes(*input);
        auto expected = c.shifted ? shiftedPlanes(original, c.width, c.height, filter, 2, -1) : original;
        if (c.leftHalfSelected)
            for (std::size_t band = 0; band < expected.size(); ++band)
                for (std::int32_t y = 0; y < c.height; ++y)
                    for (std::int32_t x = kSelectionEdge; x < c.width; ++x) {
                        const std::size_t at = static_cast<std::size_t>(y) * c.width + x;
                        expected[band][at] = original[band][at];
                    }
        const auto pixels = compositePlanes(*output);
        ASSERT_EQ(pixels.size(), 3u);
        if (c.shifted) takeGuardedBorder(expected, pixels, c.width, filter, kGuardedCell, kGuardedCell);
        for (int band = 0; band < 3; ++band) EXPECT_EQ(pixels[band], expected[band]) << "band " << band;

        // With Shift still held when the run ends, the run's grid replaces the file: the one
        // it loaded, or the cleared one after a file that did not fit.
        const std::vector<std::uint8_t> after = fileBytes(meshFilePath(cacheHome));
        if (!c.shift) EXPECT_EQ(after, stored);
        else if (c.shifted)
            EXPECT_EQ(after, guardedMeshFileBytes(kGridWidth, kGridHeight, kNodeDx, kNodeDy, kProxyWidth,
                                                  kProxyHeight));
        else EXPECT_EQ(after, meshFileBytes(kGridWidth, kGridHeight, kNodes, 0.0f, 0.0f));
    }
}

}  // namespace
}  // namespace smudra::integration
