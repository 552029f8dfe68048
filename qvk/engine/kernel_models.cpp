// The kernel's model and scene loads: which loader plug-in tries, with what
// directories and scale, on which fresh model; zip entries handed over in
// memory.
#include "qvk/core/kernel.h"

#include "qvk/core/kernel_private.h"
#include "qvk/core/log_mgr.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/scene/loader3d.h"
#include "qvk/scene/model.h"
#include "qvk/utils/zip.h"

#include <cstring>
#include <new>
#include <vector>

namespace qvk {

namespace {

using Params = MeshDataVertexAttribsAllocParams;

// The parts text scene loads ask for.
constexpr const char* SCENE_PARTS = "material + mesh + camera";

// Null counts as empty. The null test has to come first, because the second test reads the
// character behind the pointer.
bool empty(const char* text) {
    return text == nullptr || *text == '\0';
}

// Only kind-5 plug-ins built on Loader3D load models: another plug-in may
// announce kind 5 without being one.
std::vector<Loader3D*> loader_plugins() {
    // Built anew on every call, so a plug-in inserted or removed since the last load is taken into
    // account. The pointers are only borrowed here.
    std::vector<Loader3D*> loaders;
    PluginMgr& mgr = PluginMgr::get();
    const int count = mgr.get_num_plugins_by_type(PLUGIN_TYPE_LOADER3D);
    // The list keeps the manager's order, which decides who is tried first in
    // load_model_from_file. A null cast drops an entry, so positions in the result need not match
    // the manager's indices.
    for (int i = 0; i < count; ++i)
        if (auto* loader = dynamic_cast<Loader3D*>(mgr.get_plugin_by_type(PLUGIN_TYPE_LOADER3D, i)))
            loaders.push_back(loader);
    return loaders;
}

// Takes the first loader whose name is equal, letter case included, within PLUGIN_NAME_MAX_CHARS
// characters; names that differ only beyond that count as the same. It gives null when nothing
// matches, and callers pass that null straight on for try_loader or load_scene to handle.
Loader3D* loader_by_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (Loader3D* loader : loader_plugins())
        if (std::strncmp(loader->get_name(), name, PLUGIN_NAME_MAX_CHARS) == 0) return loader;
    return nullptr;
}

// What every try shares: the model's parameters, the loader's directories and,
// for the forms that take one, the scale.
struct Request {
    // Held by reference, so a Request must not outlive the caller's parameters. The public loads
    // build it on the stack or as a temporary that lasts until the load call has returned.
    const Params& params;
    const char* model_dir;
    const char* resource_dir;
    // False for the lib3ds, STL and OBJ forms, which take no scale: the loader's scale factor is
    // then left as it is and the field below is not read.
    bool set_scale;
    float scale;
};

// One loader, one fresh model. A model the loader did not fill is released,
// which takes the meshes and materials it attached along.
template <class Load> Model* try_loader(Loader3D* loader, const Request& request, Load load) {
    // A missing loader counts as a failed load, so the result of loader_by_name can be handed in
    // without a test.
    if (loader == nullptr) return nullptr;
    Model* model = new (std::nothrow) Model();
    if (model == nullptr) return nullptr;
    // Has to be set before the load runs, since that is when the loader fills the model.
    model->set_mesh_vertex_alloc_params(request.params);
    // Scale and directories are stored on the loader, which later loads use again. They are
    // therefore set for each try, before load is called, and not relied on from an earlier
    // request.
    if (request.set_scale) loader->set_scale_factor(request.scale);
    loader->set_model_dir(request.model_dir);
    loader->set_resource_dir(request.resource_dir);
    // On success the model passes to the caller, who has to release it; nothing in the kernel
    // functions here keeps a pointer to it.
    if (load(loader, model)) return model;
    model->release(nullptr, nullptr);
    return nullptr;
}

// Accepts null and prints an empty text for it, because the %s needs a real string.
void log_failed(const char* what) {
    LogMgr::get().tracef_error("*** unable to load model (%s)", what ? what : "");
}

// Takes the name of the public method, so the log tells which entry point turned the arguments
// down before any loader was tried.
void log_refused(const char* operation) {
    LogMgr::get().tracef_error("*** %s - null or empty argument.", operation);
}

// Common end of the file loads that carry an options text. A null loader, lack of memory and a
// refusal by the loader all give null and the same single error line with the file name.
Model* from_file_v2(Loader3D* loader, const Request& request, const char* filename, const char* options) {
    // Capturing by reference holds here because try_loader calls the lambda before it returns and
    // does not store it.
    Model* model = try_loader(
        loader, request, [&](Loader3D* l, Model* m) { return l->load_from_file_v2(m, filename, options); });
    if (!model) log_failed(filename);
    return model;
}

// The form without options, used by the built-in lib3ds, STL and OBJ loads. The options text has
// no way to the loader on this path.
Model* from_file(Loader3D* loader, const Request& request, const char* filename) {
    Model* model =
        try_loader(loader, request, [&](Loader3D* l, Model* m) { return l->load_from_file(m, filename); });
    if (!model) log_failed(filename);
    return model;
}

// Loads from bytes that stay the caller's: from_zip frees them as soon as this returns. There is
// no file name to report, so the error line says "memory".
Model* from_memory_v2(Loader3D* loader, const Request& request, const unsigned char* data, std::uint64_t size,
                      const char* options) {
    Model* model = try_loader(loader, request, [&](Loader3D* l, Model* m) {
        return l->load_from_memory_v2(m, data, size, options);
    });
    if (!model) log_failed("memory");
    return model;
}

// Like from_memory_v2, with a second named block of bytes. Neither this function nor the public
// callers test that block, so a null pointer or a zero size reaches the loader unchanged.
Model* from_memory_v3(Loader3D* loader, const Request& request, const unsigned char* data, std::uint64_t size,
                      const char* options, const unsigned char* second_data, std::uint64_t second_size,
                      const char* second_name) {
    Model* model = try_loader(loader, request, [&](Loader3D* l, Model* m) {
        // The loader wants the second block as name, data, size and only then the options, which
        // is not the order of this function's own parameters.
        return l->load_from_memory_v3(m, data, size, second_name, second_data, second_size, options);
    });
    if (!model) log_failed("memory");
    return model;
}

// Extracts one archive entry into memory and loads it from there, so the loader sees bytes and not
// a path. Every zip load ends here, the Assimp and glTF ones included.
Model* from_zip(const char* loader_name, const Request& request, const char* zip_filename,
                const char* entry_name, const char* options) {
    // Tested before the archive is opened, so a refused call extracts nothing. The fixed name in
    // the log fits because load_model_from_file_v3 is the one caller.
    if (empty(loader_name) || empty(zip_filename) || empty(entry_name)) {
        log_refused("Kernel::load_model_from_file_v3");
        return nullptr;
    }
    std::uint64_t size = 0;
    unsigned char* bytes = utils::zip_extract_file(zip_filename, entry_name, &size);
    // An entry of zero bytes is refused like a failed extraction. The pointer may be non-null in
    // that case, which is why the buffer is freed on this path too.
    if (bytes == nullptr || size == 0) {
        ZipFree(bytes);
        LogMgr::get().tracef_error("*** unable to extract model (%s) from zip file (%s)", entry_name,
                                   zip_filename);
        return nullptr;
    }
    // The loader is looked up only after the extraction. An unknown name gives a null loader, so
    // the load fails and is logged, and control still reaches the release of the buffer.
    Model* model = from_memory_v2(loader_by_name(loader_name), request, bytes, size, options);
    // Freed whether or not the load worked, but only after it returned, as the loader reads from
    // this buffer. The model must hold no pointers into it.
    ZipFree(bytes);
    return model;
}

// For the Assimp and FBX forms, which have no scale parameter. Passing 1 resets the loader's scale
// factor, so a different scale from an earlier load does not carry over.
constexpr float UNIT_SCALE = 1.0f;

} // namespace

