#version 450
// Rectangle fill: VRAM pixel corners into the native 1024 x 512 texture.
layout(location = 0) in ivec2 inPos;
layout(location = 1) in vec4 inColor;
layout(location = 0) out vec4 vColor;
void main() {
    vColor = inColor;
    vec2 p = vec2(inPos);
    gl_Position = vec4(p.x / 1024.0 * 2.0 - 1.0, 1.0 - p.y / 512.0 * 2.0, 0.0, 1.0);
}
