// The on-screen display's fonts and text queues, shared by its drawing
// paths: a registry of TrueType text objects in creation order.
#include "qvk/core/log_mgr.h"
#include "qvk/gui/osd.h"
#include "qvk/gui/osd_private.h"
#include "qvk/scene/font.h"

namespace qvk {

// Built at the first call, so it does not depend on the order in which static objects are set up.
// The list owns its entries, and each entry holds one reference to its font.
std::vector<OsdFontEntry*>& osd_fonts() {
    static std::vector<OsdFontEntry*> fonts;
    return fonts;
}

// A linear search by the font's own id, and null when none matches.
OsdFontEntry* osd_find_font(int font_id) {
    for (OsdFontEntry* e : osd_fonts())
        if (e->font && e->font->get_id() == font_id) return e;
    return nullptr;
}

// The renderer may be null, as it is when the OpenGL path was not initialised.
void osd_delete_all_fonts(Renderer* renderer) {
    std::vector<OsdFontEntry*> fonts;
    // Emptying the shared list first means a lookup made during the deletion cannot find an entry
    // that is half gone.
    fonts.swap(osd_fonts());
    for (OsdFontEntry* e : fonts) {
        // Runs while the entry and its font still exist, because both are given up below.
        osd_vk_release_font(e);
        if (e->font) {
            e->font->_cleanup(renderer);
            e->font->release(renderer);
        }
        delete e;
    }
}

namespace {

// Null for an unknown id, which turns the scale, text and reset calls below into no-ops.
Font* font_of(int font_id) {
    OsdFontEntry* e = osd_find_font(font_id);
    return e ? e->font : nullptr;
}

} // namespace

} // namespace qvk

using namespace qvk;

extern "C" {

int yv_osd_create_font(const char* file, float pixel_height, int size) {
    // Asks for 256 characters starting at 32, the space, so codes 32 to 287.
    return yv_osd_create_font_v2(file, pixel_height, size, 32, 256);
}

int yv_osd_create_font_v2(const char* file, float pixel_height, int size, int first_char, int num_chars) {
    if (!file || file[0] == '\0') return 0;
    Font* font = new Font();
    font->add_ref();
    // No renderer is passed, so fonts can be created before any drawing path starts; the OpenGL
    // path builds the texture later. On failure the reference just taken is released and nothing
    // is registered.
    if (!font->stbttf_load_font_texture_v2(nullptr, file, pixel_height, size, size, first_char, num_chars)) {
        font->release(nullptr);
        return 0;
    }
    OsdFontEntry* entry = new OsdFontEntry();
    entry->font = font;
    entry->width = size;
    entry->height = size;
    osd_fonts().push_back(entry);
    return font->get_id();
}

void yv_osd_font_set_scale(int font_id, float scale) {
    if (Font* font = font_of(font_id)) font->bm_set_scale(scale);
}
void yv_osd_text_set_scale(int font_id, float scale) {
    yv_osd_font_set_scale(font_id, scale);
}
void yv_osd_vk_text_set_scale(int font_id, float scale) {
    yv_osd_font_set_scale(font_id, scale);
}

void yv_osd_text_2d(int font_id, int x, int y, float r, float g, float b, float a, const char* text) {
    if (Font* font = font_of(font_id)) font->bm_draw_text_2d(x, y, r, g, b, a, text);
}
// There is one queue per font, so this text is seen by the OpenGL path as well.
void yv_osd_vk_text_2d(int font_id, int x, int y, float r, float g, float b, float a, const char* text) {
    yv_osd_text_2d(font_id, x, y, r, g, b, a, text);
}

void yv_osd_wtext_2d(int font_id, int x, int y, float r, float g, float b, float a, const wchar_t* text) {
    if (Font* font = font_of(font_id)) font->bm_draw_wtext_2d(x, y, r, g, b, a, text);
}
void yv_osd_vk_wtext_2d(int font_id, int x, int y, float r, float g, float b, float a, const wchar_t* text) {
    yv_osd_wtext_2d(font_id, x, y, r, g, b, a, text);
}

void yv_osd_text_reset(int font_id) {
    if (Font* font = font_of(font_id)) font->bm_draw_reset();
}
void yv_osd_vk_text_reset(int font_id) {
    yv_osd_text_reset(font_id);
}

void yv_osd_kill_all_fonts() {
    // Passes the OpenGL renderer if there is one, so the context it draws in should be current.
    osd_delete_all_fonts(osd_gl_renderer());
}

void yv_osd_trace(const char* text) {
    if (text) LogMgr::get().trace(text);
}

} // extern "C"
