/*
 * Checks that the vertex constructors keep their arguments apart, by giving nearly every field a
 * different value so that a swap would show, and that default-constructed records come out empty.
 */
#include <gtest/gtest.h>

#include "core/Records.h"

TEST(Records, LitVertexConstructorPlacesEachArgumentInItsField) {
    const LitVertex v(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, 5, 6), 0.25f, 0.75f, 0x11223344u);
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.y, 2);
    EXPECT_EQ(v.z, 3);
    EXPECT_EQ(v.nx, 4);
    EXPECT_EQ(v.ny, 5);
    EXPECT_EQ(v.nz, 6);
    EXPECT_EQ(v.u, 0.25f);
    EXPECT_EQ(v.v, 0.75f);
    EXPECT_EQ(v.diffuse, 0x11223344u);
}

TEST(Records, ScreenVertexConstructorPlacesEachArgumentInItsField) {
    const ScreenVertex v(D3DXVECTOR3(10, 20, 0.99f), 0.5f, 0.125f, 0.875f, 0xFFFFFFFFu);
    EXPECT_EQ(v.x, 10);
    EXPECT_EQ(v.y, 20);
    EXPECT_EQ(v.z, 0.99f);
    EXPECT_EQ(v.rhw, 0.5f);
    EXPECT_EQ(v.u, 0.125f);
    EXPECT_EQ(v.v, 0.875f);
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
}

// Empty is -1 for an index or slot value, because 0 is a real one: the texture manager gives it to
// its first entry.
TEST(Records, HandlesStartEmpty) {
    const TextureRecord texture;
    EXPECT_EQ(texture.index, -1);
    EXPECT_EQ(texture.name[0], '\0');
    EXPECT_EQ(texture.folder[0], '\0');
    EXPECT_EQ(SlotHandle().value, -1);
    EXPECT_FALSE(SlotHandle().IsValid());
    const MemoryFile file;
    EXPECT_EQ(file.data, nullptr);
    EXPECT_EQ(file.size, 0u);
    EXPECT_EQ(file.offset, 0u);
}
