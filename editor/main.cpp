// `smudra`: a small image-editor host that runs the distortion filter on an image file.
#include <cstdio>
#include <new>
#include <string>

#include "editor/CommandLine.h"
#include "editor/Editor.h"

// Parses the command line and then either prints the usage or version and returns kExitSaved, or
// runs the editor and returns its exit code; a refused command line returns kExitRefused, and
// running out of memory anywhere inside runEditor is reported as nothing written, returning
// kExitFailed.
int main(int argc, char** argv) {
    using namespace smudra::editor;
    Options options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "smudra: %s\nsmudra: run smudra --help for the options\n", error.c_str());
        return kExitRefused;
    }
    if (options.help) {
        std::fputs(usageText(), stdout);
        return kExitSaved;
    }
    if (options.version) {
        std::printf("%s\n", versionText().c_str());
        return kExitSaved;
    }
    try {
        return runEditor(options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "smudra: out of memory; nothing written\n");
        return kExitFailed;
    }
}
