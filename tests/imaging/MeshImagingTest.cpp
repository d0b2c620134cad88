// The mesh built on a real proxy through the imaging services, its preview, and the apply of
// its grid at the proxy's scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "FakeHost.h"
#include "imaging/ImagingServices.h"
#include "imaging/Pic.h"
#include "core/ErrData.h"
#include "mesh/Mesh.h"

namespace smudra {
namespace {

std::uint8_t red(int x, int y) { return static_cast<std::uint8_t>(x * 5 + y); }
std::uint8_t green(int x, int y) { return static_cast<std::uint8_t>(x + y * 7); }
std::uint8_t blue(int x, int y) { return static_cast<std::uint8_t>((x ^ y) * 3); }

class TestServices : public ImagingServices {
public:
    explicit TestServices(fake::Host& host) : host_(host) {}
    const FilterRecord* filterRecord() const override { return &host_.record; }
    Rect previewArea() const override { return area; }
    void invalidateView(const Rect& pixels) override { invalidated = pixels; }
    RenderSettings renderSettings() const override { return display; }
    Rect area{0, 0, 600, 500};
    Rect invalidated;
    RenderSettings display;

private:
    fake::Host& host_;
};

struct MeshOwner {
    explicit MeshOwner(MeshServices* services) : mesh(new Mesh(services)) {}
    ~MeshOwner() { mesh->release(); }
    Mesh* operator->() const { return mesh; }
    Mesh& operator*() const { return *mesh; }
    Mesh* mesh;
};

class MeshImagingTest : public ::testing::Test {
protected:
    MeshImagingTest() : services(host) {}
    void rgbDocument(int width, int height) {
        host.setDocument(width, height, kModeRGBColor);
        channels[0] = host.addChannel(fake::Host::Composite, kChannelRed, red);
        channels[1] = host.addChannel(fake::Host::Composite, kChannelGreen, green);
        channels[2] = host.addChannel(fake::Host::Composite, kChannelBlue, blue);
    }
    fake::Host host;
    TestServices services;
    ChannelDesc* channels[3] = {};
};

TEST_F(MeshImagingTest, InitForImageBuildsPicturesFromTheProxy) {
    rgbDocument(100, 80);  // magnified ×4: proxy 400 × 320, picture 400 × 322
    MeshOwner mesh(&services);
    mesh->initForImage();
    EXPECT_EQ(mesh->proxyPic, nullptr);
    ASSERT_NE(mesh->sourcePic, nullptr);
    ASSERT_NE(mesh->displayPic, nullptr);
    EXPECT_EQ(mesh->proxyWidth, 400);
    EXPECT_EQ(mesh->proxyHeight, 322);
    EXPECT_EQ(mesh->gridWidth, 101);
    EXPECT_EQ(mesh->gridHeight, 81);
    EXPECT_EQ(mesh->imageRect, (Rect{0, 0, 400, 320}));
    EXPECT_EQ(mesh->displayPic->scaleFactor, 4);
    EXPECT_EQ(mesh->displayPic->magnified, 1);
    EXPECT_EQ(mesh->sourcePic->scaleFactor, 4);
    EXPECT_EQ(mesh->sourcePic->height, 324);
    // Image pixel (x, y) sits at proxy pixel (4x, 4y); the undisplaced preview shows it.
    const Pic& display = *mesh->displayPic;
    for (int y = 0; y < 320; y += 7)
        for (int x = 0; x < 400; x += 5) {
            const std::uint8_t* p = display.pixelAt(x, y);
            ASSERT_EQ(p[display.redPosition], red(x / 4, y / 4)) << x << "," << y;
            ASSERT_EQ(p[display.greenPosition], green(x / 4, y / 4)) << x << "," << y;
            ASSERT_EQ(p[display.bluePosition], blue(x / 4, y / 4)) << x << "," << y;
        }
    EXPECT_EQ(services.invalidated, (Rect{0, 0, 400, 324}));
}

// The preview shows what the run's display settings say: a frozen picture is tinted in the
// chosen colour only while frozen parts are shown.
TEST_F(MeshImagingTest, DisplaySettingsReachThePreview) {
    rgbDocument(40, 30);
    MeshOwner mesh(&services);
    mesh->initForImage();
    mesh->freezeMask->fillMask(0);
    const Pic& display = *mesh->displayPic;
    const Pic& source = *mesh->sourcePic;
    const auto tinted = [&] {
        for (int y = 0; y < mesh->imageRect.height; y += 3)
            for (int x = 0; x < mesh->imageRect.width; x += 3)
                if (std::memcmp(display.pixelAt(x, y), source.pixelAt(x, y), 3) != 0) return true;
        return false;
    };
    for (const bool shown : {true, false}) {
        services.display.showFrozen = shown;
        services.display.freezeColourIndex = 2;
        services.renderAll(*mesh, false);
        EXPECT_EQ(tinted(), shown) << "frozen parts shown: " << shown;
    }
}

TEST_F(MeshImagingTest, WithoutARecordTheBuildFails) {
    struct NoHost : ImagingServices {} none;
    MeshOwner mesh(&none);
    EXPECT_THROW(mesh->initForImage(), ErrData);
}

// A grid shift of one proxy pixel at a magnified ×4 proxy moves the image by a quarter pixel;
// at a reduced ÷2 proxy by two pixels.
TEST_F(MeshImagingTest, ApplyUsesTheProxyScale) {
    struct Case {
        const char* name;
        int width, height;
        int expectedShift;  // image pixels per grid unit × 4, when whole
    };
    for (const Case& c : {Case{"magnified", 100, 80, 0}, Case{"reduced", 1000, 800, 2}}) {
        host.reset();
        rgbDocument(c.width, c.height);
        MeshOwner mesh(&services);
        mesh->initForImage();
        for (int k = 0; k < mesh->gridWidth * mesh->gridHeight; ++k) mesh->grid[2 * k] = 1.0f;
        std::int16_t result = 0;
        applyMesh(*mesh, host.record, result);
        EXPECT_EQ(result, 0);
        const fake::Plane& plane = host.plane(channels[0]);
        if (c.expectedShift > 0) {
            for (int y = 0; y < c.height; y += 9)
                for (int x = 0; x < c.width - 2; x += 7)
                    ASSERT_EQ(plane.at(x, y), red(x + c.expectedShift, y)) << c.name << " at " << x << "," << y;
        } else {
            // A quarter pixel: (3 · p + right) / 4, rounded, of red's step of 5 per pixel.
            EXPECT_EQ(plane.at(10, 3), static_cast<std::uint8_t>((4 * red(10, 3) + 5 + 2) / 4));
        }
    }
}

// A grid as a stored mesh may hold it: nodes beyond the picture's right edge (by less than its
// width, which the file check allows). After the guard the loading run applies, every node maps
// inside the picture, the preview renders, and the apply changes only the cells around the
// strayed nodes. The last column lies at pixel 400, one beyond the 400-pixel-wide picture, and
// keeps its rest position there: both read the edge pixel for it.
TEST_F(MeshImagingTest, GuardedStoredGridRendersAndAppliesInsideThePicture) {
    rgbDocument(100, 80);  // proxy 400 × 320: 101 × 81 nodes
    MeshOwner mesh(&services);
    mesh->initForImage();
    const std::int32_t n = mesh->gridWidth;
    // Node (96, 40) at proxy pixel (384, 160) is the corner of image cell (24, 10).
    float* strayed = mesh->grid + 2 * (40 * n + 96);
    strayed[0] = 399.0f;
    strayed[1] = -200.0f;
    for (std::int32_t j = 0; j < mesh->gridHeight; ++j) mesh->grid[2 * (j * n + n - 1)] = 3.0f;
    mesh->sanitizeWindow(Rect{0, 0, n, mesh->gridHeight});
    EXPECT_EQ(strayed[0], 399.0f - 384.0f);
    EXPECT_EQ(strayed[1], -160.0f);
    for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
        ASSERT_EQ(mesh->grid[2 * (j * n + n - 1)], 0.0f) << "last column, row " << j;

    services.renderAll(*mesh, false);
    const Pic& display = *mesh->displayPic;
    for (int y = 0; y < 320; y += 3) {
        const std::uint8_t* p = display.pixelAt(399, y);
        ASSERT_EQ(p[display.redPosition], red(99, y / 4)) << "right edge at " << y;
    }

    mesh->warped = 1;
    std::int16_t result = 0;
    applyMesh(*mesh, host.record, result);
    EXPECT_EQ(result, 0);
    const fake::Plane& plane = host.plane(channels[0]);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            if (x >= 92 && y >= 36 && y < 44) continue;  // the cells around the strayed node
            ASSERT_EQ(plane.at(x, y), red(x, y)) << x << "," << y;
        }
}

// A 16-pixel-wide grey picture with a blue first column, previewed at its own size, so the
// grid's last column rests at pixel 16, one beyond the picture. With the next-to-last column
// pushed 3 pixels right the last cell's positions run 15 … 15.75: the preview shows the edge
// pixel's grey there, as the apply of the same mesh writes it.
TEST_F(MeshImagingTest, PreviewAndApplyTakeTheEdgePixelBeyondTheLastColumn) {
    const auto greyOrBlue = [](int x, int) { return static_cast<std::uint8_t>(x == 0 ? 250 : 100); };
    const auto greyOrNone = [](int x, int) { return static_cast<std::uint8_t>(x == 0 ? 0 : 100); };
    host.setDocument(16, 16, kModeRGBColor);
    channels[0] = host.addChannel(fake::Host::Composite, kChannelRed, +greyOrNone);
    channels[1] = host.addChannel(fake::Host::Composite, kChannelGreen, +greyOrNone);
    channels[2] = host.addChannel(fake::Host::Composite, kChannelBlue, +greyOrBlue);
    services.area = Rect{0, 0, 16, 16};
    MeshOwner mesh(&services);
    mesh->initForImage();
    ASSERT_EQ(mesh->gridWidth, 5);
    for (std::int32_t j = 0; j < mesh->gridHeight; ++j) mesh->grid[2 * (j * 5 + 3)] = 3.0f;

    services.renderAll(*mesh, false);
    const Pic& display = *mesh->displayPic;
    for (int y = 0; y < 16; ++y)
        for (int x = 12; x < 16; ++x)
            for (std::uint8_t k : {display.redPosition, display.greenPosition, display.bluePosition})
                ASSERT_EQ(display.pixelAt(x, y)[k], 100) << "preview at " << x << "," << y;

    mesh->warped = 1;
    std::int16_t result = 0;
    applyMesh(*mesh, host.record, result);
    EXPECT_EQ(result, 0);
    for (const ChannelDesc* channel : channels)
        for (int y = 0; y < 16; ++y)
            for (int x = 12; x < 16; ++x)
                ASSERT_EQ(host.plane(channel).at(x, y), 100) << "image at " << x << "," << y;
}

}  // namespace
}  // namespace smudra
