/*
 * Draws a cube-map background by passing a quad through a program that turns each vertex into a
 * view direction and samples the cube map along it. Drawing needs the quad, made in the
 * constructor, and a cube map, which a load call must supply first. The caller may set the
 * program; otherwise the first draw that has a cube map builds one for the GL 2 or GL 3 path. The
 * sky box holds a counted reference on each of the three, dropped in _cleanup or, failing that, in
 * the destructor.
 */
#include "qvk/objects/skybox.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_type.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/objects/mesh_quad.h"

namespace qvk {

namespace {

constexpr unsigned kGlDepthWritemask = 0x0B72; // GL_DEPTH_WRITEMASK

// GLSL 1.20 has no inverse(): the classic cofactor expansion instead.
constexpr const char* kSkyboxGl2Vs = R"(#version 120
uniform mat4 QVK_ModelViewMatrix;
uniform mat4 QVK_ProjectionMatrix;
mat4 invert(mat4 m) {
  float a00 = m[0][0], a01 = m[0][1], a02 = m[0][2], a03 = m[0][3];
  float a10 = m[1][0], a11 = m[1][1], a12 = m[1][2], a13 = m[1][3];
  float a20 = m[2][0], a21 = m[2][1], a22 = m[2][2], a23 = m[2][3];
  float a30 = m[3][0], a31 = m[3][1], a32 = m[3][2], a33 = m[3][3];
  float b00 = a00 * a11 - a01 * a10, b01 = a00 * a12 - a02 * a10, b02 = a00 * a13 - a03 * a10;
  float b03 = a01 * a12 - a02 * a11, b04 = a01 * a13 - a03 * a11, b05 = a02 * a13 - a03 * a12;
  float b06 = a20 * a31 - a21 * a30, b07 = a20 * a32 - a22 * a30, b08 = a20 * a33 - a23 * a30;
  float b09 = a21 * a32 - a22 * a31, b10 = a21 * a33 - a23 * a31, b11 = a22 * a33 - a23 * a32;
  float det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
  return mat4(a11 * b11 - a12 * b10 + a13 * b09, a02 * b10 - a01 * b11 - a03 * b09,
              a31 * b05 - a32 * b04 + a33 * b03, a22 * b04 - a21 * b05 - a23 * b03,
              a12 * b08 - a10 * b11 - a13 * b07, a00 * b11 - a02 * b08 + a03 * b07,
              a32 * b02 - a30 * b05 - a33 * b01, a20 * b05 - a22 * b02 + a23 * b01,
              a10 * b10 - a11 * b08 + a13 * b06, a01 * b08 - a00 * b10 - a03 * b06,
              a30 * b04 - a31 * b02 + a33 * b00, a21 * b02 - a20 * b04 - a23 * b00,
              a11 * b07 - a10 * b09 - a12 * b06, a00 * b09 - a01 * b07 + a02 * b06,
              a31 * b01 - a30 * b03 - a32 * b00, a20 * b03 - a21 * b01 + a22 * b00) / det;
}
void main() {
  mat4 r = QVK_ModelViewMatrix;
  r[3][0] = 0.0; r[3][1] = 0.0; r[3][2] = 0.0;
  vec4 v = invert(r) * invert(QVK_ProjectionMatrix) * gl_Vertex;
  gl_TexCoord[0] = v;
  gl_Position = gl_Vertex;
}
)";

// Negating x mirrors the lookup: an interpolated direction of (1, 0, 0) reads the negative x face.
// Normalizing happens per fragment because interpolated vectors do not keep their length.
constexpr const char* kSkyboxGl2Ps = R"(#version 120
uniform samplerCube cubemap;
void main() {
  vec3 uv = gl_TexCoord[0].xyz;
  uv.x = -uv.x;
  gl_FragColor = textureCube(cubemap, normalize(uv));
}
)";

