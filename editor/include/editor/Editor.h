// The `smudra` command: open the document, load and check the plug-in, run the filter through
// the host protocol, and save the result only when the run succeeded.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "editor/CommandLine.h"
#include "editor/Document.h"
#include "editor/DocumentBackend.h"

namespace smudra::editor {

// Applies --selection, --channel, --layer-mask, --rect and --lock-transparency to a loaded
// document. False with a message when one of them is refused.
bool applyDocumentOptions(Document& document, const Options& options, std::string& error);

// The plug-in loaded when --plugin is not given: smudra-filter.so beside the running program.
std::string defaultPluginPath();

// Also hands every message the run gives to `sink` (empty: stderr only), for a host that shows
// them in its own window.
void setMessageSink(std::function<void(const std::string&)> sink);

// Runs the whole command; returns its exit status. Messages go to stderr.
int runEditor(const Options& options);

// The same run on a document from `backend`: the GIMP plug-in's drawables take this path.
// Input and output options are the backend's; the rest of `options` applies as for the command.
int runEditor(const Options& options, DocumentBackend& backend);

}  // namespace smudra::editor
