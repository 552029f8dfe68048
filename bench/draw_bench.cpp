// The OpenGL drawing road against raw GL on one headless context.
//
// texture_upload: a 2048 x 2048 RGBA texture with generated mipmaps, made by
// the renderer from a TextureData record (creation, sampler state, memory
// size read-back, logging) against glTexImage2D + glGenerateMipmap of the same
// pixels. Both end with glFinish so that the driver's work is inside the time.
//
// geometry_draw: 10,000 small indexed meshes (one program, 64 x 64 target),
// each bound, drawn and unbound through the renderer, against a raw loop with
// the same vertex-array binds and draws. The two are timed in turn inside each
// iteration so that they see the same machine load.
//
// scene_draw: the same 10,000 meshes as a scene (one material with one
// program, under one plain object) drawn by SceneRenderer::render_scene,
// against a raw loop that makes the calls the engine makes for each mesh:
// program in use, its model-view-projection matrix computed and sent, the
// vertex array bound, the draw, the vertex array and the program let go.
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include "qvk/geometry/geometry_core.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/objects/mesh_quad.h"
#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/object.h"
#include "qvk/scene/scene.h"
#include "qvk/scene/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qvk;

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot distort an interval.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of the calling thread: the submitting side, without llvmpipe's
// rasterizer threads that glFinish waits for.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Joins whole seconds and nanoseconds into one number: 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Per-mesh CPU nanoseconds of both sides, as counters of the run.
void per_mesh_counters(benchmark::State& state, double engine_cpu, double raw_cpu, double meshes) {
    // The sums cover the whole run, so they are divided by meshes times iterations: 0.2 s over 20
    // iterations of 10,000 meshes is 200,000 draws, or 1,000 ns for each. A run without iterations
    // sets no counters, which avoids a division by zero.
    const double draws = meshes * static_cast<double>(state.iterations());
    if (draws <= 0) return;
    state.counters["engine_ns"] = engine_cpu * 1e9 / draws;
    state.counters["raw_ns"] = raw_cpu * 1e9 / draws;
}

// Owns the headless GL context and the renderer that works on it. A null renderer is the sign that
// set-up failed; the benchmarks test for it and skip themselves with an error.
struct Context {
    platform::EglContext* context = nullptr;
    std::unique_ptr<RendererOpenGL> renderer;

    Context() {
        platform::EglSurfaceRequest surface;
        surface.width = 64;
        surface.height = 64;
        context = platform::egl_context_open(surface);
        platform::EglGlRequest request;
        request.major = 4;
        request.minor = 5;
        request.profile = platform::EGL_GL_PROFILE_COMPATIBILITY;
        // The order is fixed by the short circuit: the GL context is created only on an opened EGL
        // context and made current only once created. The renderer is built after that, since its
        // start-up needs current GL.
        if (context == nullptr || !platform::egl_context_create_gl(context, request, nullptr) ||
            !platform::egl_context_make_current(context, true)) {
            std::fprintf(stderr, "draw_bench: no headless OpenGL context\n");
            return;
        }
        renderer = std::make_unique<RendererOpenGL>();
        renderer->initialize();
        renderer->start();
    }
    ~Context() {
        // Taken down in reverse order of construction: the renderer stops and is destroyed while
        // the GL context still exists, and the context closes last.
        if (renderer) renderer->stop();
        renderer.reset();
        platform::egl_context_close(context);
    }
};

// Opened by the first benchmark that runs and shared by the later ones; as a function-local static
// it is destroyed after main returns.
Context& context() {
    static Context c;
    return c;
}

constexpr uint64_t kSize = 2048;