// --- every loader in turn ----------------------------------------------------------------------

Model* Kernel::load_model_from_file(const Params& params, const char* filename, const char* model_dir,
                                    const char* resource_dir, float scale) {
    // Only null is refused. An empty name still goes to every loader, unlike in the by-name forms,
    // which test with empty().
    if (filename == nullptr) {
        log_refused("Kernel::load_model_from_file");
        return nullptr;
    }
    const Request request{params, model_dir, resource_dir, true, scale};
    // The first loader that succeeds ends the walk: of three loaders, if the second accepts the
    // file, the third is not called. Each try gets its own model, so a half-filled one is not
    // passed on.
    for (Loader3D* loader : loader_plugins()) {
        // Calls try_loader and not from_file, which would log an error for each loader that does
        // not know the format. One line after the last failure covers them all.
        Model* model = try_loader(loader, request,
                                  [&](Loader3D* l, Model* m) { return l->load_from_file(m, filename); });
        if (model) return model;
    }
    log_failed(filename);
    return nullptr;
}

// --- by name -------------------------------------------------------------------------------------

Model* Kernel::load_model_from_file_v2(const char* loader_name, const Params& params, const char* filename,
                                       const char* model_dir, const char* resource_dir, const char* options,
                                       float scale) {
    // A name that is given but matches no loader passes this test. It comes back as a null loader
    // and is logged as a failed load of this file.
    if (empty(loader_name) || empty(filename)) {
        log_refused("Kernel::load_model_from_file_v2");
        return nullptr;
    }
    // The braces make a temporary Request that lives until the end of the whole return expression,
    // and so for the full length of the load.
    return from_file_v2(loader_by_name(loader_name), {params, model_dir, resource_dir, true, scale}, filename,
                        options);
}

