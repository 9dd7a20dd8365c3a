// The smoke particles on the recording device: the pool's slots, motion and ageing, the
// size and alpha over a lifetime, camera-facing quads in one draw, and the show's puffs
// for a seed.
#include <cmath>

#include "landscape/SmokeSystem.h"
#include "platform/win32/Random.h"
#include "tests/landscape/RecordingFixture.h"

using ::testing::ElementsAre;

namespace {

// Fills in only the fields that size and alpha depend on; position and motion stay as the struct
// leaves them. With the default sizes a particle grows by 12 units over its lifetime, which the
// expected sizes below use.
SmokeParticle Particle(float age, float lifetime, float maximumAlpha, float fadeOutStart, float start = 3,
                       float end = 15) {
    SmokeParticle p;
    p.alive = true;
    p.age = age;
    p.lifetime = lifetime;
    p.maximumAlpha = maximumAlpha;
    p.fadeOutStart = fadeOutStart;
    p.startSize = start;
    p.endSize = end;
    return p;
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

TEST(SmokeParticleLife, SizeAndAlphaFollowTheAge) {
    struct Case {
        const char* what;
        SmokeParticle particle;
        float size;
        DWORD alpha;
    };
    // Size runs linearly from start to end: at age 1.25 of 60 it is 3 + 12 * 1.25 / 60 = 3.25.
    // Alpha climbs to the maximum over the first 2.5, holds, then falls linearly from the fade-out
    // start to zero at the lifetime: at 45, (60 - 45) / (60 - 30) of 200 is 100. At exactly 2.5
    // the fade-in is over, so a fade-out begun at 1 already applies and gives 194. Fractions are
    // cut: 196.35 becomes 196. The last three rows pin the zero divisors, where lifetime is 0 or
    // equals the fade-out start.
    const Case cases[] = {
        {"newborn", Particle(0, 60, 200, 30), 3, 0},
        {"fading in", Particle(1.25f, 60, 200, 30), 3 + 12 * 1.25f / 60, 100},
        {"faded in", Particle(2.5f, 60, 200, 30), 3.5f, 200},
        {"fade-out starting early", Particle(2.5f, 60, 200, 1), 3.5f, static_cast<DWORD>(57.5f * 200 / 59)},
        {"halfway", Particle(30, 60, 200, 30), 9, 200},
        {"fading out", Particle(45, 60, 200, 30), 12, 100},
        {"at its lifetime", Particle(60, 60, 200, 30), 15, 0},
        {"odd maximum", Particle(10, 60, 255 * 0.77f, 35), 5, 196},
        {"no lifetime", Particle(0, 0, 200, 0), 15, 0},
        {"fade-out at the lifetime", Particle(30, 30, 200, 30), 15, 200},
        {"past a fade-out at the lifetime", Particle(31, 30, 200, 30), 15.4f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(SmokeSize(c.particle), c.size) << c.what;
        EXPECT_EQ(SmokeAlpha(c.particle), c.alpha) << c.what;
    }
}

TEST(SmokeBillboard, FacesAlongTheViewWithTheCamerasRightAndUp) {
    for (float yaw : {0.0f, 37.0f, 225.0f, 300.0f})
        for (float pitch : {-30.0f, 0.0f, 20.0f}) {
            // Unequal sizes, 2 across and 3 up, so that a swap of the two scales shows in the
            // lengths of the rows.
            const D3DXMATRIX m = BillboardMatrix(yaw, pitch, 2.0f, 3.0f);
            const float y = yaw * kRadiansPerDegree, p = pitch * kRadiansPerDegree;
            const D3DXVECTOR3 right(m._11, m._12, m._13), up(m._21, m._22, m._23);
            // The same convention as the landscape camera in these tests: yaw 0 looks along +x,
            // yaw 90 along +z, and a positive pitch looks up.
            const D3DXVECTOR3 view(std::cos(p) * std::cos(y), std::sin(p), std::cos(p) * std::sin(y));
            EXPECT_NEAR(right.x, 2 * std::sin(y), 1e-5f);
            EXPECT_NEAR(right.z, -2 * std::cos(y), 1e-5f);
            EXPECT_NEAR(up.y, 3 * std::cos(p), 1e-5f);
            EXPECT_NEAR(Dot(right, view), 0, 1e-5f);
            EXPECT_NEAR(Dot(up, view), 0, 1e-5f);
            // The third row stays zero because the quad it transforms is flat, with z at 0 in its
            // template. The matrix carries no x offset either, so a particle's position has to be
            // added separately.
            EXPECT_EQ(m._31, 0.0f);
            EXPECT_EQ(m._32, 0.0f);
            EXPECT_EQ(m._33, 0.0f);
            EXPECT_EQ(m._41, 0.0f);
        }
}

class SmokeSystemTest : public RecordingFixture {
protected:
    // The pool's buffer is created before the log is cleared, so each test sees only the calls it
    // causes itself.
    void SetUp() override {
        RecordingFixture::SetUp();
        smoke.Create(device);
        d3d.ClearCalls();
    }

    void EmitAt(float x, float y, float z, float lifetime = 60) {
        // After the position come the direction, a speed of 1, the start and end sizes, the
        // lifetime, the maximum alpha and the age at which fading out begins.
        smoke.Emit(x, y, z, 0.1f, 1, -0.1f, 1, 3, 15, lifetime, 255, 35);
    }

    SmokeSystem smoke;
};

TEST_F(SmokeSystemTest, CreateWritesTheUnitQuadAndMakesTheWholeBuffer) {
    EXPECT_THAT(d3d.CallTextsOn(device), ::testing::IsEmpty());
    SmokeSystem other;
    other.Create(device);
    const std::vector<RecordedCall> created = d3d.CallsOf("CreateVertexBuffer");
    ASSERT_EQ(created.size(), 1u);
    // One buffer for the whole pool: 9000 vertices of 36 bytes, at six vertices a quad. The vertex
    // format in the third argument, 0x152, is the 338 that Render later passes to SetVertexShader.
    EXPECT_EQ(created[0].args[0], 9000.0 * 36);
    EXPECT_EQ(created[0].args[2], 0x152);
    EXPECT_EQ(created[0].args[3], D3DPOOL_MANAGED);
    // Two triangles as a list, so vertices 4 and 5 repeat corners 2 and 1. Corners lie at plus and
    // minus 1, which makes a particle's size half the edge of its quad. Texture v runs downwards,
    // 1 at the bottom edge.
    const float expected[6][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1},
                                  {1, 1, 1, 0},   {1, -1, 1, 1}, {-1, 1, 0, 0}};
    for (int k = 0; k < 6; ++k) {
        const LitVertex& v = other.quadTemplate[k];
        EXPECT_EQ(v.x, expected[k][0]);
        EXPECT_EQ(v.y, expected[k][1]);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.nz, 1.0f);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v.u, expected[k][2]);
        EXPECT_EQ(v.v, expected[k][3]);
    }
    for (const SmokeParticle& p : other.particles)
        ASSERT_FALSE(p.alive);
}

