// Buttons, check boxes, selectables, sliders, inputs, colour editors and the
// progress bar. Each forwards to one Dear ImGui widget after the checks that
// keep its assertions away: flags it reserves, ranges its slider arithmetic
// cannot hold, buffers without their terminating zero, formats that would
// read arguments that are not there.
#include "qvk/gui/imgui_widgets_controls.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"

#include <cfloat>
#include <climits>
#include <cstring>

namespace qvk::imgui {

namespace {

// Stands in where a caller gives no format to the inputs, and is fixed for the vertical float
// slider: 1.5 is shown as 1.500.
constexpr const char* DEFAULT_FLOAT_FORMAT = "%.3f";
// Counts the terminating zero, so the text holds at most 255 bytes.
constexpr int TEXT256_SIZE = 256;

// The current window, when the item's label can be its id there.
ImGuiWindow* item_window(const char* operation, const char* label) {
    ImGuiWindow* window = detail::frame_window(operation);
    if (window == nullptr || !detail::required(operation, label, "label") ||
        !detail::item_id_usable(operation, window, label))
        return nullptr;
    return window;
}

bool slider_flags_usable(const char* operation, int flags) {
    // 1 is let through: Dear ImGui reads it as the old power 1.0.
    if (flags == 1 || (flags & ImGuiSliderFlags_InvalidMask_) == 0) return true;
    detail::warn(operation, "slider flags use bits Dear ImGui reserves");
    return false;
}

// Slider arithmetic works on half the type's range.
bool slider_range_usable(const char* operation, int minimum, int maximum) {
    // The limits are -1073741824 and 1073741823, so that maximum minus minimum still fits an int.
    // A slider from 0 to 2000000000 is refused.
    if (minimum >= INT_MIN / 2 && maximum <= INT_MAX / 2) return true;
    detail::warn(operation, "integer sliders span at most half the int range each way");
    return false;
}

bool slider_range_usable(const char* operation, float minimum, float maximum) {
    // A NaN bound makes its comparison false and is therefore refused as well, as is a minimum of
    // minus infinity or a maximum of plus infinity.
    if (minimum >= -FLT_MAX / 2.0f && maximum <= FLT_MAX / 2.0f) return true;
    detail::warn(operation, "float sliders span at most half the float range each way");
    return false;
}

// Only an exact 0 asks for a logarithmic slider; powers of 1.0 and 2.0 alike give a linear one.
int power_flags(float power) {
    return power == 0.0f ? ImGuiSliderFlags_Logarithmic : 0;
}

// T selects the int or the float overload of slider_range_usable, so both bounds must have the
// same type. Callers whose format is fixed pass null for it.
template <typename T>
bool slider_usable(const char* operation, const char* label, T minimum, T maximum, int flags,
                   const char* format) {
    return item_window(operation, label) && slider_flags_usable(operation, flags) &&
           slider_range_usable(operation, minimum, maximum) && detail::float_format_usable(operation, format);
}

void slider_nf(const char* operation, int n, const char* label, float* output, const float* input,
               float minimum, float maximum, float power, const char* format) {
    // A null label ends the call before item_window could log it.
    if (label == nullptr) return;
    const int flags = power_flags(power);
    if (!slider_usable(operation, label, minimum, maximum, flags, format) ||
        !detail::required(operation, output, "output") || !detail::required(operation, input, "input"))
        return;
    // The widget edits its array in place, so the input is copied into the output first, n floats
    // (12 bytes for n = 3). memmove allows both pointers to name the same array. The copy follows
    // the checks, so a refused call leaves the output as it was.
    std::memmove(output, input, sizeof(float) * static_cast<std::size_t>(n));
    // The callers pass 2, 3 or 4, and 4 takes the default branch. A new size needs its own case,
    // or SliderFloat4 would touch four floats of a shorter array.
    switch (n) {
    case 2:
        ImGui::SliderFloat2(label, output, minimum, maximum, format, flags);
        break;
    case 3:
        ImGui::SliderFloat3(label, output, minimum, maximum, format, flags);
        break;
    default:
        ImGui::SliderFloat4(label, output, minimum, maximum, format, flags);
        break;
    }
}

// Null and the empty text both choose the default, so the format that input_nf checks is also the
// one it hands to the widget.
const char* float_format(const char* format) {
    return format == nullptr || format[0] == '\0' ? DEFAULT_FLOAT_FORMAT : format;
}

// `value` is untyped so that float, int and text inputs share the check. `multiline` is passed on
// because the flags are judged with the kind of field in mind.
bool input_usable(const char* operation, const char* label, const void* value, int flags, bool multiline) {
    return item_window(operation, label) && detail::required(operation, value, "value") &&
           detail::input_flags_usable(operation, flags, multiline);
}

void input_nf(const char* operation, int n, const char* label, float* values, int flags, const char* format) {
    const char* fmt = float_format(format);
    if (!input_usable(operation, label, values, flags, false) || !detail::float_format_usable(operation, fmt))
        return;
    switch (n) {
    case 1:
        // Steps of 0 leave out the minus and plus buttons.
        ImGui::InputFloat(label, values, 0.0f, 0.0f, fmt, flags);
        break;
    case 2:
        ImGui::InputFloat2(label, values, fmt, flags);
        break;
    case 3:
        ImGui::InputFloat3(label, values, fmt, flags);
        break;
    default:
        ImGui::InputFloat4(label, values, fmt, flags);
        break;
    }
}

// Dear ImGui measures the text with strlen: it must end within the buffer.
bool text_buffer_usable(const char* operation, const char* buffer, int size) {
    if (!detail::required(operation, buffer, "buffer")) return false;
    // This must come before memchr: a negative size converted to size_t becomes huge, and the
    // search would run far past the buffer.
    if (size < 1) {
        detail::warn(operation, "the buffer size is below 1");
        return false;
    }
    // The search stops at `size`, so an unterminated buffer is not read beyond it. Of size 4,
    // "abc" with its zero passes, and four letters without one are refused.
    if (std::memchr(buffer, '\0', static_cast<std::size_t>(size)) != nullptr) return true;
    detail::warn(operation, "the buffer holds no terminating zero within its size");
    return false;
}

// Runs the checks that the text inputs share and then calls `widget`, which holds the one Dear
// ImGui call that differs between them. A refused call answers false and leaves `changed`
// unwritten.
template <typename Widget>
bool text_field(const char* operation, const char* label, char* buffer, int size, int flags, int* changed,
                bool multiline, Widget widget) {
    if (label == nullptr) return false;
    if (!input_usable(operation, label, buffer, flags, multiline) ||
        !text_buffer_usable(operation, buffer, size) ||
        !detail::required(operation, changed, "changed output"))
        return false;
    *changed = widget() ? 1 : 0;
    // True says that the widget was drawn; whether the text was edited in this frame is told by
    // `changed` alone.
    return true;
}

// Each group of colour-editor options takes one choice at most.
bool color_flags_usable(const char* operation, int flags) {
    for (int mask : {ImGuiColorEditFlags_DisplayMask_, ImGuiColorEditFlags_DataTypeMask_,
                     ImGuiColorEditFlags_PickerMask_, ImGuiColorEditFlags_InputMask_}) {
        // A group without a choice is fine and is skipped by the zero test. Two choices, such as
        // DisplayRGB with DisplayHSV, leave two bits under one mask, which is no power of two.
        if ((flags & mask) != 0 && !ImIsPowerOfTwo(flags & mask)) {
            detail::warn(operation, "colour flags choose two options of one group");
            return false;
        }
    }
    return true;
}

template <typename Editor>
void color_editor(const char* operation, const char* label, float* output, const float* input, int flags,
                  Editor editor) {
    if (label == nullptr || !detail::frame_window(operation) ||
        !detail::required(operation, output, "output") || !detail::required(operation, input, "input"))
        return;
    // The alpha bar is a default for flags of 0 only; a caller that sets other flags adds it
    // itself. The check below and the widget both get this resolved value.
    const int used = flags == 0 ? ImGuiColorEditFlags_AlphaBar : flags;
    if (!color_flags_usable(operation, used)) return;
    // Four floats are moved, alpha included, so both arrays must hold four even if the caller
    // cares only for the colour. The editor then changes the output in place.
    std::memmove(output, input, sizeof(float) * 4);
    editor(used);
}

} // namespace

// --- buttons -------------------------------------------------------------------

bool button(const char* label, float width, float height) {
    // True comes in the frame the button is pressed. A width or height of 0 fits the label, and a
    // negative one reaches to that distance from the region's edge.
    return item_window("button", label) && ImGui::Button(label, ImVec2(width, height));
}

bool button_arrow(const char* id, int direction) {
    if (!item_window("button_arrow", id)) return false;
    // ImGuiDir_None is -1 and is refused along with everything above 3.
    if (direction < ImGuiDir_Left || direction > ImGuiDir_Down) {
        detail::warn("button_arrow", "directions are 0 left, 1 right, 2 up and 3 down");
        return false;
    }
    return ImGui::ArrowButton(id, direction);
}

void invisible_button(const char* id, float width, float height, int button_flags) {
    if (!item_window("invisible_button", id)) return;
    // Dear ImGui asserts on an exact 0, since there is no label to take a size from. Negative
    // sizes pass and are measured from the region's edge.
    if (width == 0.0f || height == 0.0f) {
        detail::warn("invisible_button", "an invisible button needs a width and a height");
        return;
    }
    ImGui::InvisibleButton(id, ImVec2(width, height), button_flags);
}

bool radio_button(const char* label, bool active) {
    // The answer is the click, not the state: the caller keeps which button of the group is active
    // and passes it in again next frame.
    return item_window("radio_button", label) && ImGui::RadioButton(label, active);
}

bool checkbox(const char* label, bool state) {
    if (label == nullptr || !item_window("checkbox", label)) return false;
    bool ticked = state;
    ImGui::Checkbox(label, &ticked);
    // This is the new state, not whether a click happened: a ticked box that is left alone answers
    // true in every frame. A refused call answers false whatever `state` was.
    return ticked;
}

bool selectable(const char* label, bool selected, int flags, const float* size_or_null) {
    if (!item_window("selectable", label)) return false;
    const ImVec2 size = size_or_null != nullptr ? ImVec2(size_or_null[0], size_or_null[1]) : ImVec2(0, 0);
    // `selected` is taken by value and only highlights the row; the answer is the click, and the
    // caller updates its selection. A size of 0, 0 fills the width at the label's height.
    return ImGui::Selectable(label, selected, flags == -1 ? 0 : flags, size);
}

// --- sliders -------------------------------------------------------------------

int slider_1i(const char* label, int value, int minimum, int maximum, int slider_flags) {
    if (label == nullptr) return 0;
    // `value` is the function's own copy: the slider edits it and it goes back as the result. A
    // refused slider returns it unchanged, so callers that assign the result keep their number,
    // but a null label gives 0.
    if (!slider_usable("slider_1i", label, minimum, maximum, slider_flags, nullptr)) return value;
    ImGui::SliderInt(label, &value, minimum, maximum, "%d", slider_flags);
    return value;
}

float slider_1f(const char* label, float value, float minimum, float maximum, float power,
                const char* format) {
    if (label == nullptr) return 0.0f;
    const int flags = power_flags(power);
    if (!slider_usable("slider_1f", label, minimum, maximum, flags, format)) return value;
    // A null format goes through to Dear ImGui, which then uses its own for floats.
    ImGui::SliderFloat(label, &value, minimum, maximum, format, flags);
    return value;
}

void slider_2f(const char* label, float* output, const float* input, float minimum, float maximum,
               float power, const char* format) {
    slider_nf("slider_2f", 2, label, output, input, minimum, maximum, power, format);
}

void slider_3f(const char* label, float* output, const float* input, float minimum, float maximum,
               float power, const char* format) {
    slider_nf("slider_3f", 3, label, output, input, minimum, maximum, power, format);
}

void slider_4f(const char* label, float* output, const float* input, float minimum, float maximum,
               float power, const char* format) {
    slider_nf("slider_4f", 4, label, output, input, minimum, maximum, power, format);
}

float vslider_1f(const char* label, float width, float height, float value, float minimum, float maximum,
                 int slider_flags) {
    if (label == nullptr) return 0.0f;
    // The flags come straight from the caller here, not from a power as in slider_1f, so a
    // logarithmic slider is asked for with its flag.
    if (!slider_usable("vslider_1f", label, minimum, maximum, slider_flags, nullptr)) return value;
    ImGui::VSliderFloat(label, ImVec2(width, height), &value, minimum, maximum, DEFAULT_FLOAT_FORMAT,
                        slider_flags);
    return value;
}

int vslider_1i(const char* label, float width, float height, int value, int minimum, int maximum,
               int slider_flags) {
    if (label == nullptr) return 0;
    if (!slider_usable("vslider_1i", label, minimum, maximum, slider_flags, nullptr)) return value;
    ImGui::VSliderInt(label, ImVec2(width, height), &value, minimum, maximum, "%d", slider_flags);
    return value;
}

// --- inputs --------------------------------------------------------------------

void input_1f(const char* label, float* values, int input_flags, const char* format) {
    // The inputs built on input_nf edit the array in place and report nothing; a caller that needs
    // to know of an edit compares the values, or uses input_float.
    input_nf("input_1f", 1, label, values, input_flags, format);
}

void input_2f(const char* label, float* values, int input_flags, const char* format) {
    input_nf("input_2f", 2, label, values, input_flags, format);
}

void input_3f(const char* label, float* values, int input_flags, const char* format) {
    input_nf("input_3f", 3, label, values, input_flags, format);
}

void input_4f(const char* label, float* values, int input_flags, const char* format) {
    input_nf("input_4f", 4, label, values, input_flags, format);
}

bool input_float(const char* label, float* value, const char* format, float step, float step_fast, int flags,
                 int* changed) {
    if (label == nullptr) return false;
    // All checks come before the widget, so on false neither `value` nor `changed` has been
    // touched. As in text_field, true means drawn, and an edit shows in `changed`.
    if (!input_usable("input_float", label, value, flags, false) ||
        !detail::float_format_usable("input_float", format) ||
        !detail::required("input_float", changed, "changed output"))
        return false;
    *changed = ImGui::InputFloat(label, value, step, step_fast,
                                 format != nullptr ? format : DEFAULT_FLOAT_FORMAT, flags)
                   ? 1
                   : 0;
    return true;
}

bool input_int(const char* label, int* value, int step, int step_fast, int flags, int* changed) {
    if (label == nullptr) return false;
    // A step of 0 or below leaves out the minus and plus buttons; `step_fast` is used while Ctrl
    // is held.
    if (!input_usable("input_int", label, value, flags, false) ||
        !detail::required("input_int", changed, "changed output"))
        return false;
    *changed = ImGui::InputInt(label, value, step, step_fast, flags) ? 1 : 0;
    return true;
}

bool input_text256(const char* label, char* buffer256, int flags, int* changed) {
    // The size is not a parameter, so the caller must hand over 256 bytes. The lambda captures by
    // reference, which holds because text_field calls it before returning.
    return text_field("input_text256", label, buffer256, TEXT256_SIZE, flags, changed, false,
                      [&] { return ImGui::InputText(label, buffer256, TEXT256_SIZE, flags); });
}

bool input_text(const char* label, int buffer_size, char* buffer, int flags, int* changed) {
    return text_field("input_text", label, buffer, buffer_size, flags, changed, false, [&] {
        // The cast sees positive sizes only, since text_buffer_usable has refused anything below 1
        // before the lambda runs.
        return ImGui::InputText(label, buffer, static_cast<std::size_t>(buffer_size), flags);
    });
}

bool input_text_multiline(const char* label, char* buffer, int buffer_size, float width, float height,
                          int flags, int* changed) {
    // A width of 0 takes the current item width, and a height of 0 gives room for about eight
    // lines.
    return text_field("input_text_multiline", label, buffer, buffer_size, flags, changed, true, [&] {
        return ImGui::InputTextMultiline(label, buffer, static_cast<std::size_t>(buffer_size),
                                         ImVec2(width, height), flags);
    });
}

// --- colour editors --------------------------------------------------------------

void color_edit_4f(const char* label, float* output, const float* input, int flags) {
    // The lambda works on `output`, already filled from `input` by color_editor. The widget's
    // answer is dropped, so a caller finds an edit by comparing the two arrays.
    color_editor("color_edit_4f", label, output, input, flags,
                 [&](int used) { ImGui::ColorEdit4(label, output, used); });
}

void color_picker_4f(const char* label, float* output, const float* input, int flags) {
    // The null is the reference colour: without one the picker shows no original colour beside the
    // current one.
    color_editor("color_picker_4f", label, output, input, flags,
                 [&](int used) { ImGui::ColorPicker4(label, output, used, nullptr); });
}

// --- progress ----------------------------------------------------------------------

void progress_bar(float fraction, int width, int height, const char* overlay) {
    // The bar has no label and so needs no id check. A null overlay shows the percentage, 25% for
    // a fraction of 0.25; a width of 0 takes the item width, and -1 ends one pixel short of the
    // region's right edge.
    if (detail::frame_window("progress_bar"))
        ImGui::ProgressBar(fraction, ImVec2(static_cast<float>(width), static_cast<float>(height)), overlay);
}

} // namespace qvk::imgui
