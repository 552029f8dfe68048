#pragma once
// SimpleVideo: the interface of video plug-ins (files, streams and capture
// devices decoded into frames or textures), 47 operations after Plugin's.
// Nothing in the library creates or calls these: a plug-in shared object
// derives from the interface and the host drives it. A plug-in must be built
// with the same C++ ABI (g++'s Itanium ABI) as the library.
#include "qvk/api.h"
#include "qvk/core/plugin.h"

#include <cstdint>

namespace qvk {

class AudioData;
class TextureData;

class QVK_API SimpleVideo : public Plugin {
public:
    SimpleVideo();
    ~SimpleVideo() override;

#define QVK_PLUGIN_OP(position, result, name, parameters) virtual result name parameters = 0;
#include "qvk/services/simple_video_operations.h"
#undef QVK_PLUGIN_OP
};

} // namespace qvk