// The vertex position goes out unchanged as clip coordinates, so no matrix moves the quad.
// Clearing the fourth column of the model-view matrix removes the translation, so the sky turns
// with the camera but never shifts with its position. The two inverses then take the clip position
// back through the projection and the rotation to a direction.
constexpr const char* kSkyboxGl3Vs = R"(#version 150
in vec4 QVK_Position;
out vec4 Vertex_UV;
uniform mat4 QVK_ModelViewMatrix;
uniform mat4 QVK_ProjectionMatrix;
void main() {
  mat4 r = QVK_ModelViewMatrix;
  r[3][0] = 0.0; r[3][1] = 0.0; r[3][2] = 0.0;
  vec4 v = inverse(r) * inverse(QVK_ProjectionMatrix) * QVK_Position;
  Vertex_UV = v;
  gl_Position = QVK_Position;
}
)";

constexpr const char* kSkyboxGl3Ps = R"(#version 150
in vec4 Vertex_UV;
out vec4 Out_Color;
uniform samplerCube cubemap;
void main() {
  vec3 uv = Vertex_UV.xyz;
  uv.x = -uv.x;
  Out_Color = texture(cubemap, normalize(uv));
}
)";

} // namespace

// The quad is built here without a renderer, so a sky box can be constructed before one is at
// hand. The reference taken is the one _cleanup or the destructor gives back.
Skybox::Skybox() : quad_(new MeshQuad()) {
    set_type(NODE_TYPE_SKYBOX);
    quad_->add_ref();
    quad_->set_build_params(800.0f, 600.0f);
    quad_->build(nullptr);
}

Skybox::~Skybox() {
    if (quad_) quad_->release(nullptr);
    if (cubemap_) cubemap_->release(nullptr);
    if (program_) program_->release(nullptr);
}

// The member is cleared first, then the sky box's own reference goes. The texture is handed on to
// the manager only while the returned count shows that references remain; at zero the pointer must
// not be used again.
void Skybox::release_cubemap(Renderer* renderer) {
    if (!cubemap_) return;
    Texture* t = cubemap_;
    cubemap_ = nullptr;
    if (t->release(renderer) > 0) TextureMgr::get()->release_texture(renderer, t, nullptr);
}

void Skybox::release_program(Renderer* renderer) {
    if (!program_) return;
    GpuProgram* p = program_;
    program_ = nullptr;
    if (p->release(renderer) > 0) GpuProgramMgr::get().release_resource(renderer, p, nullptr);
}

// Clearing the pointers keeps the destructor from releasing the same objects twice. The quad is
// created only in the constructor, so _render draws no sky after this, even if a new cube map is
// loaded.
bool Skybox::_cleanup(Renderer* renderer) {
    if (quad_) quad_->release(renderer);
    quad_ = nullptr;
    release_cubemap(renderer);
    release_program(renderer);
    return Object::_cleanup(renderer);
}

bool Skybox::load_all_faces_from_files(Renderer* renderer, const char** names, PIXEL_FORMAT format) {
    if (!names) return false;
    // All six names are checked before a texture is created, so a missing face leaves nothing to
    // undo and the current cube map stays in use.
    for (int i = 0; i < 6; ++i)
        if (!names[i]) {
            LogMgr::get().tracef_error("Skybox - cube face %d has no file name.", i);
            return false;
        }
    Texture* t = TextureMgr::get()->create_texture_cube_from_files(names, false);
    if (!t) return false;
    t->gen_mipmaps(false);
    t->update_pixel_format(format);
    // Until the upload succeeds the sky box has no reference of its own on the new texture, so the
    // failure path gives it back through the manager alone.
    if (!t->upload(renderer, 0, false)) {
        TextureMgr::get()->release_texture(renderer, t, nullptr);
        return false;
    }
    // The new texture is referenced before the old one is let go, so it stays alive even if both
    // are the same object.
    t->add_ref();
    release_cubemap(renderer);
    cubemap_ = t;
    return true;
}

bool Skybox::load_all_faces_from_files(Renderer* renderer, const char* pos_x, const char* neg_x,
                                       const char* pos_y, const char* neg_y, const char* pos_z,
                                       const char* neg_z, PIXEL_FORMAT format) {
    const char* names[6] = {pos_x, neg_x, pos_y, neg_y, pos_z, neg_z};
    return load_all_faces_from_files(renderer, names, format);
}

