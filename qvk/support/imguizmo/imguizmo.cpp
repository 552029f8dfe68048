// The transform gizmo: its handles projected into the rect, the hovered one
// found in screen space, and a drag that intersects the mouse ray with a plane
// through the gizmo's origin and turns the movement into a new model matrix.
#include "qvk/support/imguizmo/imguizmo.h"
#include "qvk/support/imguizmo/imguizmo_math.h"

#include <imgui/imgui_internal.h>

#include <cmath>

namespace ImGuizmo {

namespace {

using detail::all_finite;
using detail::column;
using detail::column_set;
using detail::mat4;
using detail::transform;
using detail::unit;
using detail::vec3;

// --- look ------------------------------------------------------------------------------------

// Arm length on screen, as a share of the rect's smaller side.
constexpr float RADIUS_SHARE = 0.15f;
// How near (pixels) the mouse must be to a line handle.
constexpr float HIT_DISTANCE = 6.0f;
// Arrows start a little off the origin so that the centre stays free.
constexpr float ARROW_START = 0.1f;
// Plane handles span this part of each arm.
constexpr float PLANE_NEAR = 0.3f, PLANE_FAR = 0.6f;
constexpr float SCREEN_RING = 1.2f;
constexpr int RING_SEGMENTS = 64;
constexpr float LINE_THICKNESS = 3.0f;
constexpr float HEAD_LENGTH = 10.0f, HEAD_HALF_WIDTH = 5.0f;
constexpr float BOX_HALF = 5.0f, CENTRE_RADIUS = 7.0f;
// A scale never reaches 0, so the model stays invertible.
constexpr float MIN_SCALE = 0.001f;
constexpr double PI = 3.14159265358979323846;

const ImU32 AXIS_COLORS[3] = {IM_COL32(230, 60, 60, 255), IM_COL32(70, 200, 70, 255),
                              IM_COL32(70, 110, 240, 255)};
const ImU32 SCREEN_COLOR = IM_COL32(220, 220, 220, 255);
const ImU32 HIGHLIGHT_COLOR = IM_COL32(255, 200, 40, 255);

ImU32 with_alpha(ImU32 color, int alpha) {
    return (color & ~IM_COL32_A_MASK) | (ImU32(alpha) << IM_COL32_A_SHIFT);
}

// --- state -----------------------------------------------------------------------------------

enum class Kind { None, TranslateAxis, TranslatePlane, RotateAxis, RotateScreen, ScaleAxis, ScaleUniform };

// `axis`: the arm, the plane's normal or the ring's axis.
struct Handle {
    Kind kind = Kind::None;
    int axis = 0;
    bool operator==(const Handle& o) const { return kind == o.kind && axis == o.axis; }
};

struct Drag {
    Handle handle;
    // The matrix whose gizmo is dragged; other gizmos of the frame only draw.
    const float* owner = nullptr;
    ImGuiID id = 0;
    mat4 start_model;
    vec3 origin;
    // Unit: the arm, the rotation axis or the plane's normal.
    vec3 axis;
    vec3 frame[3];
    vec3 plane_normal;
    vec3 start_point;
    // Rotation: the last hit direction and the turn summed over the frames
    // (radians), so that a drag past half a turn keeps counting.
    vec3 last_direction;
    double angle = 0.0;
    float start_mouse_x = 0.0f;
    float radius = 1.0f;
};

struct State {
    ImDrawList* list = nullptr;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool enabled = true;
    bool over = false;
    int over_frame = -1;
    bool active = false;
    Drag drag;
};

State& state() {
    static State s;
    return s;
}

// A drag counts while Dear ImGui still holds its id: it lets the id go when
// the gizmo is no longer shown, or another context replaced its own.
bool drag_alive() {
    const State& s = state();
    return s.active && ImGui::GetCurrentContext() != nullptr && GImGui->ActiveId == s.drag.id;
}

void drag_end() {
    State& s = state();
    if (s.active && ImGui::GetCurrentContext() != nullptr && GImGui->ActiveId == s.drag.id)
        ImGui::ClearActiveID();
    s.active = false;
    s.drag = Drag();
}

// --- the gizmo in the rect -------------------------------------------------------------------

struct View {
    mat4 view_proj, inverse_view_proj, camera;
    bool orthographic = false;
    ImVec2 rect_min, rect_size;
};

struct Gizmo {
    vec3 origin;
    vec3 axes[3];
    // World length of an arm and its length on screen.
    float length = 1.0f;
    float radius = 1.0f;
    ImVec2 centre;
    float depth = 0.0f;
};

bool project(const View& v, const vec3& p, ImVec2& out, float* depth = nullptr) {
    float c[4];
    transform(v.view_proj, p, 1.0f, c);
    if (!(c[3] > 1e-7f)) return false;
    const float nx = c[0] / c[3], ny = c[1] / c[3];
    out = ImVec2(v.rect_min.x + (nx * 0.5f + 0.5f) * v.rect_size.x,
                 v.rect_min.y + (0.5f - ny * 0.5f) * v.rect_size.y);
    if (depth != nullptr) *depth = c[2] / c[3];
    return std::isfinite(out.x) && std::isfinite(out.y);
}

bool unproject(const View& v, ImVec2 screen, float depth, vec3& out) {
    const float nx = (screen.x - v.rect_min.x) / v.rect_size.x * 2.0f - 1.0f;
    const float ny = 1.0f - (screen.y - v.rect_min.y) / v.rect_size.y * 2.0f;
    float c[4];
    transform(v.inverse_view_proj, vec3(nx, ny, depth), 1.0f, c);
    if (std::fabs(c[3]) < 1e-12f) return false;
    out = vec3(c[0] / c[3], c[1] / c[3], c[2] / c[3]);
    return all_finite(&out.x, 3);
}

// The mouse ray at the gizmo's depth: a point and a direction.
bool mouse_ray(const View& v, const Gizmo& g, ImVec2 mouse, vec3& from, vec3& direction) {
    vec3 at;
    if (!unproject(v, mouse, g.depth, at)) return false;
    if (v.orthographic) {
        vec3 far_point;
        if (!unproject(v, mouse, g.depth + 0.5f, far_point)) return false;
        from = at, direction = far_point - at;
    } else {
        from = column(v.camera, 3), direction = at - from;
    }
    return direction.dot(direction) > 0.0f;
}

// From the point towards the viewer.
vec3 toward_viewer(const View& v, const vec3& p) {
    return v.orthographic ? unit(column(v.camera, 2)) : unit(column(v.camera, 3) - p);
}

bool ray_plane(const vec3& from, const vec3& direction, const vec3& point, const vec3& normal, vec3& hit) {
    const float d = normal.dot(direction);
    if (std::fabs(d) < 1e-6f * direction.length()) return false;
    const float t = normal.dot(point - from) / d;
    hit = from + direction * t;
    return all_finite(&hit.x, 3);
}

bool view_make(const float* view, const float* projection, View& out) {
    const mat4 v(view), p(projection);
    if (!all_finite(view, 16) || !all_finite(projection, 16)) return false;
    mat4 camera, inverse_projection;
    if (!v.inverse_checked(camera) || !p.inverse_checked(inverse_projection)) return false;
    out.view_proj = p * v;
    if (!out.view_proj.inverse_checked(out.inverse_view_proj)) return false;
    out.camera = camera;
    out.orthographic = p.m[3] == 0.0f && p.m[7] == 0.0f && p.m[11] == 0.0f && p.m[15] != 0.0f;
    const State& s = state();
    const bool whole = !(s.width > 0.0f && s.height > 0.0f) || !std::isfinite(s.x + s.y + s.width + s.height);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    out.rect_min = whole ? ImVec2(0.0f, 0.0f) : ImVec2(s.x, s.y);
    out.rect_size = whole ? display : ImVec2(s.width, s.height);
    return out.rect_size.x > 0.0f && out.rect_size.y > 0.0f;
}

// Scaling always follows the model's own axes; the other operations follow
// the mode.
bool gizmo_make(const View& v, const mat4& model, MODE mode, bool scaling, Gizmo& g) {
    g.origin = column(model, 3);
    for (int i = 0; i < 3; ++i) {
        const vec3 local = unit(column(model, i));
        g.axes[i] = (mode == LOCAL || scaling) ? local : vec3(i == 0, i == 1, i == 2);
        if (g.axes[i].dot(g.axes[i]) == 0.0f) return false;
    }
    if (!project(v, g.origin, g.centre, &g.depth)) return false;
    // Screen distance is linear in a sideways offset at the origin's depth,
    // so one step along the camera's right axis gives the scale.
    ImVec2 side;
    if (!project(v, g.origin + unit(column(v.camera, 0)), side)) return false;
    const float pixels = std::hypot(side.x - g.centre.x, side.y - g.centre.y);
    g.radius = RADIUS_SHARE * ImMin(v.rect_size.x, v.rect_size.y);
    if (!(pixels > 0.0f) || !std::isfinite(pixels)) return false;
    g.length = g.radius / pixels;
    return true;
}

// --- handle shapes ---------------------------------------------------------------------------

struct Segment {
    ImVec2 a, b;
    bool visible = false;
};

Segment arm(const View& v, const Gizmo& g, int i, float start) {
    Segment s;
    if (!project(v, g.origin + g.axes[i] * (g.length * start), s.a)) return s;
    if (!project(v, g.origin + g.axes[i] * g.length, s.b)) return s;
    // An arm pointing at the viewer shrinks to a dot and cannot be aimed at.
    s.visible = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y) > 0.2f * g.radius;
    return s;
}

struct Quad {
    ImVec2 p[4];
    bool visible = false;
};

Quad plane_quad(const View& v, const Gizmo& g, int normal) {
    const vec3 u = g.axes[(normal + 1) % 3] * g.length, w = g.axes[(normal + 2) % 3] * g.length;
    const float corners[4][2] = {
        {PLANE_NEAR, PLANE_NEAR}, {PLANE_FAR, PLANE_NEAR}, {PLANE_FAR, PLANE_FAR}, {PLANE_NEAR, PLANE_FAR}};
    Quad q;
    for (int k = 0; k < 4; ++k)
        if (!project(v, g.origin + u * corners[k][0] + w * corners[k][1], q.p[k])) return q;
    float area = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const ImVec2 a = q.p[k], b = q.p[(k + 1) % 4];
        area += a.x * b.y - b.x * a.y;
    }
    // Seen edge-on a plane gives no second direction to drag along.
    const float full = (PLANE_FAR - PLANE_NEAR) * (PLANE_FAR - PLANE_NEAR) * g.radius * g.radius;
    q.visible = std::fabs(area) * 0.5f > 0.15f * full;
    return q;
}

