// Option parsing for `smudra`; every value is checked here, before anything is opened.
#include "editor/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace smudra::editor {

namespace {

// Accepts only a whole decimal string within [low, high] and writes value only on success. strtol
// skips leading blanks and takes a sign, so " 7" and "+7" pass. errno is cleared first because
// strtol reports overflow only through errno. The 11-character cap still admits the longest int32
// text, "-2147483648".
bool parseInt(const std::string& text, int32_t low, int32_t high, int32_t& value) {
    if (text.empty() || text.size() > 11) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // Each test refuses a different case: errno catches overflow, end at the start means no digits
    // were read, a non-NUL end means trailing text such as "12px", and the last two keep both
    // bounds inclusive.
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < low || parsed > high)
        return false;
    // The cast cannot lose data, since parsed lies between two int32_t bounds.
    value = static_cast<int32_t>(parsed);
    return true;
}

// Splits "X,Y,W,H" into exactly four fields stored in rect as X, Y, W, H. For example, in
// "10,20,300,400" the commas at 2, 5 and 9 give "10", "20" and "300", and the fourth search finds
// no comma, so the last part runs to the end.
bool parseRect(const std::string& text, int32_t rect[4]) {
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        // The first three fields must be followed by a comma and the fourth must not. "1,2,3"
        // fails at i = 2, because no comma follows "3". "1,2,3,4,5" fails at i = 3, because a
        // comma remains.
        if ((i < 3) != (comma != std::string::npos)) return false;
        // For the last field, npos as the length takes the rest of the string. An empty part, as
        // in "1,,3,4", reaches parseInt as "" and is refused.
        const std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        // X and Y may be 0, while width and height must be at least 1, and all four stop at 32767.
        // applyDocumentOptions later checks that the rectangle fits inside the image.
        if (!parseInt(part, i < 2 ? 0 : 1, 32767, rect[i])) return false;
        // After the fourth field, comma is npos and start wraps, but the loop ends there, so that
        // value is never read.
        start = comma + 1;
    }
    return true;
}

// "WxH" with whole numbers, such as 1280x800 (the range is checked by the caller).
bool parseScreenSize(const std::string& text, int32_t& width, int32_t& height) {
    // Splits at the first 'x'. "1280X800" has none and fails. "1280x800x2" leaves "800x2", whose
    // trailing text parseInt refuses.
    const size_t cross = text.find('x');
    if (cross == std::string::npos) return false;
    // Both sides are held to 1..1048576 here, and the caller applies the display bounds. The sign
    // tests run after parseInt because strtol accepts a leading '+'. The short-circuit means
    // text[cross + 1] is read only once a non-empty height has parsed.
    return parseInt(text.substr(0, cross), 1, 1 << 20, width) &&
           parseInt(text.substr(cross + 1), 1, 1 << 20, height) && text[0] != '+' && text[0] != '-' &&
           text[cross + 1] != '+' && text[cross + 1] != '-';
}

}  // namespace