// Argument tests and logging are left to from_zip, which needs both the archive name and the entry
// name.
Model* Kernel::load_model_from_file_v3(const char* loader_name, const Params& params,
                                       const char* zip_filename, const char* entry_name,
                                       const char* model_dir, const char* resource_dir, const char* options,
                                       float scale) {
    return from_zip(loader_name, {params, model_dir, resource_dir, true, scale}, zip_filename, entry_name,
                    options);
}

// The version numbers do not line up: this v1 form ends in the loader's load_from_memory_v2, and
// the v2 form below in load_from_memory_v3.
Model* Kernel::load_model_from_memory_v1(const char* loader_name, const Params& params,
                                         const unsigned char* data, std::uint64_t size, const char* model_dir,
                                         const char* resource_dir, const char* options, float scale) {
    if (data == nullptr || size == 0 || empty(loader_name)) {
        log_refused("Kernel::load_model_from_memory_v1");
        return nullptr;
    }
    return from_memory_v2(loader_by_name(loader_name), {params, model_dir, resource_dir, true, scale}, data,
                          size, options);
}

// The second block goes through as given; only the main bytes and the loader name are tested.
Model* Kernel::load_model_from_memory_v2(const char* loader_name, const Params& params,
                                         const unsigned char* data, std::uint64_t size, const char* model_dir,
                                         const char* resource_dir, const char* options,
                                         const unsigned char* second_data, std::uint64_t second_size,
                                         const char* second_name, float scale) {
    if (data == nullptr || size == 0 || empty(loader_name)) {
        log_refused("Kernel::load_model_from_memory_v2");
        return nullptr;
    }
    return from_memory_v3(loader_by_name(loader_name), {params, model_dir, resource_dir, true, scale}, data,
                          size, options, second_data, second_size, second_name);
}

// --- named loader plug-ins -------------------------------------------------------------------------

namespace {

// These have to equal what the loaders return from get_name(), letter case included:
// loader_by_name would not match "gltf" with "glTF".
constexpr const char* ASSIMP = "Assimp";
constexpr const char* FBX = "FBX";
constexpr const char* GLTF = "glTF";

} // namespace

