#pragma once
// The on-screen display's font registry, shared by its drawing paths.
#include <cstdint>
#include <vector>

namespace qvk {

class Font;
class Renderer;

// One font of the overlay. The Vulkan fields hold that API's handles
// (non-dispatchable, 64 bits) for the Vulkan path; the OpenGL path uses the
// first three fields only (its texture is the font's own).
struct OsdFontEntry {
    Font* font = nullptr; // one reference
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t image = 0;
    std::uint64_t image_memory = 0;
    std::uint64_t image_view = 0;
    bool upload_pending = false;
    std::uint64_t upload_buffer = 0;
    std::uint64_t upload_memory = 0;
    std::uint64_t vertex_buffer = 0;
    std::uint64_t vertex_memory = 0;
    std::uint64_t vertex_capacity = 0;
    std::uint64_t descriptor_set = 0;
};

// In creation order.
std::vector<OsdFontEntry*>& osd_fonts();
// The first entry whose font has that node id; null when none.
OsdFontEntry* osd_find_font(int font_id);
// Each font cleaned up and released with that renderer (null: none), each
// entry deleted, the registry emptied.
void osd_delete_all_fonts(Renderer* renderer);
// Frees the entry's Vulkan objects while the Vulkan path holds a device and
// clears their fields; nothing otherwise.
void osd_vk_release_font(OsdFontEntry* entry);
// The overlay's OpenGL renderer; null while that path is not initialised.
Renderer* osd_gl_renderer();

} // namespace qvk
