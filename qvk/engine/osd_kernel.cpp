/*
 * Lets the GUI side create a core OpenGL renderer and unload plug-ins through Kernel.
 */
#include "qvk/gui/osd_kernel.h"

#include "qvk/core/kernel.h"

namespace qvk {

Renderer* osd_load_core_opengl_renderer() {
    return Kernel::get().load_core_opengl_renderer_plugin(true);
}

void osd_unload_plugin(int id) {
    Kernel::get().unload_plugin(id);
}

} // namespace qvk
