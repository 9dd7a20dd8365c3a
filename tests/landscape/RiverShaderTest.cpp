/*
 * Checks the river's vertex shader twice: on a processor that runs its tokens, against formulas
 * worked out here, and then on the device, against that processor's results. Both tests assemble
 * the same source and feed it the vertices of kWater. CpuFor prepares registers and constants for
 * one vertex, and the second test passes those same constants to the device, so both sides work
 * from equal input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "landscape/River.h"
#include "platform/d3d8/RecordingDevice.h"
#include "platform/d3d8/ShaderTokens.h"
#include "tests/landscape/ShaderFixture.h"

namespace {

// The register numbers must agree with the inputs CpuFor fills: 0 position, 3 normal, 5 colour, 7
// texture.
const DWORD kRiverDeclaration[] = {D3DVSD_STREAM(0),
                                   D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                   D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                   D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                   D3DVSD_REG(7, D3DVSDT_FLOAT2),
                                   D3DVSD_END()};

struct WaterVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
    // Not part of the vertex stream; it reaches the shader as c1.x.
    float time;
};

// The wave constants as River::RenderStrips sets them, with the scene pass's c0 and c1.
std::vector<Vec4> RiverConstants(float time) {
    RecordingDirect3D d3d;
    RecordingDevice* recorder = d3d.CreateTestDevice(64, 64);
    River().RenderStrips(recorder);
    std::vector<Vec4> constants(24);
    // Only c20 to c23 come from the river, so a change to its waves is picked up here. CpuFor
    // writes the view into the registers from c4 on.
    for (int r = 20; r < 24; ++r)
        std::copy(recorder->State().constants[r], recorder->State().constants[r] + 4, constants[r].begin());
    constants[0] = {0, 0.5f, 1, 2};
    constants[1] = {time, 0, 0, 0};
    return constants;
}

// What the water does to a vertex, worked out from its description in double precision.
double CosineSeries(double angle) {
    const double pi = 3.1415927;
    // Wraps the angle into -pi to pi, where the short series holds. An angle of 5 is 1.296 turns;
    // the fraction 0.296 gives -1.283, which is 5 - 2 pi.
    const double turns = (angle + pi) / (2 * pi);
    const double a = (turns - std::floor(turns)) * 2 * pi - pi;
    return 1 - 0.5 * a * a + 0.041 * std::pow(a, 4) - 0.001388 * std::pow(a, 6);
}
double WaveHeight(const WaterVertex& w) {
    // The first wave travels towards growing u as time passes, the second against it.
    return 0.25 * CosineSeries(5 * (w.u - w.time + w.v)) + 0.25 * CosineSeries(2 * (w.u + w.time + w.v));
}

LitVertex ToLitVertex(const WaterVertex& w) {
    return LitVertex({w.x, w.y, w.z}, {0, 1, 0}, w.u, w.v, w.colour);
}

ShaderCpu CpuFor(const WaterVertex& w, const D3DMATRIX& view) {
    ShaderCpu cpu;
    const std::vector<Vec4> constants = RiverConstants(w.time);
    std::copy(constants.begin(), constants.end(), cpu.constants);
    TransposedInto(view, cpu.constants + 4);
    cpu.inputs[0] = {w.x, w.y, w.z, 1};
    cpu.inputs[3] = {0, 1, 0, 1};
    // Unpacks ARGB into red, green, blue, alpha: 0x80FFC040 becomes 1, 0.753, 0.251, 0.502.
    cpu.inputs[5] = {((w.colour >> 16) & 0xFF) / 255.0f, ((w.colour >> 8) & 0xFF) / 255.0f, (w.colour & 0xFF) / 255.0f,
                     (w.colour >> 24) / 255.0f};
    cpu.inputs[7] = {w.u, w.v, 0, 1};
    return cpu;
}

const WaterVertex kWater[] = {{0, 0, 0, 0xFF336699, 0.3f, 0.7f, 0},
                              {12.5f, 3, -7, 0x80FFC040, 2.6f, 0.2f, 1.75f},
                              {-40, 1, 90, 0xFFFFFFFF, 7.15f, 0.55f, 31.4f},
                              {3, -2, 1, 0xFF102030, 0.05f, 0.93f, 123.456f},
                              {250, 18, -600, 0xFFC9D6CF, 41.3f, 1, 7.5f}};

TEST(RiverShader, LiftsTheSurfaceInTwoWavesAndMovesTheTextureDownstream) {
    const std::vector<DWORD> tokens = AssembleText(SourceFile("landscape/shaders/River.vsh"));
    ASSERT_FALSE(tokens.empty());
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    for (const WaterVertex& w : kWater) {
        SCOPED_TRACE(testing::Message() << "u " << w.u << " v " << w.v << " t " << w.time);
        ShaderCpu cpu = CpuFor(w, identity);
        ShaderOutputs out;
        ASSERT_TRUE(cpu.Run(tokens, &out)) << cpu.error;
        EXPECT_NEAR(out.position[0], w.x, 1e-5);
        EXPECT_NEAR(out.position[1], w.y + WaveHeight(w), 2e-4);
        EXPECT_NEAR(out.position[2], w.z, 1e-5);
        EXPECT_EQ(out.position[3], 1);
        // The series falls to about -1.275 at pi instead of -1, so two waves of 0.25 can reach
        // 0.638 together.
        EXPECT_LE(std::fabs(WaveHeight(w)), 0.65);
        EXPECT_FLOAT_EQ(out.colour[0], cpu.inputs[5][0]);
        EXPECT_FLOAT_EQ(out.colour[3], cpu.inputs[5][3]);
        EXPECT_NEAR(out.texture[0], w.u - w.time, 1e-4);
        EXPECT_FLOAT_EQ(out.texture[1], w.v);
        EXPECT_EQ(out.texture[2], 0);
        EXPECT_EQ(out.texture[3], 1);
    }
}

TEST_F(ShaderOnDevice, TheRiverShaderRunsOnTheDeviceAsOnTheProcessor) {
    const std::vector<DWORD> tokens = AssembleText(SourceFile("landscape/shaders/River.vsh"));
    ASSERT_FALSE(tokens.empty());
    DWORD shader = 0;
    ASSERT_EQ(device->CreateVertexShader(kRiverDeclaration, tokens.data(), &shader, 0), D3D_OK);
    for (const WaterVertex& w : kWater) {
        SCOPED_TRACE(testing::Message() << "u " << w.u << " v " << w.v << " t " << w.time);
        // Two units around the vertex fill the view, so the wave's lift shows in pixels.
        ShaderCpu cpu = CpuFor(w, WindowAround(w.x, w.y, 2));
        ShaderOutputs out;
        ASSERT_TRUE(cpu.Run(tokens, &out)) << cpu.error;
        SetConstants(cpu.constants, 24);
        ExpectSameOutputs(shader, ToLitVertex(w), out);
    }
}

} // namespace
