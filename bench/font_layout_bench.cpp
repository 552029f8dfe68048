// The TrueType text layout of Font (stbtt_update_vb: 512 entries of 48
// characters into the mesh's vertex array) against a bare loop of
// stbtt_GetBakedQuad that writes the same six vertices per character.
#include "bench_support.h"
#include "qvk/core/log_mgr.h"
#include "qvk/core/vertex.h"
#include "qvk/scene/font.h"

#include <stb/stb_truetype.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qvk;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kEntries = 512;
constexpr int kChars = 48;
constexpr int kSide = 512;

// Codes run from 33 to 126, so a text holds no space or control character. With i = 1 and k = 2
// the sum is 7 + 26 = 33, giving code 66, 'B'. As 13 and 94 share no factor, the 48 characters of
// one entry all differ.
std::string entry_text(int i) {
    std::string text;
    for (int k = 0; k < kChars; ++k)
        text += static_cast<char>(33 + (i * 7 + k * 13) % 94);
    return text;
}

// The caller receives one reference, taken here with add_ref, and gives it back with release. When
// the texture fails to load, the font is still returned, but with no text added.
Font* make_font() {
    Font* font = new Font();
    font->add_ref();
    if (!font->stbttf_load_font_texture(nullptr, kDejaVu, 20.0f, kSide, kSide)) return font;
    for (int i = 0; i < kEntries; ++i)
        font->bm_draw_text_2d(10, 20 + i, 1.0f, 1.0f, 1.0f, 1.0f, entry_text(i).c_str());
    return font;
}

void BM_FontLayout(benchmark::State& state) {
    Font* font = make_font();
    // One layout runs before the clock starts, so work done only on the first call stays out of
    // the timing. After SkipWithError the loop below runs no iteration and the release still
    // happens.
    if (!font->stbtt_update_vb(nullptr, false)) state.SkipWithError("layout failed");
    for (auto _ : state) {
        const bool ok = font->stbtt_update_vb(nullptr, false);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    font->release(nullptr);
}

// The same quads from the same baked data, without the object: the entries'
// texts, positions and colours in plain arrays.
void BM_BareBakedQuads(benchmark::State& state) {
    Font* font = make_font();
    const auto* baked = reinterpret_cast<const stbtt_bakedchar*>(font->get_baked_chars());
    std::vector<std::string> texts;
    for (int i = 0; i < kEntries; ++i)
        texts.push_back(entry_text(i));
    // 512 * 48 * 6 = 147,456 vertices, allocated once and overwritten from the start in every
    // iteration, so no allocation is timed.
    std::vector<Vertex> vertices(std::size_t(kEntries) * kChars * 6);
    const vec4 color(1.0f, 1.0f, 1.0f, 1.0f);
    for (auto _ : state) {
        Vertex* v = vertices.data();
        for (int i = 0; i < kEntries; ++i) {
            // Vertex y grows upwards while the text position and the baked quads count downwards,
            // hence the minus sign: entry 0 sits at -20, entry 1 at -21.
            const float bx = 10.0f, by = -float(20 + i);
            // The pen position; stbtt_GetBakedQuad advances x after each character, so it must
            // start again at 0 for every entry.
            float x = 0.0f, y = 0.0f;
            for (const char c : texts[std::size_t(i)]) {
                stbtt_aligned_quad q;
                // The baked table is read as starting at the space, code 32, so '!' is index 1 and
                // the texts use indices 1 to 94. The last argument selects the OpenGL fill rule,
                // which adds no half-pixel shift.
                stbtt_GetBakedQuad(baked, kSide, kSide, static_cast<unsigned char>(c) - 32, &x, &y, &q, 1);
                // Subtracting flips the quad: with by = -20, y0 = -10 and y1 = 2, the top is -10
                // and the bottom -22. The bottom edge therefore goes with t1 below.
                const float l = q.x0 + bx, r = q.x1 + bx, b = by - q.y1, t = by - q.y0;
                const float corner[6][4] = {{l, b, q.s0, q.t1}, {l, t, q.s0, q.t0}, {r, b, q.s1, q.t1},
                                            {r, b, q.s1, q.t1}, {l, t, q.s0, q.t0}, {r, t, q.s1, q.t0}};
                for (const auto& k : corner) {
                    v->position = vec4(k[0], k[1], 0.0f, 1.0f);
                    v->uv0.x = k[2];
                    v->uv0.y = k[3];
                    v->color = color;
                    ++v;
                }
            }
        }
        // Exposing the pointer and then clobbering memory makes the compiler keep the vertex
        // writes, which nothing else reads.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    font->release(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    qvk::bench::keep_freed_memory_in_heap();
    LogMgr::get().start(nullptr, false);
    benchmark::RegisterBenchmark("FontLayout", BM_FontLayout)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BareBakedQuads", BM_BareBakedQuads)->Unit(benchmark::kMicrosecond);
    std::vector<std::string> flags;
    std::vector<char*> args = qvk::bench::with_interleaved_repetitions(argc, argv, 7, flags);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    qvk::bench::MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto layout = reporter.times.find("FontLayout");
    const auto bare = reporter.times.find("BareBakedQuads");
    // No ratio is printed unless both medians were collected, for instance when a command-line
    // filter leaves one benchmark out.
    if (layout != reporter.times.end() && bare != reporter.times.end() && bare->second > 0)
        std::printf(
            "stbtt_update_vb / bare stbtt_GetBakedQuad loop, %d x %d characters: %.3f (target <= 1.10)\n",
            kEntries, kChars, layout->second / bare->second);
    benchmark::Shutdown();
    return 0;
}
