// Where a run's document comes from and where its result goes: an image file read through
// libvips for the `smudra` command, a GIMP drawable read through GEGL buffers for the GIMP
// plug-in. The run itself (plug-in, screen, session, data value, mesh hand-off) is the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/Document.h"

namespace smudra::editor {

class DocumentBackend {
public:
    virtual ~DocumentBackend() = default;

    // The document the filter works on; null with a reason for the user.
    virtual std::unique_ptr<Document> open(std::string& error) = 0;
    // Settles, before the filter runs, that the result can be stored: a problem found after
    // the user's interactive work would lose it.
    virtual bool prepareStore(const Document& document, std::string& error) = 0;
    // The host window's caption.
    virtual std::string title() const = 0;
    // The apply's progress, `done` of `total` steps, where the backend's application shows it.
    virtual void showProgress(int32_t /*done*/, int32_t /*total*/) {}
    // True when standard output carries the result, so nothing else may be printed there.
    virtual bool usesStandardOutput() const { return false; }
    // Writes the committed document back. On success `done` says what was written; on failure
    // `error` says why and nothing was written.
    virtual bool store(const Document& document, std::string& done, std::string& error) = 0;
};

}  // namespace smudra::editor
