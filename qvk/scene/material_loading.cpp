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
#include "qvk/gpu/texture.h"
#include "qvk/scene/material_private.h"

namespace qvk {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_absolute(std::string_view name) {
    if (is_separator(name.front())) return true;
    // A drive letter ("C:...") names a root on the systems model files come from.
    return name.size() >= 2 && name[1] == ':';
}

bool climbs_out(std::string_view name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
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

} // namespace

bool Material::async_loading_add_texture_filename(const char* filename) {
    if (!filename || !*filename) return false;
    std::string_view name(filename);
    if (is_absolute(name) || climbs_out(name)) {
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

} // namespace qvk