// Referencing before releasing keeps the program alive when the one already in use is set again.
// Passing null drops the current program, and the next _render that has a cube map builds the
// built-in one.
void Skybox::set_cubemap_gpu_program(GpuProgram* program) {
    if (program) program->add_ref();
    if (program_) program_->release(nullptr);
    program_ = program;
}

void Skybox::resize(float w, float h) {
    if (quad_) quad_->update_params(w, h);
}

// Sets program_ only on full success. After a failure it stays null, so the next _render tries
// again. The shader pair and the attribute name both follow the gl2 flag: the GL 2 source reads
// gl_Vertex and needs no attribute name.
bool Skybox::create_program(Renderer* renderer) {
    const bool gl2 = get_use_gl2_vertex_array_state();
    GpuProgramMgr& mgr = GpuProgramMgr::get();
    GpuProgram* p = mgr.create_gpu_program(gl2 ? "QVK_skybox_gl2_prog" : "QVK_skybox_gl3_prog");
    if (!p) return false;
    // The names must be known when the program links: they are looked up then.
    p->set_model_view_matrix_uniform_name("QVK_ModelViewMatrix");
    p->set_projection_matrix_uniform_name("QVK_ProjectionMatrix");
    if (!gl2) p->set_vertex_attrib_name(0, "QVK_Position");
    const char* vs = gl2 ? kSkyboxGl2Vs : kSkyboxGl3Vs;
    const char* ps = gl2 ? kSkyboxGl2Ps : kSkyboxGl3Ps;
    if (!mgr.init_gpu_program_from_shaders(renderer, p, vs, ps, nullptr, nullptr, nullptr, nullptr,
                                           p->get_name())) {
        mgr.release_resource(renderer, p, nullptr);
        return false;
    }
    p->add_ref();
    program_ = p;
    return true;
}

void Skybox::_render(Renderer* renderer) {
    if (renderer && cubemap_ && quad_) {
        if (program_ || create_program(renderer)) {
            program_->activate(renderer);
            program_->set_uniform_1i(renderer, "cubemap", 0);
            GpuProgramData* current = renderer->gpu_program_get_current();
            // A program that uses generic vertex attributes takes the GL 3 path, hence the
            // negation. Without current program data the flag stays true and the object's own
            // state is left as it was.
            bool gl2 = true;
            if (current) {
                gl2 = !current->get_use_generic_vertex_attribs_state();
                set_opengl_2_3_rendering_states(gl2, nullptr);
            }
            bind_gpu_program_uniforms(renderer, current, gl2);
            // Unit 0 must match the value given to the cubemap sampler uniform above.
            cubemap_->bind(renderer, 0);
            // The background must not hide what is drawn after it; the host's
            // mask is given back, read from GL since the host may set it itself.
            int depth_writes = 1;
            // If the mask cannot be read, writing is taken to be on, which is GL's initial state.
            // A host that had writes off reads back 0 and gets false again after the draw.
            if (!renderer->get_integer_1i(kGlDepthWritemask, &depth_writes)) depth_writes = 1;
            renderer->set_depth_mask_state(false);
            quad_->render(renderer, nullptr);
            renderer->set_depth_mask_state(depth_writes != 0);
        }
    }
    Object::_render(renderer);
}

// This and the three calls below forward to the quad alone: they activate no program, bind no cube
// map and leave the depth mask as it is, so the caller provides that state.
void Skybox::render_geometry(Renderer* renderer) {
    if (quad_) quad_->render_geometry(renderer);
}
void Skybox::render_geometry_prepare(Renderer* renderer) {
    if (quad_) quad_->render_geometry_prepare(renderer);
}
void Skybox::render_geometry_draw(Renderer* renderer) {
    if (quad_) quad_->render_geometry_draw(renderer);
}
void Skybox::render_geometry_finish(Renderer* renderer) {
    if (quad_) quad_->render_geometry_finish(renderer);
}

} // namespace qvk
