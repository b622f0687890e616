#version 450
// Primitive fragment shader: console texture pages through the CLUT ring,
// colour modulation, semi-transparency against the pass's target copy and the
// mask bit, selected by the pass word of the draw.

layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vUV;
layout(location = 2) flat in uvec4 vTex;
layout(location = 3) flat in uvec4 vWindow;
layout(location = 4) in vec4 vClamp;

layout(set = 2, binding = 0) uniform sampler2D vramTex;     // sampling VRAM texture
layout(set = 2, binding = 1) uniform sampler2D targetCopy;  // target copy of the pass
layout(set = 2, binding = 2) uniform sampler2D atlasTex;    // sprite atlas (or VRAM)
layout(set = 2, binding = 3) uniform sampler2D clutRing;    // one CLUT per row

layout(set = 3, binding = 0) uniform DrawBlock {
    uint passWord;
    uint scale;
    uint ratioFlag;
    uint runWord;
} draw;

layout(location = 0) out vec4 outColor;

uint packPixel(vec4 c) {
    uvec4 v = uvec4(clamp(c, 0.0, 1.0) * 255.0 + 0.5);
    uvec3 f = (v.rgb * 31u + 127u) / 255u;
    return f.r | (f.g << 5) | (f.b << 10) | (v.a >= 128u ? 0x8000u : 0u);
}

vec3 expand5(uvec3 c) {
    return vec3((c * 255u + 15u) / 31u) / 255.0;
}

uint vramPixel(ivec2 at) {
    return packPixel(texelFetch(vramTex, ivec2(at.x & 1023, at.y & 511), 0));
}

void main() {
    uint attr = vTex.y;
    bool textured = (attr & 0x8000u) == 0u;
    uint page = attr & 0x1FFu;
    uint semiMode = (page >> 5) & 3u;
    bool semi = vColor.a < 0.99;

    vec3 colour = vColor.rgb;
    uint maskBit = 0u;
    bool blend = semi;
    if (textured) {
        ivec2 uv = ivec2(floor(clamp(vUV, vClamp.xy, vClamp.zw)));
        uint u = uint(uv.x) & 0xFFu;
        uint v = uint(uv.y) & 0xFFu;
        u = (u & vWindow.x) | vWindow.z;
        v = (v & vWindow.y) | vWindow.w;
        int baseX = int(page & 15u) * 64;
        int baseY = int((page >> 4) & 1u) * 256;
        uint depth = (page >> 7) & 3u;
        uint texel;
        if (depth == 0u) {
            uint word = vramPixel(ivec2(baseX + int(u >> 2), baseY + int(v)));
            uint index = (word >> ((u & 3u) * 4u)) & 15u;
            texel = packPixel(texelFetch(clutRing, ivec2(int(index), int(vTex.z)), 0));
        } else if (depth == 1u) {
            uint word = vramPixel(ivec2(baseX + int(u >> 1), baseY + int(v)));
            uint index = (word >> ((u & 1u) * 8u)) & 255u;
            texel = packPixel(texelFetch(clutRing, ivec2(int(index), int(vTex.z)), 0));
        } else {
            texel = vramPixel(ivec2(baseX + int(u), baseY + int(v)));
        }
        if (texel == 0u)
            discard;
        uvec3 t5 = uvec3(texel & 31u, (texel >> 5) & 31u, (texel >> 10) & 31u);
        // Modulation: 128 is neutral.
        uvec3 m = uvec3(clamp(vColor.rgb * 255.0 + 0.5, 0.0, 255.0));
        uvec3 c5 = min((t5 * m) >> 7, uvec3(31u));
        colour = expand5(c5);
        maskBit = texel >> 15;
        blend = semi && maskBit != 0u;
    } else {
        uvec3 c8 = uvec3(clamp(colour * 255.0 + 0.5, 0.0, 255.0));
        colour = expand5(c8 >> 3);
    }
    if ((draw.runWord & 8u) != 0u)
        maskBit = 1u;

    if (draw.passWord == 2u) {
        vec4 back = texelFetch(targetCopy, ivec2(gl_FragCoord.xy), 0);
        if ((draw.runWord & 16u) != 0u && back.a >= 0.5)
            discard;
        if (blend) {
            uint bp = packPixel(back);
            ivec3 b5 = ivec3(bp & 31u, (bp >> 5) & 31u, (bp >> 10) & 31u);
            uint fp = packPixel(vec4(colour, 1.0));
            ivec3 f5 = ivec3(fp & 31u, (fp >> 5) & 31u, (fp >> 10) & 31u);
            ivec3 r;
            if (semiMode == 0u) r = (b5 + f5) >> 1;
            else if (semiMode == 1u) r = b5 + f5;
            else if (semiMode == 2u) r = b5 - f5;
            else r = b5 + (f5 >> 2);
            colour = expand5(uvec3(clamp(r, 0, 31)));
        }
        outColor = vec4(colour, float(maskBit));
    } else if (draw.passWord == 1u) {
        outColor = vec4(0.0, 0.0, 0.0, float(maskBit));
    } else if (draw.passWord == 3u) {
        outColor = vec4(colour, float(maskBit));
    } else {
        outColor = vec4(colour, 1.0);
    }
}
