// The operations that OpenCLPlugin adds after those of Plugin, one row per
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
QVK_PLUGIN_OP(9, int, get_num_platforms, ())
QVK_PLUGIN_OP(10, const char*, get_platform_name, (int platform))
QVK_PLUGIN_OP(11, int, get_num_devices, (int platform))
QVK_PLUGIN_OP(12, const char*, get_device_name, (int platform, int device))
QVK_PLUGIN_OP(13, bool, select_device, (int platform, int device))
QVK_PLUGIN_OP(14, bool, create_context, ())
QVK_PLUGIN_OP(15, bool, release_context, ())
QVK_PLUGIN_OP(16, int, build_program, (const char* source, const char* options))
QVK_PLUGIN_OP(17, bool, release_program, (int program))
QVK_PLUGIN_OP(18, bool, run_kernel, (int program, const char* kernel, std::uint64_t global_size, std::uint64_t local_size))
QVK_PLUGIN_OP(19, bool, finish, ())
QVK_PLUGIN_OP(20, const char*, get_last_error, ())

// clang-format on
