// The operations that Audio adds after those of Plugin, one row per
// position, in position order. Plug-ins built on their own are called
// through these vtable slots: a row is never moved, removed or inserted
// between others. Position 9 is the first slot after Plugin's nine
// operations (its destructor takes two slots under the Itanium ABI).
//
// Included several times on purpose (no include guard): the includer defines
//   QVK_PLUGIN_OP(position, result, name, (parameters))
// to turn the rows into the class declaration, a plug-in's bodies or the slot
// test.

// clang-format off
QVK_PLUGIN_OP(9, bool, open_device, (int device, int sample_rate, int channels, int bits_per_sample))
QVK_PLUGIN_OP(10, bool, close_device, ())
QVK_PLUGIN_OP(11, int, get_num_devices, ())
QVK_PLUGIN_OP(12, const char*, get_device_name, (int device))
QVK_PLUGIN_OP(13, bool, play, (AudioData* data))
QVK_PLUGIN_OP(14, bool, pause, ())
QVK_PLUGIN_OP(15, bool, resume, ())
QVK_PLUGIN_OP(16, bool, stop_playback, ())
QVK_PLUGIN_OP(17, bool, is_playing, ())
QVK_PLUGIN_OP(18, bool, set_volume, (float volume))
QVK_PLUGIN_OP(19, float, get_volume, ())
QVK_PLUGIN_OP(20, bool, set_pan, (float pan))
QVK_PLUGIN_OP(21, float, get_pan, ())
QVK_PLUGIN_OP(22, bool, queue_frame, (AudioFrame* frame))
QVK_PLUGIN_OP(23, std::uint64_t, get_num_queued_frames, ())
QVK_PLUGIN_OP(24, bool, flush, ())
QVK_PLUGIN_OP(25, bool, record_start, (AudioData* data))
QVK_PLUGIN_OP(26, bool, record_stop, ())
QVK_PLUGIN_OP(27, bool, is_recording, ())
QVK_PLUGIN_OP(28, int, get_latency_ms, ())
QVK_PLUGIN_OP(29, bool, update, (float time_step))

// clang-format on
