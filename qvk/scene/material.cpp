// Material values, GPU program and texture ownership, and binding on each
// API kind. Deferred loading and the descriptor set live in their own files.
#include "qvk/scene/material.h"

#include <vector>

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_registry_private.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/scene/material_private.h"

namespace qvk {

// Gives back one reference, but only while the registry still lists the node: one already
// destroyed elsewhere must not be called through its old pointer. The caller's pointer is not
// cleared, so callers drop or overwrite it themselves.
void material_release_node(Node* node) {
    if (node && node_registry_contains(node)) node->release(nullptr, nullptr);
}

Material::Material() : p_(std::make_unique<Private>()) {
    set_type(NODE_TYPE_MATERIAL);
}

// A material destroyed without _cleanup (killed directly) still gives back the
// references it holds, so its program and textures are not kept alive for good.
Material::~Material() {
    material_release_node(p_->program);
    for (Texture* texture : p_->textures)
        material_release_node(texture);
}

bool Material::_cleanup(Renderer*) {
    material_release_node(p_->program);
    // Cleared so that the destructor, which releases the program again, finds nothing left to give
    // back. The texture list is emptied for the same reason.
    p_->program = nullptr;
    remove_all_textures();
    p_->texture_filenames.clear();
    LogMgr::get().tracef_debug("material: %s[%d] cleaned up.", get_name(), get_id());
    return true;
}

// --- colours and values -------------------------------------------------------------------

void Material::set_ambient(const vec4& c) {
    p_->ambient = c;
}
void Material::set_ambient(float r, float g, float b, float a) {
    p_->ambient = vec4{r, g, b, a};
}
void Material::set_diffuse(const vec4& c) {
    p_->diffuse = c;
}
void Material::set_diffuse(float r, float g, float b, float a) {
    p_->diffuse = vec4{r, g, b, a};
}
void Material::set_specular(const vec4& c) {
    p_->specular = c;
}
void Material::set_specular(float r, float g, float b, float a) {
    p_->specular = vec4{r, g, b, a};
}
// The reference is to the stored value, so writing through it changes what the next bind sends. It
// must not be used after the material is destroyed.
vec4& Material::get_ambient() {
    return p_->ambient;
}
vec4& Material::get_diffuse() {
    return p_->diffuse;
}
vec4& Material::get_specular() {
    return p_->specular;
}
void Material::set_shininess(float value) {
    p_->shininess = value;
}
float Material::get_shininess() const {
    return p_->shininess;
}
// The OpenGL colour steps below send the shininess but not this value; it has no effect on the
// alpha of the diffuse colour.
void Material::set_opacity(float value) {
    p_->opacity = value;
}
float Material::get_opacity() const {
    return p_->opacity;
}
void Material::set_use_fixed_material_colors_state(bool enabled) {
    p_->use_fixed_colors = enabled;
}
bool Material::get_use_fixed_material_colors_state() const {
    return p_->use_fixed_colors;
}
// Independent of the fixed colours switch: with both on, an OpenGL bind sends the colours twice,
// once as uniforms and once as fixed-function state.
void Material::gpu_program_apply_material_colors(bool enabled) {
    p_->apply_colors = enabled;
}
void Material::set_texture_unit_offset(std::uint64_t offset) {
    p_->unit_offset = offset;
}

// --- GPU program --------------------------------------------------------------------------

void Material::set_gpu_program(GpuProgram* program) {
    // The new reference is taken before the old one is dropped: setting the
    // program the material already holds must not free it on the way.
    if (program) program->add_ref();
    // When the material is the sole holder and gets the same program again, the count goes 1, 2, 1
    // and does not touch 0.
    material_release_node(p_->program);
    p_->program = program;
}

GpuProgram* Material::get_gpu_program() const {
    return p_->program;
}

// --- textures -----------------------------------------------------------------------------

void Material::add_texture(Texture* texture) {
    // Null is kept out here because the lookup and binding loops call through every entry without
    // checking it.
    if (!texture) {
        LogMgr::get().tracef_warning("Material %s: null texture not added.", get_name());
        return;
    }
    // One reference per entry, not per distinct texture: adding a texture twice takes two, and
    // each removal gives back one.
    texture->add_ref();
    p_->textures.push_back(texture);
}

std::uint64_t Material::get_num_textures() const {
    return p_->textures.size();
}

Texture* Material::get_texture(int id) const {
    for (Texture* texture : p_->textures)
        if (texture->get_id() == id) return texture;
    return nullptr;
}

// The index is unsigned, so a negative argument turns into a huge value and yields null like any
// other index past the end.
Texture* Material::get_texture_by_index(std::uint64_t index) const {
    return index < p_->textures.size() ? p_->textures[index] : nullptr;
}

bool Material::remove_texture(int id) {
    auto& list = p_->textures;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->get_id() != id) continue;
        Texture* texture = *it;
        // Unlisted before the release, so the list does not hold a pointer to a texture that may
        // just have been freed. Erasing moves later entries down one unit: with offset 2 and
        // textures A, B, C on units 2, 3, 4, removing B puts C on unit 3 at the next bind.
        list.erase(it);
        material_release_node(texture);
        return true;
    }
    return false;
}

