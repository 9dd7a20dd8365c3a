/*
 * Checks who paints the saver window. In preview mode creating the windows loads a bitmap, and the
 * first WM_PAINT draws it; in a windowed test no bitmap is loaded and the message goes on to the
 * default handler. The tests pump messages by hand and read the result from the in-memory window
 * system.
 */
#include "ShellFixture.h"

namespace {

using PreviewPaintTest = ShellTest;

TEST_F(PreviewPaintTest, DrawsBitmap432AtItsOwnSizeFromTheCorner) {
    windows.foreignWindows.push_back({0x3c00012, "Desk", "Display", 152, 112, true});
    RecordingApp app;
    app.mode = SaverMode::Preview;
    // Names the foreign window registered above by the same handle, so the preview has a parent to
    // be created in.
    app.parentWindow = Foreign(0x3c00012);
    ASSERT_EQ(app.CreateSaverWindows(), S_OK);
    ASSERT_NE(app.previewBitmap, nullptr);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.message, WM_PAINT);
    DispatchMessageA(&msg);
    ASSERT_EQ(windows.images.size(), 1u);
    const MemoryWindowSystem::Image& image = windows.images[0];
    EXPECT_EQ(image.window, app.mainWindow);
    EXPECT_EQ(image.x, 0);
    EXPECT_EQ(image.y, 0);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // Three pixels to a row: red, green, blue, then white, black, grey.
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                                        0xFF000000, 0xFF808080}));
    // An area left invalid would bring another WM_PAINT.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the paint validated the window";
}

TEST_F(PreviewPaintTest, OtherModesLoadNoBitmapAndLeavePaintingToTheDefault) {
    RecordingApp app;
    app.mode = SaverMode::WindowedTest;
    ASSERT_EQ(app.CreateSaverWindows(), S_OK);
    EXPECT_EQ(app.previewBitmap, nullptr);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_TRUE(windows.images.empty());
    // The default handler must see the message exactly once.
    EXPECT_EQ(std::count(app.defaulted.begin(), app.defaulted.end(), WM_PAINT), 1);
}

} // namespace