// Returns a pointer into a string literal, which lives for the whole program, so callers may keep
// it without copying.
const char* usageText() {
    return R"(usage: smudra INPUT -o OUTPUT [options]
       smudra --about [--plugin PATH] [--session FILE]
       smudra --version | --help

Opens INPUT (PNG, JPEG, TIFF or WebP; 8 bits per channel; grey, RGB, CMYK or
8-bit CIELAB), runs the distortion filter on it and writes the result to
OUTPUT. The filter's window opens on the screen; with --session it runs
headless from a script. A damaged INPUT is refused, never read as black.

Output:
  -o OUTPUT              the format follows the extension (.png, .jpg, .jpeg,
                         .tif, .tiff, .webp; none: the input's); others are
                         refused before anything runs. The ICC profile, EXIF,
                         XMP, IPTC and the orientation tag are kept (pixels are
                         not turned). An existing file keeps its mode; a
                         symbolic link is written through to its target.
  -o 'OUT.jpg[Q=85]'     libvips save options in brackets
  -o -                   write to standard output (not to a terminal)
  --format FMT           the format for -o -: png, jpg, tif or webp (default:
                         the input's)
  --mesh-out FILE        store the mesh the run confirmed, however OK was given
                         (a named, checked mesh file)
  --mesh-in FILE         start the filter from a stored mesh; with no --session
                         it is applied as it is, without a window (batch);
                         with --screen the window opens on it

Document:
  --selection MASK       restrict the filter to a selection (grey image, same
                         size; 255 selected, 0 not)
  --channel NAME=MASK    add a named alpha channel from a grey image
                         (repeatable, up to 32)
  --layer-mask MASK      give the image a layer mask
  --rect X,Y,W,H         the filter rectangle in pixels (default: all of it)
  --lock-transparency    warp the colours only: the transparency (INPUT's alpha
                         band) stays where it is, shown to the filter but never
                         written
  An alpha band of INPUT becomes the transparency; further extra bands become
  alpha channels named "Alpha 1", "Alpha 2", ... and are saved back. Pictures
  over 100 million pixels are refused before they are decoded.

Filter:
  --plugin PATH          the plug-in to load (default: smudra-filter.so next to
                         this program; never searched in the current folder)
  --about                show the plug-in's about box and exit
  --cursor KIND          paint cursor the host asks for: standard, precise or
                         brush (default brush)
  --no-pen               offer no pen (mouse-tracking suite absent)
  --fresh                start from default filter settings (ignore the stored
                         ones)
  --lang sv|en           the language of the filter's window (default: from
                         LANGUAGE, LC_ALL, LC_MESSAGES or LANG; Swedish when
                         they name neither language, or the C locale)
  The filter's settings are kept between runs in
  $XDG_CONFIG_HOME/smudra/filter-data (else ~/.config/smudra/); a stored file
  with values out of range is ignored.

Input:
  --session FILE         replay a session headless (see below)
  --record FILE          write a session of what is done on the screen: every
                         pointer move, button, key, typed letter and pen change
                         as it happens, strokes over the preview in picture
                         pixels (@image); needs a screen
  --headless, --screen   choose the display (default: the screen when one is
                         available, headless for --session and --mesh-in)
  --screen WxH           the headless display's size in pixels (default
                         1280x800); on a desktop the screen is the display's
                         usable area; a size does not choose the display
  --ui-scale N           on a desktop, windows N times their size, 1 to 4
                         (default SMUDRA_UI_SCALE, else 2 on displays 2560
                         pixels wide and more, else 1)
  --depth 8|32           bits per pixel of the display (default 32; 8 is a
                         palette display, drawn through the host)
  --no-tooltips          the host tells the filter to show no tool tips
  --quiet                no progress bar

Session files: one event a line, '#' starts a comment.
  wait MS                        let MS milliseconds pass
  move X Y [@TARGET]             move the pointer
  down [left|right], up [left|right]
  click [X Y] @TARGET            press and release (at the target's centre
                                 without X Y)
  drag X1 Y1 X2 Y2 [steps N] [ms T] [@TARGET]
  key NAME [down|up]             Enter, Escape, Tab, Space, Backspace, Delete,
                                 Alt, Shift, Ctrl, Left, Right, Up, Down, Home,
                                 End, PageUp, PageDown, F1-F12, A-Z, 0-9, and
                                 combinations such as Ctrl+Z or Alt+F4
  type TEXT                      type the rest of the line
  pressure P|none                pen pressure 0-255, or no pen value
  screenshot NAME.png            save the screen next to OUTPUT (with --about:
                                 next to the session file)
  close                          the close command to the active window (its
                                 close box)
  syscolors                      announce a change of the system colours
  TARGET is screen (the default), #ID (a control of the filter's window by
  id; coordinates relative to it), a window class name (relative to its
  client area, e.g. @WarpViewClass) or Class:N (the N-th child window of that
  class, from 1). Key-down lines before the first wait apply before the
  filter starts (for example Shift held at invocation). A malformed line
  stops with its line number before anything runs. A session must be played
  to its end: when the filter closes before a line that presses, types or
  clicks was played, or the session ends while the filter's window still
  waits for input, nothing is written (status 3). docs/sessions.md
  describes it all.

