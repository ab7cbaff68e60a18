#include "engine/graphics/g3d_shader.h"

namespace {

// Grey weights of the compositor's grayscale, so both renderers give the same grey.
#define GREY "const vec3 kGrey = vec3(0.300781, 0.589844, 0.109375);\n"

// Alpha-added and alpha-subtracted families share their bodies: S is +1 or -1.
#define ADD_FAMILY(S)                                                                                       \
    "void main() { vec4 t = texture(SrcTex0, vUv0); oColor = vec4(t.rgb " S " vCol.rgb, t.a " S " vCol.a); }\n"
#define ADD_MASKED(S)                                                                                       \
    "void main() { vec4 t = texture(SrcTex0, vUv0); float m = texture(SrcTex1, vUv1).b;\n"                  \
    "  oColor = vec4(t.rgb " S " vCol.rgb, (t.a " S " vCol.a) * m); }\n"
#define TINT_FAMILY(S)                                                                                      \
    "void main() { vec4 t = texture(SrcTex0, vUv0); oColor = vec4(t.rgb * vCol.rgb, t.a " S " vCol.a); }\n"
#define TINT_MASKED(S)                                                                                      \
    "void main() { vec4 t = texture(SrcTex0, vUv0); float m = texture(SrcTex1, vUv1).b;\n"                  \
    "  oColor = vec4(t.rgb * vCol.rgb, (t.a " S " vCol.a) * m); }\n"
// Multiply keeps the destination's alpha (the blend multiplies it by the source alpha, here 1).
#define MULTIPLY_FAMILY(S)                                                                                  \
    "void main() { vec4 t = texture(SrcTex0, vUv0); float a = clamp(t.a " S " vCol.a, 0.0, 1.0);\n"         \
    "  oColor = vec4(t.rgb * a + (1.0 - a), 1.0); }\n"
#define MULTIPLY_MASKED(S)                                                                                  \
    "void main() { vec4 t = texture(SrcTex0, vUv0); float a = clamp(t.a " S " vCol.a, 0.0, 1.0);\n"         \
    "  vec3 c = texture(SrcTex1, vUv1).b != 0.0 ? t.rgb * a + (1.0 - a) : vec3(1.0);\n"                     \
    "  oColor = vec4(c, 1.0); }\n"
#define SCREEN_FAMILY(S)                                                                                    \
    "void main() { vec4 t = texture(SrcTex0, vUv0); float a = clamp(t.a " S " vCol.a, 0.0, 1.0);\n"         \
    "  oColor = vec4(t.rgb * a, 0.0); }\n"
#define SCREEN_MASKED(S)                                                                                    \
    "void main() { vec4 t = texture(SrcTex0, vUv0); float a = clamp(t.a " S " vCol.a, 0.0, 1.0);\n"         \
    "  vec3 c = texture(SrcTex1, vUv1).b != 0.0 ? t.rgb * a : vec3(0.0);\n"                                 \
    "  oColor = vec4(c, 0.0); }\n"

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
     GREY "void main() { vec4 t = texture(SrcTex0, vUv0); float g = dot(t.rgb, kGrey);\n"
          "  oColor = vec4(g, g, g, t.a * vCol.a); }\n"},
    {1024, 0, 2, 0,
     "void main() { vec2 uv = (floor(vUv0 * fParam.xy) + 0.5) * fParam.zw; oColor = texture(SrcTex0, uv); }\n"},
    {1025, 0, 1, 0, "void main() { vec4 t = texture(SrcTex0, vUv0); oColor = vec4(1.0 - t.rgb, t.a); }\n"},
    {1026, 0, 0, 1,
     "void main() { vec4 t = texture(SrcTex0, vUv0);\n"
     "  vec2 nuv = (vUv0 * fParam.xy + fParam.z) / 256.0; vec3 n = texture(SrcTex1, nuv).rgb;\n"
     "  oColor = vec4(vCol.rgb * n + (1.0 - vCol.rgb) * t.rgb, 1.0); }\n"},
    {1027, 0, 1, 0,
     GREY "void main() { vec4 t = texture(SrcTex0, vUv0); float g = dot(t.rgb, kGrey);\n"
          "  oColor = vec4(g * fParam.rgb / 255.0, t.a * vCol.a); }\n"},
    {1028, 0, 0, 0,
     "void main() { vec4 a = texture(SrcTex0, vUv0); vec4 b = texture(SrcTex1, vUv0);\n"
     "  oColor = a * (1.0 - fParam.x) + b * fParam.x; }\n"},
};

const G3D_TECHNIQUE* g3d_technique(int32_t id)
{
    if (id < G3D_TECHNIQUES[0].id || id >= G3D_TECHNIQUES[0].id + G3D_TECHNIQUE_COUNT) return nullptr;
    return &G3D_TECHNIQUES[id - G3D_TECHNIQUES[0].id];
}
