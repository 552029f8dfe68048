/*
 * Owns one GPU buffer together with a CPU-side array of attribute layouts, and forwards binding,
 * drawing, mapping and value writes to the renderer or to the buffer. alloc() comes first, since
 * it creates both parts; the layout entries are then filled in by index and handed to the renderer
 * by bind() and unbind(). Whether the buffer pointer is set decides if the object is usable.
 * Binding and drawing log an error without it, while mapping and value writes skip silently.
 * free() returns the object to its empty state, after which alloc() can run again.
 */
#include "qvk/geometry/vertex_buffer.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_buffer.h"
#include "qvk/gpu/renderer.h"

#include <new>

namespace qvk {

VertexBuffer::VertexBuffer() : id_(GenId()) {}

VertexBuffer::~VertexBuffer() {
    delete[] layouts_;
    delete buffer_;
}

bool VertexBuffer::alloc(Renderer* renderer, std::uint64_t size, std::uint64_t layout_count) {
    // An existing buffer wins over the arguments: a different size or layout count is ignored, so
    // resizing takes free() first.
    if (buffer_) return true;
    // The size is narrowed to 32 bits below; without this check 4294967296 bytes would turn into a
    // request for 0.
    if (size > 0xFFFFFFFFull) {
        LogMgr::get().tracef_error("VertexBuffer %d: alloc() - %llu bytes do not fit a GPU buffer.", id_,
                                   static_cast<unsigned long long>(size));
        return false;
    }
    // Locals hold the new objects until every step has succeeded, so a failure leaves the members
    // as they were.
    auto* buffer = new GpuBuffer();
    if (!buffer->alloc(renderer, GPU_BUFFER_TYPE_VERTEX_BUFFER, BUFFER_OBJECT_USAGE_STATIC_READ,
                       static_cast<std::uint32_t>(size), nullptr)) {
        LogMgr::get().tracef_error("VertexBuffer %d: alloc() - the GPU buffer of %llu bytes was not created.",
                                   id_, static_cast<unsigned long long>(size));
        delete buffer;
        return false;
    }
    // The non-throwing form lets a failed allocation reach the cleanup below instead of leaking
    // the GPU buffer. Zero layouts is valid and leaves the pointer null.
    VertexAttrib* layouts = layout_count ? new (std::nothrow) VertexAttrib[layout_count] : nullptr;
    if (layout_count && !layouts) {
        buffer->free(renderer);
        delete buffer;
        return false;
    }
    buffer_ = buffer, layouts_ = layouts, layout_count_ = layout_count;
    return true;
}

// Calling it again, or before alloc(), is harmless and still returns true.
bool VertexBuffer::free(Renderer* renderer) {
    if (buffer_) {
        buffer_->free(renderer);
        delete buffer_;
        buffer_ = nullptr;
    }
    delete[] layouts_;
    layouts_ = nullptr;
    layout_count_ = 0;
    return true;
}

void VertexBuffer::set_vertex_attrib_data(std::uint64_t i, std::uint32_t location, int type, int components,
                                          int stride, int offset) {
    // Before alloc() the count is 0, so every index is dropped here without a message.
    if (i >= layout_count_) return;
    VertexAttrib& a = layouts_[i];
    a.location = static_cast<std::int32_t>(location);
    a.type = type, a.components = components, a.stride = stride, a.offset = offset;
}

void VertexBuffer::set_vertex_attrib_instancing_divisor(std::uint64_t i, int divisor) {
    if (i < layout_count_) layouts_[i].instancing_divisor = divisor;
}

// The pointer leads into the owned array and dies with free() or the object.
const VertexAttrib* VertexBuffer::get_vertex_attrib(std::uint64_t i) const {
    return i < layout_count_ ? &layouts_[i] : nullptr;
}

bool VertexBuffer::ready(Renderer* renderer, const char* operation) const {
    // A null renderer fails without a log line; only a missing buffer is reported.
    if (!renderer) return false;
    if (buffer_) return true;
    LogMgr::get().tracef_error("VertexBuffer %d: %s() before alloc().", id_, operation);
    return false;
}

void VertexBuffer::bind(Renderer* renderer) {
    if (!ready(renderer, "bind")) return;
    buffer_->bind(renderer);
    // The count is in layouts, not ints: with two layouts the renderer gets 2, and the second
    // starts at int 6.
    renderer->vertex_buffer_enable_attribs(reinterpret_cast<const int*>(layouts_), static_cast<int>(layout_count_));
}

void VertexBuffer::unbind(Renderer* renderer) {
    if (!ready(renderer, "unbind")) return;
    // Reverse order of bind(): the attributes go off while the buffer is still bound.
    renderer->vertex_buffer_disable_attribs(reinterpret_cast<const int*>(layouts_),
                                            static_cast<int>(layout_count_));
    buffer_->unbind(renderer);
}

void VertexBuffer::draw_points(Renderer* renderer, std::uint32_t count, std::uint32_t first) {
    // The check covers only the renderer and the buffer's existence; drawing does not bind, so
    // bind() is left to the caller.
    if (ready(renderer, "draw_points"))
        renderer->draw_points(static_cast<int>(count), static_cast<int>(first));
}

void VertexBuffer::draw_lines(Renderer* renderer, std::uint32_t count, std::uint32_t first,
                              LINE_RENDER_MODE mode) {
    if (!ready(renderer, "draw_lines")) return;
    const int n = static_cast<int>(count), f = static_cast<int>(first);
    switch (mode) {
    case LINE_RENDER_MODE_LINES:
        renderer->draw_lines(n, f);
        break;
    case LINE_RENDER_MODE_LINE_STRIP:
        renderer->draw_line_strip(n, f);
        break;
    case LINE_RENDER_MODE_LINE_LOOP:
        renderer->draw_line_loop(n, f);
        break;
    }
}

void VertexBuffer::draw_triangles(Renderer* renderer, std::uint32_t count, std::uint32_t first,
                                  PRIMITIVE_TYPE type) {
    if (!ready(renderer, "draw_triangles")) return;
    const int n = static_cast<int>(count), f = static_cast<int>(first);
    switch (type) {
    case PRIMITIVE_TYPE_TRIANGLES:
        renderer->draw_triangles(n, f);
        break;
    case PRIMITIVE_TYPE_TRIANGLE_STRIP:
        renderer->draw_triangle_strip(n, f);
        break;
    case PRIMITIVE_TYPE_TRIANGLE_FAN:
        renderer->draw_triangle_fan(n, f);
        break;
    // Other primitive types draw nothing and log nothing.
    default:
        break;
    }
}

void* VertexBuffer::map(Renderer* renderer, const char* access) {
    // Null also means that alloc() has not succeeded yet, so callers test the result before
    // writing.
    return buffer_ ? buffer_->map(renderer, access) : nullptr;
}

void VertexBuffer::unmap(Renderer* renderer) {
    if (buffer_) buffer_->unmap(renderer);
}

void VertexBuffer::set_value_1f(Renderer* renderer, std::uint64_t offset, float x) {
    // The offset goes on unchecked, here and in the setters below; the size given to alloc() is
    // not kept in this class.
    if (buffer_) buffer_->set_value_1f(renderer, offset, x);
}

void VertexBuffer::set_value_1ui(Renderer* renderer, std::uint64_t offset, std::uint32_t x) {
    if (buffer_) buffer_->set_value_1ui(renderer, offset, x);
}

void VertexBuffer::set_value_2f(Renderer* renderer, std::uint64_t offset, float x, float y) {
    if (buffer_) buffer_->set_value_2f(renderer, offset, x, y);
}

void VertexBuffer::set_value_3f(Renderer* renderer, std::uint64_t offset, float x, float y, float z) {
    if (buffer_) buffer_->set_value_3f(renderer, offset, x, y, z);
}

void VertexBuffer::set_value_4f(Renderer* renderer, std::uint64_t offset, float x, float y, float z, float w) {
    if (buffer_) buffer_->set_value_4f(renderer, offset, x, y, z, w);
}

void VertexBuffer::set_value_4x4f(Renderer* renderer, std::uint64_t offset, const float* m) {
    if (buffer_) buffer_->set_value_4x4f(renderer, offset, m);
}

} // namespace qvk
