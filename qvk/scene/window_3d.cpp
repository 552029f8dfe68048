/*
 * Draws one scene into one viewport by handing stored pointers to the camera and scene renderer.
 */
#include "qvk/scene/window_3d.h"

#include "qvk/core/log_mgr.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/scene_renderer.h"

namespace qvk {

bool Window_3D::render() {
    if (!camera_ || !scene_renderer_) {
        LogMgr::get().tracef_error("Window_3D::render - no %s set.", camera_ ? "scene renderer" : "camera");
        return false;
    }
    camera_->set_viewport(viewport_);
    // Renderer, scene and start node are passed on untested, even when null.
    scene_renderer_->render_scene(renderer_, scene_, camera_, start_node_);
    return true;
}

} // namespace qvk
