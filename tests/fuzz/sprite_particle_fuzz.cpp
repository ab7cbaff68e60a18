// Sprite animation sets and particle emitter settings. The input starts with an emitter's settings as a
// preset or a save gives them (15 parameters, 5 tween ends, 3 later tween starts), then sprite animation
// data as an effect archive entry holds it. The emitter runs and draws for a few frames into a small
// compositor; the set is loaded into slot 0, its tracks started and played, and their keys read.
#include <memory>

#include "engine/graphics/g2d.h"
#include "engine/graphics/particle.h"
#include "engine/graphics/sprite_anim.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

CG2D* compositor()
{
    static CG2D* g = [] {
        auto* c = new CG2D;
        g2d_init(c, 64, 64, 32);
        g2d_create_image(c, 0, 64, 64, 1);
        g2d_create_image(c, 300, 16, 32, 1);
        g2d_create_image(c, 301, 16, 32, 1);  // the sheet's mask at distance 1
        return c;
    }();
    return g;
}

void run_emitter(fuzz::Reader& in)
{
    int32_t params[PARTICLE_PARAMS], ends[PARTICLE_TWEENS];
    for (int32_t& p : params) p = in.i32();
    for (int32_t& e : ends) e = in.i32();
    struct TweenStart {
        int index, from, to, duration, curve;
    } later[3];
    for (TweenStart& t : later) t = {in.u8() % 6, in.i32(), in.i32(), in.i32(), in.u8()};
    const int frames = in.u8() % 32;

    auto state = std::make_unique<PARTICLE_STATE>();
    CPARTICLE* e = nullptr;
    if (particle_create(&e, state.get()) != 0) return;
    particle_set(e, 0, 300, 0x28, params, ends);
    for (int f = 0; f < frames; ++f) {
        if (f < 3) particle_set_tween(e, later[f].index, later[f].from, later[f].to, later[f].duration, later[f].curve);
        particle_update(e, f % 4 == 3 ? 2.5f : 1.0f);
        particle_draw_g2d(e, -1, f - 8, 4 - f, 255 - f * 8, f % 2, compositor());
    }
    particle_get_image(e);
    particle_free(&e);
}

void run_sprites(const uint8_t* data, size_t size, uint8_t loop)
{
    CSPRITE_ANIM* set = &g_sprite_anim_set;
    if (spriteanim_load(set, 0, data, size) == 0) {
        const int tracks = spriteanim_get(set, 0)->track_count;
        for (int t = 0; t < tracks && t < 8; ++t) spriteanim_start(set, 0, t, loop & (1 << t));
        volatile uint32_t sink = 0;
        for (int f = 0; f < 24; ++f) {
            spriteanim_update(set, f % 3 == 2 ? 1.5f : 1.0f);
            for (int t = 0; t < tracks && t < 8; ++t) {
                sink = sink + spriteanim_track_state(set, 0, t);
                const int lists = spriteanim_get(set, 0)->tracks[t].list_count;
                for (int l = 0; l < lists && l < 8; ++l)
                    if (const SPRITEANIM_KEY* k = spriteanim_get_key(set, 0, t, l)) sink = sink + k->x + k->alpha;
            }
        }
    }
    spriteanim_clear_slot(set, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Reader in(data, size);
    run_emitter(in);
    const uint8_t loop = in.u8();
    run_sprites(in.here(), in.left(), loop);
    return 0;
}
