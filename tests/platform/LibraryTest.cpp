#include <gtest/gtest.h>

#include "platform/win32/Library.h"

namespace {

const char* const kTestLibrary = FM_TEST_LIBRARY;

TEST(Library, LoadsResolvesCallsAndFrees) {
    HMODULE module = LoadLibraryA(kTestLibrary);
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "FmTestLibraryAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST(Library, WindowsComponentsAndMissingFilesFailToLoad) {
    for (const char* name : {"PASSWORD.CPL", "MPR.DLL", "/nonexistent/libnothing.so", ""})
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "FmTestLibraryAnswer"), nullptr);
    EXPECT_EQ(FreeLibrary(nullptr), FALSE);
}

} // namespace
