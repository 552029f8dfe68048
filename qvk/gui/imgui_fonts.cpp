// The font registry and its rebuilds into Dear ImGui's atlas. Every rebuild
// clears the atlas and adds every record again, so the atlas never grows
// with repeated rebuilds and no record points at a font of an earlier build.
#include "qvk/gui/imgui_fonts.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gui/imgui_font_check_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/renderer_gl/gui_imgui.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <imgui/imgui_internal.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace qvk::imgui {

namespace {

using detail::FontRecord;
using detail::state;
namespace compat = imgui_compat;

// Stands in for any negative size. A size of 0 is kept as it is and yields no font at a rebuild.
constexpr float NEGATIVE_SIZE_FONT = 12.0f;

// Records are held by pointer, so the returned address stays good while the list grows. It ends
// with font_registry_kill.
FontRecord* record_register(ImFont* font) {
    auto record = std::make_unique<FontRecord>();
    record->font = font;
    record->id = GenId();
    state().fonts.push_back(std::move(record));
    return state().fonts.back().get();
}

FontRecord* record_find(int id) {
    for (const auto& record : state().fonts)
        if (record->id == id) return record.get();
    return nullptr;
}

// Runs before any registration, because rebuild_all_fonts always builds the first record as the
// default font. Otherwise a user's font would land there and be replaced.
void registry_default_ensure() {
    if (state().fonts.empty()) detail::font_registry_default_add();
}

// Only logs. The caller returns null, the record stays registered, and the next rebuild tries it
// again.
void font_null(const FontRecord& record, const char* why) {
    LogMgr::get().tracef_warning("imgui::rebuild_all_fonts() - font %d (%s) not loaded: %s", record.id,
                                 record.path.empty() ? "memory" : record.path.c_str(), why);
}

ImFontConfig font_config(const FontRecord& record) {
    ImFontConfig config;
    config.GlyphOffset = ImVec2(record.glyph_offset_x, record.glyph_offset_y);
    // The record keeps its copy for the next rebuild; the atlas only borrows it.
    config.FontDataOwnedByAtlas = false;
    return config;
}

ImFont* memory_font_add(ImFontAtlas* atlas, const FontRecord& record) {
    // Written as a negation so that a NaN size is refused too.
    if (!(record.size > 0.0f)) {
        font_null(record, "size not above 0");
        return nullptr;
    }
    // Has to come before the atlas call, which asserts on bytes it cannot use.
    if (const char* why = detail::font_bytes_refusal(record.memory.get(), record.memory_size)) {
        font_null(record, why);
        return nullptr;
    }
    const ImFontConfig config = font_config(record);
    return atlas->AddFontFromMemoryTTF(record.memory.get(), static_cast<int>(record.memory_size), record.size,
                                       &config);
}

ImFont* file_font_add(ImFontAtlas* atlas, const FontRecord& record) {
    // Also reached by a memory font of size 0, which has no path.
    if (record.path.empty()) {
        font_null(record, "no file and no size");
        return nullptr;
    }
    if (!(record.size > 0.0f)) {
        font_null(record, "size not above 0");
        return nullptr;
    }
    std::ifstream file(record.path, std::ios::binary);
    if (!file) {
        font_null(record, "the file cannot be read");
        return nullptr;
    }
    // These bytes serve only the check; the atlas reads the file again below. The extra
    // parentheses keep the line from being parsed as a function declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    if (const char* why = detail::font_bytes_refusal(bytes.data(), bytes.size())) {
        font_null(record, why);
        return nullptr;
    }
    // The atlas owns what it reads from the file itself.
    ImFontConfig file_config = font_config(record);
    file_config.FontDataOwnedByAtlas = true;
    return atlas->AddFontFromFileTTF(record.path.c_str(), record.size, &file_config);
}

// Rebuilding destroys the old font objects, so the default is looked up again by id. With id 0, an
// unknown id or a font that failed to load, the null lets Dear ImGui use the atlas's first font.
void default_font_point() {
    detail::BindingState& s = state();
    const FontRecord* record = s.default_font_id != 0 ? record_find(s.default_font_id) : nullptr;
    ImGui::GetIO().FontDefault = record != nullptr ? record->font : nullptr;
}

} // namespace

namespace detail {

void font_registry_default_add() {
    record_register(ImGui::GetIO().Fonts->AddFontDefault());
}

// The default pointer goes before the fonts it may point at. The atlas is unlocked by hand because
// Clear asserts on a locked one.
void font_registry_kill() {
    state().fonts.clear();
    state().default_font_id = 0;
    ImGuiIO& io = ImGui::GetIO();
    io.FontDefault = nullptr;
    io.Fonts->Locked = false;
    io.Fonts->Clear();
}

} // namespace detail

int add_font_from_file(const char* path, float size) {
    if (path == nullptr || path[0] == '\0' || !detail::check_atlas_unlocked("add_font_from_file")) return 0;
    registry_default_ensure();
    // The record has no font until rebuild_all_fonts runs; pushing its id before that pushes the
    // null font.
    FontRecord* record = record_register(nullptr);
    record->path = path;
    record->size = size < 0.0f ? NEGATIVE_SIZE_FONT : size;
    return record->id;
}

