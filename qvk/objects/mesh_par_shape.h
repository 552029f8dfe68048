#pragma once
// Closed shapes picked by name from the built-in shape generators: the
// platonic solids ("octohedron" for the eight-faced one), a cube, a
// subdivided sphere, a trefoil knot, a Klein bottle, a parametric sphere, a
// rock and an L-system grown from a small program text.
//
// None of the parameter setters sets the build flag: a change reaches the
// mesh at the next build after update_build_state(true), or at the first one.
#include "qvk/api.h"
#include "qvk/scene/mesh.h"

#include <string>

namespace qvk {

class QVK_API MeshParShape : public Mesh {
public:
    MeshParShape();
    explicit MeshParShape(VERTEX_FORMAT format);
    ~MeshParShape() override;

    // Null or empty is ignored; at most 63 characters are kept.
    void set_shape_type(const char* name);
    const char* get_shape_type() const { return name_; }
    void set_build_params_trefoil_knot(int slices, int stacks);
    void set_build_params_klein_bottle(int slices, int stacks);
    void set_build_params_parametric_sphere(int slices, int stacks);
    void set_build_params_subdivided_sphere(int subdivisions);
    void set_build_params_rock(int seed, int subdivisions);
    // The text is copied; null or empty selects the built-in program.
    void set_build_params_lsystem(int slices, int max_depth, const char* program);
    const char* get_lsystem_program() const;
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;
    bool _cleanup(Renderer* renderer) override;

    // The program an "lsystem" shape grows when none is given.
    static const char* builtin_lsystem_program();

private:
    bool build_shape();

    char name_[64] = {};
    int slices_ = 4, stacks_ = 4, seed_ = 1, subdivisions_ = 3, max_depth_ = 60;
    std::string program_;
    bool has_program_ = false;
};

} // namespace qvk
