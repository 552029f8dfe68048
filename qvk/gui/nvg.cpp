// The vector-drawing API: free functions over one current drawing context,
// composited into the host's GL context at the end of each frame.
#include "qvk/gui/nvg.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gui/nvg_drawers.h"
#include "qvk/gui/nvg_gl_private.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/support/vg/vg.h"

#include <cmath>
#include <memory>
#include <vector>

namespace qvk::nvg {

namespace {

// One drawing context with its compositor: vg takes the drawing calls of a frame, and gl puts the
// result into the host's GL context when the frame ends.
struct NvgBackend {
    vg::Context vg;
    NvgGlCompositor gl;
};

// An id of 0 stands for no context, which is also what create_context and get_context_id answer on
// failure.
struct NvgContextEntry {
    int id = 0;
    std::unique_ptr<NvgBackend> context;
};

// The table owns the entries. Each is held by pointer, so its address stays the same when the
// vector grows, and the raw pointers below remain valid.
std::vector<std::unique_ptr<NvgContextEntry>> g_table;
NvgContextEntry* g_current_entry = nullptr;
// Borrowed from the table: set by init and cleared by terminate. create_context does not change
// it.
NvgBackend* g_current = nullptr;
bool g_initialised = false;

// Shared by init and create_context. It touches no global of this namespace, so after a failure
// the caller can return with the table unchanged.
std::unique_ptr<NvgContextEntry> make_entry(bool antialias, const char* error_text) {
    auto entry = std::make_unique<NvgContextEntry>();
    entry->id = GenId();
    entry->context = std::make_unique<NvgBackend>();
    // On failure the half-built entry is destroyed on return, and null tells the caller.
    if (!entry->context->gl.create()) {
        LogMgr::get().tracef_error("%s", error_text);
        return nullptr;
    }
    entry->context->vg.set_antialias(antialias);
    return entry;
}

// The gate for the drawing calls: null before init and after terminate, and callers then return
// without a log line.
vg::Context* current() {
    return g_current != nullptr ? &g_current->vg : nullptr;
}

// Logs which argument is missing, for example "nvg - text() - no text". Callers test the context
// first, so these lines appear only while there is one.
bool named(const void* value, const char* operation, const char* what) {
    if (value != nullptr) return true;
    LogMgr::get().tracef_error("nvg - %s() - no %s", operation, what);
    return false;
}

vg::Color colour(float r, float g, float b, float a) {
    return vg::rgbaf(r, g, b, a);
}

// Reads four floats without a test; gradient_colours must have accepted the pointer first.
vg::Color colour(const float* c) {
    return vg::rgbaf(c[0], c[1], c[2], c[3]);
}

// A float component taken as a byte: truncated, held to 0..255.
uint8_t byte_of(float v) {
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0 and
    // never reaches the integer cast.
    if (!(v > 0)) return 0;
    // Held before the cast, since a float beyond the range of int has no defined conversion. 300
    // gives 255, and 127.8 falls through and gives 127.
    if (v >= 255) return 255;
    return static_cast<uint8_t>(static_cast<int>(v));
}

// Takes components on a scale of 0..255, unlike colour: here 255.0 is full and 1.0 is the byte 1.
vg::Color colour_bytes(const float* c) {
    return vg::rgba(byte_of(c[0]), byte_of(c[1]), byte_of(c[2]), byte_of(c[3]));
}

// Must run before colour or colour_bytes reads the arrays. One message serves both pointers.
bool gradient_colours(const float* inner, const float* outer, const char* operation) {
    if (inner != nullptr && outer != nullptr) return true;
    LogMgr::get().tracef_error("nvg - %s() - a gradient colour is missing", operation);
    return false;
}

// Fills at once, so the path must be complete before the call.
void fill_with(vg::Context* vg, const vg::Paint& paint) {
    vg->fill_paint(paint);
    vg->fill();
}

} // namespace

// --- context and frame --------------------------------------------------------------------------

bool init(Renderer* renderer, bool antialias) {
    // A second call changes nothing: its renderer and antialias setting are ignored until
    // terminate has run.
    if (g_initialised) return true;
    // Done once here, ahead of the first compositor; create_context does not repeat it.
    gl_share_functions(renderer);
    std::unique_ptr<NvgContextEntry> entry = make_entry(antialias, "NanoVG - unable to initialize!");
    // The globals are still untouched at this point, so init may be tried again after a failure.
    if (entry == nullptr) return false;
    // Both raw pointers are taken before the move below, which empties the local pointer but
    // leaves the entry where it is on the heap.
    g_current_entry = entry.get();
    g_current = entry->context.get();
    g_table.push_back(std::move(entry));
    g_initialised = true;
    return true;
}

int create_context(Renderer*, bool antialias) {
    // The renderer argument is not used, because init has already passed one to
    // gl_share_functions. Hence init must have succeeded first.
    if (!g_initialised) return 0;
    std::unique_ptr<NvgContextEntry> entry =
        make_entry(antialias, "NanoVG - unable to create a new context!");
    if (entry == nullptr) return 0;
    // Read before the move, after which entry is null. The new context joins the table but does
    // not become the current one.
    const int id = entry->id;
    g_table.push_back(std::move(entry));
    return id;
}

uint64_t get_num_contexts() {
    // Includes the context made by init, so one create_context after it gives 2.
    return g_table.size();
}

int get_context_id(uint64_t index) {
    // The order is that of creation, with init's context at index 0. With two contexts, index 2
    // answers 0.
    return index < g_table.size() ? g_table[index]->id : 0;
}

void terminate(Renderer*) {
    // The backends are destroyed while their entries are still in the table; then the table is
    // emptied.
    for (auto& entry : g_table)
        entry->context.reset();
    g_table.clear();
    // The pointers would otherwise lead into destroyed entries. Once they are null, drawing calls
    // do nothing, and init can start afresh.
    g_current_entry = nullptr;
    g_current = nullptr;
    g_initialised = false;
}

namespace {

// The caller must have checked g_current. The compositor's largest side is handed to the context
// along with the frame size.
bool begin_current_frame(int width, int height, float pixel_ratio) {
    return g_current->vg.begin_frame(static_cast<float>(width), static_cast<float>(height), pixel_ratio,
                                     g_current->gl.max_side());
}

} // namespace

void begin_frame(int width, int height, float pixel_ratio) {
    // The answer is dropped here; render_demo is the caller that uses it.
    if (g_current != nullptr) begin_current_frame(width, height, pixel_ratio);
}

void end_frame() {
    if (g_current == nullptr) return;
    // The context finishes its frame before the compositor reads it, and nothing is composited
    // when end_frame answers false.
    if (g_current->vg.end_frame()) g_current->gl.draw(g_current->vg);
}

void save() {
    if (vg::Context* vg = current()) vg->save();
}

void restore() {
    if (vg::Context* vg = current()) vg->restore();
}

void reset() {
    if (vg::Context* vg = current()) vg->reset();
}

// --- paths --------------------------------------------------------------------------------------

void begin_path() {
    // Path calls collect a shape; it is drawn by a later fill or stroke such as fill_color or
    // stroke.
    if (vg::Context* vg = current()) vg->begin_path();
}

void move_to(float x, float y) {
    if (vg::Context* vg = current()) vg->move_to(x, y);
}

void line_to(float x, float y) {
    if (vg::Context* vg = current()) vg->line_to(x, y);
}

void bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (vg::Context* vg = current()) vg->bezier_to(c1x, c1y, c2x, c2y, x, y);
}