Exit status: 0 saved; 1 cancelled (nothing written); 2 refused before the
filter ran: bad options, an unreadable, damaged, 16-bit, float or too large
image, an output that cannot be written, or a plug-in that cannot work on it
(nothing written); 3 the filter or the editor failed, the filter's window got
no input, the session was not played to its end or a --mesh-in grid does not
fit the preview (nothing written; a picture saved whose --mesh-out mesh could
not be stored also ends with 3, and says so).
)";
}

// Starting from a std::string makes + concatenate text rather than add to a pointer.
std::string versionText() { return std::string("smudra ") + SMUDRA_VERSION; }

// Walks argv once from index 1, fills options in place and stops at the first bad argument with a
// message in error. Single-value options keep the last value given, so "-o a -o b" outputs to b.
// Boolean flags only switch on, and --channel appends. The input and output needs are checked only
// after every argument has been read, so an unknown option fails even alongside --help.
bool parseCommandLine(int argc, const char* const* argv, Options& options, std::string& error) {
    // Takes the next argument as the option's value by advancing the caller's i, so the loop's own
    // ++i then skips past it. A value that begins with '-' is taken as it is, which is how "-o -"
    // gets output "-". The message uses the long name even for -o.
    auto value = [&](int& i, const char* name, std::string& into) {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        into = argv[++i];
        if (into.empty()) {
            error = std::string(name) + " needs a non-empty value";
            return false;
        }
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string text;
        if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "-o" || argument == "--output") {
            if (!value(i, "--output", options.output)) return false;
        } else if (argument == "--session") {
            if (!value(i, "--session", options.session)) return false;
        } else if (argument == "--record") {
            if (!value(i, "--record", options.record)) return false;
        } else if (argument == "--plugin") {
            if (!value(i, "--plugin", options.plugin)) return false;
        } else if (argument == "--selection") {
            if (!value(i, "--selection", options.selection)) return false;
        } else if (argument == "--layer-mask") {
            if (!value(i, "--layer-mask", options.layerMask)) return false;
        } else if (argument == "--channel") {
            if (!value(i, "--channel", text)) return false;
            // Splits at the first '=', so a mask path may itself contain '=': "a=b=c" gives name
            // "a" and file "b=c". An empty name ("=m.png") or an empty file ("a=") is refused
            // here. Name rules and duplicates are checked in applyDocumentOptions.
            const size_t equals = text.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
                error = "--channel wants NAME=MASK, got " + text;
                return false;
            }
            // Checked before appending, so exactly kMaxExtraChannels --channel options are
            // accepted and the next one fails.
            if (options.channels.size() == kMaxExtraChannels) {
                error = "at most " + std::to_string(kMaxExtraChannels) + " --channel options";
                return false;
            }
            options.channels.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        } else if (argument == "--rect") {
            if (!value(i, "--rect", text)) return false;
            if (!parseRect(text, options.rect)) {
                error = "--rect wants X,Y,W,H (whole numbers, width and height at least 1), got " + text;
                return false;
            }
            options.hasRect = true;
        } else if (argument == "--cursor") {
            if (!value(i, "--cursor", text)) return false;
            if (text == "standard") options.paintCursorKind = 1;
            else if (text == "precise") options.paintCursorKind = 2;
            else if (text == "brush") options.paintCursorKind = 3;
            else {
                error = "--cursor wants standard, precise or brush, got " + text;
                return false;
            }
        } else if (argument == "--lock-transparency") {
            options.lockTransparency = true;
        } else if (argument == "--no-pen") {
            options.noPen = true;
        } else if (argument == "--fresh") {
            options.fresh = true;
        } else if (argument == "--lang") {
            if (!value(i, "--lang", text)) return false;
            if (text != "sv" && text != "en") {
                error = "--lang wants sv or en, got " + text;
                return false;
            }
            // An empty language leaves the choice to the environment, since runEditor only acts
            // when options.language is not empty.
            options.language = text;
        } else if (argument == "--about") {
            options.about = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--format") {
            if (!value(i, "--format", options.format)) return false;
        } else if (argument == "--mesh-in") {
            if (!value(i, "--mesh-in", options.meshIn)) return false;
        } else if (argument == "--mesh-out") {
            if (!value(i, "--mesh-out", options.meshOut)) return false;
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "--headless") {
            // --headless and a bare --screen both write backend, so whichever comes last wins.
            options.backend = BackendChoice::Headless;
        } else if (argument == "--screen") {
            // A size right after it sets the display's size; alone it chooses the screen.
            int32_t width = 0, height = 0;
            // Peeks at the next argument without consuming it, and only text that parses as WxH is
            // taken and skipped with ++i. "--screen 1920x1080" sets the size but leaves the
            // backend choice alone. "--screen in.png" chooses the screen, and in.png is read as
            // the input on the next pass.
            if (i + 1 < argc && parseScreenSize(argv[i + 1], width, height)) {
                // A well-formed size outside the bounds, such as 10x10, is an error rather than
                // being reread as a positional argument.
                if (width < kMinScreenWidth || height < kMinScreenHeight || width > kMaxScreenSide ||
                    height > kMaxScreenSide) {
                    error = "--screen wants a size from " + std::to_string(kMinScreenWidth) + "x" +
                            std::to_string(kMinScreenHeight) + " to " + std::to_string(kMaxScreenSide) + "x" +
                            std::to_string(kMaxScreenSide) + ", got " + argv[i + 1];
                    return false;
                }
                options.screenWidth = width;
                options.screenHeight = height;
                ++i;
            } else {
                options.backend = BackendChoice::Screen;
            }
        } else if (argument == "--ui-scale") {
            if (!value(i, "--ui-scale", text)) return false;
            // Compares a single character against the digits of the bounds, so this test holds
            // only while both bounds are single digits. "3" gives 3, while "03" or "3.0" fail the
            // length test.
            if (text.size() != 1 || text[0] < '0' + kMinUiScale || text[0] > '0' + kMaxUiScale) {
                error = "--ui-scale wants a whole number from " + std::to_string(kMinUiScale) + " to " +
                        std::to_string(kMaxUiScale) + ", got " + text;
                return false;
            }
            options.uiScale = text[0] - '0';
        } else if (argument == "--depth") {
            if (!value(i, "--depth", text)) return false;
            // Only the exact text is accepted: "08" or "32 " are refused.
            if (text != "8" && text != "32") {
                error = "--depth wants 8 or 32, got " + text;
                return false;
            }
            options.depth = text == "8" ? 8 : 32;
        } else if (argument == "--no-tooltips") {
            options.noToolTips = true;
        } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
            error = "unknown option " + argument;
            return false;
        } else if (options.input.empty()) {
            options.input = argument;
        } else {
            error = "more than one input file (" + options.input + ", " + argument + ")";
            return false;
        }
    }
    // These return before the input and output checks, so "smudra --version" or "smudra --about"
    // need no files.
    if (options.help || options.version) return true;
    if (options.about) return true;
    if (options.input.empty()) {
        error = "no input file";
        return false;
    }
    // "-o -" passes here, as its value is not empty.
    if (options.output.empty()) {
        error = "no output file (-o OUTPUT)";
        return false;
    }
    return true;
}

}  // namespace smudra::editor
