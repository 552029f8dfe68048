#pragma once
// The kernel calls of the on-screen display. gui may not reach the kernel's
// bodies: the engine defines these (qvk/engine/osd_kernel.cpp).
namespace qvk {

class Renderer;

// A new core OpenGL renderer, listed with the plug-in manager but neither
// initialised nor started; null when none could be made.
Renderer* osd_load_core_opengl_renderer();
// Unloads the plug-in of that id from the plug-in manager.
void osd_unload_plugin(int id);

} // namespace qvk
