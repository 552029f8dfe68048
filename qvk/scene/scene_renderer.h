#pragma once
// Draws one scene through one camera from one start node: the camera's
// viewport, scissor box and matrices, then every plain object directly under
// the start node with its subtree. Other kinds of nodes directly under the
// start node are drawn only when they hang under a plain object.
#include "qvk/api.h"

namespace qvk {

class Camera;
class Node;
class Renderer;
class Scene;

class QVK_API SceneRenderer {
public:
    SceneRenderer() = default;
    virtual ~SceneRenderer() = default;
    SceneRenderer(const SceneRenderer&) = default;
    SceneRenderer& operator=(const SceneRenderer&) = default;

    virtual bool init(Renderer* renderer);
    virtual bool cleanup(Renderer* renderer);
    // The start node defaults to the scene's root; without either nothing is
    // drawn. A null camera leaves the renderer's camera state as it is.
    virtual bool render_scene(Renderer* renderer, Scene* scene, Camera* camera, Node* start);
};

} // namespace qvk
