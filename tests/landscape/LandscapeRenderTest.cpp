// The sky box, the sun glow, the cross-fade and the smoke drawn headless on the OpenGL
// device: what each puts on the screen, read back as pixels.
#include <cmath>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"
#include "landscape/CrossFade.h"
#include "landscape/SkyBox.h"
#include "landscape/SmokeSystem.h"
#include "landscape/Sun.h"
#include "tests/platform/d3d8/GlTestDevice.h"

namespace {

constexpr D3DCOLOR kBackground = 0x404040;

// The colours of the test archive's six sky faces, in face order.
constexpr D3DCOLOR kFaceColours[kSkyFaces] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

// Both scales are 1 / tan(0.45), about 2.07, so the picture suits a square target. Since _43 is
// -0.05 times _33, depth is 0 at view z 0.05. The constructor's 1 in _44 stays beside the 1 in
// _34, so clip w is view z plus 1.
D3DXMATRIX Projection() {
    D3DXMATRIX m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    m._11 = m._22 = 1.0f / std::tan(0.9f / 2.0f);
    m._33 = 300.0f / (300.0f - 0.05f);
    m._34 = 1.0f;
    m._43 = -0.05f * 300.0f / (300.0f - 0.05f);
    return m;
}

std::vector<std::uint8_t> FaceList() {
    // Builds a little-endian 32-bit 1, then six zero-terminated paths. Their order fixes the face
    // numbers: "bk" is face 0, so kFaceColours[0] and the first axis in the sky test must belong
    // to it.
    std::vector<std::uint8_t> bytes = {1, 0, 0, 0};
    for (const char* suffix : {"bk", "ft", "rt", "lf", "up", "dn"}) {
        const std::string name = std::string("Texture/SkyBox/test_") + suffix + ".tga";
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
    }
    return bytes;
}

} // namespace

class LandscapeRenderTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        ASSERT_NE(device, nullptr);
        // The texture store and the buffer pool outlive a single test, so each test hands them its
        // own new device.
        Textures.AttachDevice(d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
        BufferPool.AttachDevice(device, nullptr);
        const D3DXMATRIX projection = Projection();
        device->SetTransform(D3DTS_PROJECTION, &projection);
        // With lighting off, vertex colours reach the pixels as given, so the tests can compare
        // exact values.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }

    void TearDown() override {
        // The device holds references to what is bound, so the texture and the stream are unbound
        // before the loop and ReleaseAll give up theirs. The base class takes the device down
        // last.
        device->SetTexture(0, nullptr);
        device->SetStreamSource(0, nullptr, 0);
        // The pool keeps its buffers for the life of the process; a test's device does not
        // live that long, so the test lets go of the ones it made.
        for (SlotHandle slot : slots)
            if (BufferPool.HasVertexBuffer(slot.value)) BufferPool.VertexSlot(slot.value).buffer->Release();
        Textures.ReleaseAll();
        GlDeviceTest::TearDown();
    }

    void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction) {
        const D3DXVECTOR3 target = eye + direction;
        // An up vector parallel to the view direction leaves the sideways axis undefined, so steep
        // directions use +z. The test reads the raw y: (0, 1, 0) switches, (1, 0.75, 1) keeps +y.
        const D3DXVECTOR3 up = std::fabs(direction.y) > 0.9f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0);
        D3DXMATRIX view;
        ASSERT_EQ(BuildViewMatrix(&view, &eye, &target, &up), S_OK);
        device->SetTransform(D3DTS_VIEW, &view);
    }

    void Clear(D3DCOLOR colour) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | colour, 1.0f, 0);
    }

    // Ordinary blended drawing, as the frame leaves it: alpha from texture x diffuse.
    void BlendStates() {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        // The destination factor is one, so the source times its alpha is added to the whole
        // frame. The cross-fade cases start from this state and still expect a true mix, not a
        // sum.
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    // An opaque square of the given colour across the view at depth z, half-width w.
    void DrawWall(float z, float w, D3DCOLOR colour) {
        const DWORD c = 0xFF000000 | colour;
        // This corner order makes the strip clockwise for a viewer looking along +z, which is the
        // front side under Direct3D's default culling.
        const std::vector<LitPoint> wall = {{-w, -w, z, 0, 0, -1, c, 0, 0},
                                            {-w, w, z, 0, 0, -1, c, 0, 0},
                                            {w, -w, z, 0, 0, -1, c, 0, 0},
                                            {w, w, z, 0, 0, -1, c, 0, 0}};
        // Without texture or blending the wall shows its vertex colour alone. Both settings stay
        // behind, so a caller that draws blended afterwards has to call BlendStates again.
        device->SetTexture(0, nullptr);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        Draw(kLitFvf, D3DPT_TRIANGLESTRIP, 2, wall);
    }

    // Pool slots whose vertex buffers TearDown releases; a test adds each slot it has had created.
    std::vector<SlotHandle> slots;
};

