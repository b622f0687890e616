#version 450
// Primitive fragment shader: the console's drawing rules per pixel. Exact
// triangles test the console's edge rule with 32-bit edge functions and take
// u, v and colour from the fixed-point attribute planes; texture pages of 4,
// 8 and 15 bits go through the texture window and the CLUT ring; colours are
// modulated and dithered as the console does; semi-transparency blends against
// the pass's target copy; the mask bit is set and checked. All integer
// arithmetic is 32-bit and wraps where the fixed point passes 32 bits.

layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vUV;
layout(location = 2) flat in uvec4 vTex;
layout(location = 3) flat in uvec4 vWindow;
layout(location = 4) in vec4 vClamp;
layout(location = 5) in vec3 vRGB;
layout(location = 6) flat in uvec4 vExact;
layout(location = 7) flat in uvec4 vBase;
layout(location = 8) flat in uvec4 vDx;
layout(location = 9) flat in uvec4 vDy;
layout(location = 10) flat in uvec4 vB;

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

const int kDither[16] = int[16](-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2);

// RGBA8 texel <-> 16-bit console pixel.
uint packTexel(vec4 c) {
    uvec4 v = uvec4(clamp(c, 0.0, 1.0) * 255.0 + 0.5);
    uvec3 f = (v.rgb * 31u + 127u) / 255u;
    return f.r | (f.g << 5) | (f.b << 10) | (v.a >= 128u ? 0x8000u : 0u);
}

vec3 expand5(uvec3 c) {
    return vec3((c * 255u + 15u) / 31u) / 255.0;
}

uint vramPixel(int x, int y) {
    return packTexel(texelFetch(vramTex, ivec2(x & 1023, y & 511), 0));
}

ivec2 unpackXY(uint w) {
    return ivec2(int(w << 16) >> 16, int(w) >> 16);
}

// Pixel (x, y) lies right of (or on) an edge from top to bottom (dy > 0):
// x >= top.x + ceil((y - top.y) * dx / dy), the console's rounded edge
// stepping written as one 32-bit product test.
bool rightOfEdge(ivec2 top, ivec2 bottom, ivec2 p) {
    return (p.x - top.x) * (bottom.y - top.y) >= (p.y - top.y) * (bottom.x - top.x);
}

