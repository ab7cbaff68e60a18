/*
 * Tests the particle emitter through its life cycle, its draw records and its drawing into real
 * g2d images. The fixture owns the PARTICLE_STATE and the emitter works on it in place, so tests
 * read particles straight from the state and overwrite random fields to get exact results.
 * Particles go from waiting to alive as particle_update runs, and at the end of their life they
 * wait again or fall idle, depending on the current count. Most checks go through draws(), which
 * collects what the emitter would draw without needing a picture.
 */
#include "engine/graphics/particle.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/random.h"
#include "engine/graphics/g2d.h"

namespace {

// cell 8 x 4, 2 columns, 3 rows, frame time 2; spawn at (100, 0) spread (10, 1); target (100, 200).
constexpr int32_t kParams[PARTICLE_PARAMS] = {8, 4, 2, 3, 2, 0, 100, 0, 10, 1, 100, 200, 0, 0, 0};

// The state outlives the emitter: particle_free runs first and sets the pointer to null, then the
// fixture deletes the state itself.
struct Emitter : ::testing::Test {
    void SetUp() override
    {
        rnd_seed(7);
        state = new PARTICLE_STATE;
        // Filled with junk so that the zero found later in particles[255] can only come from
        // particle_create clearing it.
        std::memset(state, 0x5A, sizeof *state);
        ASSERT_EQ(particle_create(&e, state), 0);
    }
    void TearDown() override
    {
        particle_free(&e);
        EXPECT_EQ(e, nullptr);
        delete state;
    }
    void set(const int32_t* params, int count, int speed, int lifetime, int spread = 0, int sway = 0)
    {
        // The order has to match the tween indices, such as PARTICLE_COUNT and PARTICLE_LIFETIME.
        const int32_t ends[PARTICLE_TWEENS] = {count, speed, lifetime, spread, sway};
        particle_set(e, 0, 42, G2D_KIND_BLEND, params, ends);
    }
    std::vector<PARTICLE_DRAW> draws(int alpha = 255)
    {
        std::vector<PARTICLE_DRAW> out;
        // The lambda captures nothing so that it can serve as a plain callback; the vector travels
        // through the context pointer, and each record is copied during the call.
        particle_draw(e, -1, 0, 0, alpha, [](void* c, const PARTICLE_DRAW* d) {
            static_cast<std::vector<PARTICLE_DRAW>*>(c)->push_back(*d);
        }, &out);
        return out;
    }
    int count(int32_t life)
    {
        int n = 0;
        for (const PARTICLE& p : state->particles) n += p.state == life;
        return n;
    }
    PARTICLE_STATE* state = nullptr;
    CPARTICLE* e = nullptr;
};

TEST_F(Emitter, CreationClearsTheStateAndSetSpawnsCountParticles)
{
    EXPECT_EQ(state->particles[255].state, 0);
    EXPECT_EQ(particle_get_image(e), 0);
    set(kParams, 10, 1, 20);
    EXPECT_EQ(count(PARTICLE_WAITING), 10);
    EXPECT_EQ(particle_get_image(e), 42);
    for (int i = 0; i < 10; ++i) {
        const PARTICLE& p = state->particles[i];
        EXPECT_GE(p.x, 100);
        EXPECT_LT(p.x, 110);
        EXPECT_EQ(p.dx, 0);  // no target spread: straight down
        // The delay is spread over one lifetime, here 20, so the particles do not all start
        // together.
        EXPECT_LT(p.delay, 20.0f);
        EXPECT_LT(p.column, 2);
        EXPECT_LT(p.row, 3);
        EXPECT_GE(p.z, 0);
        EXPECT_LE(p.z, 4095);
    }
}

TEST_F(Emitter, ParticlesTravelTheStraightLineAndTheSpeedOnlyScalesTheAgeing)
{
    set(kParams, 1, 2, 100);
    PARTICLE& p = state->particles[0];
    p.delay = 0.0f;
    // A fixed depth in the middle of the range keeps the random one from hiding the particle.
    p.z = 2000, p.dz = 0;
    particle_update(e, 1.0f);  // waiting -> alive
    ASSERT_EQ(p.state, PARTICLE_ALIVE);
    particle_update(e, 10.0f);  // age 20 of 100
    auto d = draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].dx, p.x);
    // Age 20 of 100 is a fifth of the way, and the product is cut to an integer: a dy of 200 would
    // give 40.
    EXPECT_EQ(d[0].dy, p.y + int(p.dy * 0.2f));
    EXPECT_EQ(d[0].source, 42);
    EXPECT_EQ(d[0].target, 0);
    EXPECT_EQ(d[0].kind, G2D_KIND_BLEND | G2D_CLIP_FLAG);
    EXPECT_EQ(d[0].w, 8);
    EXPECT_EQ(d[0].sy, p.row * 4);
    EXPECT_EQ(d[0].p11, G2D_P_NONE);
    particle_update(e, 45.0f);  // age 110: born again
    EXPECT_EQ(p.state, PARTICLE_WAITING);
}