void close_path() {
    if (vg::Context* vg = current()) vg->close_path();
}

void path_winding(int winding) {
    if (vg::Context* vg = current()) vg->path_winding(winding);
}

void rect(float x, float y, float w, float h) {
    if (vg::Context* vg = current()) vg->rect(x, y, w, h);
}

void rounded_rect(float x, float y, float w, float h, float radius) {
    if (vg::Context* vg = current()) vg->rounded_rect(x, y, w, h, radius);
}

void circle(float radius, float cx, float cy) {
    // The argument order changes: this function takes the radius first, the context takes the
    // centre first. circle(5, 10, 20) becomes centre (10, 20) with radius 5.
    if (vg::Context* vg = current()) vg->circle(cx, cy, radius);
}

void ellipse(float rx, float ry, float cx, float cy) {
    // Reordered in the same way: the radii come first here and last in the context.
    if (vg::Context* vg = current()) vg->ellipse(cx, cy, rx, ry);
}

// --- paints -------------------------------------------------------------------------------------

void fill_color(float r, float g, float b, float a) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    // Sets the colour and also fills the current path at once, so the path must be built before
    // this call.
    vg->fill_color(colour(r, g, b, a));
    vg->fill();
}

void stroke(float r, float g, float b, float a, float width) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    // Colour and width must be in place before stroke, which draws the current path immediately.
    vg->stroke_color(colour(r, g, b, a));
    vg->stroke_width(width);
    vg->stroke();
}