struct Ring {
    ImVec2 p[RING_SEGMENTS];
    bool visible = false;
};

Ring axis_ring(const View& v, const Gizmo& g, int i) {
    const vec3 u = g.axes[(i + 1) % 3] * g.length, w = g.axes[(i + 2) % 3] * g.length;
    Ring r;
    for (int k = 0; k < RING_SEGMENTS; ++k) {
        const float t = 2.0f * IM_PI * float(k) / RING_SEGMENTS;
        if (!project(v, g.origin + u * std::cos(t) + w * std::sin(t), r.p[k])) return r;
    }
    r.visible = true;
    return r;
}

float segment_distance(ImVec2 p, ImVec2 a, ImVec2 b) {
    const ImVec2 ab(b.x - a.x, b.y - a.y), ap(p.x - a.x, p.y - a.y);
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    const float t = len2 > 0.0f ? ImClamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(p.x - (a.x + ab.x * t), p.y - (a.y + ab.y * t));
}

float ring_distance(ImVec2 p, const Ring& r) {
    float best = FLT_MAX;
    for (int k = 0; k < RING_SEGMENTS; ++k)
        best = ImMin(best, segment_distance(p, r.p[k], r.p[(k + 1) % RING_SEGMENTS]));
    return best;
}

bool inside(ImVec2 p, const Quad& q) {
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
        const ImVec2 a = q.p[k], b = q.p[(k + 1) % 4];
        const float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const int s = c > 0.0f ? 1 : (c < 0.0f ? -1 : 0);
        if (s != 0 && sign != 0 && s != sign) return false;
        if (s != 0) sign = s;
    }
    // All edges at 0 (or NaN): no area to be inside of.
    return sign != 0;
}

