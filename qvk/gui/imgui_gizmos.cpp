// The three gizmos' wrappers: each checks the binding's state (Dear ImGui
// asserts outside a frame or window) and calls one gizmo operation. The axis
// gizmo's placement and the orientation quaternion are the binding's own,
// for the whole process.
#include "qvk/gui/imgui_gizmos.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/math/quat.h"
#include "qvk/support/imguizmo/imguizmo.h"
#include "qvk/support/imguizmo_quat/imguizmo_quat.h"
#include "qvk/support/imoguizmo/imoguizmo.h"

#include <cmath>
#include <cstring>

namespace qvk::imgui {

namespace {

// Host texts are compared on their first 16 characters at most.
constexpr std::size_t KEYWORD_LENGTH = 16;

// The keywords in use are shorter than 16 characters, so their terminator is compared too and the
// match is exact: "world" matches, "worlds" and "World" do not.
bool keyword_is(const char* text, const char* keyword) {
    return text != nullptr && std::strncmp(text, keyword, KEYWORD_LENGTH) == 0;
}

ImGuizmo::OPERATION operation_from(const char* text) {
    if (keyword_is(text, "translate")) return ImGuizmo::TRANSLATE;
    if (keyword_is(text, "scale")) return ImGuizmo::SCALE;
    return ImGuizmo::ROTATE;
}

ImGuizmo::MODE mode_from(const char* text) {
    return keyword_is(text, "world") ? ImGuizmo::WORLD : ImGuizmo::LOCAL;
}

// False as soon as one value is NaN or infinite.
bool finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The values here are what im0guizmo_draw uses until im0guizmo_set_rect is called.
struct AxisGizmoPlacement {
    float x = 0.0f, y = 0.0f, size = 100.0f;
};

AxisGizmoPlacement& axis_gizmo_placement() {
    static AxisGizmoPlacement placement;
    return placement;
}

// One quaternion shared by every label. imguizmoquat_gizmo3d_v1 loads it from its argument on each
// call, so the host has to keep the result and pass it back in the next frame.
quat& orientation() {
    static quat q;
    return q;
}

// Column-major rotation matrix of q, taken as a unit quaternion.
void rotation_matrix(const quat& q, float* m) {
    // Each group of four values is a column, not a row. For a quarter turn about z, q is about (0,
    // 0, 0.707, 0.707): the first column becomes 1 - 2 * 0.5 = 0, then 2 * 0.5 = 1, then 0, so the
    // x axis lands on y.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float values[16] = {1 - 2 * (y * y + z * z),
                              2 * (x * y + w * z),
                              2 * (x * z - w * y),
                              0,
                              2 * (x * y - w * z),
                              1 - 2 * (x * x + z * z),
                              2 * (y * z + w * x),
                              0,
                              2 * (x * z + w * y),
                              2 * (y * z - w * x),
                              1 - 2 * (x * x + y * y),
                              0,
                              0,
                              0,
                              0,
                              1};
    std::memcpy(m, values, sizeof values);
}

} // namespace

// --- transform gizmo -----------------------------------------------------------------------

void gizmo_begin_frame() {
    if (detail::check_frame("gizmo_begin_frame")) ImGuizmo::BeginFrame();
}

void gizmo_set_rect(float x, float y, float width, float height) {
    if (detail::check_context("gizmo_set_rect")) ImGuizmo::SetRect(x, y, width, height);
}

void gizmo_set_draw_list() {
    // Null makes ImGuizmo take the current window's draw list, which is why a window is checked
    // for and not just a frame.
    if (detail::check_window("gizmo_set_draw_list")) ImGuizmo::SetDrawlist(nullptr);
}

void gizmo_enable(bool enabled) {
    if (detail::check_context("gizmo_enable")) ImGuizmo::Enable(enabled);
}

bool gizmo_is_over() {
    // Without a context the second half is not evaluated and the answer is false.
    return detail::check_context("gizmo_is_over") && ImGuizmo::IsOver();
}

bool gizmo_is_using() {
    return detail::check_context("gizmo_is_using") && ImGuizmo::IsUsing();
}