TEST_F(SmokeSystemTest, EmitTakesTheLowestFreeSlotAndAFullPoolTakesNothing) {
    EmitAt(1, 2, 3);
    EmitAt(4, 5, 6);
    EXPECT_TRUE(smoke.particles[0].alive);
    EXPECT_EQ(smoke.particles[1].x, 4.0f);
    EXPECT_EQ(smoke.particles[1].age, 0.0f);
    EXPECT_EQ(smoke.particles[1].lifetime, 60.0f);
    EXPECT_EQ(smoke.particles[1].fadeOutStart, 35.0f);
    // A hole is made below an occupied slot; the next emission has to fill it rather than go on to
    // slot 2.
    smoke.particles[0].alive = false;
    EmitAt(7, 8, 9);
    EXPECT_EQ(smoke.particles[0].x, 7.0f);
    // Slots 0 and 1 are taken, so starting at 2 makes exactly enough emissions to fill the pool.
    for (int i = 2; i < SmokeSystem::kParticles; ++i)
        EmitAt(static_cast<float>(i), 0, 0);
    // No other emission uses an x of -1, so finding it in a slot would mean that a living particle
    // had been overwritten.
    EmitAt(-1, -1, -1);
    for (const SmokeParticle& p : smoke.particles) {
        ASSERT_TRUE(p.alive);
        ASSERT_NE(p.x, -1.0f);
    }
}

