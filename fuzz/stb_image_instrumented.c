// stb_image compiled into image_fuzz with the sanitizers (see CMakeLists.txt).
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
