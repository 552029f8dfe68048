/*
 * Gives 3D model loader plug-ins their type tag, optional operations that refuse by default, and
 * setters that copy text into the loader's own strings.
 */
#include "qvk/scene/loader3d.h"

namespace qvk {

namespace {

// Null is tested first because assigning it to a std::string is undefined; an empty text still
// clears the field.
void copy_unless_null(std::string& field, const char* text) {
    if (text) field = text;
}

} // namespace

Loader3D::Loader3D() {
    set_type(PLUGIN_TYPE_LOADER3D);
}

Loader3D::~Loader3D() = default;

// A loader without its own override reports failure and leaves the model untouched.
bool Loader3D::load_from_memory_v2(Model*, const unsigned char*, std::uint64_t, const char*) {
    return false;
}

bool Loader3D::load_from_memory_v3(Model*, const unsigned char*, std::uint64_t, const char*,
                                   const unsigned char*, std::uint64_t, const char*) {
    return false;
}

bool Loader3D::is_extension_supported(const char*) {
    return false;
}

void Loader3D::set_model_dir(const char* dir) {
    copy_unless_null(model_dir_, dir);
}

void Loader3D::set_resource_dir(const char* dir) {
    copy_unless_null(resource_dir_, dir);
}

void Loader3D::set_loader_name(const char* name) {
    copy_unless_null(loader_name_, name);
}

void Loader3D::set_loader_description(const char* description) {
    copy_unless_null(loader_description_, description);
}

} // namespace qvk
