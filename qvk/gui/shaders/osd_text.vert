#version 450
layout(location = 0) in vec4 vposition;
layout(location = 1) in vec4 vtexcoord;
layout(location = 3) in vec4 vcolor;
layout(push_constant) uniform Transform {
    vec2 uScale;
    vec2 uTranslate;
} pc;
layout(location = 0) out vec4 v_color;
layout(location = 1) out vec4 v_texcoord;
void main() {
    vec2 p = vposition.xy * pc.uScale + pc.uTranslate;
    gl_Position = vec4(p.x, -p.y, 0.5, 1.0);
    v_color = vcolor;
    v_texcoord = vtexcoord;
}
