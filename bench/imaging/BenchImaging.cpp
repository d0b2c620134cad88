// Speed of the preview renderer and the full-resolution apply, with OpenCV's remap and
// libvips' mapim on the same work when they are installed. Run: make bench.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "imaging/ApplyRun.h"
#include "imaging/CellGeometry.h"
#include "imaging/Renderer.h"
#include "imaging/VectorTargets.h"

#ifdef SMUDRA_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef SMUDRA_BENCH_VIPS
#include <vips/vips.h>
#endif

namespace {

using namespace smudra;

// ---- Fields ------------------------------------------------------------------------------------

// A node grid at one node per 4 pixels over a w × h image (scale 1).
struct Field {
    int width = 0, height = 0;  // nodes
    std::vector<float> nodes;
    ApplyGrid view() const { return ApplyGrid{nodes.data(), width, height, 1, false}; }
};

Field emptyField(int w, int h) {
    Field f;
    f.width = w / 4 + 1;
    f.height = h / 4 + 1;
    f.nodes.assign(static_cast<std::size_t>(f.width) * f.height * 2, 0.0f);
    return f;
}

// Rotates the source about (cx, cy) by a0 (1 − r/R)²: at most about a0 · R · 4/27 pixels.
Field swirl(int w, int h, float cx, float cy, float radius, float a0) {
    Field f = emptyField(w, h);
    for (int row = 0; row < f.height; ++row)
        for (int column = 0; column < f.width; ++column) {
            const float x = 4.0f * column - cx, y = 4.0f * row - cy;
            const float r = std::sqrt(x * x + y * y);
            if (r >= radius) continue;
            const float a = a0 * (1.0f - r / radius) * (1.0f - r / radius);
            float* n = &f.nodes[(static_cast<std::size_t>(row) * f.width + column) * 2];
            n[0] = x * std::cos(a) - y * std::sin(a) - x;
            n[1] = x * std::sin(a) + y * std::cos(a) - y;
        }
    return f;
}

// Shows the source `factor` times larger inside radius / 2, fading out at the radius: the image
// shrinks on screen and its pixels take the filtered sample.
Field shrink(int w, int h, float cx, float cy, float radius, float factor) {
    Field f = emptyField(w, h);
    for (int row = 0; row < f.height; ++row)
        for (int column = 0; column < f.width; ++column) {
            const float x = 4.0f * column - cx, y = 4.0f * row - cy;
            const float r = std::sqrt(x * x + y * y);
            const float k = r < radius / 2 ? factor - 1.0f
                            : r < radius  ? (factor - 1.0f) * (radius - r) / (radius / 2)
                                          : 0.0f;
            float* n = &f.nodes[(static_cast<std::size_t>(row) * f.width + column) * 2];
            n[0] = k * x;
            n[1] = k * y;
        }
    return f;
}

std::uint8_t texture(int channel, int x, int y) {
    return static_cast<std::uint8_t>((x * 7 + y * 13 + channel * 50 + ((x * y) >> 7)) & 255);
}

// The source position of every pixel of a tile, as the apply computes it (the pixel's first
// footprint corner): libvips' index image, built outside its timing.
void tileMap(const Field& field, int x0, int y0, int w, int h, float* mapX, float* mapY, int mapStride) {
    for (int cy = 0; cy < h; cy += 4)
        for (int cx = 0; cx < w; cx += 4) {
            const CellCorners cell = cellCorners(field.view(), (x0 + cx) / 4, (y0 + cy) / 4);
            const Point* p = cell.corners;
            for (int i = 0; i < 4 && cy + i < h; ++i) {
                const float fi = static_cast<float>(i);
                const Point left{p[0].x + fi * (p[2].x - p[0].x) / 4.0f, p[0].y + fi * (p[2].y - p[0].y) / 4.0f};
                const Point right{p[1].x + fi * (p[3].x - p[1].x) / 4.0f, p[1].y + fi * (p[3].y - p[1].y) / 4.0f};
                for (int j = 0; j < 4 && cx + j < w; ++j) {
                    const float fj = static_cast<float>(j);
                    mapX[(cy + i) * mapStride + cx + j] = left.x + fj * (right.x - left.x) * 0.25f;
                    mapY[(cy + i) * mapStride + cx + j] = left.y + fj * (right.y - left.y) * 0.25f;
                }
            }
        }
}

// ---- The apply ---------------------------------------------------------------------------------

constexpr int kImageWidth = 6000;
constexpr int kImageHeight = 4000;

bench::Host& bigHost() {
    static bench::Host host(kImageWidth, kImageHeight, 3, texture);
    return host;
}
const ChannelPortProcs& procsOf(const bench::Host& host) { return host.procs; }

// A scaling that outlives the call it is passed to.
const ChannelScaling* ChannelScalingPtr(const Rect32& source, const Rect32& destination) {
    static thread_local ChannelScaling scaling;
    scaling = ChannelScaling{source, destination};
    return &scaling;
}

const Field& swirlField() {
    static const Field field = swirl(kImageWidth, kImageHeight, 3000.0f, 2000.0f, 1500.0f, 0.9f);
    return field;
}
// A retoucher's local edit: a twirl whose displaced cells fill a 600 × 600 patch, about one
// sixtieth of the picture.
const Field& localField() {
    static const Field field = swirl(kImageWidth, kImageHeight, 2200.0f, 1700.0f, 300.0f, 0.9f);
    return field;
}
const Field& shrinkField() {
    static const Field field = shrink(kImageWidth, kImageHeight, 3000.0f, 2000.0f, 1200.0f, 2.5f);
    return field;
}

// The apply's output of channel 0 against one warp over the whole image (no tiles), computed
// once: 1 when every byte agrees.
int exactAgainstUntiled(const bench::Host& host, const Field& field) {
    const int w = host.width, h = host.height;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(w) * (h + 1) + 1, 0);
    std::memcpy(buffer.data(), host.planes[0].original().data(), host.planes[0].original().size());
    const SourceView whole{buffer.data(), 0, 0, w, Rect{0, 0, w, h}};
    const std::vector<std::uint8_t>& out = host.planes[0].output();
    for (int cy = 0; cy < h; cy += 4)
        for (int cx = 0; cx < w; cx += 4) {
            const CellCorners cell = cellCorners(field.view(), cx / 4, cy / 4);
            std::uint8_t expected[16];
            if (cell.displaced) {
                CellPlan plan;
                planCell(cell.corners, plan);
                sampleCell(whole, plan, expected);
            }
            for (int i = 0; i < 4 && cy + i < h; ++i)
                for (int j = 0; j < 4 && cx + j < w; ++j) {
                    const std::size_t at = static_cast<std::size_t>(cy + i) * w + cx + j;
                    const std::uint8_t want = cell.displaced ? expected[i * 4 + j] : host.planes[0].original()[at];
                    if (out[at] != want) return 0;
                }
        }
    return 1;
}