void fill_paint_linear_gradient(float sx, float sy, float ex, float ey, const float* inner,
                                const float* outer) {
    vg::Context* vg = current();
    // The context is tested first, so a missing colour is logged only when there is something to
    // draw on. The same order holds in the other gradient calls.
    if (vg == nullptr || !gradient_colours(inner, outer, "fill_paint_linear_gradient")) return;
    fill_with(vg, vg->linear_gradient(sx, sy, ex, ey, colour(inner), colour(outer)));
}

void fill_paint_box_gradient(float x, float y, float w, float h, float radius, float feather,
                             const float* inner, const float* outer) {
    vg::Context* vg = current();
    if (vg == nullptr || !gradient_colours(inner, outer, "fill_paint_box_gradient")) return;
    fill_with(vg, vg->box_gradient(x, y, w, h, radius, feather, colour(inner), colour(outer)));
}

void fill_paint_radial_gradient(float cx, float cy, float inner_radius, float outer_radius,
                                const float* inner, const float* outer) {
    vg::Context* vg = current();
    if (vg == nullptr || !gradient_colours(inner, outer, "fill_paint_radial_gradient")) return;
    fill_with(vg, vg->radial_gradient(cx, cy, inner_radius, outer_radius, colour(inner), colour(outer)));
}

// --- one-call shapes ----------------------------------------------------------------------------

void circle_draw_fill_color(float radius, float x, float y, float r, float g, float b, float a) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    // Starts a new path so that only this circle is filled. A path the host was building is given
    // up, as in the other one-call shapes.
    vg->begin_path();
    vg->circle(x, y, radius);
    vg->fill_color(colour(r, g, b, a));
    vg->fill();
}

void circle_draw_stroke(float radius, float x, float y, float r, float g, float b, float a, float width) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    vg->begin_path();
    vg->circle(x, y, radius);
    vg->stroke_width(width);
    vg->stroke_color(colour(r, g, b, a));
    vg->stroke();
}

void circle_draw_fill_gradient(float radius, float x, float y, const float* inner, const float* outer) {
    vg::Context* vg = current();
    if (vg == nullptr || !gradient_colours(inner, outer, "circle_draw_fill_gradient")) return;
    vg->begin_path();
    vg->circle(x, y, radius);
    // The gradient starts at the centre, not at the top. Radius 10 at (50, 50) runs it from y 50
    // to y 70, while the circle itself ends at y 60.
    fill_with(vg, vg->linear_gradient(x, y, x, y + 2 * radius, colour(inner), colour_bytes(outer)));
}

void ellipse_draw_fill_color(float rx, float ry, float x, float y, float r, float g, float b, float a) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    vg->begin_path();
    // The position is the centre, and the radii are half the width and half the height.
    vg->ellipse(x, y, rx, ry);
    vg->fill_color(colour(r, g, b, a));
    vg->fill();
}

void ellipse_draw_stroke(float rx, float ry, float x, float y, float r, float g, float b, float a,
                         float width) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    vg->begin_path();
    vg->ellipse(x, y, rx, ry);
    vg->stroke_width(width);
    vg->stroke_color(colour(r, g, b, a));
    vg->stroke();
}

void ellipse_draw_fill_gradient(float rx, float ry, float x, float y, const float* inner,
                                const float* outer) {
    vg::Context* vg = current();
    if (vg == nullptr || !gradient_colours(inner, outer, "ellipse_draw_fill_gradient")) return;
    vg->begin_path();
    vg->ellipse(x, y, rx, ry);
    // Runs diagonally from the centre: radii 20 and 10 at (50, 50) give a gradient from (50, 50)
    // to (90, 70).
    fill_with(vg, vg->linear_gradient(x, y, x + 2 * rx, y + 2 * ry, colour(inner), colour_bytes(outer)));
}

