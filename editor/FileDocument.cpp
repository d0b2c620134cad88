// Image files as documents: loading, the output checks before the run, saving after it.
#include "editor/FileDocument.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/ImageIO.h"

namespace smudra::editor {

namespace {

// Writes the encoded picture straight to descriptor 1. It retries after EINTR and keeps going
// after partial writes until every byte is out. A write that reports zero bytes counts as a
// failure, so the loop cannot spin forever.
bool writeAllToStandardOutput(const std::vector<uint8_t>& bytes, std::string& error) {
    // Flushes stdio's buffer first, so text already printed through stdio lands before the picture
    // bytes and not after them or inside them.
    std::fflush(stdout);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = std::string("cannot write to standard output: ") +
                    (written < 0 ? std::strerror(errno) : "nothing written");
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::unique_ptr<Document> FileDocument::open(std::string& error) {
    return loadDocument(options_.input, error);
}

// Resolves the output destination into output_ and checks that the document can be saved in the
// chosen format. Both happen before the filter runs. store reads output_, so this must succeed
// before store is called.
bool FileDocument::prepareStore(const Document& document, std::string& error) {
    if (!prepareOutput(options_.output, options_.format, document.format, output_, error)) return false;
    if (!canSave(document, output_.format, error)) {
        // canSave's message does not name the file, so the output path is put in front of it.
        error = output_.path + ": " + error;
        return false;
    }
    return true;
}

bool FileDocument::store(const Document& document, std::string& done, std::string& error) {
    if (output_.toStandardOutput) {
        std::vector<uint8_t> bytes;
        if (!encodeDocument(document, output_.format, output_.saveOptions, bytes, error) ||
            !writeAllToStandardOutput(bytes, error))
            return false;
        done = std::string("wrote the ") + formatName(output_.format) + " picture to standard output";
        return true;
    }
    if (!saveDocument(document, output_.writePath, output_.format, error, output_.saveOptions))
        return false;
    // The saved path is printed only for file output. With standard output the picture itself
    // fills stdout, so nothing else is printed there.
    std::printf("%s\n", output_.path.c_str());
    done = "saved " + output_.path;
    return true;
}

}  // namespace smudra::editor
