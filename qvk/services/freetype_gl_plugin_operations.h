// The operations that FreeTypeGLPluginInterface adds after those of Plugin, one row per
// position, in position order. Plug-ins built on their own are called
// through these vtable slots: a row is never moved, removed or inserted
// between others. Position 9 is the first slot after Plugin's nine
// operations (its destructor takes two slots under the Itanium ABI).
//
// Included several times on purpose (no include guard): the includer defines
//   QVK_PLUGIN_OP(position, result, name, (parameters))
// to turn the rows into the class declaration, a plug-in's bodies or the slot
// test.

// clang-format off
QVK_PLUGIN_OP(9, int, load_font, (const char* file, float size))
QVK_PLUGIN_OP(10, int, load_font_from_memory, (const unsigned char* data, std::uint64_t size, float font_size))
QVK_PLUGIN_OP(11, bool, unload_font, (int font))
QVK_PLUGIN_OP(12, bool, set_font_size, (int font, float size))
QVK_PLUGIN_OP(13, float, get_font_size, (int font))
QVK_PLUGIN_OP(14, void, set_color, (float r, float g, float b, float a))
QVK_PLUGIN_OP(15, void, set_position, (float x, float y))
QVK_PLUGIN_OP(16, bool, draw_text, (int font, const char* text, float x, float y))
QVK_PLUGIN_OP(17, bool, draw_text_w, (int font, const wchar_t* text, float x, float y))
QVK_PLUGIN_OP(18, float, measure_text_width, (int font, const char* text))
QVK_PLUGIN_OP(19, float, get_line_height, (int font))
QVK_PLUGIN_OP(20, bool, begin, (int viewport_width, int viewport_height))
QVK_PLUGIN_OP(21, bool, end, ())
QVK_PLUGIN_OP(22, bool, flush, ())
QVK_PLUGIN_OP(23, void, set_viewport, (int width, int height))
QVK_PLUGIN_OP(24, unsigned, get_atlas_texture_id, (int font))
QVK_PLUGIN_OP(25, int, get_num_fonts, ())
QVK_PLUGIN_OP(26, bool, clear_cache, (int font))
QVK_PLUGIN_OP(27, bool, set_outline, (int font, float thickness))
QVK_PLUGIN_OP(28, int, get_glyph_count, (int font))

// clang-format on
