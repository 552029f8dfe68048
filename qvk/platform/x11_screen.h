#pragma once
// The size of the X server's default screen.
#include "qvk/api.h"

namespace qvk::platform {

// Width and height in pixels of the default screen of $DISPLAY; false (and
// nothing written) when no server answers.
QVK_API bool x11_screen_size(int* width, int* height);

} // namespace qvk::platform