void rounded_rect_draw_fill_color(float w, float h, float radius, float x, float y, float r, float g, float b,
                                  float a) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    vg->begin_path();
    // Here the position is a corner, not the centre, and the size that came first in the arguments
    // goes last.
    vg->rounded_rect(x, y, w, h, radius);
    vg->fill_color(colour(r, g, b, a));
    vg->fill();
}

void rounded_rect_draw_stroke(float w, float h, float radius, float x, float y, float r, float g, float b,
                              float a, float width) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    vg->begin_path();
    vg->stroke_width(width);
    vg->rounded_rect(x, y, w, h, radius);
    vg->stroke_color(colour(r, g, b, a));
    vg->stroke();
}

void rounded_rect_draw_fill_gradient(float w, float h, float radius, float x, float y, const float* inner,
                                     const float* outer) {
    vg::Context* vg = current();
    if (vg == nullptr || !gradient_colours(inner, outer, "rounded_rect_draw_fill_gradient")) return;
    vg->begin_path();
    vg->rounded_rect(x, y, w, h, radius);
    // Spans exactly the height of the rectangle: y 10 with h 40 runs it from 10 to 50.
    fill_with(vg, vg->linear_gradient(x, y, x, y + h, colour(inner), colour_bytes(outer)));
}

// --- transforms ---------------------------------------------------------------------------------

void translate(float x, float y) {
    if (vg::Context* vg = current()) vg->translate(x, y);
}

void rotate(float angle) {
    if (vg::Context* vg = current()) vg->rotate(angle);
}

void scale(float x, float y) {
    if (vg::Context* vg = current()) vg->scale(x, y);
}

void reset_transform() {
    if (vg::Context* vg = current()) vg->reset_transform();
}

// --- fonts and text -----------------------------------------------------------------------------

bool load_font(const char* font_name, const char* file_path) {
    vg::Context* vg = current();
    // The checks stop at the first missing argument, so with both null only the font name is
    // reported.
    if (vg == nullptr || !named(font_name, "load_font", "font name") ||
        !named(file_path, "load_font", "file"))
        return false;
    // create_font answers -1 on failure; any other value is a usable font, 0 included.
    return vg->create_font(font_name, file_path) != -1;
}

void font_params(float size, const char* font_name, float blur) {
    vg::Context* vg = current();
    if (vg == nullptr || !named(font_name, "font_params", "font name")) return;
    // Sets size, face and blur for later text calls and leaves the alignment as it was.
    // text_prepare does the reverse: it sets the alignment but not the blur.
    vg->font_size(size);
    vg->font_face(font_name);
    vg->font_blur(blur);
}

void text_prepare(float size, const char* font_name, int align) {
    vg::Context* vg = current();
    if (vg == nullptr || !named(font_name, "text_prepare", "font name")) return;
    vg->font_size(size);
    vg->font_face(font_name);
    // The local pointer does not hide the namespace here, because a name before "::" is looked up
    // among namespaces and types only.
    vg->text_align(align == 0 ? vg::VG_ALIGN_LEFT : align);
}

void text_params(int align, float letter_spacing, float line_height) {
    vg::Context* vg = current();
    if (vg == nullptr) return;
    // The alignment goes in as given; 0 is not replaced by left as it is in text_prepare and
    // text_draw.
    vg->text_align(align);
    vg->letter_spacing(letter_spacing);
    vg->line_height(line_height);
}

void text(float x, float y, const char* text) {
    vg::Context* vg = current();
    if (vg == nullptr || !named(text, "text", "text")) return;
    vg->text(x, y, text);
}

void text_render(float r, float g, float b, float a, float x, float y, const char* text) {
    vg::Context* vg = current();
    if (vg == nullptr || !named(text, "text_render", "text")) return;
    // The fill colour is set first because text is drawn with it. Font and alignment come from
    // earlier calls.
    vg->fill_color(colour(r, g, b, a));
    vg->text(x, y, text);
}

