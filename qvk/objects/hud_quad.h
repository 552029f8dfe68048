#pragma once
// A texture drawn on a screen-space quad in a viewport rectangle, with
// optional blending. The host's depth, scissor, culling and blending states
// are put back as they were after each draw.
#include "qvk/api.h"

namespace qvk {

class Camera;
class GpuProgram;
class MeshQuad;
class Renderer;
class Texture;

namespace aux {

class QVK_API Hud {
public:
    Hud() = default;
    ~Hud() = default;
    // Copies would share the camera, program, quad and texture without references.
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    bool init_texture(Renderer* renderer, const char* file);
    void render(Renderer* renderer, int x, int y, int w, int h, bool blend, int src, int dst);
    void render(Renderer* renderer, Texture* texture, int x, int y, int w, int h, bool blend, int src, int dst);
    void cleanup(Renderer* renderer);

    Camera* camera = nullptr;
    GpuProgram* program = nullptr;
    MeshQuad* quad = nullptr;
    Texture* texture = nullptr;

private:
    bool make_program(Renderer* renderer);
    // A program that failed is not rebuilt (and logged) every frame.
    bool program_failed_ = false;
};

} // namespace aux
} // namespace qvk
