// RendererOpenGL: fixed-function lights, materials and matrix stacks, used
// when no GPU program is bound.
#include "qvk/renderer_gl/renderer_opengl.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace qvk {

namespace {

// Sends light, material and matrix values straight to OpenGL's fixed-function state and keeps no
// copy of them. Light calls pass one index check before GL_LIGHT0 + index is formed, and the
// single-value ones share a setter that also refuses null. Material calls without a face argument
// write both faces, while the others choose by number: 1 is back, 2 is front and any other number
// is both. The matrix calls leave GL's matrix mode on the last stack they touched, so code that
// follows must set its own.
GLenum material_face(int face) {
    switch (face) {
    case 1: return GL_BACK;
    case 2: return GL_FRONT;
    default: return GL_FRONT_AND_BACK;
    }
}

} // namespace

// GL_LIGHT0 + i names a light only below GL_MAX_LIGHTS; past it GL would
// answer GL_INVALID_ENUM. A null colour has nothing to send.
bool RendererOpenGL::fixed_light_checked(const char* operation, int light) {
    GLint max_lights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &max_lights);
    // With a limit of 8 the accepted indices are 0 to 7, so 8 and -1 are both refused with a
    // warning.
    if (light < 0 || light >= max_lights) {
        renderer_tracef_warning("%s() - light %d is outside 0..%d", operation, light, max_lights - 1);
        return false;
    }
    return true;
}

bool RendererOpenGL::fixed_pipeline_set_light_colors(int light, const float* ambient, const float* diffuse,
                                                     const float* specular) {
    // The index is checked once for all three colours. A null one is skipped and keeps its value
    // in GL, and the call still succeeds even when all three are null.
    if (!fixed_light_checked("fixed_pipeline_set_light_colors", light)) return false;
    const GLenum name = GL_LIGHT0 + static_cast<GLenum>(light);
    if (ambient != nullptr) glLightfv(name, GL_AMBIENT, ambient);
    if (diffuse != nullptr) glLightfv(name, GL_DIFFUSE, diffuse);
    if (specular != nullptr) glLightfv(name, GL_SPECULAR, specular);
    return true;
}

bool RendererOpenGL::fixed_light_set(const char* operation, int light, unsigned parameter, const float* values) {
    // Null is tested first, so a call without values fails quietly and does not reach the light
    // check or its warning.
    if (values == nullptr || !fixed_light_checked(operation, light)) return false;
    glLightfv(GL_LIGHT0 + static_cast<GLenum>(light), parameter, values);
    return true;
}

bool RendererOpenGL::fixed_pipeline_set_light_ambient(int light, const float* values) {
    return fixed_light_set("fixed_pipeline_set_light_ambient", light, GL_AMBIENT, values);
}

bool RendererOpenGL::fixed_pipeline_set_light_diffuse(int light, const float* values) {
    return fixed_light_set("fixed_pipeline_set_light_diffuse", light, GL_DIFFUSE, values);
}

bool RendererOpenGL::fixed_pipeline_set_light_specular(int light, const float* values) {
    return fixed_light_set("fixed_pipeline_set_light_specular", light, GL_SPECULAR, values);
}

// GL transforms the position by the modelview matrix loaded at the time of this call and stores
// the result in eye space. For a light fixed in the world, load the view matrix first.
bool RendererOpenGL::fixed_pipeline_set_light_position(int light, const float* values) {
    return fixed_light_set("fixed_pipeline_set_light_position", light, GL_POSITION, values);
}

bool RendererOpenGL::fixed_pipeline_set_light_model_two_side(bool enabled) {
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, enabled ? GL_TRUE : GL_FALSE);
    return true;
}

bool RendererOpenGL::fixed_pipeline_set_material(const float* ambient, const float* diffuse, const float* specular,
                                                 float shininess) {
    if (ambient != nullptr) glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    if (diffuse != nullptr) glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    if (specular != nullptr) glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    // Shininess has no null to mark it as absent, so it is sent on every call. GL accepts 0 to 128
    // and keeps the old value for anything else.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    return true;
}

bool RendererOpenGL::fixed_pipeline_set_material_shininess(float shininess) {
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    return true;
}

bool RendererOpenGL::fixed_pipeline_set_material_ambient(const float* values, int face) {
    if (values == nullptr) return false;
    glMaterialfv(material_face(face), GL_AMBIENT, values);
    return true;
}

bool RendererOpenGL::fixed_pipeline_set_material_diffuse(const float* values, int face) {
    if (values == nullptr) return false;
    glMaterialfv(material_face(face), GL_DIFFUSE, values);
    return true;
}

bool RendererOpenGL::fixed_pipeline_set_material_specular(const float* values, int face) {
    if (values == nullptr) return false;
    glMaterialfv(material_face(face), GL_SPECULAR, values);
    return true;
}

// --- matrix stacks ----------------------------------------------------------------------------

bool RendererOpenGL::fixed_pipeline_set_matrices(const float* projection, const float* view, const float* model,
                                                 const float* texture) {
    if (projection != nullptr) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
    }
    if (view != nullptr || model != nullptr) {
        glMatrixMode(GL_MODELVIEW);
        // A model alone multiplies onto whatever view is loaded already.
        if (view != nullptr) glLoadMatrixf(view);
        // GL post-multiplies, so after a view load the stack top holds view * model, which applies
        // the model to a vertex first. The load must come before this line.
        if (model != nullptr) glMultMatrixf(model);
    }
    if (texture != nullptr) {
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(texture);
    }
    return true;
}

bool RendererOpenGL::fixed_pipeline_reset_matrices(bool projection, bool model_view, bool texture) {
    // Each flag is paired with its GL stack. Only the top matrix of a chosen stack becomes
    // identity; matrices pushed below it stay.
    const struct {
        bool chosen;
        GLenum mode;
    } stacks[] = {{projection, GL_PROJECTION}, {model_view, GL_MODELVIEW}, {texture, GL_TEXTURE}};
    for (const auto& stack : stacks) {
        if (!stack.chosen) continue;
        glMatrixMode(stack.mode);
        glLoadIdentity();
    }
    return true;
}

} // namespace qvk
