#pragma once
// The registry of named GL limits: registered by name at renderer start, each
// read from GL on first use and then cached.
#include "qvk/api.h"

#include <GL/gl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qvk {

struct GlFunctionTable;

struct GlLimit {
    GLenum gl_enum = static_cast<GLenum>(-1);
    bool cached = false;
    std::string name;
    int values[4] = {0, 0, 0, 0};
    bool indexed = false;   // read per component with glGetIntegeri_v
    int num_components = 4; // components read when indexed
};

class QVK_API GlLimitRegistry {
public:
    // Null for a null or empty name; an existing record comes back unchanged.
    GlLimit* add(const char* name, GLenum gl_enum);
    GlLimit* find(const char* name);
    const GlLimit* find(const char* name) const;
    // Registers every limit the renderer knows, in its fixed order; reads
    // nothing from GL.
    void register_all();
    bool clear();

    // The cached values, or a first read from the current context. False, and
    // the outputs untouched, for an unknown name, without a current context,
    // without glGetIntegeri_v for an indexed limit, and when GL refuses the
    // query (a limit this context does not know is not cached as 0).
    bool get_4i(const GlFunctionTable& table, const char* name, int* out0, int* out1, int* out2, int* out3);

    size_t size() const { return limits_.size(); }
    const char* name_at(size_t index) const;
    bool is_registered(const char* name) const { return find(name) != nullptr; }

private:
    bool read(const GlFunctionTable& table, GlLimit& limit);

    std::vector<std::unique_ptr<GlLimit>> limits_;
};

} // namespace qvk