TEST_F(LandscapeRenderTest, TheSkyBoxCoversEveryViewWithTheFaceSeenThatWay) {
    SkyBox sky;
    sky.BuildGeometry(device);
    slots.push_back(sky.Geometry());
    const std::vector<std::uint8_t> list = FaceList();
    ASSERT_EQ(sky.Load("Data/SkyBox.esb", list.data(), static_cast<std::uint32_t>(list.size())), S_OK);
    sky.LoadTextures(device);
    // Without the depth test, only the box's own drawing decides which face is seen.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // One view direction per face number, in the order of FaceList and kFaceColours.
    const D3DXVECTOR3 axes[kSkyFaces] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const D3DXVECTOR3 eye(-357, 199, -468); // far from the box's centre: the box follows the eye
    for (int face = 0; face < kSkyFaces; ++face) {
        SCOPED_TRACE("face " + std::to_string(face));
        Look(eye, axes[face]);
        Clear(kBackground);
        device->BeginScene();
        sky.Render(device, 0);
        device->EndScene();
        const std::vector<D3DCOLOR> pixels = Pixels();
        // Every seventh pixel both ways, starting at the corner, is enough to find a gap or a
        // wrong face; the tolerance of 0 also rules out blending with the background.
        for (UINT y = 0; y < kSize; y += 7)
            for (UINT x = 0; x < kSize; x += 7)
                ASSERT_TRUE(ColourNear(pixels[y * kSize + x], kFaceColours[face], 0)) << x << ", " << y;
    }
    // Towards a corner of the box three faces meet, and no background shows between them.
    Look(eye, D3DXVECTOR3(1, 0.75f, 1));
    Clear(kBackground);
    device->BeginScene();
    sky.Render(device, 0);
    device->EndScene();
    int seen[kSkyFaces] = {};
    for (D3DCOLOR pixel : Pixels()) {
        int match = -1;
        for (int face = 0; face < kSkyFaces; ++face)
            if (ColourNear(pixel, kFaceColours[face], 0)) match = face;
        // Every pixel must match a face exactly, so one background pixel in a seam fails the test.
        ASSERT_GE(match, 0) << Hex(pixel) << " is no face";
        ++seen[match];
    }
    // Direction (1, 0.75, 1) leans to +z, +x and +y, which are faces 0, 3 and 4 in the axes above.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[3], 0);
    EXPECT_GT(seen[4], 0);
}

TEST_F(LandscapeRenderTest, TheSunGlowsWhereItStandsAndNotWhenTheViewTurnsAway) {
    Sun sun;
    sun.CreateQuad(device);
    sun.LoadTextures();
    sun.azimuth = 225.0f;
    sun.elevation = 20.0f;
    sun.distance = 100.0f;
    BlendStates();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The unit vector for azimuth 225 and elevation 20: y is sin 20 = 0.3420, and x and z are both
    // cos 20 x sin 225 = 0.9397 x -0.7071 = -0.6645.
    const D3DXVECTOR3 towards(-0.6645f, 0.3420f, -0.6645f);
    struct Case {
        D3DXVECTOR3 direction;
        bool glows;
    };
    // Straight at the sun, straight away from it, and at a right angle: (1, 0, -1) has a dot
    // product of 0 with the sun's direction.
    for (const Case& c : {Case{towards, true}, Case{-towards, false}, Case{D3DXVECTOR3(1, 0, -1), false}}) {
        Look(D3DXVECTOR3(10, 20, 30), c.direction);
        // On black the centre pixel holds the glow's own colour, or stays 0 when nothing is drawn.
        Clear(0);
        device->BeginScene();
        sun.RenderGlow(device, 1.0f);
        device->EndScene();
        EXPECT_EQ(sun.visible, c.glows);
        const D3DCOLOR centre = Pixel(kSize / 2, kSize / 2);
        EXPECT_TRUE(ColourNear(centre, c.glows ? 0xE6B437 : 0, 1)) << Hex(centre);
    }
    sun.ReleaseQuad();
}

