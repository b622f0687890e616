#version 450
// Primitive vertex shader: places a PsxVertex in the target of the pass and
// hands its colour, texture, state and exact-triangle data to the fragment
// shader.

layout(location = 0) in ivec2 inPos;          // x, y in draw-offset space
layout(location = 1) in uvec4 inTex;          // u, v, CLUT half-word, page attributes
layout(location = 2) in vec4 inColor;         // r, g, b, a (normalised)
layout(location = 3) in uvec4 inWindow;       // u and-mask, v and-mask, u or, v or
layout(location = 4) in vec2 inAffineUV;
layout(location = 5) in vec3 inAffineRGB;
layout(location = 6) in vec3 inPrecise;       // precise x, y, depth
layout(location = 7) in vec4 inClamp;
layout(location = 8) in vec3 inAtlas;
layout(location = 9) in uvec4 inExact;        // three vertices (x | y << 16), flags
layout(location = 10) in uvec4 inPlaneBase;   // U, V, R, G at VRAM (0, 0), 20.12
layout(location = 11) in uvec4 inPlaneDx;
layout(location = 12) in uvec4 inPlaneDy;
layout(location = 13) in uvec4 inPlaneB;      // B, dB/dx, dB/dy, CLUT row

// Per-run block: draw offset, mode, scale, squeeze, squeeze centre, extra offsets.
layout(set = 1, binding = 0) uniform RunBlock {
    vec2 drawOffset;
    float mode;
    float scale;
    float squeeze;
    float centre;
    vec2 extraOffset;
} run;

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vUV;
layout(location = 2) flat out uvec4 vTex;     // CLUT, page attributes, CLUT row, 0
layout(location = 3) flat out uvec4 vWindow;
layout(location = 4) out vec4 vClamp;
layout(location = 5) out vec3 vRGB;           // attribute-plane colour (0-255)
layout(location = 6) flat out uvec4 vExact;
layout(location = 7) flat out uvec4 vBase;
layout(location = 8) flat out uvec4 vDx;
layout(location = 9) flat out uvec4 vDy;
layout(location = 10) flat out uvec4 vB;

void main() {
    vec2 p = vec2(inPos);
    uint attr = inTex.w;
    bool exact = (inExact.w & 1u) != 0u;
    // Mode 1 corrected geometry, 2 the midpoint picture, 3 both: every
    // vertex with a precise position is drawn there.
    bool usePrecise = !exact && ((attr & 0x1000u) != 0u || run.mode >= 1.0) && inPrecise.z > 0.0;
    if (usePrecise)
        p = inPrecise.xy;
    vec2 t = p + run.extraOffset + run.drawOffset;
    t.x = (t.x - run.centre) * run.squeeze + run.centre;
    vec2 target = t * run.scale;
    vec2 size = vec2(1024.0, 512.0) * run.scale;
    gl_Position = vec4(target.x / size.x * 2.0 - 1.0, 1.0 - target.y / size.y * 2.0, 0.0, 1.0);

    vColor = inColor;
    vRGB = inAffineRGB;
    if ((attr & 0x2000u) != 0u)
        vUV = inAffineUV;
    else
        vUV = vec2(inTex.xy);
    vTex = uvec4(inTex.z, attr, inPlaneB.w, 0u);
    vWindow = inWindow;
    vClamp = inClamp;
    vExact = inExact;
    vBase = inPlaneBase;
    vDx = inPlaneDx;
    vDy = inPlaneDy;
    vB = inPlaneB;
}
