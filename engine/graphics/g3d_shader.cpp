#include "engine/graphics/g3d_shader.h"

#include "engine/graphics/g3d.h"

namespace {


// The mask of the masked techniques: a pixel is drawn only where the mask picture has a blue byte other than
// 0; outside the mask picture nothing is drawn.
#define MASK_TEST                                                                                           \
    "  if (any(lessThan(vUv1, vec2(0.0))) || any(greaterThanEqual(vUv1, vec2(1.0))) ||\n"                   \
    "      texture(SrcTex1, vUv1).b == 0.0) discard;\n"

// Alpha-added and alpha-subtracted families share their bodies: S is +1 or -1.
#define ADD_FAMILY(S)                                                                                       \
    "void main() { vec4 t = texture(SrcTex0, vUv0); oColor = vec4(t.rgb " S " vCol.rgb, t.a " S " vCol.a); }\n"
#define ADD_MASKED(S)                                                                                       \
    "void main() {\n" MASK_TEST                                                                             \
    "  vec4 t = texture(SrcTex0, vUv0); oColor = vec4(t.rgb " S " vCol.rgb, t.a " S " vCol.a); }\n"
#define TINT_FAMILY(S)                                                                                      \
    "void main() { vec4 t = texture(SrcTex0, vUv0); oColor = vec4(t.rgb * vCol.rgb, t.a " S " vCol.a); }\n"
#define TINT_MASKED(S)                                                                                      \
    "void main() {\n" MASK_TEST                                                                             \
    "  vec4 t = texture(SrcTex0, vUv0); oColor = vec4(t.rgb * vCol.rgb, t.a " S " vCol.a); }\n"
// Multiply keeps the destination's alpha (the blend multiplies it by the source alpha, here 1).
#define MULTIPLY_BODY(S)                                                                                    \
    "  vec4 t = texture(SrcTex0, vUv0); float a = clamp(t.a " S " vCol.a, 0.0, 1.0);\n"                     \
    "  oColor = vec4(t.rgb * a + (1.0 - a), 1.0); }\n"
#define MULTIPLY_FAMILY(S) "void main() {\n" MULTIPLY_BODY(S)
#define MULTIPLY_MASKED(S) "void main() {\n" MASK_TEST MULTIPLY_BODY(S)
#define SCREEN_BODY(S)                                                                                      \
    "  vec4 t = texture(SrcTex0, vUv0); float a = clamp(t.a " S " vCol.a, 0.0, 1.0);\n"                     \
    "  oColor = vec4(t.rgb * a, 0.0); }\n"
#define SCREEN_FAMILY(S) "void main() {\n" SCREEN_BODY(S)
#define SCREEN_MASKED(S) "void main() {\n" MASK_TEST SCREEN_BODY(S)
// Grey and tinted grey, in the compositor's integer steps: the colour bytes of the source, and the alpha
// the source's moved by the colour's alpha - 1 (1 leaves it).
#define BYTES "ivec3 b = ivec3(round(t.rgb * 255.0));" 
#define GREY_ALPHA "clamp(t.a + vCol.a - 1.0, 0.0, 1.0)"
// Add and subtract by strengths: the source colour times its alpha times the strength of its channel,
// premultiplied so that the blend adds or takes it away whole.
#define STRENGTH_BODY                                                                                       \
    "  vec4 t = texture(SrcTex0, vUv0); oColor = vec4(t.rgb * vCol.rgb * t.a * fParam2.rgb, 1.0); }\n"
// The pixel (x, y) of the quad, counted from its top-left corner.
#define QUAD_PIXEL "ivec2 c = ivec2(floor(vUv1));\n"
// Scalers: fParam = source steps in 1/4096 pixels and the source corner; fParam2 = the first right-edge
// column and bottom-edge row (bilinear), and the alpha level added to the result.
#define SCALE_OUT "  oColor = vec4(p.rgb, clamp(p.a + fParam2.z, 0.0, 1.0)) / vec4(255.0, 255.0, 255.0, 1.0); }\n"

}  // namespace

