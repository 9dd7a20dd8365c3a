// The shader tests' fixture: the OpenGL device drawing one vertex at a time as a point,
// read back as where it landed, its colour and the texel its coordinates sampled, next to
// the processor's evaluation of the same tokens.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/landscape/ShaderCpu.h"
#include "tests/platform/d3d8/GlTestDevice.h"

// What the device made of one vertex: the pixel it lit, and that pixel's colour.
struct LitPixel {
    int x = -1, y = -1;
    D3DCOLOR colour = 0;
};

// Row-major transposed into the four constant registers a dp4 per row reads.
inline void TransposedInto(const D3DMATRIX& m, Vec4* registers) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            registers[r][c] = m.m[c][r];
}

// A view of +-radius units around (x, y) over the whole viewport, at depth 0.5.
inline D3DMATRIX WindowAround(float x, float y, float radius) {
    D3DMATRIX m = {};
    m._11 = m._22 = 1 / radius;
    m._41 = -x / radius;
    m._42 = -y / radius;
    m._43 = 0.5f;
    m._44 = 1;
    return m;
}

class ShaderOnDevice : public GlDeviceTest {
protected:
    static constexpr UINT kTexels = 256;

    void SetUp() override {
        GlDeviceTest::SetUp();
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        std::vector<D3DCOLOR> texels(kTexels * kTexels);
        for (UINT y = 0; y < kTexels; ++y)
            for (UINT x = 0; x < kTexels; ++x)
                texels[y * kTexels + x] = D3DCOLOR_ARGB(0xFF, x, y, 0x80);
        coordinates = Texture(kTexels, kTexels, D3DFMT_A8R8G8B8, texels.data(),
                              static_cast<UINT>(texels.size() * sizeof(D3DCOLOR)));
    }
    void TearDown() override {
        if (coordinates != nullptr) coordinates->Release();
        GlDeviceTest::TearDown();
    }

    // Draws the vertex as one point through the shader, shading it with its colour, or
    // with the texel of the coordinate texture at its texture coordinates.
    template <class Vertex> LitPixel DrawPoint(DWORD shader, const Vertex& vertex, bool sampleTexture) {
        device->SetTexture(0, sampleTexture ? coordinates : nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, sampleTexture ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(Draw(shader, D3DPT_POINTLIST, 1, std::vector<Vertex>{vertex}), D3D_OK);
        LitPixel lit;
        const std::vector<D3DCOLOR> pixels = Pixels();
        int found = 0;
        for (UINT i = 0; i < pixels.size(); ++i)
            if ((pixels[i] & 0xFFFFFF) != 0) {
                lit = {static_cast<int>(i % kSize), static_cast<int>(i / kSize), pixels[i] & 0xFFFFFF};
                ++found;
            }
        EXPECT_EQ(found, 1) << "pixels lit by one point";
        return lit;
    }

    // Compares the device's point with the processor's outputs: the pixel within one of
    // where the clip position falls, the colour within 2 of 255, the texel within one.
    template <class Vertex> void ExpectSameOutputs(DWORD shader, const Vertex& vertex, const ShaderOutputs& cpu) {
        const Vec4& p = cpu.position;
        const float x = (p[0] / p[3] + 1) / 2 * kSize, y = (1 - p[1] / p[3]) / 2 * kSize;
        const LitPixel shaded = DrawPoint(shader, vertex, false);
        EXPECT_LE(std::fabs(shaded.x - x), 1.0f) << "x " << x;
        EXPECT_LE(std::fabs(shaded.y - y), 1.0f) << "y " << y;
        const D3DCOLOR colour = D3DCOLOR_XRGB(Channel(cpu.colour[0]), Channel(cpu.colour[1]), Channel(cpu.colour[2]));
        EXPECT_TRUE(ColourNear(shaded.colour, colour, 2));
        const LitPixel sampled = DrawPoint(shader, vertex, true);
        EXPECT_EQ(sampled.x, shaded.x);
        EXPECT_EQ(sampled.y, shaded.y);
        EXPECT_LE(CyclicDistance((sampled.colour >> 16) & 0xFF, Texel(cpu.texture[0])), 1) << "u " << cpu.texture[0];
        EXPECT_LE(CyclicDistance((sampled.colour >> 8) & 0xFF, Texel(cpu.texture[1])), 1) << "v " << cpu.texture[1];
    }

    void SetConstants(const Vec4* constants, int count) {
        device->SetVertexShaderConstant(0, constants, static_cast<DWORD>(count));
    }

    static DWORD Channel(float value) { return static_cast<DWORD>(value * 255 + 0.5f); }
    static int Texel(float coordinate) {
        return static_cast<int>(std::floor((coordinate - std::floor(coordinate)) * kTexels)) % kTexels;
    }
    static int CyclicDistance(int a, int b) {
        const int d = std::abs(a - b);
        return std::min<int>(d, kTexels - d);
    }

    IDirect3DTexture8* coordinates = nullptr;
};
