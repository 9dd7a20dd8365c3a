/*
 * Checks the lookup of resources embedded in the program, by type and number. Bytes goes through
 * the Win32 steps in their order, find, load, lock and size, and the tests compare the content or
 * look for a null result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Resources.h"

namespace {

std::string Bytes(LPCSTR type, WORD id) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    // The marker keeps a resource that was not found apart from an empty one.
    if (!found) return "<missing>";
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // The size sets the length, because the data need not end in a null.
    return std::string(data, SizeofResource(module, found));
}

} // namespace

TEST(Resources, FindsEmbeddedFilesByTypeAndId) {
    EXPECT_EQ(Bytes("MEDIADATA", 452), "hello resource\n");
    EXPECT_EQ(Bytes("mediadata", 452), "hello resource\n"); // type names ignore case
    EXPECT_EQ(Bytes(RT_BITMAP, 432), std::string("BM\x01\x02\x03"));
    EXPECT_EQ(Bytes("Sound", 468), std::string("BM\x01\x02\x03"));
}

TEST(Resources, MissingTypeOrIdFindsNothing) {
    HMODULE module = GetModuleHandleA(nullptr);
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(453), "MEDIADATA"), nullptr);
    // 452 exists under MEDIADATA only, and 432 below is a bitmap: type and number have to match
    // together.
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(452), "SOUND"), nullptr);
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(432), RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(432), "BITMAP2"), nullptr);
    EXPECT_EQ(FindResourceA(module, "452", "MEDIADATA"), nullptr); // named ids are not used
    EXPECT_EQ(LoadResource(module, nullptr), nullptr);
    EXPECT_EQ(SizeofResource(module, nullptr), 0u);
}
