// `smudra`: a small image-editor host that runs the distortion filter on an image file.
#include <cstdio>
#include <string>

#include "editor/CommandLine.h"
#include "editor/Editor.h"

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
    return runEditor(options);
}
