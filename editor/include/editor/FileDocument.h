// The `smudra` command's documents: an image file read through libvips, the result written to
// the file (or standard output) `-o` names.
#pragma once

#include "editor/CommandLine.h"
#include "editor/DocumentBackend.h"
#include "editor/OutputTarget.h"

namespace smudra::editor {

class FileDocument : public DocumentBackend {
public:
    explicit FileDocument(const Options& options) : options_(options) {}

    std::unique_ptr<Document> open(std::string& error) override;
    bool prepareStore(const Document& document, std::string& error) override;
    std::string title() const override { return "Smudra - " + options_.input; }
    bool usesStandardOutput() const override { return output_.toStandardOutput; }
    bool store(const Document& document, std::string& done, std::string& error) override;

private:
    const Options& options_;
    OutputTarget output_;
};

}  // namespace smudra::editor
