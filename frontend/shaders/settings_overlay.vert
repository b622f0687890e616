#version 450
// The settings overlay's quads: positions in normalised device coordinates
// through a matrix, colour and texture coordinate passed on.
layout(location = 0) in vec2 inPos;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inUV;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vUV;
layout(set = 1, binding = 0) uniform Transform { mat4 matrix; };
void main() {
    vColor = inColor;
    vUV = inUV;
    gl_Position = matrix * vec4(inPos, 0.0, 1.0);
}
