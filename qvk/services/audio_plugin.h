#pragma once
// Audio: the interface of audio plug-ins (playback and recording of
// AudioData), 21 operations after Plugin's.
// Nothing in the library creates or calls these: a plug-in shared object
// derives from the interface and the host drives it. A plug-in must be built
// with the same C++ ABI (g++'s Itanium ABI) as the library.
#include "qvk/api.h"
#include "qvk/core/plugin.h"

#include <cstdint>

namespace qvk {

class AudioData;
class AudioFrame;

class QVK_API Audio : public Plugin {
public:
    Audio();
    ~Audio() override;

#define QVK_PLUGIN_OP(position, result, name, parameters) virtual result name parameters = 0;
#include "qvk/services/audio_plugin_operations.h"
#undef QVK_PLUGIN_OP
};

} // namespace qvk