// p7 is 0 when opaque and negative when fainter. Mode 1 fades over the whole life: half way,
// -127.5 is cut to -127. Mode 2 is still opaque at 70 and half faded at 90. An opacity of 100
// gives 100 - 255 = -155. Limit and fade do not add up: at opacity 200 the limit alone would be
// -55, and the stronger fade of -127 wins.
TEST_F(Emitter, FadeModesAndTheOpacityLimit)
{
    int32_t params[PARTICLE_PARAMS];
    std::memcpy(params, kParams, sizeof params);
    struct Case {
        int fade;
        float age;
        int alpha;
        int p7;
    } cases[] = {{0, 90, 255, 0},    {1, 50, 255, -127}, {2, 70, 255, 0},
                 {2, 90, 255, -127}, {0, 50, 100, -155}, {1, 50, 200, -127}};
    for (const Case& c : cases) {
        params[14] = c.fade;
        set(params, 1, 1, 100);
        PARTICLE& p = state->particles[0];
        // Setting state and age by hand skips the random delay and the updates that would
        // otherwise be needed.
        p.state = PARTICLE_ALIVE;
        p.age = c.age;
        p.z = 100, p.dz = 0;
        auto d = draws(c.alpha);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].p7, c.p7) << c.fade << " " << c.age;
    }
}

TEST_F(Emitter, ParticlesLeavingTheDepthRangeAreNotDrawn)
{
    set(kParams, 1, 1, 100);
    PARTICLE& p = state->particles[0];
    p.state = PARTICLE_ALIVE;
    p.age = 50;
    p.z = 4000, p.dz = 300;  // 4150 at half its life
    EXPECT_TRUE(draws().empty());
    // At half its life the depth is 10 - 50 = -40, below the range; at age 5 it is 10 - 5 = 5 and
    // the particle shows again.
    p.z = 10, p.dz = -100;
    EXPECT_TRUE(draws().empty());
    p.age = 5;
    EXPECT_EQ(draws().size(), 1u);
}

TEST_F(Emitter, LoweringTheCountLetsHigherParticlesFinishRaisingItSpawns)
{
    set(kParams, 4, 1, 10);
    // Without this the random delays, up to the lifetime of 10, would keep some particles waiting
    // after the first update.
    for (int i = 0; i < 4; ++i) state->particles[i].delay = 0;
    particle_update(e, 1.0f);
    ASSERT_EQ(count(PARTICLE_ALIVE), 4);
    particle_set_tween(e, PARTICLE_COUNT, 2, 2, 0, 0);
    particle_update(e, 1.0f);
    EXPECT_EQ(state->particles[3].state, PARTICLE_ALIVE);  // still living its life
    // Twelve more steps at speed 1 take every particle past its lifetime of 10; those at index 2
    // and 3 now lie above the count and go idle instead of waiting again.
    for (int i = 0; i < 12; ++i) particle_update(e, 1.0f);
    EXPECT_EQ(state->particles[2].state, PARTICLE_IDLE);
    EXPECT_EQ(state->particles[3].state, PARTICLE_IDLE);
    particle_set_tween(e, PARTICLE_COUNT, 4, 4, 0, 0);
    particle_update(e, 1.0f);
    EXPECT_EQ(state->particles[3].state, PARTICLE_WAITING);
}

