# Debian libraries the engine links to. Packages come from scripts/debian-packages.txt.

# OpenGL through EGL (glvnd's libOpenGL and libEGL) and X11 windows.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(X11 REQUIRED)
target_link_libraries(qvk_x64 PUBLIC OpenGL::OpenGL PRIVATE OpenGL::EGL X11::X11)

# Image codecs (qvk/assets/image_codec_*): stb_image/stb_image_write from Debian's
# compiled libstb, OpenEXR through TinyEXR, the second JPEG writer on libjpeg-turbo.
find_library(QVK_STB_LIBRARY NAMES stb REQUIRED)
find_package(tinyexr CONFIG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(qvk_x64 PRIVATE ${QVK_STB_LIBRARY} tinyexr::tinyexr JPEG::JPEG)

# Zip archives (qvk/utils/zip): entries read from files and from memory.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QVK_LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(qvk_x64 PRIVATE PkgConfig::QVK_LIBZIP)

# Model readers: glTF's JSON (header-only nlohmann-json3), 3DS on lib3ds 1.3,
# OBJ through tinyobjloader (its compiled library).
find_package(nlohmann_json CONFIG REQUIRED)
find_library(QVK_LIB3DS_LIBRARY NAMES 3ds REQUIRED)
find_package(tinyobjloader CONFIG REQUIRED)
target_link_libraries(qvk_x64 PRIVATE nlohmann_json::nlohmann_json ${QVK_LIB3DS_LIBRARY} tinyobjloader::tinyobjloader)
