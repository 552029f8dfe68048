#pragma once
// The GL entry points that the renderer fetches by name once a context is
// current.
//
// Everything about an entry point lives in one row of QVK_GL_FUNCTIONS: its
// name, its prototype and what makes it real on the current context (a GL
// version, or an extension, whichever comes first). The row is needed because
// Mesa's eglGetProcAddress answers a pointer for any "gl" name, even one the
// context does not support or that does not exist, so a non-null fetch alone
// proves nothing. Rows are in declaration order; the fetch order differs only
// in that glPatchParameteri (row 4) is fetched first.
//
// Rules for calling GL from the library:
// - GL 1.0 and 1.1 functions (glEnable, glGetIntegerv, glReadPixels ...) are
//   linked and called directly: every context has them.
// - Every newer function is called through the table, spelled
//   `gl_functions.glName(...)` (the renderer's member, or a helper's parameter
//   or local reference of that name), after checking that the entry is not
//   null wherever a context may lack it; never through a pointer of one's own
//   from eglGetProcAddress.
// - The GUI back-end (renderer_opengl_gui.cpp), like the vector-drawing one,
//   calls through the process-wide copy, `gl_shared_functions()`, spelled
//   `gl().glName(...)` there: its program, buffers and font texture are one
//   per process, shared by every renderer and drawn by whichever renderer the
//   host calls, so its entry points must not belong to one renderer (whose
//   table is emptied by its stop). gl_share_functions fills the copy once per
//   process.
// - The fixed list is a record that other code counts on (its set, its order,
//   its log lines): a function it lacks gets a row in QVK_GL_GATED_FUNCTIONS,
//   beside it, with the same columns. Its gate is written like any row's: the
//   core version that has it and the extension that brings it earlier, e.g.
//     X(glGetQueryObjectui64v, PFNGLGETQUERYOBJECTUI64VPROC, 3, 3, "GL_ARB_timer_query", false)
//   for a function of GL 3.3 or of GL_ARB_timer_query. A gated entry is a
//   member of the same record after the fixed ones, fetched by the same
//   loader behind its gate (without the fixed list's log lines) and found by
//   name like them.
#include "qvk/api.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>

