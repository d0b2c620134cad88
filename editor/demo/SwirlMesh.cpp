// Demo helper: turns a stored mesh file of the filter into a swirl, counts the pixels two
// images differ in, and puts a picture before and after the filter side by side. It lets the
// demo show the mesh-to-image path of the filter and what a session did to the picture.
#include <vips/vips8>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t kSpacing = 4;       // proxy pixels between nodes
constexpr std::int32_t kMaxNodes = 1 << 22; // far beyond any proxy the filter builds

bool readAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        ssize_t got = ::read(fd, bytes, size);
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t put = ::write(fd, bytes, size);
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Rewrites the mesh file at `path` with a swirl about the grid's centre, turned by `turn`
// radians there. Every node inside the swirl's disc is rotated about the centre, so its source
// position stays inside the disc and hence inside the image.
int swirl(const std::string& path, double turn) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "swirl: cannot open %s\n", path.c_str());
        return 1;
    }
    std::int32_t header[3] = {};
    bool ok = readAll(fd, header, sizeof header);
    ::close(fd);
    const std::int32_t width = header[1], height = header[2];
    if (!ok || header[0] != 1 || width < 2 || height < 2 || width > kMaxNodes / height) {
        std::fprintf(stderr, "swirl: %s is not a mesh file\n", path.c_str());
        return 1;
    }

    std::vector<float> nodes(static_cast<std::size_t>(width) * height * 2, 0.0f);
    const double centreX = (width - 1) * kSpacing / 2.0;
    const double centreY = (height - 1) * kSpacing / 2.0;
    const double radius = 0.45 * std::min(centreX, centreY) * 2.0;
    for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i) {
            const double px = i * kSpacing - centreX, py = j * kSpacing - centreY;
            const double d = std::sqrt(px * px + py * py);
            if (d >= radius) continue;
            const double falloff = 1.0 - d / radius;
            const double a = turn * falloff * falloff;
            const double sx = std::cos(a) * px - std::sin(a) * py;
            const double sy = std::sin(a) * px + std::cos(a) * py;
            float* node = &nodes[(static_cast<std::size_t>(j) * width + i) * 2];
            node[0] = static_cast<float>(sx - px);
            node[1] = static_cast<float>(sy - py);
        }
    }

    // Same folder, private mode, then rename: the filter reads either the old or the new file.
    const std::string temporary = path + ".swirl";
    ::unlink(temporary.c_str());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "swirl: cannot write beside %s\n", path.c_str());
        return 1;
    }
    ok = writeAll(fd, header, sizeof header) &&
         writeAll(fd, nodes.data(), nodes.size() * sizeof(float)) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        std::fprintf(stderr, "swirl: writing %s failed\n", path.c_str());
        return 1;
    }
    std::printf("%d x %d nodes\n", width, height);
    return 0;
}

// Prints how many pixels of two same-sized images differ in any band.
int countDifferences(const char* first, const char* second) {
    vips::VImage a = vips::VImage::new_from_file(first).cast(VIPS_FORMAT_UCHAR);
    vips::VImage b = vips::VImage::new_from_file(second).cast(VIPS_FORMAT_UCHAR);
    if (a.width() != b.width() || a.height() != b.height() || a.bands() != b.bands()) {
        std::printf("sizes differ\n");
        return 1;
    }
    vips::VImage differs = (a != b).bandor();
    const double fraction = differs.avg() / 255.0;
    std::printf("%.0f\n", fraction * a.width() * a.height());
    return 0;
}

// Writes `before` and `after` side by side, with a white gap between them, to `out`.
int sideBySide(const char* before, const char* after, const char* out) {
    vips::VImage a = vips::VImage::new_from_file(before).cast(VIPS_FORMAT_UCHAR);
    vips::VImage b = vips::VImage::new_from_file(after).cast(VIPS_FORMAT_UCHAR);
    if (a.bands() != b.bands()) {
        std::fprintf(stderr, "beside: the pictures have different bands\n");
        return 1;
    }
    constexpr int kGap = 16;
    const std::vector<double> white(static_cast<std::size_t>(a.bands()), 255.0);
    vips::VImage joined = a.join(b, VIPS_DIRECTION_HORIZONTAL,
                                 vips::VImage::option()->set("shim", kGap)->set("expand", true)->set("background", white));
    joined.write_to_file(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "swirl") == 0) {
        // The demo's swirl turns the centre by 2.2 radians; a milder one costs the apply less.
        double turn = 2.2;
        if (argc == 4) {
            char* end = nullptr;
            turn = std::strtod(argv[3], &end);
            if (end == argv[3] || *end != '\0' || !(turn > 0.0 && turn <= 6.3)) {
                std::fprintf(stderr, "swirl: the turn must be a number of radians above 0, at most 6.3\n");
                return 2;
            }
        }
        return swirl(argv[2], turn);
    }
    if (argc == 4 && std::strcmp(argv[1], "diff") == 0) {
        try {
            return countDifferences(argv[2], argv[3]);
        } catch (const vips::VError& error) {
            std::fprintf(stderr, "diff: %s\n", error.what());
            return 1;
        }
    }
    if (argc == 5 && std::strcmp(argv[1], "beside") == 0) {
        try {
            return sideBySide(argv[2], argv[3], argv[4]);
        } catch (const vips::VError& error) {
            std::fprintf(stderr, "beside: %s\n", error.what());
            return 1;
        }
    }
    std::fprintf(stderr, "usage: %s swirl MESHFILE [RADIANS] | diff IMAGE IMAGE | beside BEFORE AFTER OUT\n", argv[0]);
    return 2;
}
