// The operations that SimpleVideo adds after those of Plugin, one row per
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
QVK_PLUGIN_OP(9, bool, open_file, (const char* file))
QVK_PLUGIN_OP(10, bool, open_url, (const char* url))
QVK_PLUGIN_OP(11, bool, open_device, (int device))
QVK_PLUGIN_OP(12, bool, close, ())
QVK_PLUGIN_OP(13, bool, is_open, ())
QVK_PLUGIN_OP(14, bool, play, ())
QVK_PLUGIN_OP(15, bool, pause, ())
QVK_PLUGIN_OP(16, bool, stop_playback, ())
QVK_PLUGIN_OP(17, bool, is_playing, ())
QVK_PLUGIN_OP(18, bool, is_paused, ())
QVK_PLUGIN_OP(19, bool, is_finished, ())
QVK_PLUGIN_OP(20, void, set_loop, (bool loop))
QVK_PLUGIN_OP(21, bool, get_loop, ())
QVK_PLUGIN_OP(22, bool, seek, (double seconds))
QVK_PLUGIN_OP(23, bool, seek_frame, (std::int64_t frame))
QVK_PLUGIN_OP(24, double, get_position, ())
QVK_PLUGIN_OP(25, double, get_duration, ())
QVK_PLUGIN_OP(26, std::int64_t, get_frame_number, ())
QVK_PLUGIN_OP(27, std::int64_t, get_num_frames, ())
QVK_PLUGIN_OP(28, double, get_frame_rate, ())
QVK_PLUGIN_OP(29, int, get_width, ())
QVK_PLUGIN_OP(30, int, get_height, ())
QVK_PLUGIN_OP(31, int, get_pixel_format, ())
QVK_PLUGIN_OP(32, bool, update, (float time_step))
QVK_PLUGIN_OP(33, bool, has_new_frame, ())
QVK_PLUGIN_OP(34, bool, grab_frame, ())
QVK_PLUGIN_OP(35, const unsigned char*, get_frame_data, ())
QVK_PLUGIN_OP(36, std::uint64_t, get_frame_size, ())
QVK_PLUGIN_OP(37, bool, copy_frame_to_texture, (TextureData* texture))
QVK_PLUGIN_OP(38, unsigned, get_texture_id, ())
QVK_PLUGIN_OP(39, bool, set_playback_speed, (float speed))
QVK_PLUGIN_OP(40, float, get_playback_speed, ())
QVK_PLUGIN_OP(41, bool, set_volume, (float volume))
QVK_PLUGIN_OP(42, float, get_volume, ())
QVK_PLUGIN_OP(43, void, set_mute, (bool mute))
QVK_PLUGIN_OP(44, bool, get_mute, ())
QVK_PLUGIN_OP(45, bool, has_audio, ())
QVK_PLUGIN_OP(46, int, get_audio_channels, ())
QVK_PLUGIN_OP(47, int, get_audio_sample_rate, ())
QVK_PLUGIN_OP(48, bool, read_audio, (AudioData* data))
QVK_PLUGIN_OP(49, int, get_num_devices, ())
QVK_PLUGIN_OP(50, const char*, get_device_name, (int device))
QVK_PLUGIN_OP(51, bool, set_capture_size, (int width, int height))
QVK_PLUGIN_OP(52, const char*, get_codec_name, ())
QVK_PLUGIN_OP(53, const char*, get_file_name, ())
QVK_PLUGIN_OP(54, const char*, get_last_error, ())
QVK_PLUGIN_OP(55, bool, set_option, (const char* name, const char* value))

// clang-format on
