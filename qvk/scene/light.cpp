/*
 * Hands a light's position, radius and colours to the renderer, either through the fixed pipeline
 * or as uniforms of the current GPU program. The uniform names are optional stems that the setters
 * can replace or clear; binding joins each stem with the light's index, so several lights can
 * share one set of stems. Binding is a one-time transfer: later changes to the light reach the
 * renderer at the next bind.
 */
#include "qvk/scene/light.h"

#include "qvk/gpu/renderer.h"

#include <string>

namespace qvk {

namespace {

// The pointer belongs to the stored string and is good only until that stem is set again.
const char* stem_of(const std::optional<std::string>& stem) {
    return stem ? stem->c_str() : nullptr;
}

// Null removes the stem, which makes bind skip that uniform. An empty string still counts as a
// stem.
void set_stem(std::optional<std::string>& stem, const char* text) {
    if (text)
        stem = text;
    else
        stem.reset();
}

} // namespace

Light::Light() {
    set_type(NODE_TYPE_LIGHT);
    data_.position_uniform_name = "qvk_light_position";
    data_.radius_uniform_name = "qvk_light_radius";
    data_.ambient_uniform_name = "qvk_light_ambient";
    data_.diffuse_uniform_name = "qvk_light_diffuse";
    data_.specular_uniform_name = "qvk_light_specular";
}

Light::~Light() = default;

const char* Light::get_position_uniform_name() const {
    return stem_of(data_.position_uniform_name);
}
const char* Light::get_radius_uniform_name() const {
    return stem_of(data_.radius_uniform_name);
}
const char* Light::get_ambient_uniform_name() const {
    return stem_of(data_.ambient_uniform_name);
}
const char* Light::get_diffuse_uniform_name() const {
    return stem_of(data_.diffuse_uniform_name);
}
const char* Light::get_specular_uniform_name() const {
    return stem_of(data_.specular_uniform_name);
}
void Light::set_position_uniform_name(const char* stem) {
    set_stem(data_.position_uniform_name, stem);
}
void Light::set_radius_uniform_name(const char* stem) {
    set_stem(data_.radius_uniform_name, stem);
}
void Light::set_ambient_uniform_name(const char* stem) {
    set_stem(data_.ambient_uniform_name, stem);
}
void Light::set_diffuse_uniform_name(const char* stem) {
    set_stem(data_.diffuse_uniform_name, stem);
}
void Light::set_specular_uniform_name(const char* stem) {
    set_stem(data_.specular_uniform_name, stem);
}

void Light::bind(Renderer* renderer) {
    if (!renderer) return;
    // World space: a light hung under a moved parent lights where it is.
    const vec4 position = get_absolute_position();
    // The fixed pipeline takes the index as its light number and is given no radius.
    if (data_.fixed_pipeline) {
        const int light = static_cast<int>(data_.index);
        renderer->fixed_pipeline_set_light_colors(light, data_.ambient.ptr(), data_.diffuse.ptr(),
                                                  data_.specular.ptr());
        renderer->fixed_pipeline_set_light_position(light, position.ptr());
        return;
    }
    // Uniforms go to whichever program is current, so the caller has to bind the program before
    // the light.
    GpuProgramData* program = renderer->gpu_program_get_current();
    if (!program) return;
    // Built whole whatever the stem's length.
    const std::string suffix = "_" + std::to_string(data_.index);
    // With index 2, the default position stem becomes qvk_light_position_2, the name the shader
    // has to declare.
    auto send4 = [&](const std::optional<std::string>& stem, const vec4& v) {
        if (stem) renderer->gpu_program_set_uniform_4f(program, (*stem + suffix).c_str(), v.x, v.y, v.z, v.w);
    };
    send4(data_.position_uniform_name, position);
    if (data_.radius_uniform_name)
        renderer->gpu_program_set_uniform_1f(program, (*data_.radius_uniform_name + suffix).c_str(),
                                             data_.radius);
    send4(data_.ambient_uniform_name, data_.ambient);
    send4(data_.diffuse_uniform_name, data_.diffuse);
    send4(data_.specular_uniform_name, data_.specular);
}

} // namespace qvk
