// The descriptor-set side of a material: a Vulkan renderer binds one set that
// names every texture of the material in place of texture units.
//
// The handle and binding lists are indexed by texture index but are filled
// separately from the texture list, so they may be shorter than it: every
// read stays within the shortest of the three.
#include "qvk/scene/material.h"

#include <algorithm>

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/scene/material_private.h"

namespace qvk {

namespace {

bool is_vulkan(Renderer* renderer) {
    return renderer && renderer->get_api_type() == QVK_API3D_VULKAN;
}

std::uint64_t shortest(std::size_t a, std::size_t b, std::size_t c) {
    return std::min({a, b, c});
}

} // namespace

void Material::vk_descriptor_set_add_all_textures(Renderer* renderer, int set_id, std::uint64_t first_binding,
                                                  int kind, int sampler_index) {
    if (!is_vulkan(renderer) || p_->textures.empty() || p_->set_id != 0) return;
    p_->set_id = set_id;
    p_->first_binding = first_binding;
    const std::uint64_t sampler = renderer->sampler_get(sampler_index);
    const std::size_t count = p_->textures.size();
    p_->handles.resize(count, 0);
    p_->bindings.resize(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t binding = first_binding + i;
        p_->handles[i] = renderer->descriptorset_add_texture(set_id, p_->textures[i]->get_data_ptr(), sampler,
                                                             binding, kind);
        p_->bindings[i] = binding;
    }
}

bool Material::vk_descriptor_set_add_texture(Renderer* renderer, int set_id, std::uint64_t texture_index,
                                             std::uint64_t binding, int kind, int sampler_index,
                                             std::uint64_t* handle) {
    if (!is_vulkan(renderer) || texture_index >= p_->textures.size()) return false;
    Texture* texture = p_->textures[texture_index];
    const std::uint64_t sampler = renderer->sampler_get(sampler_index);
    p_->set_id = set_id;
    const std::uint64_t entry =
        handle ? *handle
               : renderer->descriptorset_add_texture(set_id, texture->get_data_ptr(), sampler, binding, kind);
    // Lists sized earlier for fewer textures grow too, so the index stays inside.
    const std::size_t count = p_->textures.size();
    if (p_->handles.size() < count) p_->handles.resize(count, 0);
    if (p_->bindings.size() < count) p_->bindings.resize(count, 0);
    p_->handles[texture_index] = entry;
    p_->bindings[texture_index] = binding;
    return true;
}

void Material::vk_descriptor_set_update_all_textures(Renderer* renderer) {
    if (!renderer || p_->textures.empty() || p_->set_id <= 0) return;
    const std::uint64_t count = shortest(p_->textures.size(), p_->handles.size(), p_->bindings.size());
    for (std::uint64_t i = 0; i < count; ++i)
        renderer->descriptorset_update_texture(p_->set_id, p_->handles[i], p_->textures[i]->get_data_ptr(), 0,
                                               p_->bindings[i], 0);
    renderer->descriptorset_update(p_->set_id);
}

void Material::vk_descriptor_set_bind(Renderer* renderer) {
    if (!renderer || p_->textures.empty() || p_->set_id <= 0) return;
    renderer->descriptorset_bind(p_->set_id);
}

void Material::vk_descriptor_set_copy_to(Material* other) {
    if (!other) {
        LogMgr::get().tracef_error("Material %s: no material to copy the descriptor set to.", get_name());
        return;
    }
    other->p_->set_id = p_->set_id;
    // Counted first: copying to itself appends to the lists being read.
    const std::uint64_t count = shortest(p_->textures.size(), p_->handles.size(), p_->bindings.size());
    for (std::uint64_t i = 0; i < count; ++i) {
        other->p_->handles.push_back(p_->handles[i]);
        other->p_->bindings.push_back(p_->bindings[i]);
    }
}

void Material::vk_descriptorset_set_id(int set_id) {
    p_->set_id = set_id;
}

void Material::vk_descriptorset_add_resource_index(std::uint64_t handle) {
    p_->handles.push_back(handle);
}

void Material::vk_descriptorset_add_binding_point(std::uint64_t binding) {
    p_->bindings.push_back(binding);
}

} // namespace qvk