bool above(ivec2 a, ivec2 b) {
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// Whether the console draws pixel p of the triangle (rows top to bottom,
// columns from the left boundary up to but not including the right one).
bool covered(ivec2 a, ivec2 b, ivec2 c, ivec2 p) {
    ivec2 t = a, m = b, bo = c, s;
    if (above(m, t)) { s = t; t = m; m = s; }
    if (above(bo, m)) { s = m; m = bo; bo = s; }
    if (above(m, t)) { s = t; t = m; m = s; }
    if (p.y < t.y || p.y >= bo.y)
        return false;
    int side = (m.x - t.x) * (bo.y - t.y) - (m.y - t.y) * (bo.x - t.x);
    bool longLeft = side > 0;
    ivec2 st = p.y < m.y ? t : m;
    ivec2 sb = p.y < m.y ? m : bo;
    bool rightOfLong = rightOfEdge(t, bo, p);
    bool rightOfShort = rightOfEdge(st, sb, p);
    return longLeft ? (rightOfLong && !rightOfShort) : (rightOfShort && !rightOfLong);
}

int planeAt(uint base, uint dx, uint dy, ivec2 p) {
    return int(base + dx * uint(p.x) + dy * uint(p.y)) >> 12;
}

void main() {
    uint attr = vTex.y;
    bool textured = (attr & 0x8000u) == 0u;
    bool dither = (attr & 0x4000u) != 0u; // decided per primitive when it was decoded
    uint page = attr & 0x1FFu;
    uint semiMode = (page >> 5) & 3u;
    bool semi = vColor.a < 0.99;
    uint s = max(draw.scale, 1u);
    ivec2 pix = ivec2(uvec2(gl_FragCoord.xy) / s); // VRAM pixel

    ivec3 c8;
    ivec2 uv;
    if ((vExact.w & 1u) != 0u) {
        ivec2 p = pix - ivec2((vExact.w & 2u) != 0u ? 2048 : 0, (vExact.w & 4u) != 0u ? 2048 : 0);
        if (!covered(unpackXY(vExact.x), unpackXY(vExact.y), unpackXY(vExact.z), p))
            discard;
        uv = ivec2(planeAt(vBase.x, vDx.x, vDy.x, p), planeAt(vBase.y, vDx.y, vDy.y, p));
        c8 = clamp(ivec3(planeAt(vBase.z, vDx.z, vDy.z, p), planeAt(vBase.w, vDx.w, vDy.w, p),
                         planeAt(vB.x, vB.y, vB.z, p)), 0, 255);
    } else if ((attr & 0x2000u) != 0u) {
        uv = ivec2(floor(clamp(vUV, vClamp.xy, vClamp.zw)));
        c8 = clamp(ivec3(floor(vRGB)), 0, 255);
    } else {
        uv = ivec2(floor(clamp(vUV, vClamp.xy, vClamp.zw)));
        c8 = ivec3(clamp(vColor.rgb * 255.0 + 0.5, 0.0, 255.0));
    }
    int d = dither ? kDither[(pix.y & 3) * 4 + (pix.x & 3)] : 0;

    uvec3 c5;
    uint maskBit = 0u;
    bool blend = semi;
    if (textured) {
        uint u = (uint(uv.x) & 0xFFu & vWindow.x) | vWindow.z;
        uint v = (uint(uv.y) & 0xFFu & vWindow.y) | vWindow.w;
        u &= 0xFFu;
        v &= 0xFFu;
        int baseX = int(page & 15u) * 64;
        int baseY = int((page >> 4) & 1u) * 256 + int(v);
        uint depth = (page >> 7) & 3u;
        uint texel;
        if (depth == 0u) {
            uint word = vramPixel(baseX + int(u >> 2), baseY);
            uint index = (word >> ((u & 3u) * 4u)) & 15u;
            texel = packTexel(texelFetch(clutRing, ivec2(int(index), int(vTex.z)), 0));
        } else if (depth == 1u) {
            uint word = vramPixel(baseX + int(u >> 1), baseY);
            uint index = (word >> ((u & 1u) * 8u)) & 255u;
            texel = packTexel(texelFetch(clutRing, ivec2(int(index), int(vTex.z)), 0));
        } else {
            texel = vramPixel(baseX + int(u), baseY);
        }
        if (texel == 0u)
            discard;
        ivec3 t5 = ivec3(int(texel & 31u), int((texel >> 5) & 31u), int((texel >> 10) & 31u));
        ivec3 prod = t5 * c8;
        ivec3 m;
        if (dither)
            m = clamp(d + min(prod >> 4, ivec3(255)), 0, 255) >> 3;
        else
            m = min(prod >> 7, ivec3(31));
        c5 = uvec3(m);
        maskBit = texel >> 15;
        blend = semi && maskBit != 0u;
    } else {
        c5 = uvec3(clamp(c8 + d, 0, 255) >> 3);
    }
    if ((draw.runWord & 8u) != 0u)
        maskBit = 1u;

    if (draw.passWord == 2u) {
        vec4 back = texelFetch(targetCopy, ivec2(gl_FragCoord.xy), 0);
        if ((draw.runWord & 16u) != 0u && back.a >= 0.5)
            discard;
        if (blend) {
            uint bp = packTexel(back);
            ivec3 b5 = ivec3(int(bp & 31u), int((bp >> 5) & 31u), int((bp >> 10) & 31u));
            ivec3 f5 = ivec3(c5);
            ivec3 r;
            if (semiMode == 0u) r = (b5 + f5) >> 1;
            else if (semiMode == 1u) r = b5 + f5;
            else if (semiMode == 2u) r = b5 - f5;
            else r = b5 + (f5 >> 2);
            c5 = uvec3(clamp(r, 0, 31));
        }
        outColor = vec4(expand5(c5), float(maskBit));
    } else if (draw.passWord == 1u) {
        outColor = vec4(0.0, 0.0, 0.0, float(maskBit));
    } else if (draw.passWord == 3u) {
        outColor = vec4(expand5(c5), float(maskBit));
    } else {
        outColor = vec4(expand5(c5), 1.0);
    }
}
