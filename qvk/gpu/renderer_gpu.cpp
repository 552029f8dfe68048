/*
 * Default construction draws a fresh id; a copied record keeps its source's.
 */
#include "qvk/gpu/renderer_gpu.h"

#include "qvk/core/id_generator.h"

namespace qvk {

RendererGpu::RendererGpu() : id_(GenId()) {}

RendererGpu::~RendererGpu() = default;

} // namespace qvk
