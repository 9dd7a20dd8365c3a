/*
 * Checks the recording Direct3D 8 device: what it logs, how it fails calls on request and which
 * arguments it refuses. Tests drive the device through the ordinary interface, then query the
 * RecordingDirect3D that made it, which holds the call log, the scripted failures and the count of
 * live objects. Refused calls are logged as well, so an index into CallsOf counts failures and
 * successes alike, and an extra call placed before a check can shift it. A draw that covers
 * vertices needs a vertex format, a stream and an open scene first.
 */
#include "platform/d3d8/RecordingDevice.h"

#include "platform/d3d8/ShaderTokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using ::testing::ElementsAre;

class RecordingDeviceTest : public ::testing::Test {
protected:
    // Has to be declared before device, whose initialiser calls it; members are initialised in
    // declaration order.
    RecordingDirect3D d3d;
    RecordingDevice* device = d3d.CreateTestDevice(640, 480);
};

TEST_F(RecordingDeviceTest, RecordsCallsInOrderWithArguments) {
    D3DMATRIX view = IdentityMatrix();
    view._43 = 5.0f;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTransform(D3DTS_VIEW, &view);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    device->SetTexture(0, nullptr);
    // ElementsAre demands the exact list, so this also shows that creating the test device leaves
    // no entry in the log. Constants appear as numbers, for example the clear flags 1 | 2 = 3, and
    // pointers only as ptr or NULL, which keeps the texts the same from run to run.
    EXPECT_THAT(d3d.CallTexts(), ElementsAre("SetRenderState(27, 1)", "SetTransform(2, ptr)",
                                             "Clear(0, NULL, 3, 0xFF0000FF, 1, 0)", "SetTexture(0, NULL)"));
    const RecordedCall& transform = d3d.Calls()[1];
    EXPECT_EQ(transform.objectName, "device#1");
    // The text says only "ptr"; the matrix itself is read from the data stored with the call.
    EXPECT_EQ(transform.DataAs<D3DMATRIX>()._43, 5.0f);
    // Arguments are held as doubles, which represent every 32-bit value exactly. A float would
    // round 0xFF0000FF.
    EXPECT_EQ(d3d.Calls()[2].args[3], static_cast<double>(0xFF0000FF));
    EXPECT_EQ(d3d.Calls()[2].args[4], 1.0);
}