void BM_TextureUpload(benchmark::State& state) {
    RendererOpenGL* r = context().renderer.get();
    if (r == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    TextureData data;
    data.texture_type = TEXTURE_TYPE_2D;
    data.image.create(kSize, kSize, 1, PIXEL_FORMAT_RGBA_U8, true, true);
    // The bytes are i * 13 cut to 8 bits, so index 20 gives 260, stored as 4. Both sides upload
    // these same 16,777,216 bytes.
    for (uint64_t i = 0; i < kSize * kSize * 4; ++i)
        data.get_pixmap_u8_ptr()[i] = static_cast<uint8_t>(i * 13);
    double engine = 0;
    double raw = 0;
    const auto engine_upload = [&] {
        // Set again before every upload, outside the timer, so that each one starts from the same
        // request whatever the previous one left in the record.
        data.gen_mipmaps = true;
        data.mipmap_max_level = -1;
        const Clock::time_point start = Clock::now();
        r->texture_upload(nullptr, &data, 0);
        glFinish();
        engine += seconds_since(start);
        // Runs after the time has been taken, and the glFinish completes the release so that it
        // does not spill into the next measurement.
        r->texture_unload(&data);
        glFinish();
    };
    const auto raw_upload = [&] {
        const Clock::time_point start = Clock::now();
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     data.get_pixmap_u8_ptr());
        glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
        raw += seconds_since(start);
        glDeleteTextures(1, &name);
        glFinish();
    };
    // The order alternates, so that neither side always follows the other's frees.
    bool engine_first = true;
    // With 6 iterations each side goes first three times. The time the library reports for this
    // loop covers both sides and the releases, so the result to read is the ratio counter.
    for (auto _ : state) {
        if (engine_first) {
            engine_upload();
            raw_upload();
        } else {
            raw_upload();
            engine_upload();
        }
        engine_first = !engine_first;
    }
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
}
// The name of this run gains "/iterations:6/repeats:3", which FigureReporter cuts off. With
// aggregates only, the table shows the statistics of the three repetitions, among them the median
// that main prints.
BENCHMARK(BM_TextureUpload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// The meshes fill a grid of 100 by 100: m % 100 is the column and m / 100 the row. Another count
// would need other factors in the position formulas.
constexpr int kMeshes = 10000;

// The positions are already in clip space, so no matrix is involved. The fixed locations have to
// agree with the attributes in the vertex arrays that the renderer sets up, as this program is
// linked apart from the engine.
constexpr const char* kVs = R"(#version 330 core
layout(location = 0) in vec4 pos;
layout(location = 3) in vec4 col;
out vec4 c;
void main() { c = col; gl_Position = vec4(pos.xyz, 1.0); })";
constexpr const char* kFs = R"(#version 330 core
in vec4 c;
out vec4 frag;
void main() { frag = c; })";

GLuint program_build() {
    const GLuint p = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, kVs}, std::pair{GL_FRAGMENT_SHADER, kFs}}) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        // Deleting an attached shader only marks it; GL frees it when the program that holds it is
        // deleted.
        glDeleteShader(s);
    }
    glLinkProgram(p);
    return p;
}

void BM_GeometryDraw(benchmark::State& state) {
    RendererOpenGL* r = context().renderer.get();
    if (r == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const GLuint program = program_build();
    // Stays in use for both loops, so this benchmark leaves program changes out of the comparison.
    glUseProgram(program);
    std::vector<std::unique_ptr<GeometryCore>> meshes;
    for (int m = 0; m < kMeshes; ++m) {
        auto g = std::make_unique<GeometryCore>();
        GeometryCoreAllocParams p;
        p.num_vertices = 4;
        g->set_alloc_params(p);
        g->alloc_vertex_data();
        // Mesh 250 is column 50, row 2, and starts at x = 0, y = -0.96. The grid step of 0.02
        // equals the edge of a square, so neighbours touch without overlapping.
        const float x = -1.0f + 2.0f * static_cast<float>(m % 100) / 100.0f;
        const float y = -1.0f + 2.0f * static_cast<float>(m / 100) / 100.0f;
        for (int v = 0; v < 4; ++v) {
            // Corners 0 to 3 run counter-clockwise: (0, 0), (0.02, 0), (0.02, 0.02), (0, 0.02)
            // from the mesh's origin.
            g->set_position(v, vec4(x + (v == 1 || v == 2 ? 0.02f : 0), y + (v >= 2 ? 0.02f : 0), 0, 1));
            g->set_color(v, vec4(1, 0.5f, 0, 1));
        }
        // Two triangles share the diagonal from corner 0 to corner 2. The raw loop relies on this
        // shape: it draws 6 indices and reads them as 16-bit values.
        g->alloc_face_data(2, false);
        g->set_face_indices(0, 0, 1, 2);
        g->set_face_indices(1, 0, 2, 3);
        r->geometry_alloc_buffers(nullptr, g.get());
        r->geometry_update_buffers(g.get());
        meshes.push_back(std::move(g));
    }
    // The raw loop draws the vertex-array objects the renderer recorded.
    for (auto& g : meshes) {
        // This pass lies outside the timers, so what a first bind costs is charged to neither
        // side.
        r->geometry_bind(g.get());
        r->geometry_unbind(g.get());
    }
    double engine = 0;
    double raw = 0;
    double engine_cpu = 0;
    double raw_cpu = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        double cpu = thread_cpu_seconds();
        for (auto& g : meshes) {
            r->geometry_bind(g.get());
            r->geometry_draw(g.get());
            r->geometry_unbind(g.get());
        }
        // Read before glFinish, so the CPU figure holds only the submitting of the draws; the wall
        // time below also includes waiting for them to complete. That wait leaves no engine work
        // to run into the raw loop's time.
        engine_cpu += thread_cpu_seconds() - cpu;
        glFinish();
        engine += seconds_since(start);

        start = Clock::now();
        cpu = thread_cpu_seconds();
        for (auto& g : meshes) {
            glBindVertexArray(g->get_vao());
            // The null pointer is an offset of 0 into the index buffer that belongs to the bound
            // vertex array.
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            glBindVertexArray(0);
        }
        raw_cpu += thread_cpu_seconds() - cpu;
        glFinish();
        raw += seconds_since(start);
    }
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
    per_mesh_counters(state, engine_cpu, raw_cpu, kMeshes);
    for (auto& g : meshes)
        r->geometry_free_buffers(g.get());
    // The program is released first, because GL would only mark a program still in use and delete
    // it later.
    glUseProgram(0);
    glDeleteProgram(program);
}
BENCHMARK(BM_GeometryDraw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// The bracketed lines split the text into its two shaders. The matrix uniform's name is used again
// in BM_SceneDraw, where the raw loop looks up its location, so both places have to change
// together.
constexpr const char* kSceneProgram = R"([Vertex_Shader]
#version 330 core
in vec4 qvn3d_Position;
uniform mat4 qvn3d_ModelViewProjectionMatrix;
void main() { gl_Position = qvn3d_ModelViewProjectionMatrix * qvn3d_Position; }
[Pixel_Shader]
#version 330 core
out vec4 frag;
void main() { frag = vec4(1.0, 0.5, 0.0, 1.0); }
)";

