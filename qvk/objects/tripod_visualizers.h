#pragma once
// Orientation tripods (three coloured axis lines): one that shows a camera's
// orientation in a small viewport of its own, one that shows an object's at
// its place in the scene. Built lazily with the renderer of the context.
#include "qvk/api.h"

namespace qvk {

class Camera;
class GpuProgram;
class Object;
class Polyline;
class Renderer;

namespace aux {

// GLSL 1.50 from OpenGL 3.2, 1.30 on 3.0 and 3.1, 1.20 below 3.
enum GLSL_GENERATION { GLSL_GENERATION_120 = 0, GLSL_GENERATION_130 = 1, GLSL_GENERATION_150 = 2 };
QVK_API GLSL_GENERATION glsl_generation_for(int major, int minor);

class QVK_API TripodVisualizer {
public:
    TripodVisualizer() = default;
    virtual ~TripodVisualizer() = default;
    // Copies would share the program and the tripod without references.
    TripodVisualizer(const TripodVisualizer&) = delete;
    TripodVisualizer& operator=(const TripodVisualizer&) = delete;

    virtual bool init(Renderer* renderer);
    virtual void cleanup(Renderer* renderer);
    void set_scale(float s);
    GpuProgram* get_program() const { return program_; }
    Polyline* get_tripod() const { return tripod_; }
    bool is_modern_path() const { return modern_; }

protected:
    void draw_tripod(Renderer* renderer);

    GpuProgram* program_ = nullptr;
    Polyline* tripod_ = nullptr;
    bool modern_ = false;
};

class QVK_API TripodVisualizerCamera : public TripodVisualizer {
public:
    bool init(Renderer* renderer) override;
    void cleanup(Renderer* renderer) override;
    virtual void render(Renderer* renderer, Camera* camera, int x, int y, int w, int h);
    Camera* get_camera() const { return camera_; }

private:
    Camera* camera_ = nullptr;
};

class QVK_API TripodVisualizerObject : public TripodVisualizer {
public:
    virtual void render(Renderer* renderer, Object* object);
};

} // namespace aux
} // namespace qvk
