// The knob and toggle wrappers: the checks that keep a host's numbers from
// the drawing (and the knob's format from printf), then one call each.
#include "qvk/gui/imgui_knob_toggle.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/support/imgui_knobs/imgui_knobs.h"
#include "qvk/support/imgui_toggle/imgui_toggle.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace qvk::imgui {

namespace {

// Stands in both for a null format and for one that float_format_usable refuses.
constexpr const char* KNOB_FORMAT = "%.3f";

// Zero passes, so a caller can ask for the default size. The test is written as a negated range
// because NaN fails both comparisons and is refused with the rest.
bool sizes_usable(const char* operation, std::initializer_list<float> sizes) {
    for (float s : sizes)
        if (!(s >= 0.0f && s <= ImGuiKnobs::KnobMaxSize)) {
            detail::warn(operation, "a size is not finite, negative or above 65536 pixels");
            return false;
        }
    return true;
}

bool finite(const char* operation, std::initializer_list<float> values) {
    if (std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); })) return true;
    detail::warn(operation, "a value is not finite");
    return false;
}

bool range_usable(const char* operation, float minimum, float maximum) {
    // NaN fails the first comparison. The difference is tested too because two finite ends can
    // overflow: -3e38 and 3e38 lie 6e38 apart, which a float holds as infinity.
    if (minimum < maximum && std::isfinite(maximum - minimum)) return true;
    detail::warn(operation, "the range is empty, reversed or not finite");
    return false;
}

// Equal ratios need both ends on one side of 0.
int logarithmic_usable(const char* operation, int flags, float minimum, float maximum) {
    // A range of 0..100 loses the flag because its minimum is not above 0, while 1..100 and
    // -10..-1 keep it.
    if ((flags & ImGuiKnobFlags_Logarithmic) == 0 || minimum > 0.0f || maximum < 0.0f) return flags;
    detail::warn(operation, "a logarithmic range may not reach 0: linear instead");
    return flags & ~ImGuiKnobFlags_Logarithmic;
}

} // namespace

bool knob(const char* label, float* value, float minimum, float maximum, float speed, const char* format,
          int variant, float size, int flags, int steps) {
    constexpr const char* operation = "knob";
    // The checks run left to right and stop at the first refusal, so value is known to be non-null
    // before the knob gets it.
    if (detail::frame_window(operation) == nullptr || !detail::required(operation, label, "label") ||
        !detail::required(operation, value, "value") || !finite(operation, {minimum, maximum, speed}) ||
        !range_usable(operation, minimum, maximum) || !sizes_usable(operation, {size}))
        return false;
    if (!detail::float_format_usable(operation, format)) format = KNOB_FORMAT;
    // Covers a null that passes the check above, so the knob gets a real format string either way.
    if (format == nullptr) format = KNOB_FORMAT;
    // Only logs; steps goes on to the knob unchanged.
    if (steps > ImGuiKnobs::KnobMaxSteps) detail::warn(operation, "steps above 256 are drawn as 256");
    // Negative flags become 0 first, since -1 has every bit set and would switch on all options,
    // logarithmic included.
    flags = logarithmic_usable(operation, flags <= 0 ? 0 : flags, minimum, maximum);
    return ImGuiKnobs::Knob(label, value, minimum, maximum, speed, format, variant < 0 ? 1 : variant, size,
                            flags, steps, -1.0f, -1.0f);
}

bool toggle(const char* label, bool* value, float width, float height, int flags, float animation_duration,
            float frame_rounding, float knob_rounding) {
    constexpr const char* operation = "toggle";
    ImGuiWindow* window = detail::frame_window(operation);
    // The null checks on window and label come before item_id_usable, which receives both.
    if (window == nullptr || !detail::required(operation, label, "label") ||
        !detail::item_id_usable(operation, window, label) || !detail::required(operation, value, "value") ||
        !sizes_usable(operation, {width, height}) ||
        !finite(operation, {animation_duration, frame_rounding, knob_rounding}))
        return false;
    return ImGui::Toggle(label, value, flags <= 0 ? 0 : flags, animation_duration, frame_rounding,
                         knob_rounding, ImVec2(width, height));
}

} // namespace qvk::imgui
