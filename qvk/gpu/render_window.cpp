/*
 * Gives a newly constructed window a generated id and stores size changes as passed; is_size_valid
 * judges them.
 */
#include "qvk/gpu/render_window.h"

#include "qvk/core/id_generator.h"

namespace qvk {

RenderWindow::RenderWindow() : id(GenId()) {}

RenderWindow::~RenderWindow() = default;

void RenderWindow::update_size(int width, int height) {
    data.width = width;
    data.height = height;
}

} // namespace qvk