// Holds what one run of BM_SceneDraw needs. The quads hang under a single root object in the
// scene; meshes keeps plain pointers to them, so that the raw loop can walk them directly.
struct SceneSetup {
    Scene scene;
    Camera camera;
    SceneRenderer scene_renderer;
    GpuProgram* program = nullptr;
    std::vector<MeshQuad*> meshes;

    bool build(RendererOpenGL* r) {
        program = GpuProgramMgr::get().create_gpu_program_from_memory(
            r, kSceneProgram, std::strlen(kSceneProgram), "scene_draw");
        Material* material = MaterialMgr::get()->create_material("scene_draw");
        // Tested before any node is made; a false result makes the benchmark skip instead of
        // timing an incomplete scene.
        if (!program || !program->is_valid() || !material) return false;
        material->set_gpu_program(program);
        auto* root = new Object();
        scene.add_node(root);
        for (int m = 0; m < kMeshes; ++m) {
            auto* quad = new MeshQuad();
            quad->set_build_params(0.02f, 0.02f);
            if (!quad->build() || !quad->add_material(material)) return false;
            // The same grid as in BM_GeometryDraw, here as object positions: mesh 250 lands at x =
            // 0, y = -0.96. The placement thus reaches the shader through the model matrix rather
            // than the vertices.
            quad->set_position(-1.0f + 0.02f * static_cast<float>(m % 100),
                               -1.0f + 0.02f * static_cast<float>(m / 100), 0.0f);
            root->add_child(quad);
            meshes.push_back(quad);
        }
        camera.set_view_params(vec4(0, 0, 3, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), true);
        camera.set_aspect(1.0f);
        return true;
    }
};