// --- the handles of one gizmo ----------------------------------------------------------------

struct Shapes {
    Segment arms[3];
    Quad planes[3];
    Ring rings[3];
    bool translate[3] = {}, rotate[3] = {}, scale[3] = {};
    bool screen_ring = false, uniform = false;
};

Shapes shapes_make(const View& v, const Gizmo& g, int operation) {
    Shapes s;
    for (int i = 0; i < 3; ++i) {
        s.translate[i] = (operation & (TRANSLATE_X << i)) != 0;
        s.rotate[i] = (operation & (ROTATE_X << i)) != 0;
        s.scale[i] = (operation & (SCALE_X << i)) != 0;
        if (s.translate[i] || s.scale[i]) s.arms[i] = arm(v, g, i, s.translate[i] ? ARROW_START : 0.0f);
        if (s.rotate[i]) s.rings[i] = axis_ring(v, g, i);
    }
    for (int n = 0; n < 3; ++n)
        if (s.translate[(n + 1) % 3] && s.translate[(n + 2) % 3]) s.planes[n] = plane_quad(v, g, n);
    s.screen_ring = (operation & ROTATE_SCREEN) != 0;
    s.uniform = (operation & SCALE) != 0;
    return s;
}

// The handle under the mouse: areas first, then the nearest line.
Handle hovered(const Shapes& s, const Gizmo& g, ImVec2 mouse) {
    if (s.uniform && std::hypot(mouse.x - g.centre.x, mouse.y - g.centre.y) <= CENTRE_RADIUS + 2.0f)
        return {Kind::ScaleUniform, 0};
    for (int n = 0; n < 3; ++n)
        if (s.planes[n].visible && inside(mouse, s.planes[n])) return {Kind::TranslatePlane, n};
    Handle best;
    float best_distance = HIT_DISTANCE;
    const auto offer = [&](Handle h, float d) {
        if (d <= best_distance) best = h, best_distance = d;
    };
    for (int i = 0; i < 3; ++i) {
        if (s.arms[i].visible) {
            const float d = segment_distance(mouse, s.arms[i].a, s.arms[i].b);
            offer({s.translate[i] ? Kind::TranslateAxis : Kind::ScaleAxis, i}, d);
        }
        if (s.rotate[i] && s.rings[i].visible) offer({Kind::RotateAxis, i}, ring_distance(mouse, s.rings[i]));
    }
    if (s.screen_ring) {
        const float d = std::hypot(mouse.x - g.centre.x, mouse.y - g.centre.y);
        offer({Kind::RotateScreen, 0}, std::fabs(d - SCREEN_RING * g.radius));
    }
    return best;
}

