#pragma once
// Binds a renderer, a render window, a scene, a camera, a start node, a
// viewport and a scene renderer together, so one call draws the scene in that
// viewport. None of them is owned. The layer and the render window are kept
// for the host; render uses neither.
#include "qvk/api.h"
#include "qvk/scene/viewport.h"

namespace qvk {

class Camera;
class Node;
class RenderWindow;
class Renderer;
class Scene;
class SceneRenderer;

class QVK_API Window_3D {
public:
    Window_3D() = default;
    virtual ~Window_3D() = default;
    Window_3D(const Window_3D&) = default;
    Window_3D& operator=(const Window_3D&) = default;

    void set_renderer(Renderer* renderer) { renderer_ = renderer; }
    void set_render_window(RenderWindow* window) { render_window_ = window; }
    void set_scene(Scene* scene) { scene_ = scene; }
    void set_camera(Camera* camera) { camera_ = camera; }
    void set_start_node(Node* node) { start_node_ = node; }
    void set_scene_renderer(SceneRenderer* scene_renderer) { scene_renderer_ = scene_renderer; }
    void set_layer(int layer) { layer_ = layer; }
    void set_viewport(int x, int y, int width, int height) { viewport_.set(x, y, width, height); }

    Renderer* get_renderer() const { return renderer_; }
    RenderWindow* get_render_window() const { return render_window_; }
    Scene* get_scene() const { return scene_; }
    Camera* get_camera() const { return camera_; }
    Node* get_start_node() const { return start_node_; }
    SceneRenderer* get_scene_renderer() const { return scene_renderer_; }
    int get_layer() const { return layer_; }
    const Viewport& get_viewport() const { return viewport_; }

    // The camera takes the window's viewport, then the scene renderer draws.
    // False (and a log line) without a camera or a scene renderer.
    bool render();

private:
    int layer_ = 0;
    Camera* camera_ = nullptr;
    Viewport viewport_;
    Renderer* renderer_ = nullptr;
    RenderWindow* render_window_ = nullptr;
    Node* start_node_ = nullptr;
    Scene* scene_ = nullptr;
    SceneRenderer* scene_renderer_ = nullptr;
};

} // namespace qvk