bool gizmo_manipulate(const float* view, const float* projection, const char* operation, const char* mode,
                      float* matrix, const float* snap) {
    constexpr const char* OP = "gizmo_manipulate";
    // The checks stop at the first failure, so ImGuizmo is reached only with a frame and all three
    // matrices present. Snap is not checked, since null means no snapping.
    if (!detail::check_frame(OP) || !detail::required(OP, view, "view matrix") ||
        !detail::required(OP, projection, "projection matrix") ||
        !detail::required(OP, matrix, "model matrix"))
        return false;
    // The model matrix is edited in place. The null arguments leave out the delta matrix and the
    // bounds editing with its own snap.
    return ImGuizmo::Manipulate(view, projection, operation_from(operation), mode_from(mode), matrix, nullptr,
                                snap, nullptr, nullptr);
}

bool gizmo_decompose_matrix_to_components(const float* matrix, float* translation, float* rotation,
                                          float* scale) {
    // Plain arithmetic on the caller's arrays, so no context or frame is asked for. The finite
    // test comes first because one NaN or infinity would spread into the components.
    if (matrix == nullptr || !finite(matrix, 16)) return false;
    ImGuizmo::DecomposeMatrixToComponents(matrix, translation, rotation, scale);
    return true;
}

bool gizmo_recompose_matrix_from_components(float* matrix, const float* translation, const float* rotation,
                                            const float* scale) {
    // Everything is checked before the one call that writes, so on false the caller's matrix keeps
    // its old contents.
    if (matrix == nullptr || translation == nullptr || rotation == nullptr || scale == nullptr) return false;
    if (!finite(translation, 3) || !finite(rotation, 3) || !finite(scale, 3)) return false;
    ImGuizmo::RecomposeMatrixFromComponents(translation, rotation, scale, matrix);
    return true;
}

// --- axis gizmo ----------------------------------------------------------------------------

void im0guizmo_set_rect(float x, float y, float size) {
    // Only stores the values, so it works before the binding starts. They take effect at the next
    // im0guizmo_draw.
    axis_gizmo_placement() = AxisGizmoPlacement{x, y, size};
}

bool im0guizmo_draw(float* view, const float* projection, float pivot_distance) {
    constexpr const char* OP = "im0guizmo_draw";
    if (detail::frame_window(OP) == nullptr || !detail::required(OP, view, "view matrix") ||
        !detail::required(OP, projection, "projection matrix"))
        return false;
    // The stored placement is handed over before every draw, so the position comes from this
    // binding and not from what ImOGuizmo last held.
    const AxisGizmoPlacement& p = axis_gizmo_placement();
    ImOGuizmo::SetRect(p.x, p.y, p.size);
    return ImOGuizmo::DrawGizmo(view, projection, pivot_distance);
}

// --- orientation gizmo ---------------------------------------------------------------------

bool imguizmoquat_gizmo3d_v1(const char* label, const float* q, float size, int mode, float* out_quat,
                             float* out_matrix) {
    constexpr const char* OP = "imguizmoquat_gizmo3d_v1";
    ImGuiWindow* window = detail::frame_window(OP);
    if (window == nullptr || !detail::required(OP, label, "label") ||
        !detail::required(OP, q, "quaternion") || !detail::item_id_usable(OP, window, label))
        return false;
    // A quaternion that cannot be shown is not taken: its outputs would be NaN.
    if (!finite(q, 4) || q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] == 0.0f) return false;
    quat& current = orientation();
    current.set(q);
    // Only exactly -1 asks for the automatic size. With Dear ImGui's default style and 13 pixel
    // font, a frame with spacing is 13 + 2 * 3 + 4 = 23 high, giving 4 * 23 - 2 * 4 = 84.
    if (size == -1.0f)
        size = 4.0f * ImGui::GetFrameHeightWithSpacing() - 2.0f * ImGui::GetStyle().ItemSpacing.y;
    // The gizmo turns the shared quaternion in place, so the outputs below are taken after the
    // call. They are written whether or not a drag changed it, so an unchanged frame hands back
    // the orientation it was given.
    const bool changed = ImGui::gizmo3D(label, current, size, mode);
    if (out_quat != nullptr)
        out_quat[0] = current.x, out_quat[1] = current.y, out_quat[2] = current.z, out_quat[3] = current.w;
    if (out_matrix != nullptr) rotation_matrix(current, out_matrix);
    return changed;
}

} // namespace qvk::imgui