void draw(ImDrawList* list, const Shapes& s, const Gizmo& g, Handle lit) {
    const auto color = [&](Handle h, ImU32 base) { return h == lit ? HIGHLIGHT_COLOR : base; };
    for (int i = 0; i < 3; ++i)
        if (s.rotate[i] && s.rings[i].visible) {
            const Handle h{Kind::RotateAxis, i};
            list->AddPolyline(s.rings[i].p, RING_SEGMENTS, color(h, AXIS_COLORS[i]), ImDrawFlags_Closed,
                              h == lit ? LINE_THICKNESS + 1.0f : LINE_THICKNESS - 0.5f);
        }
    if (s.screen_ring)
        list->AddCircle(g.centre, SCREEN_RING * g.radius, color({Kind::RotateScreen, 0}, SCREEN_COLOR),
                        RING_SEGMENTS, LINE_THICKNESS - 0.5f);
    for (int n = 0; n < 3; ++n)
        if (s.planes[n].visible) {
            const ImU32 c = color({Kind::TranslatePlane, n}, AXIS_COLORS[n]);
            list->AddConvexPolyFilled(s.planes[n].p, 4, with_alpha(c, 110));
            list->AddPolyline(s.planes[n].p, 4, c, ImDrawFlags_Closed, 1.0f);
        }
    for (int i = 0; i < 3; ++i) {
        const Segment& a = s.arms[i];
        if (!a.visible) continue;
        const bool arrow = s.translate[i];
        const ImU32 c = color({arrow ? Kind::TranslateAxis : Kind::ScaleAxis, i}, AXIS_COLORS[i]);
        list->AddLine(a.a, a.b, c, LINE_THICKNESS);
        if (!arrow) {
            list->AddRectFilled(ImVec2(a.b.x - BOX_HALF, a.b.y - BOX_HALF),
                                ImVec2(a.b.x + BOX_HALF, a.b.y + BOX_HALF), c);
            continue;
        }
        const float len = std::hypot(a.b.x - a.a.x, a.b.y - a.a.y);
        const ImVec2 d((a.b.x - a.a.x) / len, (a.b.y - a.a.y) / len);
        const ImVec2 base(a.b.x - d.x * HEAD_LENGTH, a.b.y - d.y * HEAD_LENGTH);
        list->AddTriangleFilled(a.b, ImVec2(base.x - d.y * HEAD_HALF_WIDTH, base.y + d.x * HEAD_HALF_WIDTH),
                                ImVec2(base.x + d.y * HEAD_HALF_WIDTH, base.y - d.x * HEAD_HALF_WIDTH), c);
    }
    if (s.uniform)
        list->AddCircleFilled(g.centre, CENTRE_RADIUS, color({Kind::ScaleUniform, 0}, SCREEN_COLOR));
}

