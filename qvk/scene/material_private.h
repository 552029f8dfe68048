#pragma once
// Internal to the library: the state block of a Material, shared by the
// files that split the class by topic.
#include "qvk/math/vec.h"
#include "qvk/scene/material.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvk {

class Node;

struct Material::Private {
    GpuProgram* program = nullptr;
    std::vector<Texture*> textures;
    std::vector<std::string> texture_filenames;
    std::uint64_t loading_counter = 0;
    bool apply_colors = false;
    vec4 ambient{0.5f, 0.5f, 0.6f, 1.0f};
    vec4 diffuse{0.9f, 0.9f, 0.9f, 1.0f};
    vec4 specular{0.9f, 0.9f, 0.9f, 1.0f};
    float shininess = 16.0f;
    float opacity = 1.0f;
    bool use_fixed_colors = false;
    std::uint64_t unit_offset = 0;
    // 0 or below: no descriptor set.
    int set_id = 0;
    std::uint64_t first_binding = 0;
    std::vector<std::uint64_t> handles;
    std::vector<std::uint64_t> bindings;
};

// Releases without a renderer; a node another owner destroyed meanwhile is
// skipped rather than touched.
void material_release_node(Node* node);

} // namespace qvk
