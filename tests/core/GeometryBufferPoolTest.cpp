/*
 * Checks how a pool of vertex and index buffers numbers its slots, sizes and binds its buffers,
 * refuses bad requests and writes screen quads. The tests drive the pool, then read back either
 * the text of the Direct3D calls noted by the recording device or the bytes held in its buffers.
 * The call list is shared by everything the fixture does, so it is cleared after preparation to
 * leave the calls under test. A vertex slot number travels in a SlotHandle that CreateVertexBuffer
 * updates in place, while CreateIndexBuffer returns a new handle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GeometryBufferPool.h"
#include "core/Records.h"
#include "platform/d3d8/RecordingDevice.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Pre-transformed position with rhw (16 bytes), diffuse colour (4) and one texture coordinate pair
// (8), which gives the stride of 28 expected below.
constexpr DWORD kScreenFvf = 0x144;
// Position, normal, diffuse colour and one texture coordinate pair: 12 + 12 + 4 + 8 = 36 bytes. In
// decimal it is 338, the form seen in the recorded call texts.
constexpr DWORD kLitFvf = 0x152;
constexpr DWORD kModelFvf = 0x352;

// A pool attached to an 800 x 600 recording device.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = d3d.CreateTestDevice(800, 600);
        pool->AttachDevice(device, nullptr);
        // Drops the calls made while the device was created and attached, so that tests can
        // compare the whole call list.
        d3d.ClearCalls();
    }

    // Gives a borrowed pointer for inspection. The cast yields null when the slot holds no buffer,
    // so it is used on slots whose creation succeeded.
    const RecordingVertexBuffer* VertexBuffer(std::int32_t slot) const {
        return dynamic_cast<const RecordingVertexBuffer*>(pool->VertexSlot(slot).buffer);
    }

    // A screen quad slot as its creators make it: z 0.99 and rhw 0.5 written once.
    SlotHandle MakeQuad() {
        SlotHandle quad;
        pool->CreateVertexBuffer(quad, kScreenFvf, 4);
        auto* vertices = static_cast<ScreenVertex*>(pool->LockVertexBuffer(quad.value));
        for (int i = 0; i < 4; ++i)
            vertices[i] = ScreenVertex(D3DXVECTOR3(0, 0, 0.99f), 0.5f, 0, 0, 0xFFFFFFFF);
        pool->UnlockVertexBuffer(quad.value);
        // Hides the create, lock and unlock calls made here from the test that asked for the quad.
        d3d.ClearCalls();
        return quad;
    }

    // Reads the recorded bytes directly, without a Lock, so looking at a quad adds no call to the
    // list. The slot must hold at least four ScreenVertex records, and the result is a copy that
    // later writes do not change.
    std::vector<ScreenVertex> QuadVertices(std::int32_t slot) const {
        const auto* vertices = reinterpret_cast<const ScreenVertex*>(VertexBuffer(slot)->Bytes());
        return std::vector<ScreenVertex>(vertices, vertices + 4);
    }

    // The pool is declared after the recorder and is therefore destroyed before it, while the
    // recording objects it refers to still exist.
    RecordingDirect3D d3d;
    RecordingDevice* device = nullptr;
    std::unique_ptr<GeometryBufferPool> pool = std::make_unique<GeometryBufferPool>();
};

TEST_F(PoolTest, AttachKeepsTheDeviceViewportAndANullDeviceChangesNothing) {
    EXPECT_EQ(pool->Viewport().Width, 800u);
    EXPECT_EQ(pool->Viewport().Height, 600u);

    // A null device must neither replace the attached one nor reset the viewport. The creation
    // below proves the first part, as it still reaches the original device.
    pool->AttachDevice(nullptr, nullptr);
    EXPECT_EQ(pool->Viewport().Width, 800u);
    SlotHandle slot;
    pool->CreateVertexBuffer(slot, kLitFvf, 3);
    EXPECT_EQ(slot.value, 0);
    // 3 vertices of 36 bytes make 108. The 1 is D3DPOOL_MANAGED.
    EXPECT_EQ(d3d.CallTextsOn(device), std::vector<std::string>{"CreateVertexBuffer(108, 0, 338, 1, ptr)"});
}

TEST_F(PoolTest, VertexSlotsAreNumberedFromZeroAndIndexSlotsSeparately) {
    SlotHandle first, second;
    pool->CreateVertexBuffer(first, kLitFvf, 3);
    pool->CreateVertexBuffer(second, kLitFvf, 3);
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(second.value, 1);
    EXPECT_EQ(pool->CreateIndexBuffer(6).value, 0);
    EXPECT_EQ(pool->CreateIndexBuffer(6).value, 1);
    EXPECT_EQ(pool->VertexSlotCount(), 2);
    EXPECT_EQ(pool->IndexSlotCount(), 2);
    // 6 indices of 2 bytes make 12, and 101 is D3DFMT_INDEX16. The index slots started again at 0
    // although two vertex slots were already taken.
    EXPECT_THAT(d3d.CallTextsOn(device), ElementsAre("CreateVertexBuffer(108, 0, 338, 1, ptr)",
                                                     "CreateVertexBuffer(108, 0, 338, 1, ptr)",
                                                     "CreateIndexBuffer(12, 0, 101, 1, ptr)",
                                                     "CreateIndexBuffer(12, 0, 101, 1, ptr)"));
}

TEST_F(PoolTest, StrideFollowsTheFormatTableAndBindUsesIt) {
    struct Case {
        DWORD fvf;
        UINT vertices;
        DWORD stride;
    };
    // The expected sizes are 4 * 28 = 112, 36 * 36 = 1296 and 10 * 56 = 560 bytes.
    const Case cases[] = {{kScreenFvf, 4, 28}, {kLitFvf, 36, 36}, {kModelFvf, 10, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fvf);
        SlotHandle slot;
        pool->CreateVertexBuffer(slot, c.fvf, c.vertices);
        EXPECT_EQ(VertexBuffer(slot.value)->Desc().Size, c.vertices * c.stride);
        EXPECT_EQ(VertexBuffer(slot.value)->Desc().FVF, c.fvf);
        d3d.ClearCalls();
        // Stream 2 rather than 0 shows that the stream number is passed through. Direct3D 8
        // selects a fixed vertex format by giving its code to SetVertexShader, which is why the
        // format appears there.
        pool->BindVertices(2, slot.value);
        const std::string buffer = d3d.NameOf(pool->VertexSlot(slot.value).buffer);
        EXPECT_THAT(d3d.CallTextsOn(device),
                    ElementsAre("SetVertexShader(" + std::to_string(c.fvf) + ")",
                                "SetStreamSource(2, " + buffer + ", " + std::to_string(c.stride) + ")"));
    }
}

TEST_F(PoolTest, RecreatingASlotReleasesTheOldBufferAndKeepsTheNumber) {
    SlotHandle slot;
    pool->CreateVertexBuffer(slot, kLitFvf, 3);
    // Taken before the slot is re-created, because afterwards the slot points at the new buffer.
    // The recorder keeps the released object readable, so Released can still be asked.
    const auto* old = VertexBuffer(slot.value);
    pool->CreateVertexBuffer(slot, kModelFvf, 5);
    EXPECT_EQ(slot.value, 0);
    EXPECT_EQ(pool->VertexSlotCount(), 1);
    EXPECT_TRUE(old->Released());
    // The new size is 280 bytes: both count and format come from the second call, with nothing
    // kept from the first.
    EXPECT_EQ(VertexBuffer(0)->Desc().Size, 5u * 56);
    EXPECT_EQ(pool->VertexSlot(0).fvf, kModelFvf);
}

TEST_F(PoolTest, AHandleBeyondTheSlotsTakesTheNextNewSlot) {
    for (int i = 0; i < 3; ++i) {
        SlotHandle slot;
        pool->CreateVertexBuffer(slot, kLitFvf, 1);
    }
    // Neither number names one of the three existing slots, so each handle is overwritten with the
    // next free number: 7 becomes 3 and -5 becomes 4. The table therefore grows without gaps,
    // whatever number was passed in.
    for (std::int32_t given : {7, -5}) {
        SlotHandle slot(given);
        pool->CreateVertexBuffer(slot, kLitFvf, 1);
        EXPECT_EQ(slot.value, pool->VertexSlotCount() - 1) << given;
    }
    EXPECT_EQ(pool->VertexSlotCount(), 5);
}

TEST_F(PoolTest, AnUnknownFormatIsRefused) {
    SlotHandle fresh;
    // This format is not in the pool's table, so no stride is known for it. The handle keeps its
    // -1 and no slot is used up.
    pool->CreateVertexBuffer(fresh, 0x102, 10);
    EXPECT_EQ(fresh.value, -1);
    EXPECT_EQ(pool->VertexSlotCount(), 0);

    SlotHandle existing;
    pool->CreateVertexBuffer(existing, kLitFvf, 2);
    // The format has to be checked before the old buffer is released. Otherwise a refused call
    // would cost the slot the buffer it already had.
    pool->CreateVertexBuffer(existing, 0x102, 10);
    EXPECT_EQ(existing.value, 0);
    EXPECT_EQ(pool->VertexSlot(0).fvf, kLitFvf);
    EXPECT_FALSE(VertexBuffer(0)->Released());
    // The one call belongs to the valid creation, so neither refusal reached the device.
    EXPECT_THAT(d3d.CallsOf("CreateVertexBuffer"), ::testing::SizeIs(1));
}

TEST_F(PoolTest, FullTablesRefuseNewSlots) {
    for (int i = 0; i < GeometryBufferPool::kMaxSlots; ++i) {
        SlotHandle slot;
        pool->CreateVertexBuffer(slot, kScreenFvf, 4);
        pool->CreateIndexBuffer(3);
    }
    d3d.ClearCalls();
    // The first number past the end asks for a new slot, and there is none left. The handle is set
    // to -1 instead of keeping the number it came with, so a caller cannot go on using it as a
    // slot.
    SlotHandle extra(GeometryBufferPool::kMaxSlots);
    pool->CreateVertexBuffer(extra, kScreenFvf, 4);
    EXPECT_EQ(extra.value, -1);
    EXPECT_EQ(pool->CreateIndexBuffer(3).value, -1);
    EXPECT_EQ(pool->VertexSlotCount(), GeometryBufferPool::kMaxSlots);
    EXPECT_EQ(pool->IndexSlotCount(), GeometryBufferPool::kMaxSlots);
    EXPECT_THAT(d3d.Calls(), IsEmpty());

    // A slot that exists is still re-created in place.
    SlotHandle last(GeometryBufferPool::kMaxSlots - 1);
    pool->CreateVertexBuffer(last, kLitFvf, 1);
    EXPECT_EQ(last.value, GeometryBufferPool::kMaxSlots - 1);
    EXPECT_EQ(pool->VertexSlot(last.value).fvf, kLitFvf);
}

TEST_F(PoolTest, LockFillAndUnlockMakeTheDirect3DCalls) {
    SlotHandle slot;
    pool->CreateVertexBuffer(slot, kLitFvf, 2);
    const SlotHandle indices = pool->CreateIndexBuffer(3);
    d3d.ClearCalls();

    // Offset 0 and size 0 in the expected Lock call ask Direct3D for the whole buffer.
    void* data = pool->LockVertexBuffer(slot.value);
    ASSERT_NE(data, nullptr);
    // Fills both vertices, 2 * 36 = 72 bytes, so byte 71 checked below is the last one.
    std::memset(data, 0xAB, 72);
    pool->UnlockVertexBuffer(slot.value);
    const WORD triangle[3] = {2, 0, 1};
    // The size is given in bytes, here 6, not as a number of indices. The call locks, copies and
    // unlocks by itself, which accounts for the second Lock and Unlock pair.
    pool->FillIndexBuffer(indices.value, triangle, sizeof triangle);
    pool->BindIndices(indices.value);

    EXPECT_THAT(d3d.CallTexts(), ElementsAre("Lock(0, 0, ptr, 0)", "Unlock()", "Lock(0, 0, ptr, 0)",
                                             "Unlock()", "SetIndices(ib#1, 0)"));
    EXPECT_EQ(VertexBuffer(slot.value)->Bytes()[71], 0xAB);
    const auto* ib = dynamic_cast<const RecordingIndexBuffer*>(pool->IndexSlot(indices.value).buffer);
    EXPECT_EQ(std::memcmp(ib->Bytes(), triangle, sizeof triangle), 0);
}

TEST_F(PoolTest, FillCopiesNoMoreThanTheBufferHolds) {
    SlotHandle slot;
    pool->CreateVertexBuffer(slot, kScreenFvf, 1);
    std::vector<BYTE> source(1000, 0x5C);
    // The source has 1000 bytes but one screen vertex takes 28, so the copy is cut to the buffer
    // size. For the two indices below it is cut to 4 bytes.
    pool->FillVertexBuffer(slot.value, source.data(), static_cast<std::uint32_t>(source.size()));
    const auto* buffer = VertexBuffer(slot.value);
    ASSERT_EQ(buffer->Desc().Size, 28u);
    EXPECT_EQ(buffer->Bytes()[27], 0x5C);

    const SlotHandle indices = pool->CreateIndexBuffer(2);
    pool->FillIndexBuffer(indices.value, source.data(), static_cast<std::uint32_t>(source.size()));
    const auto* ib = dynamic_cast<const RecordingIndexBuffer*>(pool->IndexSlot(indices.value).buffer);
    EXPECT_EQ(ib->Desc().Size, 4u);
    EXPECT_EQ(ib->Bytes()[3], 0x5C);
}

// Every way a slot can be bad: none, negative, never handed out, creation failed.
TEST_F(PoolTest, BadSlotsAreRefusedWithoutTouchingTheDevice) {
    d3d.FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    d3d.FailCall("CreateIndexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    SlotHandle failed;
    pool->CreateVertexBuffer(failed, kScreenFvf, 4);
    const SlotHandle failedIndices = pool->CreateIndexBuffer(3);
    // A creation that fails on the device still uses up a slot number, unlike a refused format.
    // The handle alone therefore does not show that a buffer exists; inUse does.
    ASSERT_EQ(failed.value, 0);
    ASSERT_EQ(failedIndices.value, 0);
    EXPECT_FALSE(pool->VertexSlot(0).inUse);
    d3d.ClearCalls();

    const std::vector<BYTE> bytes(512, 1);
    // Slot 1 is the first number not yet handed out, kMaxSlots is the first one past the table,
    // and failed.value is a numbered slot without a buffer.
    for (std::int32_t slot : {-1, -7, 1, 5000, GeometryBufferPool::kMaxSlots, failed.value}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(pool->LockVertexBuffer(slot), nullptr);
        EXPECT_EQ(pool->LockIndexBuffer(slot), nullptr);
        pool->UnlockVertexBuffer(slot);
        pool->UnlockIndexBuffer(slot);
        pool->FillVertexBuffer(slot, bytes.data(), 512);
        pool->FillIndexBuffer(slot, bytes.data(), 512);
        pool->BindVertices(0, slot);
        pool->BindIndices(slot);
        pool->WriteScreenQuad(slot, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 1, 1);
    }
    EXPECT_THAT(d3d.Calls(), IsEmpty());
}

TEST_F(PoolTest, AFailedLockReturnsNull) {
    SlotHandle slot;
    pool->CreateVertexBuffer(slot, kLitFvf, 3);
    // Covers both attempts that follow, the direct lock and the one inside FillVertexBuffer.
    d3d.FailCall("Lock", D3DERR_INVALIDCALL, 0, 2);
    EXPECT_EQ(pool->LockVertexBuffer(slot.value), nullptr);
    const std::vector<BYTE> bytes(108, 7);
    pool->FillVertexBuffer(slot.value, bytes.data(), 108);
    // The buffer still holds its initial zero rather than 7, and no Unlock may follow a Lock that
    // failed.
    EXPECT_EQ(VertexBuffer(slot.value)->Bytes()[0], 0);
    EXPECT_THAT(d3d.CallsOf("Unlock"), IsEmpty());
}

TEST_F(PoolTest, ASizeBeyondThirtyTwoBitsCreatesNothing) {
    SlotHandle slot;
    // 0x10000000 * 56 is 0x380000000, which cut to 32 bits would be 0x80000000, a plausible but
    // far too small size. The product has to be checked before it is narrowed.
    pool->CreateVertexBuffer(slot, kModelFvf, 0x10000000);
    EXPECT_EQ(slot.value, 0);
    EXPECT_FALSE(pool->VertexSlot(0).inUse);
    // Two bytes per index make 0x100000000, which would wrap to 0. As with a failed creation, the
    // slot is numbered but not in use.
    const SlotHandle indices = pool->CreateIndexBuffer(0x80000000u);
    EXPECT_EQ(indices.value, 0);
    EXPECT_FALSE(pool->IndexSlot(0).inUse);
    EXPECT_THAT(d3d.Calls(), IsEmpty());
}

// An empty buffer counts as a real one: its slot is in use, and a null from the lock keeps its
// single meaning of failure.
TEST_F(PoolTest, ZeroLengthBuffersLockToAUsablePointer) {
    SlotHandle slot;
    pool->CreateVertexBuffer(slot, kLitFvf, 0);
    EXPECT_TRUE(pool->VertexSlot(slot.value).inUse);
    EXPECT_NE(pool->LockVertexBuffer(slot.value), nullptr);
    pool->UnlockVertexBuffer(slot.value);
}

TEST_F(PoolTest, ScreenQuadPositionsAreFractionsOfTheViewport) {
    struct Case {
        float x, y, w, h;
        float left, top, right, bottom;
    };
    // In the second case left is 0.25 * 800 = 200 and top is 0.5 * 600 = 300. Right is (0.25 +
    // 0.5) * 800 = 600 and bottom is (0.5 + 0.25) * 600 = 450.
    const Case cases[] = {{0, 0, 1, 1, 0, 0, 800, 600}, {0.25f, 0.5f, 0.5f, 0.25f, 200, 300, 600, 450}};
    const SlotHandle quad = MakeQuad();
    for (const Case& c : cases) {
        pool->WriteScreenQuad(quad.value, c.x, c.y, c.w, c.h, 0x80FF2010, 0.1f, 0.2f, 0.9f, 0.8f);
        const std::vector<ScreenVertex> v = QuadVertices(quad.value);
        // Triangle strip order: bottom left, top left, bottom right, top right.
        const float expected[4][4] = {{c.left, c.bottom, 0.1f, 0.8f},
                                      {c.left, c.top, 0.1f, 0.2f},
                                      {c.right, c.bottom, 0.9f, 0.8f},
                                      {c.right, c.top, 0.9f, 0.2f}};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
            EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
            EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
            EXPECT_FLOAT_EQ(v[i].v, expected[i][3]);
            EXPECT_EQ(v[i].diffuse, 0x80FF2010u);
            // The quad writer leaves z and rhw alone, so the values stored by MakeQuad must
            // survive both writes.
            EXPECT_FLOAT_EQ(v[i].z, 0.99f);
            EXPECT_FLOAT_EQ(v[i].rhw, 0.5f);
        }
    }
}

TEST_F(PoolTest, ScreenQuadsKeepTheViewportReadAtAttach) {
    const SlotHandle quad = MakeQuad();
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    // Direct3D 8 sets the viewport to the full size of a new render target, here 256 x 256. The
    // pool must go on using the 800 x 600 it read when attached.
    ASSERT_EQ(device->SetRenderTarget(surface, nullptr), D3D_OK);

    pool->WriteScreenQuad(quad.value, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 1, 1);
    EXPECT_FLOAT_EQ(QuadVertices(quad.value)[3].x, 800);
    EXPECT_FLOAT_EQ(QuadVertices(quad.value)[0].y, 600);
    // The test owns one reference to the surface and one to the texture, and gives back both.
    surface->Release();
    target->Release();
}

TEST_F(PoolTest, AScreenQuadIsNotWrittenIntoABufferOfFewerThanFourVertices) {
    SlotHandle small;
    // Three vertices take 84 bytes and a quad needs 4 * 28 = 112. The size is checked before
    // locking, so not even a Lock is recorded.
    pool->CreateVertexBuffer(small, kScreenFvf, 3);
    d3d.ClearCalls();
    pool->WriteScreenQuad(small.value, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 1, 1);
    EXPECT_THAT(d3d.Calls(), IsEmpty());
}

} // namespace
