/*
 * Binds the camera first, then renders the matching children in list order. The camera is bound
 * even when there is no start node, and that case still returns true.
 */
#include "qvk/scene/scene_renderer.h"

#include "qvk/core/node.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/object.h"
#include "qvk/scene/scene.h"

namespace qvk {

bool SceneRenderer::init(Renderer*) {
    return true;
}

bool SceneRenderer::cleanup(Renderer*) {
    return true;
}

bool SceneRenderer::render_scene(Renderer* renderer, Scene* scene, Camera* camera, Node* start) {
    if (!start && scene) start = scene->get_root();
    if (camera) camera->bind(renderer, true, true, true, true, true);
    if (!start) return true;
    // The count is read again on each pass because rendering may change the child list.
    for (std::uint64_t i = 0; i < start->get_num_children(); ++i) {
        Node* child = start->get_child(i);
        if (child && child->get_type() == NODE_TYPE_OBJECT) child->render(renderer, nullptr);
    }
    return true;
}

} // namespace qvk
