/*
 * Checks the grass vertex shader against the wind worked out a second time in double precision.
 * The shader's text is assembled into tokens and run on a processor in software, whose position,
 * colour and texture outputs are compared with that calculation; the last test runs the same
 * tokens on a device and compares it with the processor. The constants come from
 * GrassField::Render itself, so field and shader have to agree on the registers. Only the matrix
 * in c4 to c7 is replaced.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/SceneFrame.h"
#include "landscape/GrassField.h"
#include "platform/d3d8/RecordingDevice.h"
#include "platform/d3d8/ShaderTokens.h"
#include "tests/landscape/ShaderFixture.h"

namespace {

// Position goes to register 0 and the texture coordinates to register 7, packed in the order of
// GrassVertex. The inputs in CpuFor have to use the same registers.
const DWORD kGrassDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(7, D3DVSDT_FLOAT2),
                                   D3DVSD_END()};

struct BladeVertex {
    GrassVertex vertex;
    float time;
};

// The wind's constants as GrassField::Render sets them for the clock.
std::vector<Vec4> GrassConstants(float time) {
    RecordingDirect3D d3d;
    RecordingDevice* recorder = d3d.CreateTestDevice(64, 64);
    // The clock is a global that Render reads, so it is set before the call, and it keeps this
    // value afterwards.
    ShaderClock = time;
    GrassField grass;
    // The field has no spots, cells or shader, so this relies on Render setting its constants even
    // when it has nothing to draw.
    grass.Render(recorder);
    std::vector<Vec4> constants(20);
    for (int r = 0; r < 20; ++r)
        std::copy(recorder->State().constants[r], recorder->State().constants[r] + 4, constants[r].begin());
    return constants;
}

// The sway and the brightness wave at a vertex, worked out from their description.
struct Wind {
    double sway[3] = {};
    double light = 0;
};

// Adds up four waves, one for each component of the constant registers. Their phase depends on x,
// y and time, but not on z.
Wind WindAt(const GrassVertex& g, double t, const std::vector<Vec4>& c) {
    Wind wind;
    for (int i = 0; i < 4; ++i) {
        const double phase = c[14][i] * g.x + c[15][i] * g.y + t * c[16][i];
        // The fraction of the phase becomes an angle from -pi to a little over pi: a phase of 2.25
        // gives (0.25 * 1.07 - 0.5) * 2 pi, about -1.46. The odd powers that follow approximate
        // its sine.
        const double a = ((phase - std::floor(phase)) * 1.07 - 0.5) * 6.2831855;
        const double s = a + c[8][0] * std::pow(a, 3) + c[8][1] * std::pow(a, 5) + c[8][2] * std::pow(a, 7) +
                         c[8][3] * std::pow(a, 9);
        for (int k = 0; k < 3; ++k)
            wind.sway[k] += s * c[11 + k][i];
        wind.light += s * c[18][i];
    }
    return wind;
}

ShaderCpu CpuFor(const BladeVertex& b, const D3DMATRIX& view) {
    ShaderCpu cpu;
    const std::vector<Vec4> constants = GrassConstants(b.time);
    std::copy(constants.begin(), constants.end(), cpu.constants);
    // This has to come after the copy, which also fills c4 to c7 with Render's own matrix.
    TransposedInto(view, cpu.constants + 4);
    cpu.inputs[0] = {b.vertex.x, b.vertex.y, b.vertex.z, 1};
    // A register loaded from two floats gets 0 and 1 for the rest, as Direct3D fills them.
    cpu.inputs[7] = {b.vertex.u, b.vertex.v, 0, 1};
    return cpu;
}

// Roots (v = 1) and tips (v = 0.01) of blades at a few places and times, in grass space.
const BladeVertex kBlades[] = {{{-30, 0, 0, 1, 1}, 0},           {{30, 67.5f, 0, 0.01f, 0.01f}, 0},
                               {{412, 40, -80, 1, 1}, 3.25f},    {{412, 107.5f, -80, 0.01f, 0.01f}, 3.25f},
                               {{-2100, 380, 900, 0.5f, 0.4f}, 47.9f}, {{5000, 420, -4000, 0.01f, 0.01f}, 1234.5f}};

TEST(GrassShader, SwaysTheTipsAndKeepsTheRootsStill) {
    const std::vector<DWORD> tokens = AssembleText(SourceFile("landscape/shaders/grass.vsh"));
    ASSERT_FALSE(tokens.empty());
    D3DMATRIX identity = {};
    // With an identity matrix the output position is the swayed vertex itself, in grass space.
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    for (const BladeVertex& b : kBlades) {
        SCOPED_TRACE(testing::Message() << b.vertex.x << ", " << b.vertex.y << " v " << b.vertex.v << " t " << b.time);
        ShaderCpu cpu = CpuFor(b, identity);
        ShaderOutputs out;
        ASSERT_TRUE(cpu.Run(tokens, &out)) << cpu.error;
        const std::vector<Vec4> constants = GrassConstants(b.time);
        const Wind wind = WindAt(b.vertex, b.time, constants);
        // The square keeps the lower blade stiff: the weight is 0 at the root, 0.36 at v = 0.4 and
        // 0.9801 at the tip.
        const double weight = (1 - b.vertex.v) * (1 - b.vertex.v);
        const float at[3] = {b.vertex.x, b.vertex.y, b.vertex.z};
        // The tolerance grows with the coordinate, since the shader works in floats: 0.002 near
        // the origin, 0.012 at 5000.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out.position[k], at[k] + weight * wind.sway[k], 2e-3 * (1 + std::fabs(at[k]) / 1000));
        if (b.vertex.v == 1) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(out.position[k], at[k]) << "the root never moves";
        }
        EXPECT_EQ(out.position[3], 1);
        EXPECT_NEAR(out.colour[0], 0.7 - 0.6 * wind.light, 1e-4);
        EXPECT_NEAR(out.colour[1], 0.7 - 0.2 * wind.light, 1e-4);
        EXPECT_NEAR(out.colour[2], 0.7 - 0.6 * wind.light, 1e-4);
        EXPECT_NEAR(out.colour[3], 0.7 - 0.2 * wind.light, 1e-4);
        EXPECT_EQ(out.texture[0], b.vertex.u);
        EXPECT_EQ(out.texture[1], b.vertex.v);
    }
}

TEST(GrassShader, TheWindMovesTheTipsOverTime) {
    const std::vector<DWORD> tokens = AssembleText(SourceFile("landscape/shaders/grass.vsh"));
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    double travel = 0;
    ShaderOutputs previous;
    for (int frame = 0; frame < 20; ++frame) {
        ShaderCpu cpu = CpuFor({{30, 67.5f, 0, 0.01f, 0.01f}, frame * 0.25f}, identity);
        ShaderOutputs out;
        ASSERT_TRUE(cpu.Run(tokens, &out));
        // The first frame has no earlier position to measure from. Summing the steps, rather than
        // comparing the ends, counts a tip that swings back to where it began.
        if (frame > 0) travel += std::hypot(out.position[0] - previous.position[0], out.position[2] - previous.position[2]);
        previous = out;
    }
    // Over five seconds a tip swings by several grass units (a few world units), never wildly.
    EXPECT_GT(travel, 4);
    EXPECT_LT(travel, 200);
}

TEST_F(ShaderOnDevice, TheGrassShaderRunsOnTheDeviceAsOnTheProcessor) {
    const std::vector<DWORD> tokens = AssembleText(SourceFile("landscape/shaders/grass.vsh"));
    ASSERT_FALSE(tokens.empty());
    DWORD shader = 0;
    ASSERT_EQ(device->CreateVertexShader(kGrassDeclaration, tokens.data(), &shader, 0), D3D_OK);
    for (const BladeVertex& b : kBlades) {
        SCOPED_TRACE(testing::Message() << b.vertex.x << ", " << b.vertex.y << " v " << b.vertex.v << " t " << b.time);
        // Sixteen grass units around the blade's place fill the view, so its sway shows.
        ShaderCpu cpu = CpuFor(b, WindowAround(b.vertex.x, b.vertex.y, 16));
        ShaderOutputs out;
        ASSERT_TRUE(cpu.Run(tokens, &out)) << cpu.error;
        // All twenty registers go to the device, including the window's matrix, so both runs start
        // from the same values.
        SetConstants(cpu.constants, 20);
        ExpectSameOutputs(shader, b.vertex, out);
    }
}

} // namespace
