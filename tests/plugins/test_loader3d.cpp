// A model loader plug-in for the kernel's model-loading tests. Its plug-in
// name comes from the build (TEST_LOADER_NAME), so one source serves the
// loaders looked up by name. Every call traces what it was given, through
// the plug-in's own trace ("[name] ..."), so a test reads the calls in the
// log. What a load does is said by the file name or the bytes:
//   "ok"   attaches one mesh and succeeds,
//   "half" attaches one mesh with a registered material, then fails,
//   anything else fails with the model untouched.
#include "qvk/scene/loader3d.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/model.h"

#include <cstring>
#include <string>

#ifndef TEST_LOADER_NAME
#error "TEST_LOADER_NAME names the loader"
#endif

namespace {

class TestLoader : public qvk::Loader3D {
public:
    TestLoader() {
        set_name(TEST_LOADER_NAME);
        set_description("test model loader");
        set_author("qvk tests");
        set_version(0, 1, 0);
    }

    bool load_from_file(qvk::Model* model, const char* filename) override {
        trace("load_from_file", model, filename, nullptr);
        return act(model, filename);
    }
    bool load_from_file_v2(qvk::Model* model, const char* filename, const char* options) override {
        trace("load_from_file_v2", model, filename, options);
        return act(model, filename);
    }
    bool load_from_memory_v2(qvk::Model* model, const unsigned char* data, std::uint64_t size,
                             const char* options) override {
        const std::string text(reinterpret_cast<const char*>(data), size);
        trace("load_from_memory_v2", model, text.c_str(), options);
        return act(model, text.c_str());
    }
    bool load_from_memory_v3(qvk::Model* model, const unsigned char* data, std::uint64_t size,
                             const char* zip_filename, const unsigned char* zip_data, std::uint64_t zip_size,
                             const char* options) override {
        const std::string text(reinterpret_cast<const char*>(data), size);
        const std::string second =
            zip_data ? std::string(reinterpret_cast<const char*>(zip_data), zip_size) : "";
        tracef("load_from_memory_v3 data=%s second_name=%s second=%s", text.c_str(), or_null(zip_filename),
               second.c_str());
        trace("load_from_memory_v3", model, text.c_str(), options);
        return act(model, text.c_str());
    }
    bool load_scene_from_file(qvk::Scene*, const char* filename, const char* parts) override {
        tracef("load_scene_from_file file=%s parts=%s model_dir=%s resource_dir=%s", or_null(filename),
               or_null(parts), get_model_dir(), get_resource_dir());
        return std::strstr(filename, "ok") != nullptr;
    }
    bool is_extension_supported(const char* extension) override {
        return std::strcmp(extension, ".tst") == 0;
    }

private:
    static const char* or_null(const char* text) { return text ? text : "(null)"; }

    void trace(const char* operation, qvk::Model* model, const char* what, const char* options) {
        tracef("%s what=%s options=%s model_dir=%s resource_dir=%s scale=%g model=%d children=%llu "
               "meshes_params=%d",
               operation, or_null(what), or_null(options), get_model_dir(), get_resource_dir(),
               static_cast<double>(get_scale_factor()), model->get_id(),
               static_cast<unsigned long long>(model->get_num_children()), model->get_vertex_alignment());
    }

    bool act(qvk::Model* model, const char* what) {
        if (std::strstr(what, "ok")) {
            model->add_child(model->create_mesh());
            return true;
        }
        if (std::strstr(what, "half")) {
            qvk::Mesh* mesh = model->create_mesh();
            mesh->add_material(qvk::MaterialMgr::get()->create_material("test_loader_half"));
            model->add_child(mesh);
        }
        return false;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) qvk::Plugin* qvk_plugin_create() {
    return new TestLoader();
}

extern "C" __attribute__((visibility("default"))) void qvk_plugin_destroy(qvk::Plugin* plugin) {
    delete plugin;
}
