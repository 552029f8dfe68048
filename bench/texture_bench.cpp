// Loading a 2048 x 2048 PNG and JPEG into a Texture through the texture
// manager, against stb_image decoding the same bytes alone. The images are
// made at start by our own "stb" writer; after the runs the ratio of each
// texture load to the bare decode is printed (targets: PNG at most 1.1, JPEG
// at most 0.8).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/platform/dynamic_library.h"
#include "qvk/platform/random.h"

using namespace qvk;

namespace {

constexpr int kSide = 2048;

using StbLoad = unsigned char* (*)(const unsigned char*, int, int*, int*, int*, int);
using StbFree = void (*)(void*);

// stb_image straight from the system's compiled copy, as a host would call it.
struct Stb {
    void* lib = nullptr;
    StbLoad load = nullptr;
    StbFree free = nullptr;
    Stb() {
        lib = platform::library_open("libstb.so.0");
        if (!lib) return;
        load = reinterpret_cast<StbLoad>(platform::library_symbol(lib, "stbi_load_from_memory"));
        free = reinterpret_cast<StbFree>(platform::library_symbol(lib, "stbi_image_free"));
    }
};

Stb& stb() {
    static Stb s;
    return s;
}

// A picture with gradients, edges and some noise, so that neither encoder
// meets a trivially compressible image.
std::vector<unsigned char> encoded(const char* format) {
    static std::map<std::string, std::vector<unsigned char>> cache;
    auto& bytes = cache[format];
    if (!bytes.empty()) return bytes;
    Image image;
    image.create(kSide, kSide, 1, PIXEL_FORMAT_RGB_U8, false, true);
    platform::srand15(7);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            unsigned char* p = image.pixels_u8 + (std::size_t(y) * kSide + x) * 3;
            const int noise = platform::rand15() & 15;
            p[0] = static_cast<unsigned char>((x / 4 + noise) & 255);
            p[1] = static_cast<unsigned char>((y / 8) ^ ((x / 64) * 40));
            p[2] = static_cast<unsigned char>(((x + y) / 16 + noise * 2) & 255);
        }
    const auto file = std::filesystem::temp_directory_path() / (std::string("qvk_texture_bench.") + format);
    ImageCodecStb writer;
    writer.save_image_to_file(&image, file.c_str(), format, "quality_90");
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return bytes;
}

void BM_StbDecode(benchmark::State& state, const char* format) {
    std::vector<unsigned char> bytes = encoded(format);
    if (!stb().load) {
        state.SkipWithError("libstb.so.0 not loadable");
        return;
    }
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        unsigned char* px = stb().load(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 3);
        benchmark::DoNotOptimize(px);
        stb().free(px);
    }
}

void BM_TextureLoad(benchmark::State& state, const char* format) {
    std::vector<unsigned char> bytes = encoded(format);
    TextureMgr* mgr = TextureMgr::get();
    Texture* texture = mgr->create_texture();
    for (auto _ : state) {
        const bool ok =
            mgr->load_texture_2d_from_memory(texture, bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGB_U8);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("texture load failed");
    }
    mgr->release_texture(nullptr, texture, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    qvk::bench::keep_freed_memory_in_heap();
    LogMgr::get().start(nullptr, false);
    auto* codec = new ImageCodecStb();
    TextureMgr::get()->register_image_codec_plugin(codec);

    for (const char* format : {"png", "jpg"}) {
        benchmark::RegisterBenchmark((std::string("StbDecode/") + format).c_str(), BM_StbDecode, format)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("TextureLoad/") + format).c_str(), BM_TextureLoad, format)
            ->Unit(benchmark::kMillisecond);
    }
    std::vector<std::string> flags;
    std::vector<char*> args = qvk::bench::with_interleaved_repetitions(argc, argv, 7, flags);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    qvk::bench::MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* format : {"png", "jpg"}) {
        const auto stb_time = reporter.times.find(std::string("StbDecode/") + format);
        const auto tex_time = reporter.times.find(std::string("TextureLoad/") + format);
        if (stb_time == reporter.times.end() || tex_time == reporter.times.end() || stb_time->second <= 0)
            continue;
        // libjpeg-turbo decodes JPEG well under stb's time, so the texture load must too.
        const double target = std::string(format) == "jpg" ? 0.80 : 1.10;
        std::printf("texture load / stb decode, %s %dx%d: %.3f (target <= %.2f)\n", format, kSide, kSide,
                    tex_time->second / stb_time->second, target);
    }
    TextureMgr::get()->unregister_all_image_codec_plugins();
    benchmark::Shutdown();
    return 0;
}