// --- dragging --------------------------------------------------------------------------------

float snapped(float value, const float* snap, int index) {
    if (snap == nullptr) return value;
    const float step = snap[index];
    if (!(step > 0.0f) || !std::isfinite(step)) return value;
    return std::round(value / step) * step;
}

// The plane the mouse ray meets while dragging: the handle's own plane, or,
// along an arm, the plane holding the arm that faces the viewer most.
vec3 drag_plane_normal(const View& v, const Gizmo& g, Handle h, const vec3& axis) {
    if (h.kind != Kind::TranslateAxis && h.kind != Kind::ScaleAxis) return axis;
    const vec3 w = toward_viewer(v, g.origin);
    return unit(w - axis * w.dot(axis));
}

bool drag_start(const View& v, const Gizmo& g, Handle h, const float* matrix, ImGuiID id) {
    Drag d;
    d.handle = h, d.owner = matrix, d.id = id, d.start_model = mat4(matrix), d.origin = g.origin;
    d.radius = g.radius;
    for (int i = 0; i < 3; ++i)
        d.frame[i] = g.axes[i];
    d.axis = h.kind == Kind::RotateScreen ? toward_viewer(v, g.origin) : g.axes[h.axis];
    d.plane_normal = drag_plane_normal(v, g, h, d.axis);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    d.start_mouse_x = mouse.x;
    vec3 from, direction;
    if (h.kind != Kind::ScaleUniform) {
        if (d.plane_normal.dot(d.plane_normal) == 0.0f || !mouse_ray(v, g, mouse, from, direction) ||
            !ray_plane(from, direction, g.origin, d.plane_normal, d.start_point))
            return false;
        d.last_direction = d.start_point - g.origin;
    }
    State& s = state();
    s.drag = d;
    s.active = true;
    ImGui::SetActiveID(id, ImGui::GetCurrentWindow());
    return true;
}