double movedShare(const Field& field) {
    std::int64_t moved = 0, cells = 0;
    for (int cy = 0; cy < kImageHeight / 4; ++cy)
        for (int cx = 0; cx < kImageWidth / 4; ++cx, ++cells) moved += cellCorners(field.view(), cx, cy).displaced ? 1 : 0;
    return static_cast<double>(moved) / static_cast<double>(cells);
}

// Arguments: channels, the instruction set the apply runs at (0 the portable loops, then SSE4,
// AVX2, AVX-512; one the processor lacks is reported as skipped; 4 and 5 AVX2 with each way of
// fetching scattered pixels, where 2 takes the processor's choice), and the apply's threads
// (0: the machine's).
const VectorTarget& benchTarget(std::int64_t level) {
    static const VectorTarget targets[] = {kPortableTarget,
                                           kVectorTargets[0],
                                           kVectorTargets[1],
                                           kVectorTargets[2],
                                           {"AVX2 with the gather instruction", HWY_AVX2, GatherMode::Instruction},
                                           {"AVX2 with a load per lane", HWY_AVX2, GatherMode::Loads}};
    return targets[level];
}

void applyMeshBench(benchmark::State& state, const Field& field) {
    const VectorTarget& target = benchTarget(state.range(1));
    if (!onThisProcessor(target)) {
        state.SkipWithError((std::string(target.name) + " is not on this processor").c_str());
        return;
    }
    const ForcedTarget forced(target);
    setApplyThreads(static_cast<int>(state.range(2)));
    state.SetLabel(std::string(target.name) + ", " + std::to_string(applyThreads()) + " thread" +
                   (applyThreads() == 1 ? "" : "s"));
    state.counters["threads"] = applyThreads();
    bench::Host& host = bigHost();
    const int channels = static_cast<int>(state.range(0));
    host.target(channels);
    host.restart();
    std::int16_t result = 0;
    const long readsBefore = bench::gReads;
    for (auto _ : state) {
        applyGrid(host.record, field.view(), result);
        benchmark::ClobberMemory();
    }
    state.counters["reads"] = static_cast<double>(bench::gReads - readsBefore) / static_cast<double>(state.iterations());
    state.counters["exact"] = exactAgainstUntiled(host, field);
    state.counters["moved"] = movedShare(field);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kImageWidth) * kImageHeight * channels);
    host.target(3);
    setApplyThreads(1);
}
void BM_ApplyMeshSwirl(benchmark::State& state) { applyMeshBench(state, swirlField()); }
void BM_ApplyMeshShrink(benchmark::State& state) { applyMeshBench(state, shrinkField()); }
BENCHMARK(BM_ApplyMeshSwirl)
    ->ArgNames({"channels", "level", "threads"})
    ->Args({3, 3, 1})
    ->Args({3, 2, 1})
    ->Args({3, 1, 1})
    ->Args({3, 3, 0})
    ->Args({3, 2, 0})
    ->Args({3, 0, 1})
    ->Args({3, 4, 1})
    ->Args({3, 5, 1})
    ->Args({1, 3, 1})
    ->Args({1, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The local edit: its cost follows the tiles it reaches (the reads and writes a run makes are
// counted), not the picture's size. Arguments: threads (0: the machine's).
void BM_ApplyLocalEdit(benchmark::State& state) {
    setApplyThreads(static_cast<int>(state.range(0)));
    state.counters["threads"] = applyThreads();
    bench::Host& host = bigHost();
    host.target(3);
    host.restart();
    std::int16_t result = 0;
    const long readsBefore = bench::gReads, writesBefore = bench::gWrites;
    for (auto _ : state) {
        applyGrid(host.record, localField().view(), result);
        benchmark::ClobberMemory();
    }
    state.counters["reads"] = static_cast<double>(bench::gReads - readsBefore) / static_cast<double>(state.iterations());
    state.counters["writes"] = static_cast<double>(bench::gWrites - writesBefore) / static_cast<double>(state.iterations());
    state.counters["exact"] = exactAgainstUntiled(host, localField());
    state.counters["moved"] = movedShare(localField());
    setApplyThreads(1);
}
BENCHMARK(BM_ApplyLocalEdit)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_ApplyMeshShrink)
    ->ArgNames({"channels", "level", "threads"})
    ->Args({3, 3, 1})
    ->Args({3, 2, 1})
    ->Args({3, 1, 1})
    ->Args({3, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- The host path ----------------------------------------------------------------------------

// One 256 × 256 tile through the editor's ports, as the apply asks for it: an unscaled read, a
// read reducing 1024 × 1024 source pixels (the preview's kind of request) or enlarging 64 × 64,
// and a write. Per tile; the tiles walk the picture so the caches see fresh rows.
void BM_PortTile(benchmark::State& state) {
    static const char* const names[] = {"read", "read, reducing 4:1", "read, enlarging 1:4", "write"};
    const int kind = static_cast<int>(state.range(0));
    state.SetLabel(names[kind]);
    bench::Host& host = bigHost();
    std::vector<std::uint8_t> tile(256 * 256, 1);
    PixelMemoryDesc memory{tile.data(), 256 * 8, 8, 0, 8};
    int x = 0, y = 0;
    for (auto _ : state) {
        const Rect32 rect{y, x, y + 256, x + 256};
        HostResult result = 0;
        Rect32 wrote{};
        if (kind == 0) {
            result = procsOf(host).readPixelsProc(host.channels[0].port, ChannelScalingPtr(rect, rect), &rect, &memory, &wrote);
        } else if (kind == 1) {
            const Rect32 source{y, x, y + 1024, x + 1024};
            result = procsOf(host).readPixelsProc(host.channels[0].port, ChannelScalingPtr(source, rect), &rect, &memory, &wrote);
        } else if (kind == 2) {
            const Rect32 source{y, x, y + 64, x + 64};
            result = procsOf(host).readPixelsProc(host.channels[0].port, ChannelScalingPtr(source, rect), &rect, &memory, &wrote);
        } else {
            result = procsOf(host).writeBasePixelsProc(host.channels[0].writePort, &rect, &memory);
        }
        if (result != 0) {
            state.SkipWithError("the port refused the tile");
            break;
        }
        benchmark::ClobberMemory();
        x += 256;
        if (x + 1024 > kImageWidth) x = 0, y = (y + 256) % (kImageHeight - 1024);
    }
    state.SetBytesProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_PortTile)->ArgName("kind")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// An apply whose mesh moves nothing: every tile is left to the host, so only the walk with
// its progress and abort tests remains. Its peer copies the three planes once, which is what
// reading and writing every tile back used to cost at the least.
void BM_ApplyUndisplaced(benchmark::State& state) {
    static const Field field = emptyField(kImageWidth, kImageHeight);
    bench::Host& host = bigHost();
    host.target(3);
    setApplyThreads(static_cast<int>(state.range(0)));
    state.counters["threads"] = applyThreads();
    std::int16_t result = 0;
    for (auto _ : state) {
        applyGrid(host.record, field.view(), result);
        benchmark::ClobberMemory();
    }
    setApplyThreads(1);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageWidth) * kImageHeight * 3);
}
BENCHMARK(BM_ApplyUndisplaced)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopy(benchmark::State& state) {
    bench::Host& host = bigHost();
    std::vector<std::vector<std::uint8_t>> copies(3);
    for (auto& copy : copies) copy.resize(host.planes[0].original().size());
    for (auto _ : state) {
        for (int c = 0; c < 3; ++c)
            std::memcpy(copies[c].data(), host.planes[c].original().data(), copies[c].size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageWidth) * kImageHeight * 3);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef SMUDRA_BENCH_OPENCV
// The mean absolute difference between the peer's planes and the apply's over the same field,
// so a fast peer that does other work shows. The apply runs once here, outside the timing.
double meanDifference(bench::Host& host, const Field& field, const std::vector<cv::Mat>& outputs) {
    host.restart();
    std::int16_t result = 0;
    applyGrid(host.record, field.view(), result);
    std::uint64_t sum = 0, count = 0;
    for (std::size_t c = 0; c < outputs.size(); ++c) {
        const std::vector<std::uint8_t>& ours = host.planes[c].output();
        for (int y = 0; y < kImageHeight; ++y) {
            const std::uint8_t* theirs = outputs[c].ptr<std::uint8_t>(y);
            for (int x = 0; x < kImageWidth; ++x)
                sum += static_cast<std::uint64_t>(std::abs(int(theirs[x]) - int(ours[static_cast<std::size_t>(y) * kImageWidth + x])));
        }
        count += static_cast<std::uint64_t>(kImageWidth) * kImageHeight;
    }
    return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

// A tile's dense map as an OpenCV user builds it from a coarse displacement grid: the tile's
// block of nodes (and one more row and column) enlarged four times with cv::resize, bilinear,
// plus each pixel's own position. cv::resize puts node k at pixel 4k + 1.5 of the enlarged
// block, so the tile starts two pixels in: the field lands an eighth of a node off, which
// raises `mad` from about 0.35 to about 1.6. cv::warpAffine with a scale of 4 aligns the nodes
// exactly but takes a third longer; the faster peer is the one measured. `identity` holds
// (x, y) of a 256 × 256 tile; `map` becomes CV_32FC2.
void userMap(const Field& field, int x0, int y0, int w, int h, const cv::Mat& identity, cv::Mat& dense, cv::Mat& map) {
    const cv::Mat grid(field.height, field.width, CV_32FC2, const_cast<float*>(field.nodes.data()));
    const int a0 = x0 / 4, b0 = y0 / 4;
    const int columns = std::min(w / 4 + 2, field.width - a0), rows = std::min(h / 4 + 2, field.height - b0);
    cv::resize(grid(cv::Rect(a0, b0, columns, rows)), dense, cv::Size(4 * columns, 4 * rows), 0, 0, cv::INTER_LINEAR);
    cv::add(dense(cv::Rect(2, 2, w, h)), identity(cv::Rect(0, 0, w, h)), map);
    cv::add(map, cv::Scalar(x0, y0), map);
}

// cv::remap over the same tiles, each tile's dense map built from the same grid as a user of
// OpenCV would (userMap). The fair use (fixed = 1) converts the tile's float map once with
// cv::convertMaps to CV_16SC2 and remaps every plane with it, as OpenCV advises for repeated
// remaps; fixed = 0 passes the float map to every plane's call, so OpenCV converts it once per
// plane. Arguments: channels, threads (0: the machine's), fixed. The tiles are spread over the
// threads with cv::parallel_for_, each thread with its own maps.
void remapBench(benchmark::State& state, const Field& field, int interpolation) {
    const int channels = static_cast<int>(state.range(0));
    const int threads = state.range(1) == 0 ? cv::getNumberOfCPUs() : static_cast<int>(state.range(1));
    const bool fixed = state.range(2) != 0;
    const int previousThreads = cv::getNumThreads();
    cv::setNumThreads(threads);
    bench::Host& host = bigHost();
    host.target(channels);
    std::vector<cv::Mat> sources, outputs;
    for (int c = 0; c < channels; ++c) {
        sources.emplace_back(kImageHeight, kImageWidth, CV_8UC1, const_cast<std::uint8_t*>(host.planes[c].original().data()));
        outputs.emplace_back(kImageHeight, kImageWidth, CV_8UC1);
    }
    const int tilesAcross = (kImageWidth + 255) / 256, tilesDown = (kImageHeight + 255) / 256;
    // Every pixel's own position in a tile, made once as a user would.
    cv::Mat identity(256, 256, CV_32FC2);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) identity.at<cv::Vec2f>(y, x) = cv::Vec2f(static_cast<float>(x), static_cast<float>(y));
    auto body = [&](const cv::Range& range) {
        cv::Mat dense, map, fixedXY, fixedFraction;
        for (int t = range.start; t < range.end; ++t) {
            const int x0 = t % tilesAcross * 256, y0 = t / tilesAcross * 256;
            const int w = std::min(256, kImageWidth - x0), h = std::min(256, kImageHeight - y0);
            userMap(field, x0, y0, w, h, identity, dense, map);
            const cv::Rect tile(x0, y0, w, h);
            if (fixed) cv::convertMaps(map, cv::noArray(), fixedXY, fixedFraction, CV_16SC2);
            for (int c = 0; c < channels; ++c) {
                cv::Mat out = outputs[c](tile);
                if (fixed)
                    cv::remap(sources[c], out, fixedXY, fixedFraction, interpolation, cv::BORDER_REPLICATE);
                else
                    cv::remap(sources[c], out, map, cv::noArray(), interpolation, cv::BORDER_REPLICATE);
            }
        }
    };
    for (auto _ : state) {
        cv::parallel_for_(cv::Range(0, tilesAcross * tilesDown), body, threads);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(fixed ? "CV_16SC2 map, once per tile" : "float maps, per plane") + ", " +
                   std::to_string(threads) + " thread" + (threads == 1 ? "" : "s"));
    cv::setNumThreads(previousThreads);
    state.counters["threads"] = threads;
    state.counters["mad"] = meanDifference(host, field, outputs);
    host.target(3);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kImageWidth) * kImageHeight * channels);
}
void BM_CvRemapBilinearSwirl(benchmark::State& state) { remapBench(state, swirlField(), cv::INTER_LINEAR); }
void BM_CvRemapCubicShrink(benchmark::State& state) { remapBench(state, shrinkField(), cv::INTER_CUBIC); }
BENCHMARK(BM_CvRemapBilinearSwirl)
    ->ArgNames({"channels", "threads", "fixed"})
    ->Args({3, 1, 1})
    ->Args({3, 0, 1})
    ->Args({3, 1, 0})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CvRemapCubicShrink)
    ->ArgNames({"channels", "threads", "fixed"})
    ->Args({3, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

#ifdef SMUDRA_BENCH_VIPS
// libvips mapim, bilinear, on one thread: a three-band image and a two-band index built from
// the same grid (outside the timing).
void BM_VipsMapimSwirl(benchmark::State& state) {
    if (VIPS_INIT("bench_imaging") != 0) {
        state.SkipWithError("vips did not start");
        return;
    }
    vips_concurrency_set(1);
    bench::Host& host = bigHost();
    const std::size_t pixels = static_cast<std::size_t>(kImageWidth) * kImageHeight;
    std::vector<std::uint8_t> interleaved(pixels * 3);
    for (std::size_t k = 0; k < pixels; ++k)
        for (int c = 0; c < 3; ++c) interleaved[k * 3 + c] = host.planes[c].original()[k];
    std::vector<float> index(pixels * 2);
    std::vector<float> mapX(256 * 256), mapY(256 * 256);
    for (int y0 = 0; y0 < kImageHeight; y0 += 256)
        for (int x0 = 0; x0 < kImageWidth; x0 += 256) {
            const int w = std::min(256, kImageWidth - x0), h = std::min(256, kImageHeight - y0);
            tileMap(swirlField(), x0, y0, w, h, mapX.data(), mapY.data(), 256);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t at = (static_cast<std::size_t>(y0 + y) * kImageWidth + x0 + x) * 2;
                    index[at] = mapX[y * 256 + x];
                    index[at + 1] = mapY[y * 256 + x];
                }
        }
    VipsImage* in = vips_image_new_from_memory(interleaved.data(), interleaved.size(), kImageWidth, kImageHeight, 3,
                                               VIPS_FORMAT_UCHAR);
    VipsImage* map = vips_image_new_from_memory(index.data(), index.size() * sizeof(float), kImageWidth, kImageHeight,
                                                2, VIPS_FORMAT_FLOAT);
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_mapim(in, &out, map, "interpolate", vips_interpolate_bilinear_static(), nullptr) != 0) {
            state.SkipWithError("mapim failed");
            break;
        }
        std::size_t size = 0;
        void* memory = vips_image_write_to_memory(out, &size);
        g_free(memory);
        g_object_unref(out);
    }
    g_object_unref(map);
    g_object_unref(in);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels) * 3);
}
BENCHMARK(BM_VipsMapimSwirl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
#endif

// ---- The renderer ------------------------------------------------------------------------------

enum class Scene { Opaque, Transparent, General };

// Arguments: the scene, and how the AVX2 kernel fetches scattered pixels (0 the processor's
// choice at its best target, 1 AVX2 with the gather instruction, 2 AVX2 with a load per lane).
void BM_RenderAll(benchmark::State& state) {
    constexpr int kWidth = 1680, kHeight = 968;
    const auto scene = static_cast<Scene>(state.range(0));
    static const VectorTarget kAvx2Ways[] = {{"AVX2 with the gather instruction", HWY_AVX2, GatherMode::Instruction},
                                             {"AVX2 with a load per lane", HWY_AVX2, GatherMode::Loads}};
    const VectorTarget* way = state.range(1) == 0 ? nullptr : &kAvx2Ways[state.range(1) - 1];
    if (way != nullptr && !onThisProcessor(*way)) {
        state.SkipWithError("AVX2 is not on this processor");
        return;
    }
    std::unique_ptr<ForcedTarget> forced = way != nullptr ? std::make_unique<ForcedTarget>(*way) : nullptr;
    static std::vector<std::uint8_t> source, display, mask;
    static Field field;
    if (source.empty()) {
        source.resize(static_cast<std::size_t>(kWidth) * (kHeight + 2) * 4);
        for (int y = 0; y < kHeight + 2; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    source[(static_cast<std::size_t>(y) * kWidth + x) * 4 + c] =
                        c == 3 ? static_cast<std::uint8_t>(x < kWidth / 2 ? 255 : (x + y) & 255) : texture(c, x, y);
        display.assign(source.size(), 0);
        mask.resize(static_cast<std::size_t>(kWidth) * (kHeight + 2));
        for (int y = 0; y < kHeight + 2; ++y)
            for (int x = 0; x < kWidth; ++x) mask[static_cast<std::size_t>(y) * kWidth + x] = x < kWidth / 3 ? 0 : 255;
        field = swirl(kWidth, kHeight, 840.0f, 484.0f, 450.0f, 0.9f);
    }
    RenderParams params;
    params.grid = field.nodes.data();
    params.gridWidth = field.width;
    params.gridHeight = field.height;
    params.source = source.data();
    params.display = display.data();
    params.width = kWidth;
    params.height = kHeight + 2;
    params.stride = kWidth;
    params.freezeMask = mask.data();
    params.maskWidth = kWidth;
    params.maskHeight = kHeight + 2;
    params.maskAllFree = scene != Scene::General;
    params.sourceHasTransparency = scene == Scene::Transparent;
    params.showFrozen = true;
    params.showMesh = scene == Scene::General;
    const char* names[] = {"opaque shortcut", "transparent shortcut", "general, mesh and frozen"};
    state.SetLabel(std::string(names[state.range(0)]) + (way != nullptr ? std::string(", ") + way->name : ""));
    if (choosePath(params) != (scene == Scene::Opaque        ? RenderPath::OpaqueShortcut
                               : scene == Scene::Transparent ? RenderPath::TransparentShortcut
                                                             : RenderPath::General))
        state.SkipWithError("scene takes the wrong path");
    for (auto _ : state) {
        renderAllCells(params);
        benchmark::ClobberMemory();
    }
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderAll)
    ->ArgNames({"scene", "gather"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
