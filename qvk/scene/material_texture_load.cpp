// Loading a material's textures from files and encoded images: the texture
// manager makes and registers the texture, the material appends it and, with
// a renderer, has the GPU texture made at once.
#include "qvk/scene/material.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"

namespace qvk {

Texture* Material::adopt_loaded_texture(Renderer* renderer, Texture* texture, PIXEL_FORMAT format) {
    add_texture(texture);
    texture->update_pixel_format(format);
    if (renderer) texture->upload(renderer, 0, false);
    return texture;
}

Texture* Material::load_texture(Renderer* renderer, const char* filename, PIXEL_FORMAT format, bool) {
    if (!filename || !*filename) {
        LogMgr::get().tracef_error("Material %s: no texture file name given.", get_name());
        return nullptr;
    }
    Texture* texture = TextureMgr::get()->create_texture_2d_from_file(filename, false, format);
    if (!texture) return nullptr;
    return adopt_loaded_texture(renderer, texture, format);
}

Texture* Material::load_texture_from_memory(Renderer* renderer, unsigned char* data, std::uint64_t size,
                                            PIXEL_FORMAT format, bool) {
    if (!data || size == 0) {
        LogMgr::get().tracef_error("Material %s: no texture data given.", get_name());
        return nullptr;
    }
    TextureMgr* mgr = TextureMgr::get();
    Texture* texture = mgr->create_texture();
    if (!texture) return nullptr;
    if (!mgr->load_texture_2d_from_memory(texture, data, size, false, format)) {
        mgr->release_resource(nullptr, texture, nullptr);
        return nullptr;
    }
    return adopt_loaded_texture(renderer, texture, format);
}

} // namespace qvk
