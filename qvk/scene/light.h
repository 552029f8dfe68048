#pragma once
// One light source: an index, a radius, ambient, diffuse and specular colours
// and the stems of the uniform names it sets. bind hands the light to the
// renderer as fixed-function light state, or as uniforms of the program bound
// at that moment, named "<stem>_<index>". Its position is the object's, taken
// in world space (through its ancestors).
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/object.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qvk {

class Renderer;

// The light's record. On its own the stems are unset; Light sets the defaults.
struct QVK_API LightData {
    std::uint32_t index = 0;
    float radius = 10000.0f;
    std::optional<std::string> position_uniform_name;
    std::optional<std::string> radius_uniform_name;
    vec4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    std::optional<std::string> ambient_uniform_name;
    vec4 diffuse{1.0f, 1.0f, 0.8f, 1.0f};
    std::optional<std::string> diffuse_uniform_name;
    vec4 specular{0.6f, 0.6f, 0.6f, 1.0f};
    std::optional<std::string> specular_uniform_name;
    bool fixed_pipeline = true;
};

class QVK_API Light : public Object {
public:
    Light();
    ~Light() override;
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    std::uint32_t get_index() const { return data_.index; }
    void set_index(std::uint32_t index) { data_.index = index; }
    float get_radius() const { return data_.radius; }
    void set_radius(float radius) { data_.radius = radius; }

    vec4 get_ambient() const { return data_.ambient; }
    vec4 get_diffuse() const { return data_.diffuse; }
    vec4 get_specular() const { return data_.specular; }
    void set_ambient(const vec4& c) { data_.ambient = c; }
    void set_ambient(float r, float g, float b, float a) { data_.ambient = vec4(r, g, b, a); }
    void set_diffuse(const vec4& c) { data_.diffuse = c; }
    void set_diffuse(float r, float g, float b, float a) { data_.diffuse = vec4(r, g, b, a); }
    void set_specular(const vec4& c) { data_.specular = c; }
    void set_specular(float r, float g, float b, float a) { data_.specular = vec4(r, g, b, a); }

    // Null when unset. A null stem switches that uniform off.
    const char* get_position_uniform_name() const;
    const char* get_radius_uniform_name() const;
    const char* get_ambient_uniform_name() const;
    const char* get_diffuse_uniform_name() const;
    const char* get_specular_uniform_name() const;
    void set_position_uniform_name(const char* stem);
    void set_radius_uniform_name(const char* stem);
    void set_ambient_uniform_name(const char* stem);
    void set_diffuse_uniform_name(const char* stem);
    void set_specular_uniform_name(const char* stem);

    void enable_fixed_pipeline(bool enabled) { data_.fixed_pipeline = enabled; }
    bool is_fixed_pipeline_enabled() const { return data_.fixed_pipeline; }
    const LightData& get_data() const { return data_; }

    // Fixed function: the colours and the world position of light <index>.
    // Otherwise the uniforms of the current program, nothing without one.
    void bind(Renderer* renderer);

private:
    LightData data_;
};

} // namespace qvk