Model* Kernel::load_model_from_file_assimp(const Params& params, const char* filename, const char* model_dir,
                                           const char* resource_dir) {
    // The null options travel unchanged down to the loader's load_from_file_v2.
    return load_model_from_file_assimp_v2(params, filename, model_dir, resource_dir, nullptr);
}

Model* Kernel::load_model_from_file_assimp_v2(const Params& params, const char* filename,
                                              const char* model_dir, const char* resource_dir,
                                              const char* options) {
    return load_model_from_file_v2(ASSIMP, params, filename, model_dir, resource_dir, options, UNIT_SCALE);
}

Model* Kernel::load_model_from_file_assimp_v3(const Params& params, const char* zip_filename,
                                              const char* entry_name, const char* model_dir,
                                              const char* resource_dir, const char* options) {
    return load_model_from_file_v3(ASSIMP, params, zip_filename, entry_name, model_dir, resource_dir, options,
                                   UNIT_SCALE);
}

Model* Kernel::load_model_from_memory_assimp_v1(const Params& params, const unsigned char* data,
                                                std::uint64_t size, const char* model_dir,
                                                const char* resource_dir, const char* options) {
    return load_model_from_memory_v1(ASSIMP, params, data, size, model_dir, resource_dir, options,
                                     UNIT_SCALE);
}

Model* Kernel::load_model_from_file_fbx(const Params& params, const char* filename, const char* model_dir,
                                        const char* resource_dir) {
    return load_model_from_file_fbx_v2(params, filename, model_dir, resource_dir, nullptr);
}

Model* Kernel::load_model_from_file_fbx_v2(const Params& params, const char* filename, const char* model_dir,
                                           const char* resource_dir, const char* options) {
    return load_model_from_file_v2(FBX, params, filename, model_dir, resource_dir, options, UNIT_SCALE);
}

// Reads a zip entry through a loader found by the name "glTF" in the manager's list.
// load_model_from_file_gltf differs in both points: it takes a plain file and goes to the built-in
// slot.
Model* Kernel::load_model_from_file_gltf_v2(const Params& params, const char* zip_filename,
                                            const char* entry_name, const char* model_dir,
                                            const char* resource_dir, const char* options, float scale) {
    return load_model_from_file_v3(GLTF, params, zip_filename, entry_name, model_dir, resource_dir, options,
                                   scale);
}

// Also goes by loader name and not by slot. The second block and its name are handed on for data
// that belongs to the main bytes.
Model* Kernel::load_model_from_memory_gltf_v1(const Params& params, const unsigned char* data,
                                              std::uint64_t size, const char* model_dir,
                                              const char* resource_dir, const char* options,
                                              const unsigned char* second_data, std::uint64_t second_size,
                                              const char* second_name, float scale) {
    return load_model_from_memory_v2(GLTF, params, data, size, model_dir, resource_dir, options, second_data,
                                     second_size, second_name, scale);
}

// --- built-in loaders ------------------------------------------------------------------------------
// Each form reaches its loader through the kernel's built-in slot, which
// stays empty until that loader's row in kernel_plugins.cpp makes one.

namespace {

// A dynamic_cast of null is null, so an empty slot and a slot whose plug-in is no Loader3D look
// the same to callers. Both mean that the loader is not available.
Loader3D* core_loader(Plugin* const (&core)[CORE_PLUGIN_COUNT], CORE_PLUGIN slot) {
    return dynamic_cast<Loader3D*>(core[slot]);
}

} // namespace

Model* Kernel::load_model_from_file_gltf(const Params& params, const char* filename, const char* model_dir,
                                         const char* resource_dir, const char* options, float scale) {
    // The built-in forms return null without a log line for a null name or an empty slot; a line
    // is written only once a loader has tried and failed.
    if (filename == nullptr) return nullptr;
    // Built-in glTF loader.
    Loader3D* loader = core_loader(p_->core, CORE_PLUGIN_LOADER_GLTF);
    if (loader == nullptr) return nullptr;
    return from_file_v2(loader, {params, model_dir, resource_dir, true, scale}, filename, options);
}

