// The `smudra` command's options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace smudra::editor {

// Exit statuses of the command.
enum ExitStatus : int {
    kExitSaved = 0,
    kExitCancelled = 1,
    kExitRefused = 2,  // bad options or input, refused before the filter ran; nothing written
    kExitFailed = 3,   // the filter or the editor failed; nothing written
};

enum class BackendChoice { Auto, Headless, Screen };

struct Options {
    std::string input;
    std::string output;
    std::string session;
    std::string record;
    std::string plugin;
    std::string selection;
    std::vector<std::pair<std::string, std::string>> channels;  // name, mask file
    std::string layerMask;
    bool hasRect = false;
    int32_t rect[4] = {0, 0, 0, 0};  // x, y, width, height
    bool lockTransparency = false;
    int32_t paintCursorKind = 3;  // brush
    bool noPen = false;
    bool fresh = false;
    std::string language;  // --lang: the filter's texts in this language; empty: the environment's
    bool about = false;
    bool help = false;
    bool quiet = false;
    bool version = false;
    std::string format;   // --format, the format for -o -
    std::string meshIn;   // --mesh-in, a mesh file to start from
    std::string meshOut;  // --mesh-out, where to store the mesh the run confirmed
    BackendChoice backend = BackendChoice::Auto;
    // The display the host offers: size in pixels and depth (8: a palette display).
    int32_t screenWidth = 1280;
    int32_t screenHeight = 800;
    int32_t depth = 32;
    bool noToolTips = false;  // the host answers the tool-tip property with 0
    // On a desktop: desktop pixels per window pixel, 1-4; 0 takes SMUDRA_UI_SCALE, else the
    // display's own choice.
    int32_t uiScale = 0;
    // Whether the editor shows its own window with the document; a host that shows the
    // picture itself (GIMP) leaves it out and names its own window instead.
    bool editorWindow = true;
    // X window id of the host's window the filter's dialog stays above (0: the editor's own).
    uint64_t ownerWindow = 0;
};

// Interface scales --ui-scale and SMUDRA_UI_SCALE accept.
inline constexpr int32_t kMinUiScale = 1, kMaxUiScale = 4;

// Display sizes --screen accepts.
inline constexpr int32_t kMinScreenWidth = 320, kMinScreenHeight = 240;
inline constexpr int32_t kMaxScreenSide = 8192;

// Named alpha channels one run may add; far more than any use, and it bounds the planes held.
inline constexpr size_t kMaxExtraChannels = 32;

// Parses argv[1..]; false with a message for the user.
bool parseCommandLine(int argc, const char* const* argv, Options& options, std::string& error);

// The --help text; no line is wider than 79 columns.
const char* usageText();

// The --version line, e.g. "smudra 1.0".
std::string versionText();

}  // namespace smudra::editor