void translated(const Drag& d, const vec3& delta, const float* snap, mat4& out) {
    vec3 move;
    if (d.handle.kind == Kind::TranslateAxis) {
        move = d.axis * snapped(delta.dot(d.axis), snap, d.handle.axis);
    } else {
        for (int k = 1; k <= 2; ++k) {
            const int i = (d.handle.axis + k) % 3;
            move = move + d.frame[i] * snapped(delta.dot(d.frame[i]), snap, i);
        }
    }
    out = d.start_model;
    column_set(out, 3, column(out, 3) + move);
}

void rotated(Drag& d, const vec3& hit, const float* snap, mat4& out) {
    const vec3 now = hit - d.origin;
    const vec3 last = d.last_direction;
    if (now.dot(now) > 0.0f && last.dot(last) > 0.0f) {
        d.angle += std::atan2(double(last.cross(now).dot(d.axis)), double(last.dot(now)));
        d.last_direction = now;
    }
    const float degrees = snapped(float(d.angle * 180.0 / PI), snap, 0);
    qvk::vec4 axis(d.axis.x, d.axis.y, d.axis.z, 0.0f);
    mat4 turn;
    turn.init_rotate_axis(degrees, axis);
    out = turn * d.start_model;
    column_set(out, 3, column(d.start_model, 3));
}

void scaled(const Drag& d, float factor, const float* snap, mat4& out) {
    const float f = ImMax(snapped(factor, snap, 0), MIN_SCALE);
    out = d.start_model;
    for (int i = 0; i < 3; ++i)
        if (d.handle.kind == Kind::ScaleUniform || i == d.handle.axis) column_set(out, i, column(out, i) * f);
}

// The model the drag gives at this frame's mouse; false when the ray misses
// the drag plane (seen edge-on), leaving the matrix as it is.
bool drag_update(const View& v, const Gizmo& g, const float* snap, mat4& out) {
    Drag& d = state().drag;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (d.handle.kind == Kind::ScaleUniform) {
        scaled(d, 1.0f + (mouse.x - d.start_mouse_x) / d.radius, snap, out);
        return true;
    }
    vec3 from, direction, hit;
    if (!mouse_ray(v, g, mouse, from, direction) ||
        !ray_plane(from, direction, d.origin, d.plane_normal, hit))
        return false;
    switch (d.handle.kind) {
    case Kind::TranslateAxis:
    case Kind::TranslatePlane:
        translated(d, hit - d.start_point, snap, out);
        return true;
    case Kind::RotateAxis:
    case Kind::RotateScreen:
        rotated(d, hit, snap, out);
        return true;
    case Kind::ScaleAxis: {
        const float start = (d.start_point - d.origin).dot(d.axis);
        const float factor = std::fabs(start) > 1e-12f ? (hit - d.origin).dot(d.axis) / start : 1.0f;
        scaled(d, factor, snap, out);
        return true;
    }
    default:
        return false;
    }
}

// One frame of the drag of `matrix`'s gizmo: ended when the button is up,
// else the matrix follows the mouse and g the matrix. False when the gizmo
// can no longer be placed (nothing to draw).
bool drag_step(const View& v, MODE mode, bool scaling, const float* snap, float* matrix, Gizmo& g,
               bool& changed) {
    State& s = state();
    if (!s.enabled || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        drag_end();
        return true;
    }
    ImGui::KeepAliveID(s.drag.id);
    mat4 out;
    if (!drag_update(v, g, snap, out) || !all_finite(out.m, 16) || out == mat4(matrix)) return true;
    out.to_float_array(matrix);
    changed = true;
    return gizmo_make(v, out, mode, scaling, g);
}

// --- where the gizmo draws -------------------------------------------------------------------