namespace qvk {

// glClientActiveTexture is a GL 1.3 function that gl.h declares without a
// pointer type.
using PFNQVKCLIENTACTIVETEXTUREPROC = void(GLAPIENTRY*)(GLenum texture);
// The window-system entry points of the table have no counterpart on EGL.
using PFNWGLGETGPUIDSAMDPROC = unsigned int (*)(unsigned int max_count, unsigned int* ids);
using PFNWGLGETGPUINFOAMDPROC = int (*)(unsigned int id, int property, GLenum data_type, unsigned int size,
                                        void* data);

// Requirement columns: GL major and minor version that has the function in
// core (0, 0: no core version; -1, -1: never on this platform), the extension
// that brings it earlier (nullptr: none), and whether core profiles lack it.
// X(name, prototype, major, minor, extension, compatibility_only)
#define QVK_GL_FUNCTIONS(X)                                                                                  \
    X(glDrawArraysInstancedARB, PFNGLDRAWARRAYSINSTANCEDARBPROC, 3, 1, "GL_ARB_draw_instanced", false)       \
    X(glDrawElementsInstancedARB, PFNGLDRAWELEMENTSINSTANCEDARBPROC, 3, 1, "GL_ARB_draw_instanced", false)   \
    X(glVertexAttribDivisorARB, PFNGLVERTEXATTRIBDIVISORARBPROC, 3, 3, "GL_ARB_instanced_arrays", false)     \
    X(glPatchParameteri, PFNGLPATCHPARAMETERIPROC, 4, 0, "GL_ARB_tessellation_shader", false)                \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC, 1, 5, nullptr, false)                                         \
    X(glGenBuffers, PFNGLGENBUFFERSPROC, 1, 5, nullptr, false)                                               \
    X(glBindBuffer, PFNGLBINDBUFFERPROC, 1, 5, nullptr, false)                                               \
    X(glBufferData, PFNGLBUFFERDATAPROC, 1, 5, nullptr, false)                                               \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC, 1, 5, nullptr, false)                                         \
    X(glGetBufferSubData, PFNGLGETBUFFERSUBDATAPROC, 1, 5, nullptr, false)                                   \
    X(glMapBuffer, PFNGLMAPBUFFERPROC, 1, 5, nullptr, false)                                                 \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC, 1, 5, nullptr, false)                                             \
    X(glMapNamedBuffer, PFNGLMAPNAMEDBUFFERPROC, 4, 5, "GL_ARB_direct_state_access", false)                  \
    X(glUnmapNamedBuffer, PFNGLUNMAPNAMEDBUFFERPROC, 4, 5, "GL_ARB_direct_state_access", false)              \
    X(glGetBufferParameteriv, PFNGLGETBUFFERPARAMETERIVPROC, 1, 5, nullptr, false)                           \
    X(glBindBufferBase, PFNGLBINDBUFFERBASEPROC, 3, 0, "GL_ARB_uniform_buffer_object", false)                \
    X(glBindBufferRange, PFNGLBINDBUFFERRANGEPROC, 3, 0, "GL_ARB_uniform_buffer_object", false)              \
    X(glCopyBufferSubData, PFNGLCOPYBUFFERSUBDATAPROC, 3, 1, "GL_ARB_copy_buffer", false)                    \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC, 3, 0, "GL_ARB_map_buffer_range", false)                     \
    X(glFlushMappedBufferRange, PFNGLFLUSHMAPPEDBUFFERRANGEPROC, 3, 0, "GL_ARB_map_buffer_range", false)     \
    X(glBufferStorage, PFNGLBUFFERSTORAGEPROC, 4, 4, "GL_ARB_buffer_storage", false)                         \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC, 2, 0, nullptr, false)                                         \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC, 2, 0, nullptr, false)                                         \
    X(glUseProgram, PFNGLUSEPROGRAMPROC, 2, 0, nullptr, false)                                               \
    X(glAttachShader, PFNGLATTACHSHADERPROC, 2, 0, nullptr, false)                                           \
    X(glDetachShader, PFNGLDETACHSHADERPROC, 2, 0, nullptr, false)                                           \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC, 2, 0, nullptr, false)                                             \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC, 2, 0, nullptr, false)                                           \
    X(glGetActiveAttrib, PFNGLGETACTIVEATTRIBPROC, 2, 0, nullptr, false)                                     \
    X(glValidateProgram, PFNGLVALIDATEPROGRAMPROC, 2, 0, nullptr, false)                                     \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC, 2, 0, nullptr, false)                                   \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC, 2, 0, nullptr, false)                               \
    X(glUniform1i, PFNGLUNIFORM1IPROC, 2, 0, nullptr, false)                                                 \
    X(glUniform2i, PFNGLUNIFORM2IPROC, 2, 0, nullptr, false)                                                 \
    X(glUniform3i, PFNGLUNIFORM3IPROC, 2, 0, nullptr, false)                                                 \
    X(glUniform4i, PFNGLUNIFORM4IPROC, 2, 0, nullptr, false)                                                 \
    X(glUniform1iv, PFNGLUNIFORM1IVPROC, 2, 0, nullptr, false)                                               \
    X(glUniform2iv, PFNGLUNIFORM2IVPROC, 2, 0, nullptr, false)                                               \
    X(glUniform3iv, PFNGLUNIFORM3IVPROC, 2, 0, nullptr, false)                                               \
    X(glUniform4iv, PFNGLUNIFORM4IVPROC, 2, 0, nullptr, false)                                               \
    X(glUniform1f, PFNGLUNIFORM1FPROC, 2, 0, nullptr, false)                                                 \
    X(glUniform2f, PFNGLUNIFORM2FPROC, 2, 0, nullptr, false)                                                 \
    X(glUniform3f, PFNGLUNIFORM3FPROC, 2, 0, nullptr, false)                                                 \
    X(glUniform4f, PFNGLUNIFORM4FPROC, 2, 0, nullptr, false)                                                 \
    X(glUniform1d, PFNGLUNIFORM1DPROC, 4, 0, "GL_ARB_gpu_shader_fp64", false)                                \
    X(glUniform2d, PFNGLUNIFORM2DPROC, 4, 0, "GL_ARB_gpu_shader_fp64", false)                                \
    X(glUniform3d, PFNGLUNIFORM3DPROC, 4, 0, "GL_ARB_gpu_shader_fp64", false)                                \
    X(glUniform4d, PFNGLUNIFORM4DPROC, 4, 0, "GL_ARB_gpu_shader_fp64", false)                                \
    X(glUniform1fv, PFNGLUNIFORM1FVPROC, 2, 0, nullptr, false)                                               \
    X(glUniform2fv, PFNGLUNIFORM2FVPROC, 2, 0, nullptr, false)                                               \
    X(glUniform3fv, PFNGLUNIFORM3FVPROC, 2, 0, nullptr, false)                                               \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC, 2, 0, nullptr, false)                                               \
    X(glUniform1dv, PFNGLUNIFORM1DVPROC, 4, 0, "GL_ARB_gpu_shader_fp64", false)                              \
    X(glUniform2dv, PFNGLUNIFORM2DVPROC, 4, 0, "GL_ARB_gpu_shader_fp64", false)                              \
    X(glUniform3dv, PFNGLUNIFORM3DVPROC, 4, 0, "GL_ARB_gpu_shader_fp64", false)                              \
    X(glUniform4dv, PFNGLUNIFORM4DVPROC, 4, 0, "GL_ARB_gpu_shader_fp64", false)                              \
    X(glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC, 2, 0, nullptr, false)                                   \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC, 2, 0, nullptr, false)                                   \
    X(glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC, 2, 0, nullptr, false)                                 \
    X(glVertexAttrib1f, PFNGLVERTEXATTRIB1FPROC, 2, 0, nullptr, false)                                       \
    X(glVertexAttrib1fv, PFNGLVERTEXATTRIB1FVPROC, 2, 0, nullptr, false)                                     \
    X(glVertexAttrib2fv, PFNGLVERTEXATTRIB2FVPROC, 2, 0, nullptr, false)                                     \
    X(glVertexAttrib3fv, PFNGLVERTEXATTRIB3FVPROC, 2, 0, nullptr, false)                                     \
    X(glVertexAttrib4fv, PFNGLVERTEXATTRIB4FVPROC, 2, 0, nullptr, false)                                     \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, 2, 0, nullptr, false)                     \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, 2, 0, nullptr, false)                   \
    X(glEnableVertexArrayAttrib, PFNGLENABLEVERTEXARRAYATTRIBPROC, 4, 5, "GL_ARB_direct_state_access",       \
      false)                                                                                                 \
    X(glDisableVertexArrayAttrib, PFNGLDISABLEVERTEXARRAYATTRIBPROC, 4, 5, "GL_ARB_direct_state_access",     \
      false)                                                                                                 \
    X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC, 2, 0, nullptr, false)                               \
    X(glIsProgram, PFNGLISPROGRAMPROC, 2, 0, nullptr, false)                                                 \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC, 2, 0, nullptr, false)                                 \
    X(glUniform1ui, PFNGLUNIFORM1UIPROC, 3, 0, nullptr, false)                                               \
    X(glUniform2ui, PFNGLUNIFORM2UIPROC, 3, 0, nullptr, false)                                               \
    X(glUniform3ui, PFNGLUNIFORM3UIPROC, 3, 0, nullptr, false)                                               \
    X(glUniform4ui, PFNGLUNIFORM4UIPROC, 3, 0, nullptr, false)                                               \
    X(glVertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC, 3, 0, nullptr, false)                           \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC, 2, 0, nullptr, false)                             \
    X(glCreateShader, PFNGLCREATESHADERPROC, 2, 0, nullptr, false)                                           \
    X(glDeleteShader, PFNGLDELETESHADERPROC, 2, 0, nullptr, false)                                           \
    X(glShaderSource, PFNGLSHADERSOURCEPROC, 2, 0, nullptr, false)                                           \
    X(glCompileShader, PFNGLCOMPILESHADERPROC, 2, 0, nullptr, false)                                         \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC, 2, 0, nullptr, false)                                             \
    X(glClientActiveTexture, PFNQVKCLIENTACTIVETEXTUREPROC, 1, 3, nullptr, true)                             \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC, 1, 3, nullptr, false)                                         \
    X(glDrawRangeElements, PFNGLDRAWRANGEELEMENTSPROC, 1, 2, nullptr, false)                                 \
    X(glSampleCoverage, PFNGLSAMPLECOVERAGEPROC, 1, 3, nullptr, false)                                       \
    X(glBlendEquation, PFNGLBLENDEQUATIONPROC, 1, 4, "GL_ARB_imaging", false)                                \
    X(glBlendColor, PFNGLBLENDCOLORPROC, 1, 4, "GL_ARB_imaging", false)                                      \
    X(glBindSampler, PFNGLBINDSAMPLERPROC, 3, 3, "GL_ARB_sampler_objects", false)                            \
    X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC, 3, 0, "GL_ARB_framebuffer_object", false)                   \
    X(glClearBufferiv, PFNGLCLEARBUFFERIVPROC, 3, 0, nullptr, false)                                         \
    X(glClearBufferuiv, PFNGLCLEARBUFFERUIVPROC, 3, 0, nullptr, false)                                       \
    X(glClearBufferfv, PFNGLCLEARBUFFERFVPROC, 3, 0, nullptr, false)                                         \
    X(glClearBufferfi, PFNGLCLEARBUFFERFIPROC, 3, 0, nullptr, false)                                         \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, 3, 0, "GL_ARB_framebuffer_object", false)                 \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, 3, 0, "GL_ARB_framebuffer_object", false)                 \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, 3, 0, "GL_ARB_framebuffer_object", false)           \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, 3, 0, "GL_ARB_framebuffer_object", false)               \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, 3, 0, "GL_ARB_framebuffer_object", false)               \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC, 3, 0, "GL_ARB_framebuffer_object", false)         \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, 3, 0, "GL_ARB_framebuffer_object", false) \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, 3, 0, "GL_ARB_framebuffer_object", false)         \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, 3, 0, "GL_ARB_framebuffer_object", false)       \
    X(glFramebufferTextureLayer, PFNGLFRAMEBUFFERTEXTURELAYERPROC, 3, 0, "GL_ARB_framebuffer_object", false) \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC, 3, 0, "GL_ARB_framebuffer_object", false)   \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, 3, 0, "GL_ARB_framebuffer_object", false)                 \
    X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, 3, 0,                       \
      "GL_ARB_framebuffer_object", false)                                                                    \
    X(glDrawBuffers, PFNGLDRAWBUFFERSPROC, 2, 0, nullptr, false)                                             \
    X(glDispatchCompute, PFNGLDISPATCHCOMPUTEPROC, 4, 3, "GL_ARB_compute_shader", false)                     \
    X(glDispatchComputeGroupSizeARB, PFNGLDISPATCHCOMPUTEGROUPSIZEARBPROC, 0, 0,                             \
      "GL_ARB_compute_variable_group_size", false)                                                           \
    X(glDispatchComputeIndirect, PFNGLDISPATCHCOMPUTEINDIRECTPROC, 4, 3, "GL_ARB_compute_shader", false)     \
    X(glBindImageTexture, PFNGLBINDIMAGETEXTUREPROC, 4, 2, "GL_ARB_shader_image_load_store", false)          \
    X(glMemoryBarrier, PFNGLMEMORYBARRIERPROC, 4, 2, "GL_ARB_shader_image_load_store", false)                \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC, 3, 0, "GL_ARB_vertex_array_object", false)                \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC, 3, 0, "GL_ARB_vertex_array_object", false)          \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC, 3, 0, "GL_ARB_vertex_array_object", false)                \
    X(glIsVertexArray, PFNGLISVERTEXARRAYPROC, 3, 0, "GL_ARB_vertex_array_object", false)                    \
    X(wglGetGPUIDsAMD, PFNWGLGETGPUIDSAMDPROC, -1, -1, nullptr, false)                                       \
    X(wglGetGPUInfoAMD, PFNWGLGETGPUINFOAMDPROC, -1, -1, nullptr, false)                                     \
    X(glTexImage2DMultisample, PFNGLTEXIMAGE2DMULTISAMPLEPROC, 3, 2, "GL_ARB_texture_multisample", false)    \
    X(glGetStringi, PFNGLGETSTRINGIPROC, 3, 0, nullptr, false)                                               \
    X(glGetTextureHandleARB, PFNGLGETTEXTUREHANDLEARBPROC, 0, 0, "GL_ARB_bindless_texture", false)           \
    X(glGetTextureSamplerHandleARB, PFNGLGETTEXTURESAMPLERHANDLEARBPROC, 0, 0, "GL_ARB_bindless_texture",    \
      false)                                                                                                 \
    X(glMakeTextureHandleResidentARB, PFNGLMAKETEXTUREHANDLERESIDENTARBPROC, 0, 0,                           \
      "GL_ARB_bindless_texture", false)                                                                      \
    X(glMakeTextureHandleNonResidentARB, PFNGLMAKETEXTUREHANDLENONRESIDENTARBPROC, 0, 0,                     \
      "GL_ARB_bindless_texture", false)                                                                      \
    X(glGetImageHandleARB, PFNGLGETIMAGEHANDLEARBPROC, 0, 0, "GL_ARB_bindless_texture", false)               \
    X(glMakeImageHandleResidentARB, PFNGLMAKEIMAGEHANDLERESIDENTARBPROC, 0, 0, "GL_ARB_bindless_texture",    \
      false)                                                                                                 \
    X(glMakeImageHandleNonResidentARB, PFNGLMAKEIMAGEHANDLENONRESIDENTARBPROC, 0, 0,                         \
      "GL_ARB_bindless_texture", false)                                                                      \
    X(glUniformHandleui64ARB, PFNGLUNIFORMHANDLEUI64ARBPROC, 0, 0, "GL_ARB_bindless_texture", false)         \
    X(glUniformHandleui64vARB, PFNGLUNIFORMHANDLEUI64VARBPROC, 0, 0, "GL_ARB_bindless_texture", false)       \
    X(glProgramUniformHandleui64ARB, PFNGLPROGRAMUNIFORMHANDLEUI64ARBPROC, 0, 0, "GL_ARB_bindless_texture",  \
      false)                                                                                                 \
    X(glProgramUniformHandleui64vARB, PFNGLPROGRAMUNIFORMHANDLEUI64VARBPROC, 0, 0,                           \
      "GL_ARB_bindless_texture", false)                                                                      \
    X(glIsTextureHandleResidentARB, PFNGLISTEXTUREHANDLERESIDENTARBPROC, 0, 0, "GL_ARB_bindless_texture",    \
      false)                                                                                                 \
    X(glIsImageHandleResidentARB, PFNGLISIMAGEHANDLERESIDENTARBPROC, 0, 0, "GL_ARB_bindless_texture", false) \
    X(glVertexAttribL1ui64ARB, PFNGLVERTEXATTRIBL1UI64ARBPROC, 0, 0, "GL_ARB_bindless_texture", false)       \
    X(glVertexAttribL1ui64vARB, PFNGLVERTEXATTRIBL1UI64VARBPROC, 0, 0, "GL_ARB_bindless_texture", false)     \
    X(glGetVertexAttribLui64vARB, PFNGLGETVERTEXATTRIBLUI64VARBPROC, 0, 0, "GL_ARB_bindless_texture", false) \
    X(glGetUniformBlockIndex, PFNGLGETUNIFORMBLOCKINDEXPROC, 3, 1, "GL_ARB_uniform_buffer_object", false)    \
    X(glGetActiveUniformBlockiv, PFNGLGETACTIVEUNIFORMBLOCKIVPROC, 3, 1, "GL_ARB_uniform_buffer_object",     \
      false)                                                                                                 \
    X(glUniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC, 3, 1, "GL_ARB_uniform_buffer_object", false)      \
    X(glGetUniformIndices, PFNGLGETUNIFORMINDICESPROC, 3, 1, "GL_ARB_uniform_buffer_object", false)          \
    X(glGetActiveUniformsiv, PFNGLGETACTIVEUNIFORMSIVPROC, 3, 1, "GL_ARB_uniform_buffer_object", false)      \
    X(glShaderStorageBlockBinding, PFNGLSHADERSTORAGEBLOCKBINDINGPROC, 4, 3,                                 \
      "GL_ARB_shader_storage_buffer_object", false)                                                          \
    X(glGetProgramResourceIndex, PFNGLGETPROGRAMRESOURCEINDEXPROC, 4, 3, "GL_ARB_program_interface_query",   \
      false)                                                                                                 \
    X(glGetIntegeri_v, PFNGLGETINTEGERI_VPROC, 3, 0, "GL_ARB_uniform_buffer_object", false)                  \
    X(glUniformSubroutinesuiv, PFNGLUNIFORMSUBROUTINESUIVPROC, 4, 0, "GL_ARB_shader_subroutine", false)      \
    X(glGetSubroutineUniformLocation, PFNGLGETSUBROUTINEUNIFORMLOCATIONPROC, 4, 0,                           \
      "GL_ARB_shader_subroutine", false)                                                                     \
    X(glGetSubroutineIndex, PFNGLGETSUBROUTINEINDEXPROC, 4, 0, "GL_ARB_shader_subroutine", false)            \
    X(glGetProgramStageiv, PFNGLGETPROGRAMSTAGEIVPROC, 4, 0, "GL_ARB_shader_subroutine", false)              \
    X(glDebugMessageControlARB, PFNGLDEBUGMESSAGECONTROLARBPROC, 0, 0, "GL_ARB_debug_output", false)         \
    X(glDebugMessageInsertARB, PFNGLDEBUGMESSAGEINSERTARBPROC, 0, 0, "GL_ARB_debug_output", false)           \
    X(glDebugMessageCallbackARB, PFNGLDEBUGMESSAGECALLBACKARBPROC, 0, 0, "GL_ARB_debug_output", false)       \
    X(glGetDebugMessageLogARB, PFNGLGETDEBUGMESSAGELOGARBPROC, 0, 0, "GL_ARB_debug_output", false)           \
    X(glGenQueries, PFNGLGENQUERIESPROC, 1, 5, nullptr, false)                                               \
    X(glDeleteQueries, PFNGLDELETEQUERIESPROC, 1, 5, nullptr, false)                                         \
    X(glIsQuery, PFNGLISQUERYPROC, 1, 5, nullptr, false)                                                     \
    X(glBeginQuery, PFNGLBEGINQUERYPROC, 1, 5, nullptr, false)                                               \
    X(glEndQuery, PFNGLENDQUERYPROC, 1, 5, nullptr, false)                                                   \
    X(glGetQueryiv, PFNGLGETQUERYIVPROC, 1, 5, nullptr, false)                                               \
    X(glGetQueryObjectiv, PFNGLGETQUERYOBJECTIVPROC, 1, 5, nullptr, false)                                   \
    X(glGetQueryObjectuiv, PFNGLGETQUERYOBJECTUIVPROC, 1, 5, nullptr, false)                                 \
    X(glClipControl, PFNGLCLIPCONTROLPROC, 4, 5, "GL_ARB_clip_control", false)                               \
    X(glDepthRangef, PFNGLDEPTHRANGEFPROC, 4, 1, "GL_ARB_ES2_compatibility", false)                          \
    X(glClearDepthf, PFNGLCLEARDEPTHFPROC, 4, 1, "GL_ARB_ES2_compatibility", false)                          \
    X(glDepthBoundsEXT, PFNGLDEPTHBOUNDSEXTPROC, 0, 0, "GL_EXT_depth_bounds_test", false)                    \
    X(glMaxShaderCompilerThreadsARB, PFNGLMAXSHADERCOMPILERTHREADSARBPROC, 0, 0,                             \
      "GL_ARB_parallel_shader_compile", false)                                                               \
    X(glApplyFramebufferAttachmentCMAAINTEL, PFNGLAPPLYFRAMEBUFFERATTACHMENTCMAAINTELPROC, 0, 0,             \
      "GL_INTEL_framebuffer_CMAA", false)                                                                    \
    X(glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC, 2, 0, nullptr, false)                                 \
    X(glTexStorage1D, PFNGLTEXSTORAGE1DPROC, 4, 2, "GL_ARB_texture_storage", false)                          \
    X(glTexStorage2D, PFNGLTEXSTORAGE2DPROC, 4, 2, "GL_ARB_texture_storage", false)                          \
    X(glTexStorage3D, PFNGLTEXSTORAGE3DPROC, 4, 2, "GL_ARB_texture_storage", false)                          \
    X(glTexImage3D, PFNGLTEXIMAGE3DPROC, 1, 2, nullptr, false)                                               \
    X(glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC, 1, 2, nullptr, false)                                         \
    X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, 1, 4, nullptr, false)                                 \
    X(glSubpixelPrecisionBiasNV, PFNGLSUBPIXELPRECISIONBIASNVPROC, 0, 0, "GL_NV_conservative_raster", false) \
    X(glShaderBinary, PFNGLSHADERBINARYPROC, 4, 1, "GL_ARB_ES2_compatibility", false)                        \
    X(glSpecializeShader, PFNGLSPECIALIZESHADERPROC, 4, 6, "GL_ARB_gl_spirv", false)                         \
    X(glDrawMeshTasksNV, PFNGLDRAWMESHTASKSNVPROC, 0, 0, "GL_NV_mesh_shader", false)                         \
    X(glDrawMeshTasksIndirectNV, PFNGLDRAWMESHTASKSINDIRECTNVPROC, 0, 0, "GL_NV_mesh_shader", false)         \
    X(glMultiDrawMeshTasksIndirectNV, PFNGLMULTIDRAWMESHTASKSINDIRECTNVPROC, 0, 0, "GL_NV_mesh_shader",      \
      false)                                                                                                 \
    X(glMultiDrawMeshTasksIndirectCountNV, PFNGLMULTIDRAWMESHTASKSINDIRECTCOUNTNVPROC, 0, 0,                 \
      "GL_NV_mesh_shader", false)

