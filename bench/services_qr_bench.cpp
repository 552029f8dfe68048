// QR reads: qrcode::scan_v1 (ZBar plus the version, level, mask and mode read
// back by qr_info, and the log lines) against bare ZBar on the same image, on
// a VGA and a full-HD frame with one code in it.
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/services/qrcode.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include <zbar.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace qvk;

namespace {

// One grey byte a pixel, rows packed without padding, so pixel (x, y) is at y * width + x.
struct Frame {
    int width, height;
    std::vector<unsigned char> grey;
};

// A code of a typical link drawn `scale` pixels a module on a lightly
// textured background, as a camera frame would hold it.
Frame make_frame(int width, int height, int scale) {
    Frame f{width, height, std::vector<unsigned char>(std::size_t(width) * height)};
    // The fixed seed gives the same texture on every run, so timings are of identical images.
    unsigned seed = 12345;
    for (auto& p : f.grey) {
        seed = seed * 1103515245u + 12345u;
        // The remainder is 0 to 39, so the background stays between 180 and 219: light, and within
        // a byte.
        p = static_cast<unsigned char>(180 + ((seed >> 16) % 40));
    }
    TextureData code;
    qrcode::gen_v1("https://example.org/products/item?id=1234567&ref=bench", &code, 1);
    const int side = static_cast<int>(code.image.width);
    // Centres the code. side * scale must not exceed either frame dimension, or the offsets turn
    // negative and the writes below leave the buffer. A side of 37 at scale 4 is 148 pixels,
    // placed at x 246 and y 166 in 640x480.
    const int x0 = (width - side * scale) / 2, y0 = (height - side * scale) / 2;
    // Integer division repeats each source pixel scale times both ways: at scale 4, x 0 to 3 read
    // column 0 and x 4 to 7 column 1.
    for (int y = 0; y < side * scale; ++y)
        for (int x = 0; x < side * scale; ++x)
            f.grey[std::size_t(y0 + y) * width + x0 + x] =
                code.image.pixels_u8[std::size_t(y / scale) * side + x / scale];
    return f;
}

void BM_ScanV1(benchmark::State& state, Frame* frame) {
    std::vector<char> payload(qrcode::QRCODE_MAX_PAYLOAD);
    int length = 0, corners[8];
    for (auto _ : state) {
        // Cleared every time, so a failed read cannot pass on the length of an earlier one; the
        // check after the loop sees the last iteration.
        length = 0;
        qrcode::scan_v1(frame->grey.data(), frame->width, frame->height, &length, payload.data(), corners);
        benchmark::DoNotOptimize(length);
    }
    if (length == 0) state.SkipWithError("no code read");
}

void BM_Zbar(benchmark::State& state, Frame* frame) {
    std::vector<char> payload(qrcode::QRCODE_MAX_PAYLOAD);
    unsigned length = 0;
    for (auto _ : state) {
        // Scanner and image are made and destroyed inside the loop, so their setup counts in the
        // reference time.
        zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
        // Switches every symbology off first, then QR on; the reverse order would disable QR
        // again.
        zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
        zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
        zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
        zbar::zbar_image_t* image = zbar::zbar_image_create();
        zbar::zbar_image_set_format(image, 0x30303859);
        zbar::zbar_image_set_size(image, frame->width, frame->height);
        // With no cleanup handler ZBar leaves the pixels alone, and the frame's vector goes on
        // owning them.
        zbar::zbar_image_set_data(image, frame->grey.data(), frame->grey.size(), nullptr);
        length = 0;
        // Zero means nothing found and a negative value an error; both leave length at 0.
        if (zbar::zbar_scan_image(scanner, image) > 0) {
            const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image);
            length = zbar::zbar_symbol_get_data_length(symbol);
            // The symbol's data belongs to the image, so it is copied out before the image is
            // destroyed.
            std::copy_n(zbar::zbar_symbol_get_data(symbol), length, payload.data());
        }
        benchmark::DoNotOptimize(length);
        zbar::zbar_image_destroy(image);
        zbar::zbar_image_scanner_destroy(scanner);
    }
    if (length == 0) state.SkipWithError("no code read");
}

} // namespace

int main(int argc, char** argv) {
    LogMgr::get().start(nullptr, false);
    struct Size {
        const char* name;
        Frame frame;
    } sizes[] = {{"640x480", make_frame(640, 480, 4)}, {"1920x1080", make_frame(1920, 1080, 8)}};
    // Iterates by reference because the registered benchmarks keep pointers to these frames, which
    // must stay in place until the runs are over.
    for (Size& size : sizes) {
        benchmark::RegisterBenchmark((std::string("ZBar/") + size.name).c_str(), BM_Zbar, &size.frame)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ScanV1/") + size.name).c_str(), BM_ScanV1, &size.frame)
            ->Unit(benchmark::kMillisecond);
    }
    std::vector<std::string> flags;
    std::vector<char*> args = qvk::bench::with_interleaved_repetitions(argc, argv, 7, flags);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    qvk::bench::MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Size& size : sizes) {
        const auto zbar = reporter.times.find(std::string("ZBar/") + size.name);
        const auto scan = reporter.times.find(std::string("ScanV1/") + size.name);
        // Skips a size when either benchmark has no time, as after a filter, and avoids dividing
        // by zero.
        if (zbar == reporter.times.end() || scan == reporter.times.end() || zbar->second <= 0) continue;
        std::printf("scan_v1 / bare ZBar, %s = %.3f (target <= 1.10)\n", size.name,
                    scan->second / zbar->second);
    }
    benchmark::Shutdown();
    LogMgr::get().stop();
    return 0;
}
