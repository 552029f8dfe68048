#version 450
layout(location = 0) in vec4 v_color;
layout(location = 1) in vec4 v_texcoord;
layout(set = 0, binding = 0) uniform sampler2D tex;
layout(location = 0) out vec4 FragColor;
void main() {
    float t = texture(tex, v_texcoord.xy).r;
    FragColor = v_color * t;
}
