// `smudra-gimp`: GIMP's procedure plug-in-smudra, the distortion filter hosted inside GIMP.
// Interactive: the filter's dialog in its own window over GIMP. Non-interactive: a session
// file (and/or a stored mesh) replayed headless, for Script-Fu and Python-Fu batches. With
// last values: the previous call's session and mesh again, or the dialog when it was
// interactive. Every run goes through the same host as the `smudra` command.
#include <libgimp/gimp.h>

#include <cstring>
#include <new>
#include <string>

#include "editor/CommandLine.h"
#include "editor/Editor.h"
#include "editor/ImageIO.h"
#include "gimp/DrawableDocument.h"

namespace {

constexpr const char* kProcedure = "plug-in-smudra";
constexpr size_t kMaxPathBytes = 4096;

// What a call with last values repeats: the previous call's files (both empty after an
// interactive call).
struct LastValues {
    char session[kMaxPathBytes];
    char mesh[kMaxPathBytes];
};

void query() {
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), "
                            "RUN-WITH-LAST-VALS (2) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
        {GIMP_PDB_STRING, const_cast<gchar*>("session"),
         const_cast<gchar*>("Session file replayed in the filter's window (\"\" for none)")},
        {GIMP_PDB_STRING, const_cast<gchar*>("mesh"),
         const_cast<gchar*>("Stored mesh file the filter starts from (\"\" for none); "
                            "without a session it is applied as stored")},
    };
    gimp_install_procedure(
        kProcedure, "Distort the layer by painting on a mesh",
        "Opens the Smudra distortion filter on the active layer. Non-interactively it replays a "
        "session file (the smudra command's format) or applies a stored mesh, without a window.",
        "Smudra developers", "Smudra developers", "2026", "_Smudra\xE2\x80\xA6",
        "RGB*, GRAY*", GIMP_PLUGIN, G_N_ELEMENTS(arguments), 0, arguments, nullptr);
    gimp_plugin_menu_register(kProcedure, "<Image>/Filters/Distorts");
}

const gchar* argumentText(const GimpParam& parameter) {
    return parameter.type == GIMP_PDB_STRING && parameter.data.d_string != nullptr
               ? parameter.data.d_string
               : "";
}

// The paint-cursor property from GIMP's own preference: GIMP shows the brush outline or a
// crosshair for its paint tools.
int32_t paintCursorFromPreferences() {
    int32_t kind = kPaintCursorBrushSize;
    if (gchar* outline = gimp_gimprc_query("show-brush-outline")) {
        if (std::strcmp(outline, "no") == 0) {
            kind = kPaintCursorStandard;
            if (gchar* mode = gimp_gimprc_query("cursor-mode")) {
                // "crosshair" and "tool-crosshair" both show GIMP's crosshair.
                if (std::strstr(mode, "crosshair") != nullptr) kind = kPaintCursorPrecise;
                g_free(mode);
            }
        }
        g_free(outline);
    }
    return kind;
}

// The X window of the image display the filter was started from (0 when there is none, as
// for a call from a script without a display).
uint64_t displayWindow() {
    const gint32 display = gimp_default_display();
    if (display < 0 || !gimp_display_is_valid(display)) return 0;
    const gint handle = gimp_display_get_window_handle(display);
    return handle > 0 ? uint64_t(handle) : 0;
}