// Entry points outside the fixed list, gated like its rows (see the top of
// this file). X(name, prototype, major, minor, extension, compatibility_only)
// clang-format off
#define QVK_GL_GATED_FUNCTIONS(X) \
    X(glGetQueryObjectui64v, PFNGLGETQUERYOBJECTUI64VPROC, 3, 3, "GL_ARB_timer_query", false) \
    X(glGetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, 3, 0, "GL_ARB_framebuffer_object", false)
// clang-format on

// The entries that the GUI and vector-drawing back-ends call through
// process-wide pointers, in their fixed order.
// clang-format off
#define QVK_GL_SHARED_FUNCTIONS(X) \
    X(glDeleteBuffers) \
    X(glGenBuffers) \
    X(glBindBuffer) \
    X(glBufferData) \
    X(glBufferSubData) \
    X(glGetBufferSubData) \
    X(glMapBuffer) \
    X(glUnmapBuffer) \
    X(glGetBufferParameteriv) \
    X(glBindBufferBase) \
    X(glBindBufferRange) \
    X(glCreateProgram) \
    X(glDeleteProgram) \
    X(glUseProgram) \
    X(glAttachShader) \
    X(glDetachShader) \
    X(glLinkProgram) \
    X(glGetProgramiv) \
    X(glGetActiveAttrib) \
    X(glValidateProgram) \
    X(glGetShaderInfoLog) \
    X(glGetUniformLocation) \
    X(glUniform1i) \
    X(glUniform2i) \
    X(glUniform3i) \
    X(glUniform4i) \
    X(glUniform1iv) \
    X(glUniform2iv) \
    X(glUniform3iv) \
    X(glUniform4iv) \
    X(glUniform1f) \
    X(glUniform2f) \
    X(glUniform3f) \
    X(glUniform4f) \
    X(glUniform1d) \
    X(glUniform2d) \
    X(glUniform3d) \
    X(glUniform4d) \
    X(glUniform1fv) \
    X(glUniform2fv) \
    X(glUniform3fv) \
    X(glUniform4fv) \
    X(glUniform1dv) \
    X(glUniform2dv) \
    X(glUniform3dv) \
    X(glUniform4dv) \
    X(glUniformMatrix3fv) \
    X(glUniformMatrix4fv) \
    X(glGetAttribLocation) \
    X(glVertexAttrib1f) \
    X(glVertexAttrib1fv) \
    X(glVertexAttrib2fv) \
    X(glVertexAttrib3fv) \
    X(glVertexAttrib4fv) \
    X(glEnableVertexAttribArray) \
    X(glDisableVertexAttribArray) \
    X(glEnableVertexArrayAttrib) \
    X(glDisableVertexArrayAttrib) \
    X(glBindAttribLocation) \
    X(glIsProgram) \
    X(glGetProgramInfoLog) \
    X(glCreateShader) \
    X(glDeleteShader) \
    X(glShaderSource) \
    X(glCompileShader) \
    X(glGetShaderiv) \
    X(glGetUniformBlockIndex) \
    X(glGenVertexArrays) \
    X(glUniformBlockBinding) \
    X(glGenerateMipmap) \
    X(glStencilOpSeparate) \
    X(glBindVertexArray) \
    X(glVertexAttribPointer) \
    X(glDeleteVertexArrays) \
    X(glBlendFuncSeparate) \
    X(glClientActiveTexture) \
    X(glBlendEquation) \
    X(glBindSampler) \
    X(glActiveTexture)
