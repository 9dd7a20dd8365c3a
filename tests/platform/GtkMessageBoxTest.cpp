/*
 * Checks that the message box, with neither an X11 nor a Wayland display set, prints its title and
 * text to stderr and returns IDOK.
 */
#include "platform/win32/GtkMessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(GtkMessageBox, WithoutADisplayTheTextGoesToTheErrorStream) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GtkMessageBoxHost(nullptr, "Could not find any compatible Direct3D\ndevices.", "Error!",
                                MB_ICONERROR),
              IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error!: Could not find any compatible Direct3D\ndevices.\n");
}

} // namespace
