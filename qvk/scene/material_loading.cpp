// Deferred texture loading: model loaders queue texture file names while they
// build a model; the host loads them later, all at once or one per call.
//
// The names come from model files, so they are outside input. The prefix (the
// model's directory, given by the host) is trusted; a queued name must stay
// below it, so absolute names and names with a ".." part are refused when
// queued. Both '/' and '\' count as separators: model files written on other
// systems use either.
#include "qvk/scene/material.h"

#include <string>
#include <string_view>

#include "qvk/core/log_mgr.h"
#include "qvk/core/path_split.h"
#include "qvk/gpu/texture.h"
#include "qvk/scene/material_private.h"
#include "qvk/utils/zip.h"

namespace qvk {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The part after the last separator; the whole name when it has none.
std::string_view bare_file_part(std::string_view name) {
    for (std::size_t i = name.size(); i > 0; --i)
        if (is_separator(name[i - 1])) return name.substr(i);
    return name;
}

std::string join(const char* prefix, std::string_view name) {
    std::string path = prefix ? prefix : "";
    path.append(name);
    return path;
}

// Frees an extracted entry on every path.
struct ZipBuffer {
    unsigned char* data = nullptr;
    std::uint64_t size = 0;
    ~ZipBuffer() { utils::zip_free(data); }
};

// Every queued name, in order, as the archive entry prefix + name. A name that
// fails is passed over; the list is emptied afterwards either way.
// `extract` (entry, buffer) fills the buffer, false when the entry is not
// there; `report_missing` (entry) logs that.
template <class Extract, class ReportMissing>
std::uint64_t load_all_from_zip(Material& material, Renderer* renderer, const char* prefix,
                                PIXEL_FORMAT format, const Extract& extract,
                                const ReportMissing& report_missing) {
    std::uint64_t loaded = 0;
    for (std::uint64_t i = 0; i < material.async_loading_get_num_texture_filenames(); ++i) {
        // A copy: the list may grow while the texture loads.
        const std::string entry = join(prefix, material.async_loading_get_texture_filename(i));
        ZipBuffer buffer;
        if (!extract(entry.c_str(), buffer)) {
            report_missing(entry.c_str());
            continue;
        }
        // An empty entry is no image; like an undecodable one it is passed over.
        if (buffer.size == 0) continue;
        Texture* texture =
            material.load_texture_from_memory(renderer, buffer.data, buffer.size, format, false);
        if (!texture) continue;
        texture->set_filename(entry.c_str());
        LogMgr::get().tracef("Material %s: texture %ld (%s) loaded ok.", material.get_name(),
                             static_cast<long>(i), entry.c_str());
        ++loaded;
    }
    material.async_loading_clear_texture_filenames_list();
    return loaded;
}

} // namespace

bool Material::async_loading_add_texture_filename(const char* filename) {
    if (!filename || !*filename) return false;
    std::string_view name(filename);
    if (!path_stays_below(name)) {
        LogMgr::get().tracef_error("Material %s: texture name (%s) leaves the model directory, refused.",
                                   get_name(), filename);
        return false;
    }
    p_->texture_filenames.emplace_back(name);
    return true;
}

std::uint64_t Material::async_loading_get_num_texture_filenames() const {
    return p_->texture_filenames.size();
}

const char* Material::async_loading_get_texture_filename(std::uint64_t index) const {
    return index < p_->texture_filenames.size() ? p_->texture_filenames[index].c_str() : nullptr;
}

bool Material::async_loading_clear_texture_filenames_list() {
    p_->texture_filenames.clear();
    return true;
}

std::uint64_t Material::async_loading_texture_reset_counter() {
    p_->loading_counter = p_->texture_filenames.size();
    return p_->loading_counter;
}

bool Material::load_one_texture(Renderer* renderer, std::uint64_t index, const char* path,
                                PIXEL_FORMAT format) {
    Texture* texture = load_texture(renderer, path, format, false);
    if (!texture) return false;
    texture->set_filename(path);
    LogMgr::get().tracef("Material %s: texture %ld (%s) loaded ok.", get_name(), static_cast<long>(index),
                         path);
    return true;
}