TEST_F(SmokeSystemTest, UpdateMovesAndAgesAndFreesASlotOnlyPastItsLifetime) {
    // Direction, speed and time multiply: in x 0.5 * 2 * 0.5 = 0.5, in y 1 * 2 * 0.5 = 1, in z
    // -0.25 * 2 * 0.5 = -0.25. The steps are halves, so the age reaches the lifetime of 1 without
    // rounding.
    smoke.Emit(10, 20, 30, 0.5f, 1, -0.25f, 2, 3, 15, 1.0f, 255, 0.5f);
    smoke.Update(0.5f);
    const SmokeParticle& p = smoke.particles[0];
    EXPECT_FLOAT_EQ(p.x, 10.5f);
    EXPECT_FLOAT_EQ(p.y, 21.0f);
    EXPECT_FLOAT_EQ(p.z, 29.75f);
    EXPECT_FLOAT_EQ(p.age, 0.5f);
    smoke.Update(0.5f);
    EXPECT_TRUE(p.alive) << "an age equal to the lifetime still lives";
    // The live count is read after a Render, which counts the particles as it writes their quads.
    smoke.Render(0, 0, device);
    EXPECT_EQ(smoke.liveCount, 1);
    smoke.Update(0.01f);
    EXPECT_FALSE(p.alive);
    const float y = p.y;
    smoke.Update(1.0f);
    EXPECT_EQ(p.y, y) << "a free slot does not move";
}

TEST_F(SmokeSystemTest, RenderWritesCameraFacingQuadsAndDrawsThemAtOnce) {
    EmitAt(-357, 199, -468);
    EmitAt(0, 0, 0);
    EmitAt(50, 60, 70);
    // Freeing the middle slot leaves a gap in the pool. The vertices must still be packed, since
    // the draw covers one unbroken range.
    smoke.particles[1].alive = false;
    // Halfway through a life of 60 the size is 9, and the alpha is still the full 255 because
    // fading out starts at 35.
    smoke.Update(30.0f);
    d3d.ClearCalls();
    const float yaw = 225.0f, pitch = 12.0f;
    smoke.Render(yaw, pitch, device);
    EXPECT_EQ(smoke.liveCount, 2);
    const std::string buffer = d3d.NameOf(BufferPool.VertexSlot(smoke.buffer.value).buffer);
    // The order matters around the draw. Depth writes go off first and come back afterwards, so
    // overlapping quads blend instead of hiding one another. The stage states multiply texture
    // alpha by vertex alpha, which is how each particle's own fade reaches the screen. The list of
    // four triangles is two quads from a single lock and a single draw.
    EXPECT_THAT(d3d.CallTexts(),
                ElementsAre("SetRenderState(14, 0)", "SetRenderState(24, 100)",
                            "SetTextureStageState(0, 5, 2)", "SetTextureStageState(0, 6, 0)",
                            "SetTextureStageState(0, 4, 4)", "SetRenderState(19, 5)", "SetRenderState(20, 6)",
                            "SetTextureStageState(0, 2, 2)", "SetTextureStageState(0, 1, 4)",
                            "SetTextureStageState(0, 3, 0)", "Lock(0, 0, ptr, 0)", "Unlock()",
                            "SetVertexShader(338)", "SetStreamSource(0, " + buffer + ", 36)",
                            "SetTexture(0, NULL)", "DrawPrimitive(4, 0, 4)", "SetRenderState(14, 1)",
                            "SetRenderState(27, 0)", "SetRenderState(15, 0)", "SetRenderState(20, 2)"));

    const std::vector<LitVertex> vertices = DrawnVertices<LitVertex>(d3d.CallsOf("DrawPrimitive")[0]);
    const float y = yaw * kRadiansPerDegree, p = pitch * kRadiansPerDegree;
    const D3DXVECTOR3 view(std::cos(p) * std::cos(y), std::sin(p), std::cos(p) * std::sin(y));
    for (int n = 0; n < 2; ++n) {
        // Quad 0 belongs to slot 0 and quad 1 to slot 2, the gap being skipped.
        const SmokeParticle& particle = smoke.particles[n == 0 ? 0 : 2];
        const D3DXVECTOR3 centre(particle.x, particle.y, particle.z);
        EXPECT_FLOAT_EQ(particle.currentSize, 3 + 12 * 30.0f / 60);
        D3DXVECTOR3 sum(0, 0, 0);
        for (int k = 0; k < 6; ++k) {
            const LitVertex& v = vertices[6 * n + k];
            const D3DXVECTOR3 offset = D3DXVECTOR3(v.x, v.y, v.z) - centre;
            EXPECT_NEAR(Dot(offset, view), 0, 1e-3f) << "the quad lies across the view";
            // A corner is one size across and one size up from the centre, so 9 * sqrt(2), about
            // 12.7, away.
            EXPECT_NEAR(std::sqrt(Dot(offset, offset)), particle.currentSize * std::sqrt(2.0f), 1e-3f);
            EXPECT_EQ(v.diffuse, SmokeAlpha(particle) << 24 | 0x00FFFFFFu);
            EXPECT_EQ(v.u, smoke.quadTemplate[k].u);
            EXPECT_EQ(v.v, smoke.quadTemplate[k].v);
            sum += offset;
        }
        // The two corners that occur twice are opposite each other, so all six offsets cancel out.
        EXPECT_NEAR(sum.x + sum.y + sum.z, 0, 1e-3f) << "centred on the particle";
    }
}