void run(const gchar*, gint count, const GimpParam* parameters, gint* returnCount,
         GimpParam** returnValues) {
    static GimpParam values[2];
    static std::string failure;
    *returnCount = 1;
    *returnValues = values;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
    if (count < 3) return;

    const auto runMode = static_cast<GimpRunMode>(parameters[0].data.d_int32);
    const gint32 image = parameters[1].data.d_image;
    const gint32 drawable = parameters[2].data.d_drawable;

    smudra::editor::Options options;
    options.quiet = true;
    options.paintCursorKind = paintCursorFromPreferences();
    LastValues last{};
    switch (runMode) {
    case GIMP_RUN_NONINTERACTIVE:
        if (count != 5) return;
        options.session = argumentText(parameters[3]);
        options.meshIn = argumentText(parameters[4]);
        break;
    case GIMP_RUN_WITH_LAST_VALS:
        if (gimp_get_data_size(kProcedure) == sizeof last && gimp_get_data(kProcedure, &last)) {
            last.session[kMaxPathBytes - 1] = last.mesh[kMaxPathBytes - 1] = '\0';
            options.session = last.session;
            options.meshIn = last.mesh;
        }
        break;
    default:
        // A session or mesh given to an interactive call plays in the window on screen (as
        // smudra --screen --session does); from the menu there is none.
        if (count == 5) {
            options.session = argumentText(parameters[3]);
            options.meshIn = argumentText(parameters[4]);
        }
        break;
    }
    const bool headless = runMode != GIMP_RUN_INTERACTIVE && (!options.session.empty() || !options.meshIn.empty());
    // A batch starts from the filter's defaults, so that it gives the same result every time;
    // the dialog and a repeat use the settings kept from the last run.
    options.fresh = runMode == GIMP_RUN_NONINTERACTIVE;
    if (runMode == GIMP_RUN_NONINTERACTIVE && !headless) {
        failure = "plug-in-smudra needs a session file or a stored mesh when run non-interactively";
        values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = const_cast<gchar*>(failure.c_str());
        *returnCount = 2;
        return;
    }
    if (options.session.size() >= kMaxPathBytes || options.meshIn.size() >= kMaxPathBytes) {
        failure = "plug-in-smudra: the file name is too long";
        values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = const_cast<gchar*>(failure.c_str());
        *returnCount = 2;
        return;
    }
    options.backend = headless ? smudra::editor::BackendChoice::Headless
                               : smudra::editor::BackendChoice::Screen;
    if (!headless) {
        // GIMP shows the picture itself: the dialog is a window of GIMP's image display, with
        // no editor window of ours beside it.
        options.editorWindow = false;
        options.ownerWindow = displayWindow();
    }

    // libvips starts with a changed environment for a moment: start it before GEGL's threads
    // exist, not at the first colour conversion.
    smudra::editor::initImageLibrary();
    gegl_init(nullptr, nullptr);
    std::string messages;
    smudra::editor::setMessageSink([&messages](const std::string& message) {
        messages += (messages.empty() ? "" : "\n") + message;
    });
    smudra::gimp::DrawableDocument document(image, drawable);
    int status = smudra::editor::kExitFailed;
    try {
        status = smudra::editor::runEditor(options, document);
    } catch (const std::bad_alloc&) {
        messages += "\nout of memory; the layer was not changed";
    }
    smudra::editor::setMessageSink(nullptr);

    switch (status) {
    case smudra::editor::kExitSaved:
        values[0].data.d_status = GIMP_PDB_SUCCESS;
        std::strncpy(last.session, options.session.c_str(), kMaxPathBytes - 1);
        std::strncpy(last.mesh, options.meshIn.c_str(), kMaxPathBytes - 1);
        gimp_set_data(kProcedure, &last, sizeof last);
        if (runMode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
        break;
    case smudra::editor::kExitCancelled:
        values[0].data.d_status = GIMP_PDB_CANCEL;
        break;
    default:
        failure = messages;
        values[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = const_cast<gchar*>(failure.c_str());
        *returnCount = 2;
        if (runMode != GIMP_RUN_NONINTERACTIVE) gimp_message(failure.c_str());
        break;
    }
    gegl_exit();
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, query, run};

}  // namespace

// GIMP's MAIN() macro, spelled out: libgimp finds the plug-in's procedures through PLUG_IN_INFO.
extern "C" const GimpPlugInInfo PLUG_IN_INFO = kPlugInInfo;

int main(int argc, char** argv) { return gimp_main(&PLUG_IN_INFO, argc, argv); }
