// Texts, links and images. Host texts reach Dear ImGui only through its
// unformatted paths, so a "%" is shown as it is.
#include "qvk/gui/imgui_widgets_text.h"

#include "qvk/gpu/texture_data.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/math/vec.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <cstdint>

namespace qvk::imgui {

namespace {

// The texture reference carries only the identifier: the GUI handle when the
// texture has one, else its GL name.
ImTextureID texture_id(const TextureData* texture) {
    // A handle of 0 counts as unset, so handle 0 with GL name 7 gives 7. The texture is read
    // without a test here, so callers turn null away first.
    const std::uint64_t id = texture->handle != 0 ? texture->handle : texture->gl_texture_id;
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id));
}

// A non-null pointer must lead to four floats in r, g, b, a order. The fallback is taken whole,
// never per component.
ImVec4 color_or(const float* rgba, const ImVec4& fallback) {
    return rgba != nullptr ? ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]) : fallback;
}

// Works on the rectangle of the item submitted last, so it must run before another item is added.
// An item from (10, 20) to (60, 33) gets a line from (10, 33) to (60, 33).
void line_under_last_item(ImGuiWindow* window, ImU32 color) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    window->DrawList->AddLine(ImVec2(min.x, max.y), ImVec2(max.x, max.y), color, 1.0f);
}

} // namespace

// --- texts ---------------------------------------------------------------------

void text(const char* text) {
    // The null test comes first, so a null text returns before the window is looked up.
    if (text != nullptr && detail::frame_window("text")) ImGui::TextUnformatted(text);
}

void text_wrapped(const char* text) {
    if (text == nullptr || !detail::frame_window("text_wrapped")) return;
    // A wrap position of 0 wraps at the right edge of the window's content. The push comes after
    // the checks, so no early return leaves it without its pop.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

void text_rgba(const char* text, float r, float g, float b, float a) {
    if (text == nullptr || !detail::frame_window("text_rgba")) return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(r, g, b, a));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void text_unformatted(const char* text, const char* text_end) {
    // With an end given, the characters stop just before it, and the text needs no terminating
    // zero.
    if (text != nullptr && detail::frame_window("text_unformatted")) ImGui::TextUnformatted(text, text_end);
}

bool text_link(const char* label) {
    ImGuiWindow* window = detail::frame_window("text_link");
    // The checks run left to right: the window is tested before item_id_usable receives it, and
    // the label before an id is derived from it. A failed check answers false, like a link not
    // clicked.
    return window != nullptr && detail::required("text_link", label, "label") &&
           detail::item_id_usable("text_link", window, label) && imgui_compat::TextLink(label);
}

bool text_link_open_url(const char* label, const char* url) {
    ImGuiWindow* window = detail::frame_window("text_link_open_url");
    // The url is passed on unchecked, because null is a valid value here.
    return window != nullptr && detail::required("text_link_open_url", label, "label") &&
           detail::item_id_usable("text_link_open_url", window, label) &&
           imgui_compat::TextLinkOpenURL(label, url);
}

// Built from plain text rather than a link item: it takes no id, so the same text may appear twice
// in one window.
bool url(const char* text, const char* link, const char* tooltip) {
    ImGuiWindow* window = detail::frame_window("url");
    if (window == nullptr || !detail::required("url", text, "text")) return false;
    const ImVec4 hovered_color = ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered];
    ImGui::PushStyleColor(ImGuiCol_Text, hovered_color);
    // A negative position turns wrapping off, whatever wrap position the host has pushed.
    ImGui::PushTextWrapPos(-1.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // This asks about the text just submitted, so nothing may be added in between. Without hover
    // there is no click, line or tooltip.
    if (!ImGui::IsItemHovered(0)) return false;
    // Repeat is off, so a held button counts once. The answer is true on a click even when link is
    // null.
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left, false);
    // The opener may take seconds to answer; the frame does not wait for it.
    if (clicked) detail::url_open_async(link);
    line_under_last_item(window, ImGui::ColorConvertFloat4ToU32(hovered_color));
    // SetTooltip takes a format, so the host's text goes in as an argument of "%s".
    if (tooltip != nullptr && tooltip[0] != '\0') ImGui::SetTooltip("%s", tooltip);
    return clicked;
}

void underline(const vec4& color) {
    if (ImGuiWindow* window = detail::frame_window("underline"))
        line_under_last_item(window,
                             ImGui::ColorConvertFloat4ToU32(ImVec4(color.x, color.y, color.z, color.w)));
}

void underline(const float* rgba) {
    ImGuiWindow* window = detail::frame_window("underline");
    // The pointer goes through required before color_or reads four floats from it.
    if (window != nullptr && detail::required("underline", rgba, "colour"))
        line_under_last_item(window, ImGui::ColorConvertFloat4ToU32(color_or(rgba, ImVec4())));
}

// --- images --------------------------------------------------------------------

void image(TextureData* texture, float width, float height) {
    if (texture != nullptr && detail::frame_window("image"))
        ImGui::Image(texture_id(texture), ImVec2(width, height), ImVec2(0, 0), ImVec2(1, 1));
}

bool image_button(TextureData* texture, float width, float height, int id) {
    if (texture == nullptr) return false;
    ImGuiWindow* window = detail::frame_window("image_button");
    if (window == nullptr) return false;
    const ImVec4 white(1, 1, 1, 1);
    // GetID hashes the number with the window's id stack, so id 3 in two windows names two
    // different buttons.
    return imgui_compat::ImageButtonEx(window->GetID(id), texture_id(texture), ImVec2(width, height),
                                       ImVec2(0, 0), ImVec2(1, 1), white, white);
}

void image_with_bg(TextureData* texture, float width, float height, const float* bg_rgba_or_null,
                   const float* tint_rgba_or_null) {
    if (texture == nullptr || !detail::frame_window("image_with_bg")) return;
    // The default background is fully transparent, and the default tint multiplies by 1, which
    // leaves the texture's colours unchanged.
    imgui_compat::ImageWithBg(texture_id(texture), ImVec2(width, height), ImVec2(0, 0), ImVec2(1, 1),
                              color_or(bg_rgba_or_null, ImVec4(0, 0, 0, 0)),
                              color_or(tint_rgba_or_null, ImVec4(1, 1, 1, 1)));
}

} // namespace qvk::imgui