bool Material::remove_all_textures() {
    std::vector<Texture*> list;
    // The swap empties the material's list before the first release, so code reached from a
    // release sees no half-released entries.
    list.swap(p_->textures);
    for (Texture* texture : list)
        material_release_node(texture);
    return true;
}

// --- binding ------------------------------------------------------------------------------

namespace {

// The binding steps can be called directly as well as through bind and unbind, so each one makes
// this check itself; `what` names the step in the log.
bool renderer_given(const Renderer* renderer, const char* what) {
    if (renderer) return true;
    LogMgr::get().tracef_error("Material::%s: no renderer given.", what);
    return false;
}

} // namespace

void Material::bind(Renderer* renderer) {
    if (!renderer_given(renderer, "bind")) return;
    switch (renderer->get_api_type()) {
    case QVK_API3D_OPENGL:
        // The order matters inside this step: the program is made current before its uniforms are
        // set. Fixed colours come last and do not depend on a program being present.
        bind_gpu_program(renderer);
        bind_textures(renderer);
        if (p_->use_fixed_colors) fixed_pipeline_bind_colors(renderer);
        return;
    case QVK_API3D_VULKAN:
        vk_descriptor_set_bind(renderer);
        return;
    default:
        return;
    }
}

void Material::bind_gpu_program(Renderer* renderer) {
    // Without a program this returns before activating anything, so whichever program was current
    // stays current.
    if (!renderer_given(renderer, "bind_gpu_program") || !p_->program) return;
    GpuProgram* program = p_->program;
    program->activate(renderer);
    if (!p_->apply_colors) return;
    program->set_uniform_4f_v2(renderer, "material_diffuse", p_->diffuse);
    program->set_uniform_4f_v2(renderer, "material_ambient", p_->ambient);
    program->set_uniform_4f_v2(renderer, "material_specular", p_->specular);
    program->set_uniform_1f(renderer, "material_shininess", p_->shininess);
}

void Material::bind_textures(Renderer* renderer) {
    if (!renderer_given(renderer, "bind_textures")) return;
    // The list position decides the unit: with offset 4 and three textures, units 4, 5 and 6 are
    // used. A shader's samplers must match that order.
    for (std::uint64_t i = 0; i < p_->textures.size(); ++i)
        p_->textures[i]->bind(renderer, p_->unit_offset + i);
}

void Material::fixed_pipeline_bind_colors(Renderer* renderer) {
    if (!renderer_given(renderer, "fixed_pipeline_bind_colors")) return;
    const float ambient[4] = {p_->ambient.x, p_->ambient.y, p_->ambient.z, p_->ambient.w};
    const float diffuse[4] = {p_->diffuse.x, p_->diffuse.y, p_->diffuse.z, p_->diffuse.w};
    const float specular[4] = {p_->specular.x, p_->specular.y, p_->specular.z, p_->specular.w};
    renderer->fixed_pipeline_set_material(ambient, diffuse, specular, p_->shininess);
}

// Unlike bind, this does not look at the API kind: the program and the textures are unbound for
// whatever renderer is given.
void Material::unbind(Renderer* renderer) {
    if (!renderer_given(renderer, "unbind")) return;
    unbind_gpu_program(renderer);
    unbind_textures(renderer);
}

void Material::unbind_gpu_program(Renderer* renderer) {
    if (!renderer_given(renderer, "unbind_gpu_program") || !p_->program) return;
    p_->program->deactivate(renderer);
}

void Material::unbind_textures(Renderer* renderer) {
    if (!renderer_given(renderer, "unbind_textures")) return;
    // Units are worked out afresh from the current offset and list. Changing either between bind
    // and unbind makes this address other units than the ones bound, so keep both unchanged until
    // the unbind.
    for (std::uint64_t i = 0; i < p_->textures.size(); ++i)
        p_->textures[i]->unbind(renderer, p_->unit_offset + i);
}

} // namespace qvk