void text_draw(float size, const char* font_name, int align, float r, float g, float b, float a, float x,
               float y, const char* text) {
    vg::Context* vg = current();
    if (vg == nullptr || !named(font_name, "text_draw", "font name") || !named(text, "text_draw", "text"))
        return;
    // Sets size, face, alignment and colour itself, but blur, letter spacing and line height stay
    // as earlier calls left them.
    vg->font_size(size);
    vg->font_face(font_name);
    vg->text_align(align == 0 ? vg::VG_ALIGN_LEFT : align);
    vg->fill_color(colour(r, g, b, a));
    vg->text(x, y, text);
}

void text_bounds(float x, float y, float* bounds, const char* text) {
    vg::Context* vg = current();
    // A null argument returns without a log line, unlike in the other text calls. bounds must have
    // room for four floats.
    if (vg == nullptr || text == nullptr || bounds == nullptr) return;
    vg->text_bounds(x, y, text, nullptr, bounds);
}

void text_color_background(float x, float y, float r, float g, float b, float a, float radius,
                           const char* text) {
    vg::Context* vg = current();
    if (vg == nullptr || !named(text, "text_color_background", "text")) return;
    float bounds[4] = {};
    // Measured with the font settings in force, so the font must be set before this call for the
    // box to fit the text.
    vg->text_bounds(x, y, text, nullptr, bounds);
    vg->begin_path();
    // The bounds are two corners, so the size is their difference: (10, 5, 60, 25) gives a box of
    // 50 by 20 at (10, 5). The text is not drawn here; drawn afterwards, it lies on top of the
    // box.
    vg->rounded_rect(bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1], radius);
    vg->fill_color(colour(r, g, b, a));
    vg->fill();
}

// --- widgets ------------------------------------------------------------------------------------

void window_draw(const char* title, float x, float y, float w, float h, const float* background,
                 const float* title_color) {
    vg::Context* vg = current();
    // Only the title is required here. Both colours are passed on as they are, null included.
    if (vg == nullptr || !named(title, "window_draw", "title")) return;
    widget_window(vg, title, x, y, w, h, background, title_color);
}

void button_draw(int icon, const char* text, float x, float y, float w, float h, const float* color) {
    vg::Context* vg = current();
    // Here the colour is required as well, unlike in the other widgets.
    if (vg == nullptr || !named(text, "button_draw", "text") || !named(color, "button_draw", "colour"))
        return;
    widget_button(vg, icon, text, x, y, w, h, color);
}

void check_box_draw(float x, float y, float w, float h, bool checked, const char* text,
                    const float* text_color, const float* check_color) {
    vg::Context* vg = current();
    if (vg == nullptr || !named(text, "check_box_draw", "text")) return;
    widget_check_box(vg, text, x, y, w, h, checked, text_color, check_color);
}

void label_draw(const char* text, float x, float y, float w, float h, const float* color) {
    vg::Context* vg = current();
    if (vg == nullptr || !named(text, "label_draw", "text")) return;
    widget_label(vg, text, x, y, w, h, color);
}

void slider_draw(float position, float x, float y, float w, float h, const float* knob_color) {
    // The knob colour is passed on unchecked, so null reaches widget_slider.
    if (vg::Context* vg = current()) widget_slider(vg, position, x, y, w, h, knob_color);
}

void demo_eyes_draw(float x, float y, float w, float h, float mouse_x, float mouse_y, float time) {
    if (vg::Context* vg = current()) widget_eyes(vg, x, y, w, h, mouse_x, mouse_y, time);
}

void demo_graph_draw(float x, float y, float w, float h, float time) {
    if (vg::Context* vg = current()) widget_graph(vg, x, y, w, h, time);
}

bool render_demo(int width, int height, int mouse_x, int mouse_y, float time) {
    // Runs a whole frame of its own at pixel ratio 1, so it does not belong between the host's
    // begin_frame and end_frame. If the frame cannot begin, nothing is drawn and end_frame is not
    // called.
    if (g_current == nullptr || !begin_current_frame(width, height, 1.0f)) return false;
    render_demo_into(&g_current->vg, width, height, mouse_x, mouse_y, time);
    end_frame();
    return true;
}

} // namespace qvk::nvg
