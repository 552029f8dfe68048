// libFuzzer target for the GUI binding (clang -fsanitize=fuzzer,address,undefined).
// The input is a program of calls: each byte picks an operation, the bytes
// after it give its arguments. The binding runs on the recording renderer
// (no GPU), so Dear ImGui's frames, stacks, atlas and input run for real. Any
// order of calls must leave Dear ImGui's assertions untouched (they abort)
// and every frame closable by frame_render.
#include "common/recording_renderer.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_fonts.h"
#include "qvk/gui/imgui_style.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace qvk;

// Hands out the input byte by byte. Past the end it yields zeros instead of failing, so an
// operation cut short still gets all its arguments. The cursor at must never pass size, since case
// 15 of step subtracts the two as unsigned values.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    // Maps 0..255 to -64..191, so indexes and counts also come out negative.
    int small() { return static_cast<int>(byte()) - 64; }
    // Reads the byte as signed, in sixteenths from -8 to 7.9375: byte 24 gives 1.5, byte 240 gives
    // -1.
    float real() { return static_cast<float>(static_cast<std::int8_t>(byte())) / 16.0f; }
};

// "Dark" and "dark2" miss "dark" by one letter's case and by one extra character.
const char* const KEYWORDS[] = {"classic", "dark",    "light",   "light_green", "vemblor",
                                "maya",    "dusquin", "fromhue", "cherry",      "corporate_grey",
                                "Dark",    "",        "dark2"};

// Runs one operation per call. Values 0 to 22 have their own case and 23 falls to default, so byte
// 47 sets a rounding. font_id is a reference, so a font added in one step can be pushed or made
// default in later ones.
void step(Reader& in, test::RecordingRenderer& renderer, RenderWindow& window, int& font_id) {
    switch (in.byte() % 24) {
    case 0:
        imgui::frame_begin(in.small() * 8, in.small() * 8, in.small(), in.small(), in.byte() & 1,
                           in.byte() & 1, in.real(), in.real());
        break;
    case 1:
        imgui::frame_end();
        break;
    case 2:
        imgui::frame_render(&renderer);
        break;
    case 3:
        imgui::push_font(in.byte() % 2 ? font_id : in.small());
        break;
    case 4:
        imgui::push_font_v2(font_id, in.real() * 4.0f);
        break;
    case 5:
        imgui::pop_font();
        break;
    case 6:
        imgui::push_style_color(in.small(), vec4(in.real(), in.real(), in.real(), in.real()));
        break;
    case 7:
        imgui::pop_style_color();
        break;
    case 8:
        imgui::push_style_var_1f(in.small() / 2, in.real());
        break;
    case 9:
        imgui::push_style_var_2f(in.small() / 2, in.real(), in.real());
        break;
    case 10:
        // The division truncates toward zero, giving counts from -4 to 11; bytes 49 to 79 all pop
        // zero.
        imgui::pop_style_var(in.small() / 16);
        break;
    case 11:
        imgui::set_color(in.small(), in.real(), in.real(), in.real(), in.real());
        break;
    case 12:
        imgui::set_style_colors(KEYWORDS[in.byte() % (sizeof KEYWORDS / sizeof KEYWORDS[0])]);
        break;
    case 13:
        // The shift reaches 255 << 11 = 522240, so characters beyond 16 bits occur too.
        imgui::add_input_char(static_cast<unsigned>(in.byte()) << (in.byte() % 12));
        break;
    case 14:
        imgui::set_key(static_cast<KeyCode>(in.byte()), in.byte() % 3);
        break;
    case 15: {
        const std::size_t count = in.byte();
        // The count is cut to what is left: 200 asked with 50 remaining copies 50. The exactly
        // sized copy lets the sanitizer see a read past the font's end.
        std::vector<unsigned char> bytes(in.data + in.at, in.data + in.at + std::min(count, in.size - in.at));
        in.at += bytes.size();
        if (!bytes.empty())
            font_id = imgui::add_font_from_memory(bytes.data(), bytes.size(), in.real() * 8.0f);
        break;
    }
    case 16:
        imgui::rebuild_all_fonts(&renderer);
        break;
    case 17:
        imgui::kill_all_fonts();
        break;
    case 18:
        imgui::set_default_font(in.byte() % 2 ? font_id : in.small());
        break;
    case 19:
        imgui::frame_demo(in.real());
        break;
    case 20: {
        bool open = in.byte() & 1;
        imgui::show_new_version_window(&open, in.byte() % 2 ? "notice" : nullptr, "message", nullptr);
        break;
    }
    // The context pointer is tested before WithinFrameScope is read through it. No End follows
    // here, so the window stays open for later steps.
    case 21:
        // A window left open, or one begun inside the frame, as a host would.
        if (imgui::frame_begin_counter_get() > 0 && ImGui::GetCurrentContext() != nullptr &&
            ImGui::GetCurrentContext()->WithinFrameScope)
            ImGui::Begin(in.byte() % 2 ? "fuzz a" : "fuzz b");
        break;
    case 22:
        if (in.byte() % 4 == 0) {
            // Restarts the binding mid-run, with or without a renderer to release through. font_id
            // keeps its value, so later steps may pass an id from before the restart.
            imgui::terminate(in.byte() % 2 ? &renderer : nullptr);
            imgui::init_v2(&renderer, &window, nullptr);
        }
        break;
    default:
        imgui::set_rounding(in.byte() % 2 ? "frame" : "tab", in.real());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::RecordingRenderer renderer;
    RenderWindow window;
    if (!imgui::init_v2(&renderer, &window, nullptr)) __builtin_trap();
    imgui::rebuild_all_fonts(&renderer);
    int font_id = 0;
    Reader in{data, size};
    // The step cap bounds the time one input can take.
    for (int steps = 0; in.more() && steps < 512; ++steps)
        step(in, renderer, window, font_id);
    // Unwinds frames the input began but never ended, so the last frame_render starts from a
    // drained counter.
    while (imgui::frame_counter_dec() > 0) {
    }
    imgui::frame_render(&renderer);
    // The binding is reached through free functions without a handle, so its state must be torn
    // down before the next input calls init_v2.
    imgui::terminate(&renderer);
    return 0;
}
