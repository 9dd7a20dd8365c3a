/*
 * Checks how times and frame rates become glyphs in numbered cells, and how LandscapeApp turns
 * those cells into draws. The text tests call ClockGlyphs and FpsGlyphs directly and turn the
 * result back into a string. The device tests run the app on a recording device, then read quad
 * corners, colours and blend factors out of the recorded calls. ShowLoadingScreen has to run
 * before RenderOverlay, because it makes the quad that the glyphs are drawn with. Tests that count
 * overlay draws after it clear the recorded calls in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "platform/d3d8/RecordingDevice.h"
#include "shell/LandscapeApp.h"
#include "shell/Overlay.h"

namespace {

// Writes each glyph's character into the cell it was placed in, so gaps show as blanks. Glyph
// numbers index `names`: 0 to 9 are the digits, 10 the colon, 11 the dot, then A, M and P. Leading
// blanks stay and trailing ones are cut; with no glyphs the search gives npos, npos + 1 is 0, and
// the result is empty.
std::string Glyphs(const PlacedGlyph* placed, int count) {
    const char* names = "0123456789:.AMP";
    std::string text(10, ' ');
    for (int i = 0; i < count; ++i) {
        if (placed[i].position >= static_cast<int>(text.size())) text.resize(placed[i].position + 1, ' ');
        text[placed[i].position] = names[placed[i].glyph];
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A corner, in pixels, of the quad a draw took from stream 0.
struct Corner {
    float x, y;
};

// Takes the smallest x and y of the four vertices, so the result does not depend on the order in
// which the quad lists its corners.
Corner TopLeft(const RecordedCall& draw) {
    const auto* v = reinterpret_cast<const ScreenVertex*>(draw.data.data());
    Corner c{v[0].x, v[0].y};
    for (int i = 1; i < 4; ++i) {
        c.x = std::min(c.x, v[i].x);
        c.y = std::min(c.y, v[i].y);
    }
    return c;
}

Corner BottomRight(const RecordedCall& draw) {
    const auto* v = reinterpret_cast<const ScreenVertex*>(draw.data.data());
    Corner c{v[0].x, v[0].y};
    for (int i = 1; i < 4; ++i) {
        c.x = std::max(c.x, v[i].x);
        c.y = std::max(c.y, v[i].y);
    }
    return c;
}

// The colour of the quad's vertices, or 0 when they differ.
std::uint32_t ColourOf(const RecordedCall& draw) {
    // Zero can stand for "differ" because the colours expected of the overlay have alpha 0xFF and
    // so are never zero.
    const auto* v = reinterpret_cast<const ScreenVertex*>(draw.data.data());
    for (int i = 1; i < 4; ++i)
        if (v[i].diffuse != v[0].diffuse) return 0;
    return v[0].diffuse;
}

// A draw with the source and destination blend factors in force when it was made.
struct BlendedDraw {
    RecordedCall draw;
    DWORD source, destination;
};

// Replays the calls in order, remembering the latest value of each factor, and copies both into
// every draw it meets. Reading the device state afterwards would show the last pass only.
std::vector<BlendedDraw> BlendedDraws(const std::vector<RecordedCall>& calls) {
    std::vector<BlendedDraw> draws;
    // Zero is no D3DBLEND value, so a draw made before a factor was set in these calls cannot
    // match an expected one.
    DWORD source = 0, destination = 0;
    for (const RecordedCall& call : calls) {
        // Recorded arguments are doubles, hence the casts; argument 0 is the state and argument 1
        // its new value.
        if (call.method == "SetRenderState" && call.args.at(0) == static_cast<double>(D3DRS_SRCBLEND))
            source = static_cast<DWORD>(call.args.at(1));
        if (call.method == "SetRenderState" && call.args.at(0) == static_cast<double>(D3DRS_DESTBLEND))
            destination = static_cast<DWORD>(call.args.at(1));
        if (call.method == "DrawPrimitive") draws.push_back({call, source, destination});
    }
    return draws;
}

// Reads what the device holds now, which shows the state the overlay leaves behind for later
// drawing.
DWORD State(RecordingDevice* device, D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    device->GetRenderState(state, &value);
    return value;
}

} // namespace

TEST(OverlayText, ClockGlyphsForATableOfTimes) {
    struct Case {
        const char* time;
        bool full;
        const char* shown; // glyph per cell, blank for an empty cell
    };
    // On the 12-hour clock hour 0 shows as 12 AM, 12 stays 12 PM and 23 becomes 11 PM. An hour
    // below ten leaves cell 0 empty, so the colons keep their cells. The 24-hour clock keeps the
    // leading zero and has no letters.
    const Case cases[] = {
        {"00:05:09", false, "12:05:09AM"}, {"09:30:00", false, " 9:30:00AM"},
        {"12:00:00", false, "12:00:00PM"}, {"23:59:59", false, "11:59:59PM"},
        {"13:00:00", false, " 1:00:00PM"}, {"11:59:59", false, "11:59:59AM"},
        {"10:00:00", false, "10:00:00AM"}, {"07:08:09", true, "07:08:09"},
        {"00:00:00", true, "00:00:00"},    {"23:59:59", true, "23:59:59"},
    };
    for (const Case& c : cases) {
        // Eight cells for the time and two for the letters make ten.
        PlacedGlyph placed[10];
        const int n = ClockGlyphs(c.time, c.full, placed);
        EXPECT_EQ(Glyphs(placed, n), c.shown) << c.time;
        // An empty cell must produce no glyph at all: " 9:30:00AM" fills ten cells but returns 9.
        EXPECT_EQ(n, static_cast<int>(std::count_if(c.shown, c.shown + std::string(c.shown).size(),
                                                    [](char ch) { return ch != ' '; })))
            << c.time;
    }
}

TEST(OverlayText, FpsGlyphs) {
    PlacedGlyph placed[12];
    EXPECT_EQ(Glyphs(placed, FpsGlyphs(0, placed)), "0");
    EXPECT_EQ(FpsGlyphs(125, placed), 3);
    EXPECT_EQ(Glyphs(placed, 3), "125");
    // The minus sign comes before "0" in ASCII.
    EXPECT_EQ(Glyphs(placed, FpsGlyphs(-7, placed)), ".7"); // a character below "0" is a dot
}

// Gives each test a recording 640 by 480 device and an app with default settings. The buffer pool
// and the texture manager live outside the fixture, so they are attached to the new device each
// time, and TearDown releases the textures while d3d still exists.
class OverlayDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = d3d.CreateTestDevice(640, 480);
        BufferPool.AttachDevice(device, nullptr);
        Textures.AttachDevice(&d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
        app.SetDefaults();
    }
    void TearDown() override { Textures.ReleaseAll(); }

    std::vector<RecordedCall> Draws() const { return d3d.CallsOf("DrawPrimitive"); }

    RecordingDirect3D d3d;
    RecordingDevice* device = nullptr;
    LandscapeApp app;
};

TEST_F(OverlayDeviceTest, LoadingScreenShowsThePictureOnBothBuffers) {
    // The process number in the name keeps test programs running side by side from sharing a log.
    const std::filesystem::path logPath =
        std::filesystem::temp_directory_path() / ("fernmoor-loading-" + std::to_string(getpid()) + ".txt");
    app.log.Open(logPath.c_str());
    const int parity = app.frameParity;
    EXPECT_EQ(app.ShowLoadingScreen(device), 0);
    app.log.Close();
    std::ifstream logFile(logPath);
    const std::string log{std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()};
    std::filesystem::remove(logPath);
    EXPECT_EQ(log, "Log started\n\nLoad Loading Texture complete.\nDraw Loading Screen complete.\n"
                   "Unload Loading Data complete.\n\n\nLog finished\n");
    ASSERT_TRUE(app.overlayQuad.IsValid());
    EXPECT_EQ(d3d.CallsOf("Present").size(), 2u);
    // The two presents, one for each buffer, have to bring the parity back to its starting value.
    EXPECT_EQ(app.frameParity, parity);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    for (const RecordedCall& draw : draws) {
        const Corner c = TopLeft(draw);
        EXPECT_FLOAT_EQ(c.x, 0.0f);
        EXPECT_FLOAT_EQ(c.y, 0.0f);
    }
    // The picture was decoded into a texture, bound for the draws and released after.
    ASSERT_FALSE(d3d.CallsOf("CreateTexture").empty());
    bool textured = false;
    // rfind from position 0 tests for a prefix; the text "texture#" tells a bound texture from a
    // call that unbinds the stage.
    for (const std::string& call : d3d.CallTexts())
        textured |= call.rfind("SetTexture(0, texture#", 0) == 0;
    EXPECT_TRUE(textured);
    EXPECT_EQ(State(device, D3DRS_ZENABLE), 1u);
}

TEST_F(OverlayDeviceTest, LoadingScreenWithoutAPictureDrawsWhite) {
    // Two CreateTexture calls fail. The screen must still be drawn on both buffers, with no
    // texture bound.
    d3d.FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 0, 2);
    app.ShowLoadingScreen(device);
    EXPECT_EQ(Draws().size(), 2u);
    for (const std::string& call : d3d.CallTexts())
        EXPECT_EQ(call.rfind("SetTexture(0, texture#", 0), std::string::npos);
}

TEST_F(OverlayDeviceTest, DigitGlyphsLoadFromTheArchive) {
    app.LoadDigitTextures(device);
    for (int i = 0; i < DigitGlyph::Count; ++i) {
        // The texture index has to be zero or more for every glyph; the file name in the message
        // tells which one failed.
        EXPECT_GE(app.glyphs[i].index, 0) << DigitGlyphFiles[i];
        EXPECT_STREQ(app.glyphs[i].folder, "Digits\\");
    }
}

// Each glyph is a shadow pass (white, 1.07 times the glyph from the same corner, darkening
// with ZERO / INVSRCCOLOR) and then a colour pass (the glyph's size in the overlay colour,
// added with SRCALPHA / ONE).
TEST_F(OverlayDeviceTest, ClockAndFpsGlyphsSitWhereTheLayoutPutsThem) {
    app.ShowLoadingScreen(device);
    app.LoadDigitTextures(device);
    app.settings.ShowTime = 1;
    app.settings.DigClock_24H = 1;
    app.settings.ShowFPS = 1;
    app.fpsValue = 125;
    app.overlayColour[0] = 0x20;
    app.overlayColour[1] = 0x80;
    app.overlayColour[2] = 0xC0;
    // Drops the loading screen's own two draws, which would otherwise spoil the count and the
    // pairing below.
    d3d.ClearCalls();
    app.RenderOverlay(device);
    const std::vector<BlendedDraw> draws = BlendedDraws(d3d.Calls());
    // Two passes for each of eight clock cells and three digits of 125 make 22 draws.
    ASSERT_EQ(draws.size(), 2u * (8 + 3));
    const float* layout = app.overlayLayout;
    struct Pass {
        float scale;
        std::uint32_t colour;
        DWORD source, destination;
    };
    const Pass passes[2] = {{1.07f, 0xFFFFFFFFu, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
                            {1.0f, 0xFF2080C0u, D3DBLEND_SRCALPHA, D3DBLEND_ONE}};
    // Draws come in pairs, the clock's glyphs first. For i = 9 the pair is draws 18 and 19, and
    // the cell is 9 - 8 = 1, the counter's second digit.
    for (std::size_t i = 0; i < draws.size() / 2; ++i) {
        const bool clock = i < 8;
        const int cell = clock ? static_cast<int>(i) : static_cast<int>(i) - 8;
        // The layout is in fractions of the screen: [0] glyph height, [1] width, [2] spacing, [3]
        // and [4] the clock's corner, [5] and [6] the counter's. Multiplying by 640 and 480 below
        // gives pixels.
        const float x = (clock ? layout[3] : layout[5]) + cell * layout[1] * layout[2];
        const float y = clock ? layout[4] : layout[6];
        for (int p = 0; p < 2; ++p) {
            const BlendedDraw& d = draws[2 * i + p];
            const Pass& pass = passes[p];
            const Corner top = TopLeft(d.draw);
            const Corner bottom = BottomRight(d.draw);
            EXPECT_NEAR(top.x, x * 640, 0.01) << i << " pass " << p;
            EXPECT_NEAR(top.y, y * 480, 0.01) << i << " pass " << p;
            // Both passes share the top left corner, so the larger shadow shows past the glyph on
            // the right and at the bottom.
            EXPECT_NEAR(bottom.x, (x + layout[1] * pass.scale) * 640, 0.01) << i << " pass " << p;
            EXPECT_NEAR(bottom.y, (y + layout[0] * pass.scale) * 480, 0.01) << i << " pass " << p;
            EXPECT_EQ(ColourOf(d.draw), pass.colour) << i << " pass " << p;
            EXPECT_EQ(d.source, pass.source) << i << " pass " << p;
            EXPECT_EQ(d.destination, pass.destination) << i << " pass " << p;
        }
    }
    EXPECT_EQ(State(device, D3DRS_ZENABLE), 1u);
    EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 0u);
    // The factors of the last colour pass stay set; it is the disabled blending that keeps them
    // from acting on later draws.
    EXPECT_EQ(State(device, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(State(device, D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
}

TEST_F(OverlayDeviceTest, TwelveHourClockStartsTwoCellsLeft) {
    app.ShowLoadingScreen(device);
    app.settings.ShowTime = 1;
    app.settings.DigClock_24H = 0;
    app.settings.ShowFPS = 0;
    d3d.ClearCalls();
    app.RenderOverlay(device);
    const auto draws = Draws();
    // Nine glyphs for a one-digit hour and ten for a two-digit one, two draws each, so the count
    // is a lower bound.
    ASSERT_GE(draws.size(), 2u * 9);
    const float cellWidth = app.overlayLayout[1] * app.overlayLayout[2] * 640;
    const float base = app.overlayLayout[3] * 640 - 2 * cellWidth;
    // The last glyph, the M, ends in the cell where the 24-hour clock's last digit stands.
    EXPECT_NEAR(TopLeft(draws.back()).x, base + 9 * cellWidth, 0.01);
}

// With both displays off the render states must still end as they do after a full overlay.
TEST_F(OverlayDeviceTest, NothingShownLeavesDepthOnAndBlendingOff) {
    app.ShowLoadingScreen(device);
    app.settings.ShowTime = 0;
    app.settings.ShowFPS = 0;
    d3d.ClearCalls();
    app.RenderOverlay(device);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(State(device, D3DRS_ZENABLE), 1u);
    EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(OverlayDeviceTest, WithoutTheQuadNothingIsDrawn) {
    app.settings.ShowFPS = 1;
    app.RenderOverlay(device); // no loading screen ran, so there is no overlay quad
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(State(device, D3DRS_ZENABLE), 1u);
    EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 0u);
}