TEST_F(SmokeSystemTest, WithoutLiveParticlesTheStatesAreSetAndNothingIsDrawn) {
    smoke.Render(90, 0, device);
    EXPECT_EQ(smoke.liveCount, 0);
    EXPECT_TRUE(d3d.CallsOf("DrawPrimitive").empty());
    // The four render states before the draw and the four after it. Leaving out the draw must not
    // leave out the restoring ones.
    EXPECT_EQ(d3d.CallsOf("SetRenderState").size(), 8u);
    EXPECT_EQ(d3d.CallTexts().back(), "SetRenderState(20, 2)");
}

TEST_F(SmokeSystemTest, TheShowsPuffsRiseDriftAndFadeOverTimeForASeed) {
    crt::srand(1234);
    float accumulator = 0;
    std::vector<float> meanAlpha, meanHeight;
    for (int frame = 0; frame < 600; ++frame) {
        accumulator += 0.16f;
        // Eight steps of 0.16 make 1.28, the first sum past 1.25, so a puff comes every eighth
        // frame: 75 in 600 frames. The sum restarts at zero and the excess of 0.03 is dropped.
        if (accumulator > 1.25f) {
            EmitSmokePuff(smoke, -357, 199, -468);
            accumulator = 0;
        }
        smoke.Update(0.16f);
    }
    int live = 0;
    for (const SmokeParticle& p : smoke.particles) {
        if (!p.alive) continue;
        ++live;
        EXPECT_NEAR(p.y, 199 + p.age, 0.05f) << "rising one unit a tenth";
        // Sideways drift is at most a quarter of the rise; the added 0.01 absorbs the rounding of
        // many small steps.
        EXPECT_LE(std::fabs(p.x + 357), 0.25f * p.age + 0.01f);
        EXPECT_LE(std::fabs(p.z + 468), 0.25f * p.age + 0.01f);
        EXPECT_GE(p.lifetime, 55.0f);
        EXPECT_LE(p.lifetime, 87.0f);
        EXPECT_GE(p.startSize, 3.0f);
        EXPECT_LE(p.endSize, 26.5f);
        EXPECT_LE(p.fadeOutStart, 35.0f);
        EXPECT_LE(p.maximumAlpha, 255.0f);
    }
    // The run lasts 96 and lives last 55 to 87, so the oldest puffs have gone. At one puff in 1.28
    // that leaves roughly 43 to 68 alive.
    EXPECT_GT(live, 30);
    EXPECT_LT(live, 72);

    // Followed through its life, one puff fades in, holds and fades out to nothing.
    SmokeSystem one;
    one.Create(device);
    crt::srand(5000);
    EmitSmokePuff(one, 0, 0, 0);
    const SmokeParticle& p = one.particles[0];
    ASSERT_GT(p.fadeOutStart, 2.5f) << "a puff of this seed holds its full alpha for a while";
    const float peak = p.maximumAlpha;
    DWORD previous = 0, highest = 0;
    bool fell = false;
    // Update ends the loop by freeing the slot once the age is past the lifetime, so the alpha is
    // sampled before each step.
    while (p.alive) {
        const DWORD alpha = SmokeAlpha(p);
        if (alpha < previous) fell = true;
        EXPECT_FALSE(fell && alpha > previous) << "no second rise at age " << p.age;
        highest = std::max(highest, alpha);
        previous = alpha;
        one.Update(0.16f);
    }
    // Reached only because the puff holds its maximum between the fades; the assertion on the
    // fade-out start guards this.
    EXPECT_EQ(highest, static_cast<DWORD>(peak));
    // The last sample lies within one step of the end. With a life of at least 55 and a fade
    // starting by 35, that leaves at most 255 * 0.16 / 20, about 2.
    EXPECT_LE(previous, 8u) << "all but gone at the end";

    SmokeSystem first, second;
    first.Create(device);
    second.Create(device);
    for (SmokeSystem* system : {&first, &second}) {
        // Reseeding inside the loop gives both systems the same random sequence. Seeding once
        // would hand the second puff later numbers.
        crt::srand(1234);
        EmitSmokePuff(*system, -357, 199, -468);
    }
    EXPECT_EQ(std::memcmp(&first.particles[0], &second.particles[0], sizeof(SmokeParticle)), 0)
        << "the same seed, the same puff";
}