bool Material::async_loading_process_texture_filename(Renderer* renderer, std::uint64_t index,
                                                      const char* prefix, PIXEL_FORMAT format, bool) {
    if (index >= p_->texture_filenames.size()) {
        LogMgr::get().tracef_error("Material %s: no queued texture %ld.", get_name(),
                                   static_cast<long>(index));
        return false;
    }
    // A copy: the list may grow while the texture loads.
    const std::string name = p_->texture_filenames[index];
    const std::string path = join(prefix, name);
    if (load_one_texture(renderer, index, path.c_str(), format)) return true;

    LogMgr& log = LogMgr::get();
    const long i = static_cast<long>(index);
    log.tracef_error("Material %s: texture %ld (%s) loading FAILED.", get_name(), i, path.c_str());
    log.tracef_error("Material %s: let's do a second attempt...", get_name());
    // Models often name textures in folders that were not shipped with them:
    // the second attempt looks for the bare file in the prefix itself.
    const std::string retry = join(prefix, bare_file_part(name));
    if (retry != path && load_one_texture(renderer, index, retry.c_str(), format)) return true;
    log.tracef_error("Material %s: texture %ld (%s) loading FAILED, no hope!", get_name(), i, retry.c_str());
    return false;
}

bool Material::async_loading_process_next_texture(Renderer* renderer, const char* prefix, PIXEL_FORMAT format,
                                                  bool, std::uint64_t* remaining) {
    bool ok = false;
    if (p_->loading_counter > 0) {
        const std::uint64_t count = p_->texture_filenames.size();
        // The counter outlives a list that was emptied or shortened since the
        // reset: such an index names nothing and is simply used up.
        if (p_->loading_counter <= count)
            ok = async_loading_process_texture_filename(renderer, count - p_->loading_counter, prefix, format,
                                                        false);
        // Used up whether it loaded or not: a missing file must not make every
        // later call retry it and starve the names behind it.
        --p_->loading_counter;
    }
    if (remaining) *remaining = p_->loading_counter;
    return ok;
}

std::uint64_t Material::async_loading_process_all_texture_filenames(Renderer* renderer, const char* prefix,
                                                                    PIXEL_FORMAT format, bool) {
    std::uint64_t loaded = 0;
    for (std::uint64_t i = 0; i < p_->texture_filenames.size(); ++i)
        if (async_loading_process_texture_filename(renderer, i, prefix, format, false)) ++loaded;
    p_->texture_filenames.clear();
    return loaded;
}

std::uint64_t Material::async_loading_process_all_texture_filenames_v2(Renderer* renderer,
                                                                       const char* zip_filename,
                                                                       const char* prefix,
                                                                       PIXEL_FORMAT format, bool) {
    const char* shown = zip_filename ? zip_filename : "";
    return load_all_from_zip(
        *this, renderer, prefix, format,
        [zip_filename](const char* entry, ZipBuffer& out) {
            out.data = utils::zip_extract_file(zip_filename, entry, &out.size);
            return out.data != nullptr;
        },
        [shown](const char* entry) {
            LogMgr::get().tracef_error("*** unable to extract texture (%s) from zip file (%s)", entry, shown);
        });
}

std::uint64_t Material::async_loading_process_all_texture_filenames_v3(Renderer* renderer,
                                                                       const unsigned char* zip_bytes,
                                                                       std::uint64_t zip_size,
                                                                       const char* prefix,
                                                                       PIXEL_FORMAT format, bool) {
    return load_all_from_zip(
        *this, renderer, prefix, format,
        [zip_bytes, zip_size](const char* entry, ZipBuffer& out) {
            out.data = utils::zip_extract_file_from_memory(zip_bytes, zip_size, entry, &out.size);
            return out.data != nullptr;
        },
        [](const char* entry) {
            LogMgr::get().tracef_error("*** unable to extract texture (%s) from memoryy zip buffer", entry);
        });
}

} // namespace qvk