TEST_F(LandscapeRenderTest, TheCrossFadeBlendsTheSnapshotOverTheFrameByItsWeight) {
    CrossFade fade;
    fade.Create(device, D3DFMT_X8R8G8B8, D3DFMT_D16);
    slots.push_back(fade.quad);
    ASSERT_TRUE(fade.active);
    // The snapshot: the target cleared to one colour.
    const auto snapshot = [&](D3DCOLOR colour) {
        IDirect3DSurface8 *kept = nullptr, *keptDepth = nullptr, *surface = nullptr;
        // Both getters add a reference to what they return, hence the releases below. The old pair
        // is bound again first, so that later drawing goes to the screen target.
        device->GetRenderTarget(&kept);
        device->GetDepthStencilSurface(&keptDepth);
        ASSERT_EQ(fade.target->GetSurfaceLevel(0, &surface), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(surface, fade.depth), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | colour, 1.0f, 0);
        device->SetRenderTarget(kept, keptDepth);
        surface->Release();
        kept->Release();
        keptDepth->Release();
    };
    snapshot(0x20C060);
    BlendStates();
    struct Case {
        float alpha;
        D3DCOLOR expected;
    };
    const D3DCOLOR frame = 0xC02040;
    // Alpha runs from 0 to 255 as the snapshot's weight. At 127 it is about one half: red is 0x20
    // x 0.498 + 0xC0 x 0.502 = 0x70, and green and blue give 0x70 and 0x50 likewise.
    for (const Case& c : {Case{255, 0x20C060}, Case{127, 0x707050}, Case{0, frame}}) {
        fade.alpha = c.alpha;
        Clear(frame);
        device->BeginScene();
        fade.Render(device);
        device->EndScene();
        // Two opposite corners and the middle show that the quad spans the whole target.
        for (UINT at : {0u, kSize / 2, kSize - 1})
            EXPECT_TRUE(ColourNear(Pixel(at, kSize - 1 - at), c.expected, 2)) << c.alpha << " at " << at;
    }

    // Across a device reset the target goes and comes back, and the fade works as before. The
    // stage that last drew the snapshot holds it too, so the reset path clears the stages.
    D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kSize, kSize);
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL) << "refused while the target lives";
    device->SetTexture(0, nullptr);
    fade.Release();
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    fade.Create(device, D3DFMT_X8R8G8B8, D3DFMT_D16);
    ASSERT_TRUE(fade.active);
    // The recreated target has no picture yet, so a new colour is put in before fading.
    snapshot(0x3050F0);
    // Reset returns render and stage states to their defaults, so they have to be set again.
    BlendStates();
    fade.alpha = 255;
    Clear(frame);
    device->BeginScene();
    fade.Render(device);
    device->EndScene();
    EXPECT_TRUE(ColourNear(Pixel(kSize / 2, kSize / 2), 0x3050F0, 2));
    fade.Release();
}

TEST_F(LandscapeRenderTest, SmokeIsHiddenBehindTheSceneAndWritesNoDepth) {
    SmokeSystem smoke;
    smoke.Create(device);
    slots.push_back(smoke.buffer);
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);
    void* bytes = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(ExtractFromArchive(&bytes, &size, "Texture\\smoke.tga", &archive, kSceneArchivePassword), 1);
    smoke.texture = Textures.LoadFromMemory(bytes, size, "smoke.tga", "Texture\\", false);
    // The extracted bytes belong to the caller and are not needed once the texture is made.
    std::free(bytes);
    Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    device->SetRenderState(D3DRS_ZENABLE, TRUE);

    struct Case {
        float particleZ;
        bool seen;
    };
    for (const Case& c : {Case{80, false}, Case{20, true}}) {
        SCOPED_TRACE(c.particleZ);
        // Clears the previous case's puff, so only the one emitted next can be seen.
        for (SmokeParticle& p : smoke.particles)
            p.alive = false;
        smoke.Emit(0, 0, c.particleZ, 0, 0, 0, 0, 2, 2, 60, 255, 35);
        smoke.Update(10.0f);
        Clear(kBackground);
        // The wall at z 50 lies in front of a puff at 80 and behind one at 20. It is drawn first
        // to fill the depth buffer the smoke is tested against.
        DrawWall(50, 100, 0x0000C0);
        BlendStates();
        device->BeginScene();
        smoke.Render(90.0f, 0.0f, device);
        device->EndScene();
        EXPECT_TRUE(ColourNear(Pixel(kSize / 2, kSize / 2), c.seen ? 0xFFFFFF : 0x0000C0, 2));
        if (!c.seen) continue;
        // A wall drawn afterwards between the puff and the first wall still covers it.
        DrawWall(30, 100, 0x00C000);
        // This wall at z 30 is farther away than the puff at z 20. Had the smoke written its
        // depth, the wall would be rejected here and the pixel would stay white.
        EXPECT_TRUE(ColourNear(Pixel(kSize / 2, kSize / 2), 0x00C000, 2));
    }
}
