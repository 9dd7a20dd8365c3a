/*
 * Checks loading shared libraries through Win32-style calls, from a path and from an image in
 * memory. The path of the test library comes from the FM_TEST_LIBRARY macro. A module is loaded,
 * its function looked up and called, and only then freed, because the function pointer is no good
 * after that.
 */
#include <gtest/gtest.h>

#include "platform/win32/Library.h"

#include <fstream>
#include <iterator>
#include <string>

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

// A library image in memory loads without a file anywhere; an image that is no library
// fails with the loader's reason.
TEST(Library, AnImageInMemoryLoadsWithoutAFile) {
    std::ifstream in(kTestLibrary, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(image.empty());
    HMODULE module = LoadLibraryFromMemory("fmtest", image.data(), static_cast<DWORD>(image.size()));
    ASSERT_NE(module, nullptr) << LastLoadError();
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "FmTestLibraryAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    std::ifstream maps("/proc/self/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    // Linux lists a mapped memfd under this name, so the match shows that the image came from a
    // memory file. The maps have to be read before FreeLibrary, which may remove the mapping.
    EXPECT_NE(mapped.find("/memfd:fmtest (deleted)"), std::string::npos);
    EXPECT_EQ(FreeLibrary(module), TRUE);

    const char notALibrary[] = "not a library";
    EXPECT_EQ(LoadLibraryFromMemory("fmtest", notALibrary, sizeof notALibrary), nullptr);
    EXPECT_STRNE(LastLoadError(), "");
}

TEST(Library, WindowsComponentsAndMissingFilesFailToLoad) {
    for (const char* name : {"PASSWORD.CPL", "MPR.DLL", "/nonexistent/libnothing.so", ""})
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    // dlopen answers a null name with the main program, but this call has to fail.
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "FmTestLibraryAnswer"), nullptr);
    EXPECT_EQ(FreeLibrary(nullptr), FALSE);
}

} // namespace