Model* Kernel::load_model_from_file_lib3ds(const Params& params, const char* filename, const char* model_dir,
                                           const char* resource_dir) {
    if (filename == nullptr) return nullptr;
    // Built-in 3DS loader.
    Loader3D* loader = core_loader(p_->core, CORE_PLUGIN_LOADER_3DS);
    if (loader == nullptr) return nullptr;
    // With set_scale false the 0.0f is a mere filler that try_loader does not read.
    return from_file(loader, {params, model_dir, resource_dir, false, 0.0f}, filename);
}

Model* Kernel::load_model_from_file_stl(const Params& params, const char* filename, const char* model_dir,
                                        const char* resource_dir) {
    if (filename == nullptr) return nullptr;
    // Built-in STL loader.
    Loader3D* loader = core_loader(p_->core, CORE_PLUGIN_LOADER_STL);
    if (loader == nullptr) return nullptr;
    return from_file(loader, {params, model_dir, resource_dir, false, 0.0f}, filename);
}

Model* Kernel::load_model_from_file_obj(const Params& params, const char* filename, const char* model_dir,
                                        const char* resource_dir) {
    if (filename == nullptr) return nullptr;
    // Built-in OBJ loaders, chosen by the current OBJ loader name.
    Loader3D* loader = nullptr;
    // Takes the slot whose plug-in carries the name in obj_loader_name. If neither does, the load
    // returns null; it does not fall back on the other OBJ loader.
    for (CORE_PLUGIN slot : {CORE_PLUGIN_LOADER_OBJ, CORE_PLUGIN_LOADER_OBJ_V2}) {
        Loader3D* candidate = core_loader(p_->core, slot);
        if (candidate && p_->obj_loader_name == candidate->get_name()) {
            loader = candidate;
            break;
        }
    }
    if (loader == nullptr) return nullptr;
    return from_file(loader, {params, model_dir, resource_dir, false, 0.0f}, filename);
}

// --- scenes and extensions -----------------------------------------------------------------------------

namespace {

// Fills the caller's own scene, so there is no fresh object to drop on failure and nothing here
// takes back what the loader had already added. The loader's scale factor is not set on this path.
bool load_scene(Loader3D* loader, Scene* scene, const char* filename, const char* model_dir,
                const char* resource_dir) {
    // Tests the loader as well, so both callers can pass their lookup in directly.
    if (scene == nullptr || filename == nullptr || loader == nullptr) return false;
    loader->set_model_dir(model_dir);
    loader->set_resource_dir(resource_dir);
    return loader->load_scene_from_file(scene, filename, SCENE_PARTS);
}

} // namespace

bool Kernel::load_scene_from_file_fbx_v1(Scene* scene, const char* filename, const char* model_dir,
                                         const char* resource_dir) {
    return load_scene(loader_by_name(FBX), scene, filename, model_dir, resource_dir);
}

bool Kernel::load_scene_from_file_lib3ds_v1(Scene* scene, const char* filename, const char* model_dir,
                                            const char* resource_dir) {
    // Built-in 3DS loader.
    return load_scene(core_loader(p_->core, CORE_PLUGIN_LOADER_3DS), scene, filename, model_dir,
                      resource_dir);
}

// A name match alone does not end the search: if two loaders share a name, a later one can still
// answer for the extension. Unknown names give false.
bool Kernel::loader3d_is_extension_supported(const char* loader_name, const char* extension) {
    if (loader_name == nullptr || extension == nullptr) return false;
    for (Loader3D* loader : loader_plugins())
        if (std::strncmp(loader->get_name(), loader_name, PLUGIN_NAME_MAX_CHARS) == 0 &&
            loader->is_extension_supported(extension))
            return true;
    return false;
}

} // namespace qvk
