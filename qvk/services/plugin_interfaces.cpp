// The out-of-line destructors give each interface its vtable and type
// information in the library, so a plug-in and the host agree on them.
#include "qvk/services/audio_plugin.h"
#include "qvk/services/freetype_gl_plugin_interface.h"
#include "qvk/services/gpu_monitor.h"
#include "qvk/services/opencl_plugin.h"
#include "qvk/services/simple_video.h"

namespace qvk {

Audio::Audio() = default;
Audio::~Audio() = default;
SimpleVideo::SimpleVideo() = default;
SimpleVideo::~SimpleVideo() = default;
OpenCLPlugin::OpenCLPlugin() = default;
OpenCLPlugin::~OpenCLPlugin() = default;
FreeTypeGLPluginInterface::FreeTypeGLPluginInterface() = default;
FreeTypeGLPluginInterface::~FreeTypeGLPluginInterface() = default;
GpuMonitor::GpuMonitor() = default;
GpuMonitor::~GpuMonitor() = default;

} // namespace qvk
