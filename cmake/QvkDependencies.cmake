# Debian libraries the engine links to. Packages come from scripts/debian-packages.txt.

# OpenGL through EGL (glvnd's libOpenGL and libEGL) and X11 windows.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(X11 REQUIRED)
target_link_libraries(qvk_x64 PUBLIC OpenGL::OpenGL PRIVATE OpenGL::EGL X11::X11)

# Image codecs (qvk/assets/image_codec_*): stb_image/stb_image_write from Debian's
# compiled libstb, JPEG decoding and the second JPEG writer on libjpeg-turbo.
find_library(QVK_STB_LIBRARY NAMES stb REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(qvk_x64 PRIVATE ${QVK_STB_LIBRARY} JPEG::JPEG)
# OpenEXR files (qvk/assets/image_codec_exr) are decoded by OpenEXR's core C library.
find_package(OpenEXR CONFIG REQUIRED)
target_link_libraries(qvk_x64 PRIVATE OpenEXR::OpenEXRCore)

# Zip archives (qvk/utils/zip): entries read from files and from memory.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QVK_LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(qvk_x64 PRIVATE PkgConfig::QVK_LIBZIP)

# Digests and AES (qvk/utils/digest, aes) on OpenSSL's libcrypto, CRC-32
# (qvk/utils/crc32) on libdeflate. Downloads (qvk/utils/download) load
# libcurl at run time: only its header is used here, for types and constants.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
pkg_check_modules(QVK_LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_path(QVK_CURL_INCLUDE_DIR curl/curl.h REQUIRED)
target_include_directories(qvk_x64 PRIVATE ${QVK_CURL_INCLUDE_DIR})
target_link_libraries(qvk_x64 PRIVATE OpenSSL::Crypto PkgConfig::QVK_LIBDEFLATE)

# The scrambler's default key (cipher_file without key bytes). Files scrambled
# under one key read back only under the same key. It becomes a byte array in
# a generated header, so any character may stand in it.
set(QVK_SCRAMBLER_DEFAULT_KEY
    "4-uX4EL^I1GP]FypZ3JB^Sde:-il1hUn&GKr_r6GQTCnxgSm0mC)jz?+KI]Y8UfJj:MY,8cC1s)c27HZL5YOPS5[Q6h2Mv1FF/c8,ZW+qnY?_6LH-OOp!l6"
    CACHE STRING "Default key of the byte scrambler")
string(LENGTH "${QVK_SCRAMBLER_DEFAULT_KEY}" QVK_SCRAMBLER_KEY_LENGTH)
if(QVK_SCRAMBLER_KEY_LENGTH EQUAL 0)
  message(FATAL_ERROR "QVK_SCRAMBLER_DEFAULT_KEY must not be empty")
endif()
string(HEX "${QVK_SCRAMBLER_DEFAULT_KEY}" QVK_SCRAMBLER_KEY_HEX)
string(REGEX REPLACE "(..)" "0x\\1," QVK_SCRAMBLER_KEY_BYTES "${QVK_SCRAMBLER_KEY_HEX}")
set(QVK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${QVK_GENERATED_DIR}/qvk/utils/scrambler_default_key.h CONTENT
"#pragma once
// Generated from the build setting QVK_SCRAMBLER_DEFAULT_KEY.
#include <cstdint>

namespace qvk::utils {

inline constexpr unsigned char scrambler_default_key[] = {@QVK_SCRAMBLER_KEY_BYTES@};
inline constexpr std::uint32_t scrambler_default_key_length = @QVK_SCRAMBLER_KEY_LENGTH@;

} // namespace qvk::utils
" @ONLY)
target_include_directories(qvk_x64 PUBLIC $<BUILD_INTERFACE:${QVK_GENERATED_DIR}>)

# Database wrapper (qvk/services/sqlite3db): linked PUBLIC, so the host's own
# SQLite calls reach the same library the wrapper uses.
find_package(SQLite3 REQUIRED)
target_link_libraries(qvk_x64 PUBLIC SQLite::SQLite3)

# Device services (qvk/services/webcam*, qrcode*): capture through libv4l2, QR
# codes made by qrcodegen and read by ZBar.
pkg_check_modules(QVK_V4L2 REQUIRED IMPORTED_TARGET libv4l2)
pkg_check_modules(QVK_QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
pkg_check_modules(QVK_ZBAR REQUIRED IMPORTED_TARGET zbar)
target_link_libraries(qvk_x64 PRIVATE PkgConfig::QVK_V4L2 PkgConfig::QVK_QRCODEGEN PkgConfig::QVK_ZBAR)

# Dear ImGui: Debian's 1.86 core objects go whole into the library and stay
# exported, so a process has one Dear ImGui (one context, one atlas) that the
# host, the GUI and the renderer's back-end share. The archive's back-ends stay
# out; tests and benchmarks take its OpenGL 3 back-end (qvk_imgui_opengl3_reference)
# as the reference our own is checked against.
find_library(QVK_IMGUI_ARCHIVE NAMES libimgui.a REQUIRED)
find_path(QVK_IMGUI_INCLUDE_DIR imgui/imgui.h REQUIRED)
set(QVK_IMGUI_OBJECT_DIR ${CMAKE_BINARY_DIR}/imgui_objects)
set(QVK_IMGUI_CORE_OBJECTS imgui.o imgui_draw.o imgui_tables.o imgui_widgets.o imgui_demo.o)
file(MAKE_DIRECTORY ${QVK_IMGUI_OBJECT_DIR})
execute_process(COMMAND ${CMAKE_AR} x ${QVK_IMGUI_ARCHIVE} ${QVK_IMGUI_CORE_OBJECTS} imgui_impl_opengl3.o
                WORKING_DIRECTORY ${QVK_IMGUI_OBJECT_DIR} RESULT_VARIABLE QVK_IMGUI_EXTRACTED)
if(NOT QVK_IMGUI_EXTRACTED EQUAL 0)
  message(FATAL_ERROR "cannot take Dear ImGui's objects out of ${QVK_IMGUI_ARCHIVE}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QVK_IMGUI_ARCHIVE})
list(TRANSFORM QVK_IMGUI_CORE_OBJECTS PREPEND ${QVK_IMGUI_OBJECT_DIR}/)
set_source_files_properties(${QVK_IMGUI_CORE_OBJECTS} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
target_sources(qvk_x64 PRIVATE ${QVK_IMGUI_CORE_OBJECTS})
# Every declaration of Dear ImGui the tree compiles keeps default visibility:
# the library builds hidden, and a hidden reference would hide the definition
# the objects above export. Our add-ons declare their own functions without
# IMGUI_API, so they stay hidden and cannot clash with a host's real ones.
target_compile_definitions(qvk_x64 PUBLIC
  "$<BUILD_INTERFACE:IMGUI_API=__attribute__((visibility(\"default\")))>")
# Its text rasteriser and rectangle packer come from Debian's libstb (linked above).
add_library(qvk_imgui_opengl3_reference INTERFACE)
target_link_libraries(qvk_imgui_opengl3_reference INTERFACE ${QVK_IMGUI_OBJECT_DIR}/imgui_impl_opengl3.o
                      ${CMAKE_DL_LIBS})
target_include_directories(qvk_imgui_opengl3_reference INTERFACE ${QVK_IMGUI_INCLUDE_DIR}/imgui)

# Bitmap fonts (qvk/platform/font_faces): faces found by fontconfig, glyphs
# rendered by FreeType.
pkg_check_modules(QVK_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(QVK_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(qvk_x64 PRIVATE PkgConfig::QVK_FREETYPE PkgConfig::QVK_FONTCONFIG)

# Model readers: glTF's JSON (header-only nlohmann-json3), 3DS on lib3ds 1.3,
# OBJ through tinyobjloader (its compiled library).
find_package(nlohmann_json CONFIG REQUIRED)
find_library(QVK_LIB3DS_LIBRARY NAMES 3ds REQUIRED)
find_package(tinyobjloader CONFIG REQUIRED)
target_link_libraries(qvk_x64 PRIVATE nlohmann_json::nlohmann_json ${QVK_LIB3DS_LIBRARY} tinyobjloader::tinyobjloader)

# Vector drawing (qvk/support/vg): paths and glyphs rasterised by Cairo, fonts
# read by FreeType (linked above).
pkg_check_modules(QVK_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
target_link_libraries(qvk_x64 PRIVATE PkgConfig::QVK_CAIRO)
# Bitmap-font character sets of the text object (qvk/scene/font_charset.cpp):
# BMFont XML read with tinyxml2.
pkg_check_modules(QVK_TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
target_link_libraries(qvk_x64 PRIVATE PkgConfig::QVK_TINYXML2)

# The on-screen display's Vulkan shaders: our GLSL compiled to SPIR-V at build
# time, each module a word array in a generated header. Only the Vulkan
# headers are used: the host hands the overlay its function tables, so the
# library links no Vulkan loader.
find_path(QVK_VULKAN_INCLUDE_DIR vulkan/vulkan_core.h REQUIRED)
find_program(QVK_GLSLANG glslangValidator REQUIRED)
set(QVK_OSD_SPIRV_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/osd_spirv)
set(QVK_OSD_SPIRV_HEADERS)
foreach(shader osd_plain.vert osd_plain.frag osd_text.vert osd_text.frag)
  string(REPLACE "." "_" symbol "${shader}")
  set(header ${QVK_OSD_SPIRV_DIR}/${symbol}_spv.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QVK_OSD_SPIRV_DIR}
    COMMAND ${QVK_GLSLANG} -V --quiet --vn ${symbol}_spv -o ${header}
            ${CMAKE_CURRENT_SOURCE_DIR}/qvk/gui/shaders/${shader}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qvk/gui/shaders/${shader}
    VERBATIM)
  list(APPEND QVK_OSD_SPIRV_HEADERS ${header})
endforeach()
target_sources(qvk_x64 PRIVATE ${QVK_OSD_SPIRV_HEADERS})
target_include_directories(qvk_x64 PRIVATE ${QVK_OSD_SPIRV_DIR} ${QVK_VULKAN_INCLUDE_DIR})