TEST_F(Emitter, RowsStepWithTheFrameTimeAndWrap)
{
    set(kParams, 1, 1, 1000);
    PARTICLE& p = state->particles[0];
    p.state = PARTICLE_ALIVE;
    p.row = 2;
    // From 0 the timer reaches 2, which does not exceed the frame time of 2, and then 3, which
    // does. Row 2 is the last of three, so the step wraps to 0.
    p.row_timer = 0;
    particle_update(e, 2.0f);
    EXPECT_EQ(p.row, 2);  // (int)timer must pass the frame time
    particle_update(e, 1.0f);
    EXPECT_EQ(p.row, 0);
}

TEST_F(Emitter, ZeroDivisorsAndADamagedStateNeitherCrashNorDrawOutside)
{
    const int32_t zeros[PARTICLE_PARAMS] = {};
    set(zeros, 256, 1, 0, 0, 5);
    for (int i = 0; i < 5; ++i) particle_update(e, 1.0f);
    EXPECT_TRUE(draws().empty());  // no lifetime to measure by
    // A save with garbage in every field: updates and drawing stay defined.
    std::memset(state->particles, 0x7F, sizeof state->particles);
    // 1e30 and 3e9 both lie beyond the int32_t range, so a plain conversion to an integer would be
    // undefined. From here on the test has no expectations and passes by running to its end.
    state->tweens[PARTICLE_COUNT].start = 1e30f;
    state->tweens[PARTICLE_LIFETIME].start = 3.0f;
    state->tweens[PARTICLE_SWAY].start = 3e9f;
    draws();
    particle_update(e, 1.0f);
    CG2D g;
    g2d_init(&g, 16, 16, 32);
    g2d_create_image(&g, 0, 16, 16, 1);
    g2d_create_image(&g, 42, 4, 4, 1);
    particle_draw_g2d(e, -1, 0, 0, 255, 0, &g);
    g2d_free_all(&g);
}

TEST_F(Emitter, MaskedSheetIsCutWhereTheMaskLiesOverTheTarget)
{
    set(kParams, 1, 1, 1000);
    PARTICLE& p = state->particles[0];
    p = PARTICLE{};
    p.state = PARTICLE_ALIVE;
    p.x = 16, p.y = 2, p.z = 100;
    p.column = 1;  // the sheet's second column: the mask still lies over the target, not over the sheet
    CG2D g;
    g2d_init(&g, 64, 16, 32);
    auto run = [&](int32_t mask, int32_t offset_x) {
        g2d_create_image(&g, 0, 64, 16, 1);
        g2d_fill(&g, 0, 0, 0, 0, 255);
        particle_draw_g2d(e, -1, offset_x, 0, 255, mask, &g);
        std::vector<int> lit;
        for (int x = 0; x < 64; ++x)
            if (g2d_get_pixels(&g, 0)[3 * 64 + x] & 0xFFFFFF) lit.push_back(x);
        return lit;
    };
    g2d_create_image(&g, 42, 16, 12, 1);
    g2d_fill(&g, 42, 255, 255, 255, 255);
    // Mask 42 + 3: blue only left of x = 20.
    g2d_create_image(&g, 45, 64, 16, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) g2d_get_pixels(&g, 45)[y * 64 + x] = 0xFF0000FFu;
    EXPECT_EQ(run(0, 0), (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23}));
    // The mask ends at x = 20, which leaves 16 to 19. Read at the sheet's own columns 8 to 15
    // instead, it would let all eight pixels through.
    EXPECT_EQ(run(3, 0), (std::vector<int>{16, 17, 18, 19}));
    // Drawn 10 pixels further right, the particle reads the mask at its own place.
    EXPECT_EQ(run(3, 10), (std::vector<int>{26, 27, 28, 29}));
    // Without the mask picture the particles are drawn whole.
    g2d_free_image(&g, 45);
    EXPECT_EQ(run(3, 0).size(), 8u);
    g2d_free_all(&g);
}

}  // namespace
