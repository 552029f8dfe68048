// qvk-demo: the demo host. It starts the engine with a log file in out/,
// prints the line the engine logged at start, creates the OpenGL renderer on an
// off-screen window (or an X11 window with --window), draws a frame, saves it
// to out/demo.png, prints a one-line summary and stops the engine.
// It grows with the engine.
#include "qvk/engine/core_api.h"
#include "qvk/core/kernel.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/platform/x11_window.h"
#include "qvk/utils/digest.h"
#include "qvk/scene/object.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char* const OUT_DIR = "out";
const char* const LOG_FILE = "out/qvk-demo.log";
const char* const IMAGE_FILE = "out/demo.png";
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

// The engine's start line is the one that tells initialisation went through.
void on_log_line(const char* text, void* user) {
    const std::string line = text;
    const std::string ending = "initialization ok.";
    if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        *static_cast<std::string*>(user) = line;
}

struct Band {
    int x, width;
    float r, g, b;
};

// --- a plain object's ground grid and axis tripod, seen from above and in front
bool draw_object_grid_and_tripod(qvk::Renderer& renderer) {
    qvk::mat4 projection, view;
    projection.buildRHPerspectiveProjectionMatrix(50.0f, float(WIDTH) / float(HEIGHT), 0.1f, 100.0f, 0.0f);
    view = qvk::mat4::lookat_rh(qvk::vec4(7, 6, 9, 1), qvk::vec4(0, 0, 0, 1), qvk::vec4(0, 1, 0, 0));
    // Loaded into the fixed pipeline too: the object's immediate-mode lines use it.
    bool ok = renderer.set_projection_matrix(projection, true);
    ok = renderer.set_view_matrix(view, true) && ok;
    ok = renderer.set_depth_test_state(false) && ok;
    auto* object = new qvk::Object();
    object->set_display_grid_state(true);
    object->set_display_tripod_state(true);
    object->set_tripod_size(3, 3, 3);
    object->_render(&renderer);
    object->release(&renderer);
    return ok;
}

// A frame made of scissored clears: a dark background with three colour bands.
bool draw_frame(qvk::Renderer& renderer) {
    const Band bands[] = {
        {20, 80, 0.90f, 0.20f, 0.20f},
        {120, 80, 0.20f, 0.80f, 0.30f},
        {220, 80, 0.20f, 0.40f, 0.95f},
    };
    bool ok = renderer.set_viewport(nullptr, 0, 0, WIDTH, HEIGHT);
    ok = renderer.clear_color_depth_buffers_4f(0.08f, 0.08f, 0.12f, 1.0f, 1.0f) && ok;
    ok = renderer.set_scissor_test_state(true) && ok;
    for (const Band& band : bands) {
        ok = renderer.set_scissor(nullptr, band.x, 40, band.width, HEIGHT - 80) && ok;
        ok = renderer.clear_color_buffer_4f(band.r, band.g, band.b, 1.0f) && ok;
    }
    ok = renderer.set_scissor_test_state(false) && ok;
    ok = draw_object_grid_and_tripod(renderer) && ok;
    return ok;
}

struct Demo {
    qvk::Renderer* renderer = nullptr;
    qvk::RenderWindow* window = nullptr;
    qvk::NativeWindowHandle x11_window = 0;
    void* display = nullptr;
};

bool open_window(Demo& demo, bool on_screen) {
    qvk::RenderWindowData data;
    data.width = WIDTH;
    data.height = HEIGHT;
    data.major_version = 4;
    data.minor_version = 5;
    if (on_screen) {
        demo.display = qvk::platform::x11_display_open(nullptr);
        if (demo.display)
            demo.x11_window = qvk::platform::x11_window_create(demo.display, WIDTH, HEIGHT, "qvk-demo");
        if (demo.x11_window == 0) {
            std::fprintf(stderr, "qvk-demo: no X11 window (is DISPLAY set?)\n");
            return false;
        }
        data.native_window = &demo.x11_window;
    }
    demo.window = demo.renderer->render_window_create();
    return demo.window && demo.renderer->render_window_create_context(demo.window, &data, nullptr) &&
           demo.renderer->render_window_make_current(demo.window, true);
}

void close_window(Demo& demo) {
    if (demo.window) {
        demo.renderer->render_window_make_current(demo.window, false);
        demo.renderer->render_window_delete_context(demo.window);
        demo.renderer->render_window_kill(demo.window);
    }
    if (demo.x11_window) qvk::platform::x11_window_destroy(demo.display, demo.x11_window);
    if (demo.display) qvk::platform::x11_display_close(demo.display);
}

// Renderer, window, one frame and its screenshot. Returns the summary line or "".
std::string run_frame(bool on_screen) {
    Demo demo;
    demo.renderer = qvk::Kernel::get().load_core_opengl_renderer_plugin(true);
    if (!demo.renderer || !demo.renderer->initialize()) return "";
    std::string summary;
    if (open_window(demo, on_screen) && demo.renderer->start() && draw_frame(*demo.renderer)) {
        if (qvk::TextureMgr::get()->do_screenshot_v2(demo.renderer, IMAGE_FILE, 0, 0, WIDTH, HEIGHT, true,
                                                     "png", nullptr)) {
            summary = "qvk-demo: drew a " + std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) +
                      " frame on " + std::string(on_screen ? "an X11 window" : "an off-screen window") +
                      " and saved " + IMAGE_FILE;
        }
        if (on_screen) demo.renderer->render_window_swap_buffers(demo.window);
        demo.renderer->stop();
    }
    close_window(demo);
    demo.renderer->terminate();
    qvk::Kernel::get().unload_plugin(demo.renderer);
    return summary;
}

} // namespace

int main(int argc, char** argv) {
    const bool on_screen = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    std::error_code error;
    std::filesystem::create_directories(OUT_DIR, error);
    if (error) {
        std::fprintf(stderr, "qvk-demo: cannot create %s: %s\n", OUT_DIR, error.message().c_str());
        return 1;
    }

    std::string start_line;
    if (!qvk::core::start(LOG_FILE, true, &on_log_line, &start_line) || start_line.empty()) {
        std::fprintf(stderr, "qvk-demo: the engine did not start (see %s)\n", LOG_FILE);
        qvk::core::stop(nullptr);
        return 1;
    }
    std::printf("%s\n", start_line.c_str());

    const std::string summary = run_frame(on_screen);
    if (summary.empty())
        std::fprintf(stderr, "qvk-demo: the frame was not drawn or saved (see %s)\n", LOG_FILE);
    else
        std::printf("%s\n", summary.c_str());

    qvk::core::stop("qvk-demo done.");

    // After the stop, which ends the screenshot saver, so the file is complete.
    std::uint8_t digest[qvk::utils::sha256_digest_size];
    char digest_text[2 * qvk::utils::sha256_digest_size + 1];
    if (!summary.empty() && qvk::utils::sha256_from_file(IMAGE_FILE, digest, digest_text))
        std::printf("qvk-demo: %s SHA-256 %s\n", IMAGE_FILE, digest_text);
    return summary.empty() ? 1 : 0;
}
