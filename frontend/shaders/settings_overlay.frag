#version 450
// The settings overlay's texel times the vertex colour, its RGB scaled.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vUV;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D panel;
layout(set = 3, binding = 0) uniform ColourScale { vec4 scale; };
void main() {
    vec4 c = texture(panel, vUV) * vColor;
    outColor = vec4(c.rgb * scale.x, c.a);
}