const G3D_TECHNIQUE G3D_TECHNIQUES[G3D_TECHNIQUE_COUNT] = {
    {1000, 0, 0, 0, "void main() { oColor = vCol; }\n"},
    {1001, 0, 0, 0, "void main() { oColor = texture(SrcTex0, vUv0); }\n"},
    {1002, 0, 0, 0, "void main() { oColor = vec4(texture(SrcTex0, vUv0).rgb, vCol.a); }\n"},
    {1003, 0, 0, 0, "void main() { oColor = texture(SrcTex0, vUv0) * vCol; }\n"},
    {1004, 0, 0, 0, ADD_FAMILY("+")},
    {1005, 1, 0, 0, ADD_MASKED("+")},
    {1006, 0, 0, 0, TINT_FAMILY("+")},
    {1007, 1, 0, 0, TINT_MASKED("+")},
    {1008, 0, 0, 0, MULTIPLY_FAMILY("+")},
    {1009, 1, 0, 0, MULTIPLY_MASKED("+")},
    {1010, 0, 0, 0, SCREEN_FAMILY("+")},
    {1011, 1, 0, 0, SCREEN_MASKED("+")},
    {1012, 0, 0, 0, ADD_FAMILY("-")},
    {1013, 1, 0, 0, ADD_MASKED("-")},
    {1014, 0, 0, 0, TINT_FAMILY("-")},
    {1015, 1, 0, 0, TINT_MASKED("-")},
    {1016, 0, 0, 0, MULTIPLY_FAMILY("-")},
    {1017, 1, 0, 0, MULTIPLY_MASKED("-")},
    {1018, 0, 0, 0, SCREEN_FAMILY("-")},
    {1019, 1, 0, 0, SCREEN_MASKED("-")},
    {1020, 0, 0, 0, "void main() { oColor = 2.0 * texture(SrcTex0, vUv0) * vCol; }\n"},
    {1021, 0, 0, 0, "void main() { oColor = vec4(texture(SrcTex0, vUv0).rgb + 2.0 * vCol.rgb, vCol.a); }\n"},
    // A zero exponent divisor would divide by zero: the smallest the callers give (1/100) is the limit.
    {1022, 0, 0, 0,
     "void main() { vec4 t = abs(texture(SrcTex0, vUv0)); vec4 e = 1.0 / max(fParam, vec4(0.01));\n"
     "  oColor = pow(t, e); }\n"},
    {1023, 0, 1, 0,
     "void main() { vec4 t = texture(SrcTex0, vUv0); " BYTES "\n"
     "  float g = float((77 * b.r + 151 * b.g + 28 * b.b) >> 8) / 255.0;\n"
     "  oColor = vec4(g, g, g, " GREY_ALPHA "); }\n"},
    // Mosaic: fParam = (block, rectangle width, height), fParam2 = the rectangle's corner in the source.
    {1024, 0, 2, 0,
     "void main() { " QUAD_PIXEL "  int b = int(fParam.x); ivec2 blk = (c / b) * b;\n"
     "  bool full = blk.x + b <= int(fParam.y) && blk.y + b <= int(fParam.z);\n"
     "  ivec2 at = ivec2(fParam2.xy) + blk + (full ? ivec2(b >> 1) : ivec2(0));\n"
     "  oColor = texelFetch(SrcTex0, at, 0); }\n"},
    {1025, 0, 1, 0, "void main() { vec4 t = texture(SrcTex0, vUv0); oColor = vec4(1.0 - t.rgb, t.a); }\n"},
    {1026, 0, 0, 1,
     "void main() { vec4 t = texture(SrcTex0, vUv0);\n"
     "  vec2 nuv = (vUv0 * fParam.xy + fParam.z) / 256.0; vec3 n = texture(SrcTex1, nuv).rgb;\n"
     "  oColor = vec4(vCol.rgb * n + (1.0 - vCol.rgb) * t.rgb, 1.0); }\n"},
    {1027, 0, 1, 0,
     "void main() { vec4 t = texture(SrcTex0, vUv0); " BYTES "\n"
     "  uint w = uint(30 * b.r + 59 * b.g + 11 * b.b);\n"
     "  vec3 c = vec3(min(uvec3(ivec3(fParam.rgb)) * w / 25500u, uvec3(255u))) / 255.0;\n"
     "  oColor = vec4(c, " GREY_ALPHA "); }\n"},
    {1028, 0, 0, 0,
     "void main() { vec4 a = texture(SrcTex0, vUv0); vec4 b = texture(SrcTex1, vUv0);\n"
     "  oColor = a * (1.0 - fParam.x) + b * fParam.x; }\n"},
    {G3D_TECH_STRENGTH, 0, 0, 0, "void main() {\n" STRENGTH_BODY},
    {G3D_TECH_STRENGTH + 1, 1, 0, 0, "void main() {\n" MASK_TEST STRENGTH_BODY},
    {G3D_TECH_STRETCH_NEAREST, 0, 2, 0,
     "void main() { " QUAD_PIXEL "  ivec2 at = ivec2(fParam.zw) + ((c * ivec2(fParam.xy)) >> 12);\n"
     "  vec4 p = texelFetch(SrcTex0, at, 0) * vec4(255.0, 255.0, 255.0, 1.0);\n" SCALE_OUT},
    // Bilinear with four-bit weights; the right-edge columns interpolate down only, the bottom-edge rows
    // across only with eight-bit weights, and their corner takes the nearest pixel.
    {G3D_TECH_STRETCH_BILINEAR, 0, 2, 0,
     "ivec4 px(ivec2 at) { ivec2 last = textureSize(SrcTex0, 0) - 1;\n"
     "  return ivec4(round(texelFetch(SrcTex0, clamp(at, ivec2(0), last), 0) * 255.0)); }\n"
     "void main() { " QUAD_PIXEL "  ivec2 pos = c * ivec2(fParam.xy); ivec2 at = ivec2(fParam.zw) + (pos >> 12);\n"
     "  ivec2 f = (pos >> 8) & 15;\n"
     "  bool right = float(c.x) >= fParam2.x, bottom = float(c.y) >= fParam2.y;\n"
     "  ivec4 p00 = px(at), p10 = px(at + ivec2(1, 0)), p01 = px(at + ivec2(0, 1)), p11 = px(at + ivec2(1, 1));\n"
     "  ivec4 q;\n"
     "  if (right && bottom) q = p00;\n"
     "  else if (right) q = p00 + (((p01 - p00) * (16 * f.y)) >> 8);\n"
     "  else if (bottom) { int u = (pos.x >> 4) & 255; q = (p00 * (256 - u) + p10 * u) >> 8; }\n"
     "  else q = (p00 * (16 - f.x) * (16 - f.y) + p10 * f.x * (16 - f.y) + p01 * (16 - f.x) * f.y +\n"
     "            p11 * f.x * f.y) >> 8;\n"
     "  vec4 p = vec4(vec3(q.rgb), float(q.a) / 255.0);\n" SCALE_OUT},
    // Level blend: each channel of the target's own pixel (the second texture, a copy of the target) moved
    // toward the source's by the level of its channel in fParam (256 keeps the target, 0 gives the source),
    // in the compositor's whole steps rounded down; fParam2.x 0 clears the alpha.
    {G3D_TECH_LEVEL, 0, 2, 0,
     "void main() { ivec4 s = ivec4(round(texture(SrcTex0, vUv0) * 255.0));\n"
     "  ivec4 d = ivec4(round(texelFetch(SrcTex1, ivec2(gl_FragCoord.xy), 0) * 255.0));\n"
     "  ivec4 q = s + (((d - s) * ivec4(fParam)) >> 8);\n"
     "  oColor = vec4(vec3(q.rgb), fParam2.x != 0.0 ? float(q.a) : 0.0) / 255.0; }\n"},
    // The same for a quad laid on the target's pixels as they are, whose second coordinates then point at the
    // pixel being drawn, in fewer steps (the driver samples faster than it fetches, and works in floats):
    // the texels come as byte / 255, each off by far less than 1/512 of a step; the count of steps
    // (d - s) x level / 256, a multiple of 1/256, is taken down to a whole number after 1/512 is added, which
    // keeps a whole count whole and keeps the others below the next; the source moves by that many 255ths.
    {G3D_TECH_LEVEL_ALIGNED, 0, 2, 0,
     "void main() { vec4 s = texture(SrcTex0, vUv0); vec4 d = texture(SrcTex1, vUv1);\n"
     "  vec4 q = s + floor((d - s) * (fParam * (255.0 / 256.0)) + 1.0 / 512.0) * (1.0 / 255.0);\n"
     "  oColor = vec4(q.rgb, fParam2.x != 0.0 ? q.a : 0.0); }\n"},
};

const G3D_TECHNIQUE* g3d_technique(int32_t id)
{
    if (id < G3D_TECHNIQUES[0].id || id >= G3D_TECHNIQUES[0].id + G3D_TECHNIQUE_COUNT) return nullptr;
    return &G3D_TECHNIQUES[id - G3D_TECHNIQUES[0].id];
}
