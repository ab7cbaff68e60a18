#pragma once
// The built-in effects of the hardware renderer: one technique per id 1000-1034, each a fragment-shader
// body over the shared inputs (vCol the vertex colour, vUv0 and vUv1 the texture coordinates, SrcTex0 and
// SrcTex1 the textures, fParam and fParam2 four floats each) that writes oColor. Values are 0-1. Without a
// second texture vUv1 counts the quad's pixels from its top-left corner.
#include <cstdint>

struct G3D_TECHNIQUE {
    int32_t id;
    int32_t masked;      // the vertex stage shifts the second coordinate by fParam.xy
    int32_t filter;      // 0 the draw's filter, 1 always linear, 2 always point
    int32_t repeat_tex2; // the second texture repeats
    const char* body;
};

constexpr int32_t G3D_TECHNIQUE_COUNT = 35;
extern const G3D_TECHNIQUE G3D_TECHNIQUES[G3D_TECHNIQUE_COUNT];
// The technique of an id, null for ids outside 1000-1034.
const G3D_TECHNIQUE* g3d_technique(int32_t id);
