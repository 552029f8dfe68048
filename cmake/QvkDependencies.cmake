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

# Device services (qvk/services/webcam*, qrcode*): capture through libv4l2, QR
# codes made by qrcodegen and read by ZBar.
pkg_check_modules(QVK_V4L2 REQUIRED IMPORTED_TARGET libv4l2)
pkg_check_modules(QVK_QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
pkg_check_modules(QVK_ZBAR REQUIRED IMPORTED_TARGET zbar)
target_link_libraries(qvk_x64 PRIVATE PkgConfig::QVK_V4L2 PkgConfig::QVK_QRCODEGEN PkgConfig::QVK_ZBAR)