void BM_SceneDraw(benchmark::State& state) {
    RendererOpenGL* r = context().renderer.get();
    if (r == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    SceneSetup setup;
    if (!setup.build(r)) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    // One frame first: the buffers and vertex arrays are made at the first draw.
    setup.scene_renderer.render_scene(r, &setup.scene, &setup.camera, nullptr);
    glFinish();
    const GLuint program = setup.program->get_data_ptr()->get_program_handle();
    const GLint mvp_location = glGetUniformLocation(program, "qvn3d_ModelViewProjectionMatrix");
    std::vector<mat4> models;
    // The quads do not move, so their transforms are read once and the raw loop does not pay for
    // them per frame. The view-projection product, in contrast, is recomputed inside the timed
    // part.
    for (MeshQuad* quad : setup.meshes)
        models.push_back(quad->get_absolute_transform());
    const MeshData* first = setup.meshes.front()->get_mesh_data();
    // The quads are built with equal parameters, so the first one's index count and type serve for
    // the whole raw loop: its number of triangles times 3.
    const GLsizei indices = static_cast<GLsizei>(first->get_num_faces() * 3);
    const GLenum index_type = first->get_face_type() == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;

    double engine = 0;
    double raw = 0;
    double engine_cpu = 0;
    double raw_cpu = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        double cpu = thread_cpu_seconds();
        setup.scene_renderer.render_scene(r, &setup.scene, &setup.camera, nullptr);
        engine_cpu += thread_cpu_seconds() - cpu;
        glFinish();
        engine += seconds_since(start);

        start = Clock::now();
        cpu = thread_cpu_seconds();
        const mat4 view_projection = setup.camera.get_projection_matrix() * setup.camera.get_view_matrix();
        for (std::size_t m = 0; m < setup.meshes.size(); ++m) {
            glUseProgram(program);
            // Applied from right to left, this takes a vertex from the model through the view to
            // the projection, the product the engine's uniform stands for.
            const mat4 mvp = view_projection * models[m];
            glUniformMatrix4fv(mvp_location, 1, GL_FALSE, mvp.m);
            glBindVertexArray(setup.meshes[m]->get_mesh_data()->get_vao());
            glDrawElements(GL_TRIANGLES, indices, index_type, nullptr);
            glBindVertexArray(0);
            // Letting the program go after each draw, though the next mesh uses the same one,
            // keeps the raw loop to the calls the engine makes.
            glUseProgram(0);
        }
        raw_cpu += thread_cpu_seconds() - cpu;
        glFinish();
        raw += seconds_since(start);
    }
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
    per_mesh_counters(state, engine_cpu, raw_cpu, static_cast<double>(setup.meshes.size()));
    // Done through the renderer while the setup and the context still exist, after the last timer
    // reading.
    for (MeshQuad* quad : setup.meshes)
        r->geometry_free_buffers(quad->get_mesh_data());
}
BENCHMARK(BM_SceneDraw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// Prints the usual table and also collects the counters that main needs for its closing lines.
// ratio goes to figures and the two CPU times to per_mesh, both keyed by the bare benchmark name.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Only medians pass; mean, deviation and failed runs are ignored. Each counter has a
            // median of its own, so engine_ns and raw_ns may come from different repetitions.
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const auto ratio = run.counters.find("ratio");
            const std::string name = run.run_name.str();
            // "BM_SceneDraw/iterations:20/repeats:3" becomes "BM_SceneDraw", the key main looks
            // up. Without a slash, find returns npos and the name stays whole.
            const std::string base = name.substr(0, name.find("/"));
            if (ratio != run.counters.end()) figures[base] = ratio->second.value;
            const auto engine = run.counters.find("engine_ns");
            const auto raw = run.counters.find("raw_ns");
            // BM_TextureUpload sets neither of these counters and so gets no per-mesh line.
            if (engine != run.counters.end() && raw != run.counters.end())
                per_mesh[base] = {engine->second.value, raw->second.value};
        }
    }
    std::map<std::string, double> figures;
    std::map<std::string, std::pair<double, double>> per_mesh;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& f = reporter.figures;
    // A benchmark that was filtered out or skipped left no figure, and its line is then omitted.
    // The targets appear only in the text: missing one does not change the exit code.
    if (const auto it = f.find("BM_TextureUpload"); it != f.end())
        std::printf("texture_upload / glTexImage2D + glGenerateMipmap = %.3f (target <= 1.1)\n", it->second);
    if (const auto it = f.find("BM_GeometryDraw"); it != f.end())
        std::printf("geometry bind, draw, unbind / raw GL = %.3f (target <= 1.25)\n", it->second);
    if (const auto it = f.find("BM_SceneDraw"); it != f.end())
        std::printf("engine / raw per frame = %.3f (target <= 1.25)\n", it->second);
    for (const auto& [name, ns] : reporter.per_mesh)
        std::printf("%s CPU per mesh, calling thread: engine %.0f ns, raw GL %.0f ns\n", name.c_str(),
                    ns.first, ns.second);
    benchmark::Shutdown();
    return 0;
}
