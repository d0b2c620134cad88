// The layer's hot paths on the headless backend: the preview paint's block copy, the brush
// outline's inverting pass, text drawing and a whole invalidate-to-paint round through the
// queue.
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace platform;

// Shuts down whatever platform the last benchmark left and then starts the headless one, so each
// benchmark begins from a fresh state.
void startHeadless()
{
    shutdown();
    PlatformConfig config;
    config.backend = Backend::Headless;
    initialise(config);
}

void BM_CopySectionToScreen(benchmark::State& state)
{
    startHeadless();
    BitmapInfo info{};
    info.header.width = 600;
    info.header.height = -500;
    info.header.bitCount = 32;
    void* bits = nullptr;
    // Creates a 600 × 500, 32-bit section; bits receives the pixel pointer, but nothing here
    // writes the pixels.
    BitmapHandle picture = createBitmapSection(nullptr, &info, ColorUsage::Rgb, &bits);
    ContextHandle screen = getContext(nullptr);
    ContextHandle memory = createCompatibleContext(screen);
    selectObject(memory, picture);
    for (auto _ : state)
        blockTransfer(screen, 100, 100, 600, 500, memory, 0, 0, kRopCopy);
    // Counted in pixels: each copy is 600 × 500 = 300,000.
    state.SetItemsProcessed(state.iterations() * 600 * 500);
    deleteContext(memory);
    deleteObject(picture);
    releaseContext(nullptr, screen);
}
BENCHMARK(BM_CopySectionToScreen);

void BM_InvertOutline(benchmark::State& state)
{
    startHeadless();
    const int32_t side = 79;
    // Rows are padded to whole 16-bit words: a side of 79 gives (79 + 15) / 16 = 5 words, which is
    // 10 bytes.
    const int32_t rowBytes = ((side + 15) / 16) * 2;
    // Each 0x81 byte sets its first and last bit, giving a striped shape rather than an empty one.
    std::vector<uint8_t> bits(size_t(rowBytes * side), 0x81);
    BitmapHandle shape = createMonochromeBitmap(side, side, bits.data());
    ContextHandle screen = getContext(nullptr);
    ContextHandle memory = createCompatibleContext(screen);
    selectObject(memory, shape);
    for (auto _ : state)
        blockTransfer(screen, 300, 300, side, side, memory, 0, 0, kRopInvert);
    deleteContext(memory);
    deleteObject(shape);
    releaseContext(nullptr, screen);
}
BENCHMARK(BM_InvertOutline);

void BM_DrawText(benchmark::State& state)
{
    startHeadless();
    ContextHandle screen = getContext(nullptr);
    setBackgroundMode(screen, BackgroundMode::Transparent);
    for (auto _ : state)
        drawTextAt(screen, 10, 10, "Penselstorlek: 150  Penseltryck: 100");
    releaseContext(nullptr, screen);
}
BENCHMARK(BM_DrawText);

// Every message except paint goes to the default procedure; paint fills the area to repaint with
// one colour and returns 0.
MsgResult paintingProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    if (message != kMsgPaint)
        return defaultWindowProc(window, message, word, param);
    PaintInfo info;
    ContextHandle context = beginPaint(window, &info);
    fillBounds(context, info.paint, rgb(20, 40, 60));
    endPaint(window, &info);
    return 0;
}

void BM_InvalidateToPaint(benchmark::State& state)
{
    startHeadless();
    WindowClass painter;
    painter.name = "BenchPainter";
    painter.procedure = paintingProc;
    registerClass(painter);
    WindowHandle window = createWindow(0, "BenchPainter", "", kStylePopup | kStyleVisible, 0, 0,
                                       640, 480, nullptr, 0, nullptr, nullptr);
    Message message;
    Bounds cell{100, 100, 164, 164};
    for (auto _ : state) {
        // Invalidates a 64 × 64 cell and then drains the queue until it is empty, so each
        // iteration includes dispatching the resulting paint.
        invalidateBounds(window, &cell, false);
        while (peekMessage(&message, nullptr, 0, 0, kPeekRemove))
            dispatchMessage(&message);
    }
    // Only this benchmark shuts down at its end; for the others, the next startHeadless does the
    // shutdown.
    shutdown();
}
BENCHMARK(BM_InvalidateToPaint);

}  // namespace

BENCHMARK_MAIN();