TEST_F(RecordingDeviceTest, ScriptedFailuresHitTheChosenCalls) {
    // The last argument is the number of calls let through first. With 1, the first creation
    // succeeds, the second fails and, as one failure is the default, the third succeeds.
    d3d.FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1);
    IDirect3DTexture8* first = nullptr;
    IDirect3DTexture8* second = nullptr;
    IDirect3DTexture8* third = nullptr;
    EXPECT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &first), D3D_OK);
    EXPECT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &second),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &third), D3D_OK);
    // Index 1 is the second creation: the failed call is logged together with the result it
    // returned.
    EXPECT_EQ(d3d.CallsOf("CreateTexture")[1].result, D3DERR_OUTOFVIDEOMEMORY);

    // Skips no calls and fails two, so the third answers normally again.
    d3d.FailCall("TestCooperativeLevel", D3DERR_DEVICELOST, 0, 2);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(RecordingDeviceTest, BuffersGiveLockableMemoryKeptBetweenLocks) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(112, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    // The last byte of the buffer, used below to recognise the same memory through a different
    // lock.
    p[111] = 0x5A;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL); // already locked
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    // Bytes 100 to 111, ending exactly at the buffer's size. Element 11 of this range is byte 100
    // + 11 = 111, written above.
    ASSERT_EQ(vb->Lock(100, 12, &p, 0), D3D_OK);
    EXPECT_EQ(p[11], 0x5A);
    vb->Unlock();
    // One byte more would end at 113 in a buffer of 112. The refused lock also clears the pointer,
    // which still held the previous address.
    EXPECT_EQ(vb->Lock(100, 13, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(p, nullptr);

    IDirect3DVertexBuffer8* empty = nullptr;
    // Even a buffer of zero bytes must give a non-null pointer, so code that locks before copying
    // nothing needs no special case.
    ASSERT_EQ(device->CreateVertexBuffer(0, 0, 0x152, D3DPOOL_MANAGED, &empty), D3D_OK);
    ASSERT_EQ(empty->Lock(0, 0, &p, 0), D3D_OK);
    EXPECT_NE(p, nullptr);
    empty->Unlock();
}

TEST_F(RecordingDeviceTest, DrawRecordsTheStreamBytesAtDrawTime) {
    IDirect3DVertexBuffer8* vb = nullptr;
    device->CreateVertexBuffer(3 * 28, 0, 0x144, D3DPOOL_MANAGED, &vb);
    device->SetVertexShader(0x144);
    device->SetStreamSource(0, vb, 28);
    device->BeginScene();
    BYTE* p = nullptr;
    // Both draws use the same buffer with a different first byte. The log must copy the bytes at
    // each draw; if it only referred to the buffer, both entries would read 2.
    for (BYTE value : {1, 2}) {
        vb->Lock(0, 0, &p, 0);
        p[0] = value;
        vb->Unlock();
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    }
    // Starting at vertex 1, a triangle needs vertices 1 to 3, but the buffer holds only 0 to 2.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL); // past the end
    device->EndScene();
    const auto draws = d3d.CallsOf("DrawPrimitive");
    EXPECT_EQ(draws[0].data[0], 1);
    EXPECT_EQ(draws[1].data[0], 2);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // outside a scene
}

TEST_F(RecordingDeviceTest, ChecksShadersAndFormatsAsTheOpenGlDeviceDoes) {
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD good[] = {D3DVS_VERSION(1, 1), D3DSIO_MOV,
                          D3DShaderRegister(D3DSPR_RASTOUT, 0) | D3DSP_WRITEMASK_ALL,
                          D3DShaderRegister(D3DSPR_INPUT, 0) | D3DVS_NOSWIZZLE, D3DSIO_END};
    // 200 is not an instruction the device knows, so creation must fail on the shader code, not on
    // the declaration.
    const DWORD bad[] = {D3DVS_VERSION(1, 1), 200, D3DSIO_END};
    DWORD handle = 0;
    EXPECT_EQ(device->CreateVertexShader(declaration, bad, &handle, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateVertexShader(declaration, good, &handle, 0), D3D_OK);
    // An odd value marks a shader handle, an even one a vertex format, so SetVertexShader can tell
    // them apart.
    EXPECT_EQ(handle & 1, 1u);
    // The log keeps both token arrays, end tokens included: 3 + 5 DWORDs, 32 bytes. Index 1 is
    // used because the refused creation above is entry 0.
    EXPECT_EQ(d3d.CallsOf("CreateVertexShader")[1].data.size(), sizeof declaration + sizeof good);
    EXPECT_EQ(device->SetVertexShader(handle), D3D_OK);
    // Adding 2 keeps the value odd, so it is looked up as a handle, and no shader has that one.
    EXPECT_EQ(device->SetVertexShader(handle + 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShader(0x1002), D3DERR_INVALIDCALL); // reserved bits: no FVF
    device->BeginScene();
    // No stream has been set at this point, yet a draw of zero primitives still succeeds.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK); // nothing to draw
    // Direct3D 8 primitive types run from 1 to 6, so 9 is refused even inside a scene.
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0, 1), D3DERR_INVALIDCALL);
    device->EndScene();
}

TEST_F(RecordingDeviceTest, TexturesLockEveryLevelWithItsPitch) {
    IDirect3DTexture8* texture = nullptr;
    // Zero levels asks for the full chain: 8x4, 4x2, 2x1 and 1x1, four levels.
    ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // DXT1 stores each 4x4 block in 8 bytes, and the pitch is that of a row of blocks: 8 / 4 = 2
    // blocks, 16 bytes.
    EXPECT_EQ(locked.Pitch, 16);
    texture->UnlockRect(0);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(3, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    // A 1x1 level still takes a whole 8-byte block.
    EXPECT_EQ(desc.Size, 8u);
    // Level 0 was already unlocked above, so a second unlock has nothing to end.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    // Render targets cannot live in the managed pool; the next test creates one in the default
    // pool.
    EXPECT_EQ(
        device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
        D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, SetRenderTargetResetsTheViewportAndBalancesReferences) {
    IDirect3DTexture8* target = nullptr;
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(
        device->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(256, 256, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    // Taken after the two creations and before any getter, so the later comparison covers exactly
    // the references added by the getters and the target switches.
    const size_t live = d3d.LiveObjects();
    IDirect3DSurface8* keptTarget = nullptr;
    IDirect3DSurface8* keptDepth = nullptr;
    IDirect3DSurface8* level = nullptr;
    device->GetRenderTarget(&keptTarget);
    device->GetDepthStencilSurface(&keptDepth);
    target->GetSurfaceLevel(0, &level);
    // No viewport is set by the test: the switch alone must make it cover the new 256 by 256
    // target, and switching back must restore 640.
    ASSERT_EQ(device->SetRenderTarget(level, depth), D3D_OK);
    D3DVIEWPORT8 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 256u);
    EXPECT_EQ(viewport.Height, 256u);
    ASSERT_EQ(device->SetRenderTarget(keptTarget, keptDepth), D3D_OK);
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 640u);
    // One release for each surface fetched above. The restored back buffer stays alive through the
    // device's own references, so comparing its pointer below is still valid.
    level->Release();
    keptTarget->Release();
    keptDepth->Release();
    EXPECT_EQ(d3d.LiveObjects(), live);
    EXPECT_EQ(keptTarget, device->BackBuffer());
    EXPECT_EQ(device->BackBuffer()->RefCount(), 2u); // the device's own and the bound target's
    target->Release();
    depth->Release();
    // Two releases end three objects: the texture, the surface of its single level and the depth
    // surface.
    EXPECT_EQ(d3d.LiveObjects(), live - 3);
}

TEST_F(RecordingDeviceTest, ADepthSurfaceMustHaveTheTargetsSamples) {
    IDirect3DSurface8* depth = nullptr;
    // The size equals that of the back buffer, which leaves the sample count as the only mismatch.
    ASSERT_EQ(device->CreateDepthStencilSurface(640, 480, D3DFMT_D16, D3DMULTISAMPLE_4_SAMPLES, &depth),
              D3D_OK);
    // A null target keeps the current one, here the back buffer.
    EXPECT_EQ(device->SetRenderTarget(nullptr, depth), D3DERR_INVALIDCALL); // the back buffer has none
    depth->Release();
}

TEST_F(RecordingDeviceTest, IndexedDrawsCheckTheirIndicesAgainstTheStream) {
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * 28, 0, 0x144, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(8 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    // The first six entries make two triangles over vertices 0 to 3. The 4 at position 6 is the
    // one index that does not fit a stream of four vertices.
    const WORD values[8] = {0, 1, 2, 2, 1, 3, 4, 0};
    BYTE* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, values, sizeof values);
    ib->Unlock();
    device->SetVertexShader(0x144);
    device->SetStreamSource(0, vb, 28);
    device->BeginScene();
    // Each refused case breaks one bound. Starting at 4 reads indices 1, 3, 4. With base 1, index
    // 3 means vertex 4, although the declared range, vertices 1 to 3, fits; only reading the
    // indices finds it. The range from 2 with four vertices ends at vertex 5. Starting at 6 needs
    // indices 6 to 8, and the last is 7.
    const struct {
        const char* what;
        UINT base, minIndex, numVertices, startIndex, primitives;
        HRESULT expected;
    } cases[] = {
        {"indices 0 to 3 of four vertices", 0, 0, 4, 0, 2, D3D_OK},
        {"index 4 past the stream", 0, 0, 4, 4, 1, D3DERR_INVALIDCALL},
        {"the base moves index 3 past the stream", 1, 0, 3, 0, 2, D3DERR_INVALIDCALL},
        {"the vertex range leaves the stream", 0, 2, 4, 0, 1, D3DERR_INVALIDCALL},
        {"indices past the index buffer", 0, 0, 4, 6, 1, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Direct3D 8 takes the base vertex here and not in the draw call, so the buffer is bound
        // again for each case.
        device->SetIndices(ib, c.base);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.minIndex, c.numVertices, c.startIndex,
                                               c.primitives),
                  c.expected);
    }
    device->EndScene();
    // Unbinding first leaves the test's own references as the ones to drop.
    device->SetIndices(nullptr, 0);
    device->SetStreamSource(0, nullptr, 0);
    ib->Release();
    vb->Release();
}

TEST_F(RecordingDeviceTest, CallsOnReleasedObjectsAreRefusedNotFatal) {
    IDirect3DVertexBuffer8* vb = nullptr;
    device->CreateVertexBuffer(36, 0, 0x152, D3DPOOL_MANAGED, &vb);
    // Zero means the last reference is gone. The calls below work only because the recorder keeps
    // the object's memory after that.
    EXPECT_EQ(vb->Release(), 0u);
    BYTE* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(0, vb, 36), D3DERR_INVALIDCALL);
    EXPECT_TRUE(d3d.CallsOf("Lock")[0].onReleasedObject);
    // A surplus release must answer 0 again; an unsigned count that went below zero would come
    // back as a huge number.
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(RecordingDeviceTest, ResetRestoresTheDefaultState) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Starts from the parameters the device was created with, so only the size changes in the
    // reset.
    D3DPRESENT_PARAMETERS parameters = device->Parameters();
    parameters.BackBufferWidth = 800;
    parameters.BackBufferHeight = 600;
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    // The test turned lighting off, so TRUE can only come from Reset restoring the default.
    EXPECT_EQ(device->State().RenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    D3DVIEWPORT8 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 800u);
}

TEST(RecordingDirect3D, AnswersChecksFromItsAdapterDescription) {
    RecordingDirect3D d3d;
    // Replaces the adapter's texture formats, so DXT5 is refused below simply because it is not in
    // this list.
    d3d.adapters[0].textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_DXT1};
    EXPECT_EQ(d3d.CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3D_OK);
    EXPECT_EQ(d3d.CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5),
              D3DERR_NOTAVAILABLE);
    // D24X8 is missing from the list as well, but depth surfaces are not checked against the
    // texture formats.
    EXPECT_EQ(d3d.CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                    D3DRTYPE_SURFACE, D3DFMT_D24X8),
              D3D_OK);
    EXPECT_EQ(d3d.CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_NONE),
              D3D_OK);
    EXPECT_EQ(
        d3d.CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_4_SAMPLES),
        D3DERR_NOTAVAILABLE);
    D3DDISPLAYMODE mode;
    // Modes are numbered from 0, so the count itself is the first index out of range.
    EXPECT_EQ(d3d.EnumAdapterModes(0, d3d.GetAdapterModeCount(0), &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d.GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);

    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 640;
    parameters.BackBufferHeight = 480;
    parameters.BackBufferFormat = D3DFMT_R5G6B5;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice8* device = nullptr;
    // Without further arguments the failure hits the next call only, so the second CreateDevice
    // goes through.
    d3d.FailCall("CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d.CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &parameters, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d.CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x20, &parameters, &device), D3D_OK);
    EXPECT_EQ(device, d3d.LastDevice());
    EXPECT_EQ(d3d.CallsOf("CreateDevice")[1].DataAs<D3DPRESENT_PARAMETERS>().BackBufferFormat, D3DFMT_R5G6B5);
    device->Release();
    // Releasing the device must take its back buffer and automatic depth surface with it, or the
    // count would stay above zero.
    EXPECT_EQ(d3d.LiveObjects(), 0u);
}

} // namespace