// The list set for this context, or the current window's: a list of an
// earlier context (the record outlives it) is never touched.
ImDrawList* list_current(ImGuiWindow** owner) {
    ImGuiContext& g = *GImGui;
    ImDrawList* list = state().list;
    *owner = nullptr;
    if (list != nullptr && (list == ImGui::GetBackgroundDrawList() || list == ImGui::GetForegroundDrawList()))
        return list;
    for (ImGuiWindow* w : g.Windows)
        if (list != nullptr && w->DrawList == list) {
            *owner = w;
            return list;
        }
    *owner = g.CurrentWindow;
    return g.CurrentWindow->DrawList;
}

// The mouse reaches the gizmo only through the window that shows it (none
// for the background list) and while no other item holds it.
bool mouse_reaches(ImDrawList* list, ImGuiWindow* owner) {
    ImGuiContext& g = *GImGui;
    if (g.ActiveId != 0) return false;
    if (list == ImGui::GetForegroundDrawList()) return true;
    if (owner == nullptr) return g.HoveredWindow == nullptr;
    return g.HoveredWindow == owner;
}

bool in_frame() {
    return ImGui::GetCurrentContext() != nullptr && GImGui->WithinFrameScope &&
           GImGui->CurrentWindow != nullptr;
}

} // namespace

void BeginFrame() {
    if (!in_frame()) return;
    State& s = state();
    s.list = ImGui::GetBackgroundDrawList();
    s.over = false;
    if (s.active && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) drag_end();
}

void SetRect(float x, float y, float width, float height) {
    State& s = state();
    s.x = x, s.y = y, s.width = width, s.height = height;
}

void SetDrawlist(ImDrawList* drawlist) {
    if (!in_frame()) return;
    state().list = drawlist != nullptr ? drawlist : ImGui::GetWindowDrawList();
}

void Enable(bool enable) {
    State& s = state();
    s.enabled = enable;
    if (!enable && s.active) drag_end();
}

bool IsOver() {
    return state().over || drag_alive();
}

bool IsUsing() {
    return drag_alive();
}

bool Manipulate(const float* view, const float* projection, OPERATION operation, MODE mode, float* matrix,
                float* /*deltaMatrix*/, const float* snap, const float* /*localBounds*/,
                const float* /*boundsSnap*/) {
    if (view == nullptr || projection == nullptr || matrix == nullptr || !in_frame()) return false;
    State& s = state();
    if (s.over_frame != ImGui::GetFrameCount()) s.over = false, s.over_frame = ImGui::GetFrameCount();
    if (s.active && !drag_alive()) drag_end();
    const mat4 model(matrix);
    mat4 model_inverse;
    View v;
    if (!view_make(view, projection, v) || !model.inverse_checked(model_inverse)) return false;
    const bool mine = s.active && s.drag.owner == matrix;
    const Handle held = mine ? s.drag.handle : Handle();
    const bool scaling = mine ? (held.kind == Kind::ScaleAxis || held.kind == Kind::ScaleUniform)
                              : (operation & SCALE) != 0 && (operation & (TRANSLATE | ROTATE)) == 0;
    Gizmo g;
    if (!gizmo_make(v, model, mode, scaling, g)) return false;

    bool changed = false;
    if (mine && !drag_step(v, mode, scaling, snap, matrix, g, changed)) return changed;
    ImGuiWindow* owner = nullptr;
    ImDrawList* list = list_current(&owner);
    const Shapes shapes = shapes_make(v, g, operation);
    Handle lit = s.active ? held : Handle();
    if (!s.active && s.enabled && ImGui::IsMousePosValid() && mouse_reaches(list, owner)) {
        lit = hovered(shapes, g, ImGui::GetIO().MousePos);
        if (lit.kind != Kind::None) {
            s.over = true;
            const ImGuiID id = ImHashData(&matrix, sizeof matrix, ImHashStr("ImGuizmo"));
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) drag_start(v, g, lit, matrix, id != 0 ? id : 1);
        }
    }
    draw(list, shapes, g, lit);
    return changed;
}

} // namespace ImGuizmo
