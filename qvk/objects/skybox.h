#pragma once
// A cube-map background drawn on a screen-filling quad with a program of its
// own. The built-in programs read their matrices and position under their own
// names, which the sky box gives the program before it links.
#include "qvk/api.h"
#include "qvk/assets/pixel_format.h"
#include "qvk/scene/object.h"

namespace qvk {

class GpuProgram;
class MeshQuad;
class Renderer;
class Texture;

class QVK_API Skybox : public Object {
public:
    Skybox();
    ~Skybox() override;
    bool _cleanup(Renderer* renderer) override;
    void _render(Renderer* renderer) override;
    void render_geometry(Renderer* renderer) override;
    void render_geometry_prepare(Renderer* renderer) override;
    void render_geometry_draw(Renderer* renderer) override;
    void render_geometry_finish(Renderer* renderer) override;

    // Six names in cube-face order. The cube map in use is replaced only by
    // one that loaded and uploaded.
    bool load_all_faces_from_files(Renderer* renderer, const char** names, PIXEL_FORMAT format);
    bool load_all_faces_from_files(Renderer* renderer, const char* pos_x, const char* neg_x, const char* pos_y,
                                   const char* neg_y, const char* pos_z, const char* neg_z, PIXEL_FORMAT format);
    void set_cubemap_gpu_program(GpuProgram* program);
    Texture* get_cubemap() const { return cubemap_; }
    GpuProgram* get_cubemap_gpu_program() const { return program_; }
    MeshQuad* get_quad() const { return quad_; }
    void resize(float w, float h);

private:
    bool create_program(Renderer* renderer);
    void release_cubemap(Renderer* renderer);
    void release_program(Renderer* renderer);

    MeshQuad* quad_;
    Texture* cubemap_ = nullptr;
    GpuProgram* program_ = nullptr;
};

} // namespace qvk