int add_font_from_memory(const unsigned char* bytes, std::size_t count, float size) {
    if (bytes == nullptr || count == 0 || !detail::check_atlas_unlocked("add_font_from_memory")) return 0;
    registry_default_ensure();
    FontRecord* record = record_register(nullptr);
    // A copy of its own, so the caller may free the bytes at once and later rebuilds can still use
    // them.
    record->memory.reset(new unsigned char[count]);
    std::memcpy(record->memory.get(), bytes, count);
    record->memory_size = count;
    record->size = size < 0.0f ? NEGATIVE_SIZE_FONT : size;
    return record->id;
}

void rebuild_all_fonts(Renderer* renderer) {
    if (!detail::check_atlas_unlocked("rebuild_all_fonts")) return;
    if (renderer == nullptr) {
        detail::warn("rebuild_all_fonts", "no renderer");
        return;
    }
    registry_default_ensure();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Every font pointer in the registry dangles from here until the loop has set it again.
    atlas->Clear();
    bool first = true;
    for (const auto& record : state().fonts) {
        // Records keep their order, so the first is always the built-in font. Any other uses its
        // memory copy if it has one and a size other than 0, else its file.
        if (first)
            record->font = atlas->AddFontDefault();
        else if (record->memory && record->size != 0.0f)
            record->font = memory_font_add(atlas, *record);
        else
            record->font = file_font_add(atlas, *record);
        first = false;
    }
    if (!atlas->Build()) detail::warn("rebuild_all_fonts", "the font atlas did not build");
    // Runs after the loop, when the records hold their new fonts. The texture comes last, because
    // it is made from the finished atlas.
    default_font_point();
    renderer->imgui_create_fonts_texture();
}

void kill_all_fonts() {
    if (!detail::check_atlas_unlocked("kill_all_fonts")) return;
    detail::font_registry_kill();
}

// The answer is true on every path, so it does not tell whether the font was found.
bool push_font(int id) {
    if (!detail::check_frame("push_font")) return true;
    const FontRecord* record = record_find(id);
    if (record == nullptr || record->font == nullptr) {
        // An unknown or unloaded font still pushes something, so the caller's matching pop_font
        // stays balanced.
        compat::PushFont(nullptr, 0.0f);
        return true;
    }
    compat::PushFont(record->font, record->size > 0.0f ? record->size : record->font->FontSize);
    return true;
}

bool push_font_v2(int id, float size) {
    if (!detail::check_frame("push_font_v2")) return true;
    const FontRecord* record = record_find(id);
    ImFont* font = record != nullptr ? record->font : nullptr;
    // Exactly -1 asks for the size the font was built at, or 0 when there is no font.
    if (size == -1.0f) size = font != nullptr ? font->FontSize : 0.0f;
    compat::PushFont(font, size);
    return true;
}

void pop_font() {
    if (!detail::check_frame("pop_font")) return;
    ImGuiContext& g = *GImGui;
    // Font stack depth when the current window began. With one font pushed before Begin the floor
    // is 1: a pop at depth 1 is refused, while after another push inside the window it goes
    // through.
    const int floor =
        g.CurrentWindowStack.Size > 0 ? g.CurrentWindowStack.back().StackSizesOnBegin.SizeOfFontStack : 0;
    if (g.FontStack.Size <= floor) {
        detail::warn("pop_font", "no font pushed in this window");
        return;
    }
    compat::PopFont();
}

bool set_default_font(int id) {
    if (!detail::check_context("set_default_font")) return false;
    detail::BindingState& s = state();
    if (s.fonts.empty()) return false;
    const FontRecord* record = record_find(id);
    // The id is kept besides the pointer so that the choice survives a rebuild.
    if (record != nullptr && record->font != nullptr) {
        s.default_font_id = id;
        ImGui::GetIO().FontDefault = record->font;
        return true;
    }
    // An unusable id does not keep the previous default: it switches to the first font, and false
    // reports that.
    s.default_font_id = s.fonts.front()->id;
    ImGui::GetIO().FontDefault = s.fonts.front()->font;
    return false;
}

void reset_default_font() {
    if (!detail::check_context("reset_default_font")) return;
    detail::BindingState& s = state();
    if (s.fonts.empty()) return;
    // Stores the first record's id rather than 0, so later rebuilds look that record up again.
    s.default_font_id = s.fonts.front()->id;
    ImGui::GetIO().FontDefault = s.fonts.front()->font;
}

bool set_font_glyph_offset(int id, float x, float y) {
    FontRecord* record = record_find(id);
    if (record == nullptr) return false;
    // Only stored here. It reaches the glyphs through font_config at the next rebuild, and not for
    // the first record, which is built without it.
    record->glyph_offset_x = x;
    record->glyph_offset_y = y;
    return true;
}

void set_font_global_scale(float scale) {
    if (state().initialized) compat::FontScaleMain() = scale;
}

void get_cur_font_display_offset(float*, float*) {}

void set_cur_font_display_offset(float, float) {}

} // namespace qvk::imgui
