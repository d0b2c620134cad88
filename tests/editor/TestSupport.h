// Helpers for the editor's tests: a scratch folder per test, small images written and read
// through libvips, and running the `smudra` program with a controlled environment.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace smudra::editor::testing {

// A fresh folder under the test temp directory, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Pixels as interleaved bytes.
struct Raster {
    int width = 0, height = 0, bands = 0;
    std::vector<uint8_t> bytes;
    uint8_t at(int x, int y, int band) const { return bytes[(size_t(y) * width + x) * bands + band]; }
};

enum class Kind { Grey, Rgb, Cmyk, Lab };

// Writes an 8-bit image; `value(x, y, band)` gives each byte. Lab is written as 8-bit CIELAB
// (L, signed a and b as stored bytes). The format follows the extension.
void writeImage(const std::string& path, int width, int height, int bands, Kind kind,
                const std::function<uint8_t(int, int, int)>& value,
                const std::vector<uint8_t>& icc = {});
// Reads an image's bytes as stored (8-bit CIELAB as L, a, b and a zero byte).
Raster readImage(const std::string& path);
std::vector<uint8_t> iccOf(const std::string& path);
std::vector<uint8_t> fileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string fileText(const std::string& path);

struct CommandResult {
    int status = -1;
    std::string errors;  // what the program wrote to stderr
    std::string output;  // and to stdout
};

// Runs the smudra program with `arguments`; `environment` entries are added to (or replace)
// the test's own environment. XDG_CONFIG_HOME points into `scratch` unless given.
CommandResult runSmudra(const ScratchFolder& scratch, const std::vector<std::string>& arguments,
                        std::map<std::string, std::string> environment = {});

// The same, started in the background: `whileRunning(pid)` is called once the program runs,
// and the result is collected when it ends.
CommandResult runSmudraWith(const ScratchFolder& scratch, const std::vector<std::string>& arguments,
                            std::map<std::string, std::string> environment,
                            const std::function<void(int pid)>& whileRunning);

// The same, run as another user and group (the test must be root to switch).
CommandResult runSmudraAs(const ScratchFolder& scratch, unsigned user, unsigned group,
                          const std::vector<std::string>& arguments,
                          std::map<std::string, std::string> environment = {});

}  // namespace smudra::editor::testing
