// The `smudra` command: open the document, load and check the plug-in, run the filter through
// the host protocol, and save the result only when the run succeeded.
#pragma once

#include <memory>
#include <string>

#include "editor/CommandLine.h"
#include "editor/Document.h"

namespace smudra::editor {

// Applies --selection, --channel, --layer-mask, --rect and --lock-transparency to a loaded
// document. False with a message when one of them is refused.
bool applyDocumentOptions(Document& document, const Options& options, std::string& error);

// The plug-in loaded when --plugin is not given: smudra-filter.so beside the running program.
std::string defaultPluginPath();

// Runs the whole command; returns its exit status. Messages go to stderr.
int runEditor(const Options& options);

}  // namespace smudra::editor