// clang-format on

// What makes one entry point real, for tests and for gated look-ups.
struct GlFunctionInfo {
    const char* name;
    int major;
    int minor;
    const char* extension;
    bool compatibility_only;
};

struct QVK_API GlFunctionTable {
    bool loaded = false;
    bool reserved = false; // kept for the record's layout; nothing reads it
#define QVK_GL_DECLARE(name, type, major, minor, extension, compat) type name = nullptr;
    QVK_GL_FUNCTIONS(QVK_GL_DECLARE)
    // --- gated entries, beside the fixed list
    QVK_GL_GATED_FUNCTIONS(QVK_GL_DECLARE)
#undef QVK_GL_DECLARE

    // Fills every entry (fixed and gated) that the current context really
    // offers, leaving the others null. False (and every entry null) when no
    // context is current.
    bool load(bool log);
    // Every entry null, both flags false.
    void reset();
    // Number of non-null entries of the fixed list.
    size_t count_loaded() const;
    // Entry by name, fixed or gated (null for unknown names and for entries
    // not loaded).
    void* find(const char* name) const;

#define QVK_GL_COUNT(...) +1
    // Entries of the fixed list, and of the gated one.
    static constexpr size_t SIZE = 0 QVK_GL_FUNCTIONS(QVK_GL_COUNT);
    static constexpr size_t GATED_SIZE = 0 QVK_GL_GATED_FUNCTIONS(QVK_GL_COUNT);
#undef QVK_GL_COUNT
    // Fixed list in declaration order; null past its end.
    static const GlFunctionInfo* info(size_t index);
    // Fixed or gated entry by name.
    static const GlFunctionInfo* info(const char* name);
};

// The process-wide copies used by the GUI and vector-drawing back-ends.
struct GlSharedFunctions {
#define QVK_GL_DECLARE_SHARED(name) decltype(GlFunctionTable::name) name = nullptr;
    QVK_GL_SHARED_FUNCTIONS(QVK_GL_DECLARE_SHARED)
#undef QVK_GL_DECLARE_SHARED
#define QVK_GL_COUNT_SHARED(name) +1
    static constexpr size_t SIZE = 0 QVK_GL_SHARED_FUNCTIONS(QVK_GL_COUNT_SHARED);
#undef QVK_GL_COUNT_SHARED
};

QVK_API const GlSharedFunctions& gl_shared_functions();
// Copies the shared entries from a loaded table, once per process: a later
// call keeps the first copy unless that copy had no glDeleteBuffers. False
// for a null table.
QVK_API bool gl_share_functions_from_table(const GlFunctionTable* table);

// An entry point by name for the current context, or null: null for a null
// name or without a current context; window-system "wgl" names are always
// null here; table names only when their version or extension is present;
// "egl" names as EGL answers; other "gl" names null, because the driver's
// answer for them cannot be trusted. Logs like the loader when asked.
QVK_API void* gl_get_function(const char* name);

} // namespace qvk
