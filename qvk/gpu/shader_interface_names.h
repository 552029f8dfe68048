#pragma once
// The fixed names by which engine GLSL finds its inputs. A program's attribute
// table and a geometry store's arrays meet at the locations listed here, so
// both sides take their defaults from this one place.
#include <cstddef>

#include "qvk/api.h"

namespace qvk {

// Prefix of the numbered generic attributes: "qvn3d_Attrib" followed by the
// location in decimal, no separator, no leading zeros.
inline constexpr const char* SHADER_ATTRIB_PREFIX = "qvn3d_Attrib";
// Per-instance streams that have no standard name.
inline constexpr const char* SHADER_INSTANCE_ATTRIB_PREFIX = "qvn3d_Instance_Attrib";

inline constexpr int SHADER_NUM_VERTEX_ATTRIBS = 16;
inline constexpr int SHADER_NUM_STD_VERTEX_ATTRIBS = 4;
inline constexpr int SHADER_NUM_STD_INSTANCE_ATTRIBS = 5;

// Locations 0-3: what interleaved and standard separate arrays feed.
inline constexpr const char* SHADER_STD_VERTEX_ATTRIB_NAMES[SHADER_NUM_STD_VERTEX_ATTRIBS] = {
    "qvn3d_Position", "qvn3d_TexCoord0", "qvn3d_Normal", "qvn3d_Color"};

// Locations 4-8 of a program's default table; instancing streams 0-4.
inline constexpr const char* SHADER_STD_INSTANCE_ATTRIB_NAMES[SHADER_NUM_STD_INSTANCE_ATTRIBS] = {
    "qvn3d_Instance_Position", "qvn3d_Instance_Rotation", "qvn3d_Instance_Scale", "qvn3d_Instance_Color",
    "qvn3d_Instance_Misc"};

// Automatic uniforms that every drawn object supplies.
inline constexpr const char* SHADER_MODEL_MATRIX_NAME = "qvn3d_ModelMatrix";
inline constexpr const char* SHADER_VIEW_MATRIX_NAME = "qvn3d_ViewMatrix";
inline constexpr const char* SHADER_PROJECTION_MATRIX_NAME = "qvn3d_ProjectionMatrix";
inline constexpr const char* SHADER_MODEL_VIEW_MATRIX_NAME = "qvn3d_ModelViewMatrix";
inline constexpr const char* SHADER_VIEW_PROJECTION_MATRIX_NAME = "qvn3d_ViewProjectionMatrix";
inline constexpr const char* SHADER_MODEL_VIEW_PROJECTION_MATRIX_NAME = "qvn3d_ModelViewProjectionMatrix";
inline constexpr const char* SHADER_VIEWPORT_NAME = "qvn3d_Viewport";

// Uniforms set by materials and shadow mapping.
inline constexpr const char* SHADER_MATERIAL_DIFFUSE_NAME = "material_diffuse";
inline constexpr const char* SHADER_MATERIAL_AMBIENT_NAME = "material_ambient";
inline constexpr const char* SHADER_MATERIAL_SPECULAR_NAME = "material_specular";
inline constexpr const char* SHADER_MATERIAL_SHININESS_NAME = "material_shininess";
inline constexpr const char* SHADER_DEFAULT_TEXTURE_MATRIX_NAME = "QVK_TextureMatrix";
inline constexpr const char* SHADER_TEXTURE_MATRIX_NAME = "qvn3d_TextureMatrix";

// Writes prefix + location ("%s%d") into out; false when it does not fit.
QVK_API bool shader_attrib_numbered_name(const char* prefix, int location, char* out, size_t out_size);

// The name slot `location` (0-15) has in a new program's attribute table:
// the standard vertex names, then the instance names, then numbered names.
// Writes into out; false for a location outside 0-15 or a short buffer.
QVK_API bool shader_default_program_attrib_name(int location, char* out, size_t out_size);

// Name of instancing stream `stream` at `location`: with standard names the
// first five streams get the instance names and later ones an empty name;
// otherwise "qvn3d_Instance_Attrib" + location.
QVK_API bool shader_instance_attrib_name(int stream, int location, bool standard_names, char* out,
                                         size_t out_size);

} // namespace qvk
