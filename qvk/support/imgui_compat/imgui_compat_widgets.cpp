// Child windows with child flags, text links, images over a background and
// image buttons with an id of their own, on 1.86's internal API.
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <imgui/imgui_internal.h>

namespace qvk::imgui_compat {

namespace {

// Builds newer Dear ImGui widgets from 1.86 calls. Child flags are split into the border argument
// and a window flag, while links and images are assembled by hand from the layout, hit-test and
// draw steps of an ordinary item. A link takes its colour from the shadow table, and a clicked URL
// goes to one handler shared by the whole process.
OpenUrlHandler& url_handler() {
    static OpenUrlHandler handler = nullptr;
    return handler;
}

ImGuiWindowFlags child_window_flags(int child_flags, ImGuiWindowFlags window_flags) {
    if (child_flags & ChildFlags_AlwaysUseWindowPadding)
        window_flags |= ImGuiWindowFlags_AlwaysUseWindowPadding;
    return window_flags;
}

} // namespace

// As with ImGui's own call, EndChild must follow whatever this returns.
bool BeginChild(const char* str_id, const ImVec2& size, int child_flags, ImGuiWindowFlags window_flags) {
    return ImGui::BeginChild(str_id, size, (child_flags & ChildFlags_Borders) != 0,
                             child_window_flags(child_flags, window_flags));
}

bool BeginChild(ImGuiID id, const ImVec2& size, int child_flags, ImGuiWindowFlags window_flags) {
    return ImGui::BeginChild(id, size, (child_flags & ChildFlags_Borders) != 0,
                             child_window_flags(child_flags, window_flags));
}

bool TextLink(const char* label) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    // The id covers the whole label while the text stops at "##", so "Docs##a" and "Docs##b" both
    // show Docs yet stay separate links.
    const ImGuiID id = window->GetID(label);
    const char* label_end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size = ImGui::CalcTextSize(label, label_end, true);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // Moves the layout cursor even when the link is then clipped, so the content keeps its height
    // while scrolling; pos had to be read before this.
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const ImU32 color = ImGui::GetColorU32(GetShadowColor(ShadowCol_TextLink));
    if (hovered) {
        const float y = bb.Max.y - 1.0f;
        window->DrawList->AddLine(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y), color);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::RenderText(bb.Min, label, label_end);
    ImGui::PopStyleColor();
    return pressed;
}

bool TextLinkOpenURL(const char* label, const char* url) {
    // The whole label becomes the address, including any part after "##".
    if (url == nullptr) url = label;
    const bool pressed = TextLink(label);
    // The click is still returned when no handler is set.
    if (pressed && url_handler() != nullptr) url_handler()(url);
    return pressed;
}

void SetOpenUrlHandler(OpenUrlHandler handler) {
    url_handler() = handler;
}

void ImageWithBg(ImTextureID texture, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1,
                 const ImVec4& bg_col, const ImVec4& tint_col) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    // Drawn before the image, so it shows through transparent texels.
    if (bg_col.w > 0.0f) window->DrawList->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(bg_col));
    window->DrawList->AddImage(texture, bb.Min, bb.Max, uv0, uv1, ImGui::GetColorU32(tint_col));
}

// The caller's id keeps two buttons with the same texture apart; 1.86's public ImageButton derives
// its id from the texture.
bool ImageButtonEx(ImGuiID id, ImTextureID texture, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1,
                   const ImVec4& bg_col, const ImVec4& tint_col) {
    if (ImGui::GetCurrentWindow()->SkipItems) return false;
    return ImGui::ImageButtonEx(id, texture, size, uv0, uv1, ImGui::GetStyle().FramePadding, bg_col,
                                tint_col);
}

bool ImageButton(const char* str_id, ImTextureID texture, const ImVec2& size, const ImVec2& uv0,
                 const ImVec2& uv1, const ImVec4& bg_col, const ImVec4& tint_col) {
    return ImageButtonEx(ImGui::GetID(str_id), texture, size, uv0, uv1, bg_col, tint_col);
}

void TableAngledHeadersRow() {
    ImGui::TableHeadersRow();
}

bool ShowDebugLogWindow(bool*) {
    return false;
}

} // namespace qvk::imgui_compat
