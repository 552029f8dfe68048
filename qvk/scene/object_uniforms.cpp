// Object: the automatic uniforms it computes for the program that draws it,
// and what a plain object draws by itself (ground grid and axis tripod).
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/renderer.h"
#include "qvk/scene/object.h"
#include "qvk/scene/object_private.h"

namespace qvk {

namespace {

using Automatic = GpuProgramData::AutomaticUniform;

// Which of the automatic uniforms the program can take: the others are not
// computed at all.
struct Wanted {
    // A default Wanted asks for nothing, which is what _update_automatic_uniforms starts from when
    // it has no program.
    bool m = false, v = false, p = false, mv = false, vp = false, mvp = false, viewport = false;
};

// With camera_matrices off, the view, projection, view-projection and viewport flags stay false
// even if the program uses them, so a program drawn by such an object gets those values from
// elsewhere or not at all.
Wanted wanted_by(const GpuProgramData& program, bool camera_matrices) {
    Wanted w;
    w.m = program.automatic_uniform_is_used(GpuProgramData::AUTOMATIC_MODEL_MATRIX);
    w.mv = program.automatic_uniform_is_used(GpuProgramData::AUTOMATIC_MODEL_VIEW_MATRIX);
    w.mvp = program.automatic_uniform_is_used(GpuProgramData::AUTOMATIC_MODEL_VIEW_PROJECTION_MATRIX);
    if (!camera_matrices) return w;
    w.v = program.automatic_uniform_is_used(GpuProgramData::AUTOMATIC_VIEW_MATRIX);
    w.p = program.automatic_uniform_is_used(GpuProgramData::AUTOMATIC_PROJECTION_MATRIX);
    w.vp = program.automatic_uniform_is_used(GpuProgramData::AUTOMATIC_VIEW_PROJECTION_MATRIX);
    w.viewport = program.automatic_uniform_is_used(GpuProgramData::AUTOMATIC_VIEWPORT);
    return w;
}

struct Matrices {
    mat4 m, p, v, mv;
};

// The model-view is view times model, so a point goes to world space first and then to eye space.
// The renderer is dereferenced without a test; the caller has to rule out null.
Matrices matrices_of(Object& object, Renderer* renderer) {
    Matrices r;
    r.m = object.get_absolute_transform();
    r.p = mat4(renderer->get_projection_matrix());
    r.v = mat4(renderer->get_view_matrix());
    r.mv = r.v * r.m;
    return r;
}

void store_matrix(GpuProgramData* program, Automatic which, const mat4& m) {
    program->set_automatic_uniform_4x4f(which, m.m);
}

} // namespace

// --- automatic uniforms -----------------------------------------------------------------------------

// Stored in the order model-view-projection, model, model-view, then the camera's
// view, projection, view-projection and the viewport: a renderer sends records in
// the order they were first made.
void Object::_update_automatic_uniforms(Renderer* renderer, GpuProgramData* program, bool fixed_function) {
    if (!renderer) return;
    // A missing program forces the fixed-function path whatever the flag says. With a program and
    // the flag both given, the fixed matrices and the program's uniforms are both filled.
    const bool fixed = fixed_function || !program;
    const Wanted w = program ? wanted_by(*program, send_camera_matrices_) : Wanted{};
    // Leaves before any matrix is fetched when the program takes none of the values.
    if (!fixed && !(w.m || w.mv || w.mvp || w.v || w.p || w.vp || w.viewport)) return;
    const mat4 p = mat4(renderer->get_projection_matrix());
    const mat4 v = mat4(renderer->get_view_matrix());
    // A program that wants only camera values skips the absolute transform. The mat4()
    // placeholders below are then never read, because the stores that use m or mv depend on the
    // same three flags.
    const bool object_matrices = fixed || w.m || w.mv || w.mvp;
    const mat4 m = object_matrices ? get_absolute_transform() : mat4();
    const mat4 mv = object_matrices ? v * m : mat4();
    // The fixed pipeline takes projection and model-view apart, not their product.
    if (fixed) renderer->fixed_pipeline_set_matrices(p.m, mv.m, nullptr, nullptr);
    if (!program) return;
    // p * mv equals p * v * m, so the product already made for the model-view is reused.
    if (w.mvp) store_matrix(program, GpuProgramData::AUTOMATIC_MODEL_VIEW_PROJECTION_MATRIX, p * mv);
    if (w.m) store_matrix(program, GpuProgramData::AUTOMATIC_MODEL_MATRIX, m);
    if (w.mv) store_matrix(program, GpuProgramData::AUTOMATIC_MODEL_VIEW_MATRIX, mv);
    if (w.v) store_matrix(program, GpuProgramData::AUTOMATIC_VIEW_MATRIX, v);
    if (w.p) store_matrix(program, GpuProgramData::AUTOMATIC_PROJECTION_MATRIX, p);
    if (w.vp) store_matrix(program, GpuProgramData::AUTOMATIC_VIEW_PROJECTION_MATRIX, p * v);
    if (!w.viewport) return;
    // A query of GL, not a read of the record: asked for every drawn object
    // it would cost a good part of what the matrices cost.
    const int* viewport = renderer->get_viewport_ptr();
    // Without a viewport pointer nothing is stored in this call, and the matrices above still are.
    if (viewport) {
        // The uniform is a float vector, so the four integers are converted in their order: {0, 0,
        // 1280, 720} becomes (0.0, 0.0, 1280.0, 720.0).
        const float box[4] = {static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                              static_cast<float>(viewport[2]), static_cast<float>(viewport[3])};
        program->set_automatic_uniform_4f(GpuProgramData::AUTOMATIC_VIEWPORT, box);
    }
}

// The values have to be stored before the bind, which would otherwise send those of the previous
// object. Other APIs return here untouched. A null program is accepted: draw_with_fixed_matrices
// passes one to have only the fixed-function matrices set.
void Object::bind_gpu_program_uniforms(Renderer* renderer, GpuProgramData* program, bool fixed_function) {
    if (!renderer || renderer->get_api_type() != QVK_API3D_OPENGL) return;
    _update_automatic_uniforms(renderer, program, fixed_function);
    renderer->gpu_program_bind_uniforms(program);
}

// The counterpart that fills matrix_record_ and ignores the program. It asks for no usage flags,
// so the object's products are computed on each call.
void Object::_update_automatic_uniforms_gpu_buffer(Renderer* renderer, GpuProgramData*) {
    if (!renderer) return;
    const Matrices x = matrices_of(*this, renderer);
    matrix_record_.model_view_projection = x.p * x.mv;
    matrix_record_.model_view = x.mv;
    matrix_record_.model_view_2 = x.mv;
    // With camera matrices off, the three camera fields keep whatever they held before.
    if (!send_camera_matrices_) return;
    matrix_record_.view = x.v;
    matrix_record_.projection = x.p;
    matrix_record_.view_projection = x.p * x.v;
}

// --- plain drawing --------------------------------------------------------------------------------------

void Object::_render(Renderer* renderer) {
    // The renderer is tested here because draw_with_fixed_matrices uses it at once; display_tripod
    // makes its own test.
    if (display_grid_ && renderer) draw_with_fixed_matrices(renderer, true);
    if (p_->display_tripod) display_tripod(renderer, nullptr);
}

// Immediate-mode lines take the fixed-function matrices: the current program
// steps aside for them and comes back afterwards.
void Object::draw_with_fixed_matrices(Renderer* renderer, bool grid) {
    // Read before the unbind, so that the same program can be bound again at the end.
    GpuProgramData* current = renderer->gpu_program_get_current();
    renderer->gpu_program_unbind(nullptr);
    // Null program and true select the fixed-function branch alone: this object's projection and
    // model-view are loaded, so the lines below can be given in object space.
    bind_gpu_program_uniforms(renderer, nullptr, true);
    if (grid)
        render_grid(renderer, grid_size_[0], grid_size_[1], grid_divisions_[0], grid_divisions_[1],
                    grid_lines_, grid_frame_);
    else
        render_tripod(renderer, p_->tripod_size);
    if (current) renderer->gpu_program_bind(current);
}

// Draws this object's grid whatever display_grid_ says, then goes down the tree. A child is passed
// as its own walk node, so it continues with its own children, and it draws with its own
// transform, size and divisions.
void Object::display_grid(Renderer* renderer, Node* walk_node) {
    if (!renderer) return;
    draw_with_fixed_matrices(renderer, true);
    for_each_object_child(walk_node, [&](Object* o) { o->display_grid(renderer, o); });
}

// The same walk as display_grid, and likewise it does not look at the display_tripod flag; _render
// does that before calling.
void Object::display_tripod(Renderer* renderer, Node* walk_node) {
    if (!renderer) return;
    draw_with_fixed_matrices(renderer, false);
    for_each_object_child(walk_node, [&](Object* o) { o->display_tripod(renderer, o); });
}

void Object::render_grid(Renderer* renderer, float size_x, float size_z, int divisions_x, int divisions_z,
                         bool lines, bool frame) {
    if (!renderer) return;
    // The grid lies in the object's y = 0 plane, centred on its origin: a size of 10 runs from -5
    // to 5.
    const float hx = size_x * 0.5f, hz = size_z * 0.5f;
    auto line = [&](float x0, float z0, float x1, float z1, const vec4& color) {
        renderer->render_line_gl2(vec4(x0, 0.0f, z0, 1.0f), color, vec4(x1, 0.0f, z1, 1.0f), color);
    };
    // A count of 0 would divide by zero in the step below. Only the inner lines are dropped; the
    // frame needs no divisions and is still drawn.
    if (lines && (divisions_x < 1 || divisions_z < 1)) {
        LogMgr::get().tracef_warning("Object %s: grid divisions %d x %d - no grid lines drawn.", get_name(),
                                     divisions_x, divisions_z);
        lines = false;
    }
    if (lines) {
        const vec4 grey(0.7f, 0.7f, 0.7f, 1.0f);
        renderer->set_line_width(1.0f);
        // The end is included, so n divisions give n + 1 lines: size 10 with 4 divisions steps by
        // 2.5 and draws at -5, -2.5, 0, 2.5 and 5.
        for (int k = 0; k <= divisions_x; ++k) {
            const float x = -hx + static_cast<float>(k) * (size_x / static_cast<float>(divisions_x));
            line(x, -hz, x, hz, grey);
        }
        for (int k = 0; k <= divisions_z; ++k) {
            const float z = -hz + static_cast<float>(k) * (size_z / static_cast<float>(divisions_z));
            line(-hx, z, hx, z, grey);
        }
        renderer->set_line_width(1.0f);
    }
    if (frame) {
        const vec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
        renderer->set_line_width(2.0f);
        line(-hx, -hz, -hx, hz, yellow);
        line(hx, -hz, hx, hz, yellow);
        line(-hx, -hz, hx, -hz, yellow);
        line(-hx, hz, hx, hz, yellow);
        // Besides the four border lines the frame has two centre lines, crossing at the object's
        // origin.
        line(-hx, 0.0f, hx, 0.0f, yellow);
        line(0.0f, -hz, 0.0f, hz, yellow);
        // Width goes back to 1 so that later lines do not inherit the thicker one.
        renderer->set_line_width(1.0f);
    }
}

// Each component of s is the length of one axis in object space, and a negative one points the
// axis the other way. s.w is not used.
void Object::render_tripod(Renderer* renderer, vec4 s) {
    if (!renderer) return;
    struct Axis {
        vec4 end, color;
    };
    // X is red, Y green and Z blue.
    const Axis axes[] = {{vec4(s.x, 0.0f, 0.0f, 1.0f), vec4(1.0f, 0.0f, 0.0f, 1.0f)},
                         {vec4(0.0f, s.y, 0.0f, 1.0f), vec4(0.0f, 1.0f, 0.0f, 1.0f)},
                         {vec4(0.0f, 0.0f, s.z, 1.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f)}};
    const vec4 origin(0.0f, 0.0f, 0.0f, 1.0f);
    renderer->set_line_width(2.0f);
    for (const Axis& axis : axes)
        renderer->render_line_gl2(origin, axis.color, axis.end, axis.color);
    renderer->set_line_width(1.0f);
}

// --- grid and tripod parameters ----------------------------------------------------------------------------

void Object::set_display_grid_state(bool enabled, Node* walk_node) {
    display_grid_ = enabled;
    for_each_object_child(walk_node, [&](Object* o) { o->set_display_grid_state(enabled, o); });
}

bool Object::set_grid_params(float size_x, float size_z, int divisions_x, int divisions_z, bool lines,
                             bool frame) {
    // Values are stored unchecked and the result is true for any input; unusable divisions are
    // caught in render_grid when the grid is drawn.
    grid_size_[0] = size_x, grid_size_[1] = size_z;
    grid_divisions_[0] = divisions_x, grid_divisions_[1] = divisions_z;
    grid_lines_ = lines, grid_frame_ = frame;
    return true;
}

void Object::set_display_tripod_state(bool enabled, Node* walk_node) {
    p_->display_tripod = enabled;
    for_each_object_child(walk_node, [&](Object* o) { o->set_display_tripod_state(enabled, o); });
}

bool Object::get_display_tripod_state() const {
    return p_->display_tripod;
}

void Object::set_tripod_size(float x, float y, float z, Node* walk_node) {
    // The w of 1 is fixed here and comes back from get_tripod_size, though drawing does not use
    // it.
    p_->tripod_size = vec4(x, y, z, 1.0f);
    for_each_object_child(walk_node, [&](Object* o) { o->set_tripod_size(x, y, z, o); });
}

vec4 Object::get_tripod_size() const {
    return p_->tripod_size;
}

} // namespace qvk
