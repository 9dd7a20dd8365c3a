/*
 * Runs a TextureManager against a recording Direct3D 8 device and an in-memory window system, then
 * compares the device calls, table entries and warning boxes that a request leads to. The fixture
 * swaps in the fakes before a test and puts the former ones back afterwards, checking in between
 * that no texture or surface is left alive. A typical test calls Attach, which empties the call
 * log, queues failures with FailCall if it needs them, makes its request and reads the log. The
 * boxes land in file-scope state, since the message box host is a plain function.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/TextureManager.h"
#include "platform/d3d8/RecordingDevice.h"
#include "platform/win32/MemoryWindowSystem.h"
#include "platform/win32/MessageBox.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// The tests compare whole warning texts, so this has to match the manager's wording character for
// character, including the leading full stop and the spaces.
const std::string kTail = ". There why some objects will be white color.";

// Text and caption are copied into strings, so they can still be compared after the manager's own
// buffers are gone.
struct ShownBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Emptied in SetUp; a test that expects a certain number of boxes per case has to clear it again
// inside its loop.
std::vector<ShownBox> shownBoxes;
// Set to the fixture's window system from SetUp to TearDown. RecordBox follows it without a check,
// so a box may only be shown between the two.
MemoryWindowSystem* windowSystem = nullptr;

// Records the box; a real box shows the pointer while it is up.
int RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    shownBoxes.push_back({owner, text, caption, type});
    windowSystem->cursorVisible = true;
    return IDOK;
}

// An uncompressed 32-bit TGA of one colour, top row first.
std::vector<BYTE> MakeTga(int width, int height, std::uint32_t argb) {
    // The 18-byte header leaves the identifier length and colour map fields at zero, so the pixels
    // follow it directly. The default 16 by 16 image takes 18 + 256 * 4 = 1042 bytes.
    std::vector<BYTE> bytes(18, 0);
    bytes[2] = 2;
    // Sizes are stored low byte first: a width of 300 would become 44, then 1.
    bytes[12] = static_cast<BYTE>(width);
    bytes[13] = static_cast<BYTE>(width >> 8);
    bytes[14] = static_cast<BYTE>(height);
    bytes[15] = static_cast<BYTE>(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // 8 alpha bits, top-left origin
    // Shifting from 0 upwards writes blue, green, red, alpha, the order TGA uses: 0xFF20C040 is
    // stored as 40 C0 20 FF.
    for (int i = 0; i < width * height; ++i)
        for (int shift : {0, 8, 16, 24})
            bytes.push_back(static_cast<BYTE>(argb >> shift));
    return bytes;
}

// The integer arguments of a recorded call (pointers come out as their addresses).
std::vector<long long> ArgsOf(const RecordedCall& call) {
    return std::vector<long long>(call.args.begin(), call.args.end());
}

// Takes a long long so that a recorded argument can be passed without a cast.
bool IsDxt(long long format) {
    for (D3DFORMAT dxt : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
        if (format == dxt) return true;
    return false;
}

// A made-up handle that stands for no window. It is only compared, to show that the owner given to
// AttachDevice reaches the message box.
HWND FakeOwner() {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
}

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        windowSystem = &windows;
        // The former window system and message box host are kept, so that TearDown can restore
        // them for whatever test runs next in the same process.
        previousWindows = SetWindowSystem(&windows);
        previousHost = SetMessageBoxHost(RecordBox);
        shownBoxes.clear();
        device = d3d.CreateTestDevice(640, 480);
        // Counted after the device is made, so anything the device itself keeps alive belongs to
        // the baseline and only what a test adds stands out in TearDown.
        deviceObjects = d3d.LiveObjects();
    }

    void TearDown() override {
        // The release comes before the count, and the fakes are removed last, so a box shown
        // during the release would still be recorded.
        manager->ReleaseAll();
        // This covers references a test took itself too: whatever it obtained from GetSurface with
        // an added reference, bound to a stage or loaded through a second manager must be given
        // back before the test ends.
        EXPECT_EQ(d3d.LiveObjects(), deviceObjects) << "every texture and surface is released";
        SetMessageBoxHost(previousHost);
        SetWindowSystem(previousWindows);
        windowSystem = nullptr;
    }

    void Attach(std::vector<D3DFORMAT> textureFormats = {D3DFMT_A1R5G5B5, D3DFMT_DXT5}) {
        // The formats have to be in place before AttachDevice, because the manager asks for them
        // there and remembers the answers.
        d3d.adapters[0].textureFormats = std::move(textureFormats);
        manager->AttachDevice(&d3d, device, D3DFMT_X8R8G8B8, FakeOwner(), 0);
        // Drops the format and capability queries of the attach, so a test's log starts with its
        // own request.
        d3d.ClearCalls();
    }

    // Sends the current contents of image, so a test makes a load fail by replacing or clearing
    // that member first.
    TextureRecord Load(const char* name, bool reuse = false, const char* folder = "Texture\\") {
        return manager->LoadFromMemory(image.data(), static_cast<std::uint32_t>(image.size()), name, folder,
                                       reuse);
    }

    // Yields a reference rather than a copy, so calling it again after a release or reload shows
    // the entry's present state.
    const TextureEntry& EntryOf(const TextureRecord& record) const { return manager->Entry(record.index); }

    // A row follows the argument order of CreateTexture in Direct3D 8: width, height, levels,
    // usage, format, pool. Tests therefore find the format at index 4 and the pool at index 5.
    std::vector<std::vector<long long>> CreateTextureArgs() const {
        std::vector<std::vector<long long>> args;
        for (const RecordedCall& call : d3d.CallsOf("CreateTexture"))
            args.push_back(ArgsOf(call));
        return args;
    }

    // Returns the texts rather than the arguments, because the text shows a bound object by its
    // recorded name and an unbound stage as NULL.
    std::vector<std::string> SetTextureCalls() const {
        std::vector<std::string> texts;
        for (const RecordedCall& call : d3d.CallsOf("SetTexture"))
            texts.push_back(call.text);
        return texts;
    }

    MemoryWindowSystem windows;
    WindowSystem* previousWindows = nullptr;
    MessageBoxHost previousHost = nullptr;
    RecordingDirect3D d3d;
    RecordingDevice* device = nullptr;
    size_t deviceObjects = 0;
    // Declared after d3d and therefore destroyed before it, so the manager does not outlive the
    // objects it was attached to.
    std::unique_ptr<TextureManager> manager = std::make_unique<TextureManager>();
    // A side of 16 gives a full mip chain of five levels: 16, 8, 4, 2, 1.
    std::vector<BYTE> image = MakeTga(16, 16, 0xFF20C040);
};

// A1R5G5B5 is asked for first, and R5G6B5 takes its place without a query of its own. The
// compressed formats are then tried until one is supported: with DXT1 and DXT3 available the
// search ends at DXT1, after four queries in total, and DXT3 is not asked for.
TEST_F(TextureManagerTest, AttachProbesTheFallbackThenTheCompressedFormatsInOrder) {
    struct Case {
        std::vector<D3DFORMAT> supported;
        D3DFORMAT fallback;
        bool compressed;
        D3DFORMAT compressedFormat;
        std::vector<D3DFORMAT> probed;
    };
    // The full sequence, reached when only the last candidate, DXT3, is supported or when no
    // compressed format is.
    const std::vector<D3DFORMAT> all = {D3DFMT_A1R5G5B5, D3DFMT_DXT5, D3DFMT_DXT4,
                                        D3DFMT_DXT1,     D3DFMT_DXT2, D3DFMT_DXT3};
    const Case cases[] = {
        {{D3DFMT_A1R5G5B5, D3DFMT_DXT5, D3DFMT_DXT1},
         D3DFMT_A1R5G5B5,
         true,
         D3DFMT_DXT5,
         {D3DFMT_A1R5G5B5, D3DFMT_DXT5}},
        {{D3DFMT_DXT1, D3DFMT_DXT3},
         D3DFMT_R5G6B5,
         true,
         D3DFMT_DXT1,
         {D3DFMT_A1R5G5B5, D3DFMT_DXT5, D3DFMT_DXT4, D3DFMT_DXT1}},
        {{D3DFMT_A1R5G5B5, D3DFMT_DXT3}, D3DFMT_A1R5G5B5, true, D3DFMT_DXT3, all},
        {{D3DFMT_A1R5G5B5}, D3DFMT_A1R5G5B5, false, D3DFMT_UNKNOWN, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probed.size());
        // A fresh manager per case, so no format chosen in an earlier case can carry over.
        TextureManager probe;
        d3d.adapters[0].textureFormats = c.supported;
        d3d.ClearCalls();
        probe.AttachDevice(&d3d, device, D3DFMT_X8R8G8B8, FakeOwner(), 0);
        EXPECT_EQ(probe.FallbackFormat(), c.fallback);
        EXPECT_EQ(probe.CompressedSupported(), c.compressed);
        EXPECT_EQ(probe.CompressedFormat(), c.compressedFormat);
        std::vector<D3DFORMAT> probed;
        for (const RecordedCall& call : d3d.CallsOf("CheckDeviceFormat")) {
            const std::vector<long long> args = ArgsOf(call);
            // The first five arguments are adapter, device type, display format, usage and
            // resource type, which stay the same from query to query; the sixth is the format
            // being asked about.
            EXPECT_THAT(std::vector<long long>(args.begin(), args.begin() + 5),
                        ElementsAre(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE));
            probed.push_back(static_cast<D3DFORMAT>(args[5]));
        }
        EXPECT_EQ(probed, c.probed);
        EXPECT_THAT(d3d.CallsOf("GetDeviceCaps"), SizeIs(1));
    }
}

// Requests made without a device come back as index -1 and take no place in the table, unlike a
// load that fails on a device, which keeps its entry.
TEST_F(TextureManagerTest, WithoutADeviceNothingLoadsAndNothingBinds) {
    manager->AttachDevice(&d3d, nullptr, D3DFMT_X8R8G8B8, FakeOwner(), 0);
    EXPECT_EQ(Load("Shadow.jpg").index, -1);
    EXPECT_EQ(manager->CreateEmpty(256, 256, TextureKind::DepthStencil, false).index, -1);
    EXPECT_EQ(manager->LoadFromFile("a.tga", "", false).index, -1);
    manager->Bind(0, TextureRecord());
    EXPECT_EQ(manager->Count(), 0);
    // The log is not cleared after the attach here, so this also shows that attaching a null
    // device queries nothing.
    EXPECT_THAT(d3d.Calls(), IsEmpty());
}

TEST_F(TextureManagerTest, NamesEndingInAOrSKeepTheirOwnFormat) {
    Attach();
    struct Case {
        const char* name;
        bool compressed;
    };
    const Case cases[] = {{"Shadow.jpg", true}, {"grass5.tga", false}, {"SKY.TGA", false},
                          {"moss.bmp", true},   {"leaves", false},     {"LEAVES", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d.ClearCalls();
        const TextureRecord record = Load(c.name);
        EXPECT_TRUE(EntryOf(record).loaded);
        const auto created = CreateTextureArgs();
        ASSERT_THAT(created, SizeIs(1));
        // The image's size, its full mip chain, usage 0, the managed pool.
        EXPECT_THAT(std::vector<long long>(created[0].begin(), created[0].begin() + 4),
                    ElementsAre(16, 16, 5, 0));
        EXPECT_EQ(created[0][5], D3DPOOL_MANAGED);
        // For the names that keep their format only the absence of compression is checked, not
        // which uncompressed format was picked.
        if (c.compressed)
            EXPECT_EQ(created[0][4], D3DFMT_DXT5);
        else
            EXPECT_FALSE(IsDxt(created[0][4]));
    }
    EXPECT_THAT(shownBoxes, IsEmpty());
}

// The second try asks for a square of 256, or of the device's largest texture width if that is
// smaller: 2048 gives 256, while 128 gives 128. It also drops the compressed format for the
// fallback found at attach, which is R5G6B5 in the second case because A1R5G5B5 is not in the
// list.
TEST_F(TextureManagerTest, AFailedLoadIsRetriedAtTheReducedSizeInTheFallbackFormat) {
    struct Case {
        UINT maxTextureWidth;
        std::vector<D3DFORMAT> formats;
        long long size;
        D3DFORMAT fallback;
    };
    const Case cases[] = {{2048, {D3DFMT_A1R5G5B5, D3DFMT_DXT5}, 256, D3DFMT_A1R5G5B5},
                          {128, {D3DFMT_DXT1}, 128, D3DFMT_R5G6B5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxTextureWidth);
        // Set before Attach, since the manager reads the device capabilities while attaching.
        d3d.adapters[0].caps.MaxTextureWidth = c.maxTextureWidth;
        Attach(c.formats);
        // One queued failure hits the first CreateTexture only, so the retry goes through.
        d3d.FailCall("CreateTexture", E_OUTOFMEMORY);
        const TextureRecord record = Load("Shadow.jpg");
        EXPECT_TRUE(EntryOf(record).loaded);
        EXPECT_NE(EntryOf(record).texture, nullptr);
        const auto created = CreateTextureArgs();
        ASSERT_THAT(created, SizeIs(2));
        EXPECT_EQ(created[1][0], c.size);
        EXPECT_EQ(created[1][1], c.size);
        EXPECT_EQ(created[1][4], c.fallback);
        EXPECT_EQ(created[1][5], D3DPOOL_MANAGED);
    }
    // A load rescued by the retry counts as a success, so the user is told nothing.
    EXPECT_THAT(shownBoxes, IsEmpty());
}

// The result of the second try picks the message: running out of video memory first and failing
// with E_OUTOFMEMORY afterwards gives the plain "not loaded" text, and the reverse order gives the
// video memory text.
TEST_F(TextureManagerTest, ATextureThatFailsTwiceShowsOneWarningAndBindsNothing) {
    struct Case {
        HRESULT first, second;
        std::string text;
    };
    const Case cases[] = {
        {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY,
         "Not enought video memory to load Shadow.jpg" + kTail},
        {D3DERR_OUTOFVIDEOMEMORY, E_OUTOFMEMORY, "Texture Shadow.jpg not loaded" + kTail},
        {E_OUTOFMEMORY, D3DERR_OUTOFVIDEOMEMORY, "Not enought video memory to load Shadow.jpg" + kTail},
    };
    Attach();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        shownBoxes.clear();
        // The two failures are used up in the order they are queued, one by the first try and one
        // by the retry.
        d3d.FailCall("CreateTexture", c.first);
        d3d.FailCall("CreateTexture", c.second);
        const TextureRecord record = Load("Shadow.jpg");
        ASSERT_THAT(shownBoxes, SizeIs(1));
        EXPECT_EQ(shownBoxes[0].text, c.text);
        EXPECT_EQ(shownBoxes[0].caption, "Warning!");
        EXPECT_EQ(shownBoxes[0].type, MB_ICONWARNING);
        EXPECT_EQ(shownBoxes[0].owner, FakeOwner());
        // RecordBox sets the flag to true, so false here can only mean that the manager hid the
        // pointer after the box returned.
        EXPECT_FALSE(windows.cursorVisible) << "the cursor is hidden again after the box";

        // A failed load still takes a table entry and returns its index, so the record is valid
        // although it holds no texture.
        ASSERT_GE(record.index, 0);
        EXPECT_FALSE(EntryOf(record).loaded);
        EXPECT_EQ(EntryOf(record).texture, nullptr);
        d3d.ClearCalls();
        manager->Bind(1, record);
        // Binding an unloaded entry clears the stage instead of skipping the call, so the stage
        // does not go on drawing with whatever was bound before.
        EXPECT_THAT(SetTextureCalls(), ElementsAre("SetTexture(1, NULL)"));
    }
}

TEST_F(TextureManagerTest, BytesThatAreNoImageGiveTheNotLoadedWarning) {
    Attach();
    image = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const TextureRecord record = Load("junk.jpg");
    EXPECT_FALSE(EntryOf(record).loaded);
    ASSERT_THAT(shownBoxes, SizeIs(1));
    EXPECT_EQ(shownBoxes[0].text, "Texture junk.jpg not loaded" + kTail);
    // Decoding fails before a texture is asked for, on the first try and on the retry alike, so
    // the device is not involved.
    EXPECT_THAT(d3d.CallsOf("CreateTexture"), IsEmpty());
}

TEST_F(TextureManagerTest, ReuseReturnsTheFirstEntryOfTheSameNameAndFolder) {
    Attach();
    const TextureRecord first = Load("Digit0.tga");
    // Without reuse the table is not searched, and the same name and folder get a second entry of
    // their own.
    const TextureRecord second = Load("Digit0.tga");
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(second.index, 1);

    d3d.ClearCalls();
    EXPECT_EQ(Load("Digit0.tga", true).index, 0);
    // A match is returned before the image is decoded, so the bytes passed along with a reused
    // name do not matter.
    EXPECT_THAT(d3d.Calls(), IsEmpty());
    EXPECT_EQ(Load("digit0.tga", true).index, 2) << "names compare with case";
    EXPECT_EQ(Load("Digit0.tga", true, "Digits\\").index, 3) << "folders must match too";

    // Even a failed entry is handed back as it is.
    image.clear();
    // An empty image cannot be decoded, which leaves this entry unloaded and shows a box; both
    // traces are cleared before the reuse below.
    const TextureRecord failed = Load("Missing.tga");
    shownBoxes.clear();
    d3d.ClearCalls();
    EXPECT_EQ(Load("Missing.tga", true).index, failed.index);
    EXPECT_FALSE(EntryOf(failed).loaded);
    EXPECT_THAT(shownBoxes, IsEmpty());
    EXPECT_THAT(d3d.Calls(), IsEmpty());
    // Entries 0 and 1 are the two Digit0.tga, 2 is digit0.tga, 3 is the one in Digits and 4 is
    // Missing.tga; the reuse calls that found a match added none.
    EXPECT_EQ(manager->Count(), 5);
}

// The cut applies to storing, searching and reporting alike, so all of them work with the same 127
// characters.
TEST_F(TextureManagerTest, NamesAndFoldersLongerThan127CharactersAreCut) {
    Attach();
    const std::string longName(200, 'n');
    const std::string longFolder(300, 'f');
    const TextureRecord record = Load(longName.c_str(), false, longFolder.c_str());
    EXPECT_EQ(std::string(EntryOf(record).name), longName.substr(0, 127));
    EXPECT_EQ(std::string(EntryOf(record).folder), longFolder.substr(0, 127));
    // The searched name and folder have to be cut before the comparison. Comparing all 200
    // characters with the 127 stored ones would find nothing and add a new entry.
    EXPECT_EQ(Load(longName.c_str(), true, longFolder.c_str()).index, record.index);

    image.clear();
    Load((longName + "x").c_str());
    ASSERT_THAT(shownBoxes, SizeIs(1));
    // The name passed in has 201 characters and differs from the earlier one only past the cut, so
    // the box shows the same 127.
    EXPECT_EQ(shownBoxes[0].text, "Texture " + longName.substr(0, 127) + " not loaded" + kTail);
}

TEST_F(TextureManagerTest, BindSetsTheEntryOnStagesZeroToSevenOnly) {
    Attach();
    const TextureRecord record = Load("bark.jpg");
    const std::string texture = d3d.NameOf(static_cast<IDirect3DBaseTexture8*>(EntryOf(record).texture));
    TextureRecord outside;
    // The table holds one entry, so 1 is the first index past its end; -2 below is negative
    // without being the -1 of an empty record.
    outside.index = 1;
    TextureRecord negative;
    negative.index = -2;
    d3d.ClearCalls();

    manager->Bind(0, record);
    manager->Bind(7, record);
    // Stage 8 is refused for a real entry, yet the empty record on stage 9 below still reaches the
    // device: the stage limit applies to setting a texture, not to clearing a stage.
    manager->Bind(8, record);
    manager->Bind(3, TextureRecord());
    manager->Bind(9, TextureRecord());
    manager->Bind(0, outside);
    manager->Bind(0, negative);
    EXPECT_THAT(SetTextureCalls(),
                ElementsAre("SetTexture(0, " + texture + ")", "SetTexture(7, " + texture + ")",
                            "SetTexture(3, NULL)", "SetTexture(9, NULL)"));
    // Direct3D keeps a reference to a bound texture, so both stages are cleared before TearDown
    // expects the texture to be gone.
    manager->Bind(0, TextureRecord());
    manager->Bind(7, TextureRecord());
}

// Depth stencils are plain surfaces, while the other two kinds are textures of a single level. A
// render target is made with usage 1 in pool 0, the default pool, and an image with usage 0 in
// pool 1, the managed one. The 22 is D3DFMT_X8R8G8B8, the format handed to AttachDevice.
TEST_F(TextureManagerTest, EmptyEntriesAreMadeByKind) {
    Attach();
    struct Case {
        TextureKind kind;
        std::string call;
    };
    const Case cases[] = {
        {TextureKind::DepthStencil, "CreateDepthStencilSurface(256, 128, 80, 0, ptr)"},
        {TextureKind::RenderTarget, "CreateTexture(256, 128, 1, 1, 22, 0, ptr)"},
        {TextureKind::Image, "CreateTexture(256, 128, 1, 0, 22, 1, ptr)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        d3d.ClearCalls();
        const TextureRecord record = manager->CreateEmpty(256, 128, c.kind, false);
        EXPECT_THAT(d3d.CallTextsOn(device), ElementsAre(c.call));
        const TextureEntry& entry = EntryOf(record);
        EXPECT_TRUE(entry.loaded);
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.width, 256);
        EXPECT_EQ(entry.height, 128);
        // This holds for the depth stencil as well: its entry stores the display format, although
        // the surface itself was created with format 80.
        EXPECT_EQ(entry.format, D3DFMT_X8R8G8B8);
        EXPECT_STREQ(entry.name, "");
        // Only one of the two pointers is set, depending on the kind, so code that reads an entry
        // has to look at the kind first.
        EXPECT_EQ(entry.texture != nullptr, c.kind != TextureKind::DepthStencil);
        EXPECT_EQ(entry.surface != nullptr, c.kind == TextureKind::DepthStencil);
    }
}

// The retry size for empty entries is 128 by 128, not the 256 used for images, and the same rule
// serves both surfaces and textures.
TEST_F(TextureManagerTest, AnEmptyEntryIsRetriedAt128AndWarnsWithAnEmptyName) {
    struct Case {
        TextureKind kind;
        const char* method;
    };
    const Case cases[] = {{TextureKind::DepthStencil, "CreateDepthStencilSurface"},
                          {TextureKind::RenderTarget, "CreateTexture"}};
    Attach();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        shownBoxes.clear();
        d3d.ClearCalls();
        d3d.FailCall(c.method, D3DERR_OUTOFVIDEOMEMORY);
        const TextureRecord retried = manager->CreateEmpty(256, 256, c.kind, false);
        auto calls = d3d.CallsOf(c.method);
        ASSERT_THAT(calls, SizeIs(2));
        EXPECT_EQ(ArgsOf(calls[1])[0], 128);
        EXPECT_EQ(ArgsOf(calls[1])[1], 128);
        EXPECT_TRUE(EntryOf(retried).loaded);
        // The entry does not record that the object is really 128 wide. RecreateTargets works from
        // the stored size, so it would ask for 256 again.
        EXPECT_EQ(EntryOf(retried).width, 256) << "the stored size stays the requested one";
        EXPECT_THAT(shownBoxes, IsEmpty());

        // The closing 2 makes two calls in a row fail, the first try and the retry, which is what
        // it takes to get an unloaded entry.
        d3d.FailCall(c.method, E_OUTOFMEMORY, 0, 2);
        const TextureRecord failed = manager->CreateEmpty(256, 256, c.kind, false);
        EXPECT_FALSE(manager->IsLoaded(failed));
        EXPECT_EQ(manager->GetSurface(failed, 0), nullptr);
        ASSERT_THAT(shownBoxes, SizeIs(1));
        // Two spaces stand between the words because the empty name is put in the middle of the
        // usual text.
        EXPECT_EQ(shownBoxes[0].text, "Texture  not loaded" + kTail);
        EXPECT_EQ(shownBoxes[0].caption, "Warning!");
    }
}

// A depth stencil can stand in for a smaller request, so the 512 by 512 one serves 256 by 256. A
// render target of 512 is not handed out for 256, and a 1024 by 512 depth stencil does not fit
// into 512 by 512, so those two requests add entries 2 and 3.
TEST_F(TextureManagerTest, ReuseOfEmptyEntries) {
    Attach();
    const TextureRecord depth = manager->CreateEmpty(512, 512, TextureKind::DepthStencil, false);
    const TextureRecord target = manager->CreateEmpty(512, 512, TextureKind::RenderTarget, false);
    EXPECT_EQ(manager->CreateEmpty(256, 256, TextureKind::DepthStencil, true).index, depth.index);
    EXPECT_EQ(manager->CreateEmpty(512, 512, TextureKind::RenderTarget, true).index, target.index);
    const TextureRecord smaller = manager->CreateEmpty(256, 256, TextureKind::RenderTarget, true);
    EXPECT_NE(smaller.index, target.index);
    EXPECT_EQ(manager->CreateEmpty(1024, 512, TextureKind::DepthStencil, true).index, 3);

    // A match that is not loaded is made again in place, at its stored size.
    manager->ReleaseAll();
    d3d.ClearCalls();
    // The request is for 256, but the entry found keeps its 512 by 512. Its index and size stay
    // valid for those who already hold the record.
    EXPECT_EQ(manager->CreateEmpty(256, 256, TextureKind::DepthStencil, true).index, depth.index);
    EXPECT_TRUE(EntryOf(depth).loaded);
    EXPECT_THAT(d3d.CallTextsOn(device), ElementsAre("CreateDepthStencilSurface(512, 512, 80, 0, ptr)"));
    EXPECT_EQ(manager->Count(), 4);
}

// A zero or negative side is turned down before the table or the device is touched, so it costs no
// entry and shows up as index -1 rather than as a failed entry.
TEST_F(TextureManagerTest, EmptyEntriesOfNoSizeAreRefused) {
    Attach();
    EXPECT_EQ(manager->CreateEmpty(0, 256, TextureKind::RenderTarget, false).index, -1);
    EXPECT_EQ(manager->CreateEmpty(256, -1, TextureKind::DepthStencil, false).index, -1);
    EXPECT_EQ(manager->Count(), 0);
    EXPECT_THAT(d3d.Calls(), IsEmpty());
}

// Ownership differs by kind: a depth stencil surface is lent out without a new reference and must
// not be released by the caller, whereas a texture level comes with one that the caller has to
// release.
TEST_F(TextureManagerTest, GetSurfaceOfTargetsAndBadRecords) {
    Attach();
    const TextureRecord depth = manager->CreateEmpty(256, 256, TextureKind::DepthStencil, false);
    const TextureRecord target = manager->CreateEmpty(256, 256, TextureKind::RenderTarget, false);

    auto* depthSurface = dynamic_cast<RecordingSurface*>(EntryOf(depth).surface);
    // Taken before the calls, so the check does not depend on how many references the surface
    // starts with.
    const ULONG depthRefs = depthSurface->RefCount();
    EXPECT_EQ(manager->GetSurface(depth, 0), depthSurface);
    EXPECT_EQ(manager->GetSurface(depth, 0), depthSurface);
    EXPECT_EQ(depthSurface->RefCount(), depthRefs) << "no reference added";

    auto* texture = dynamic_cast<RecordingTexture*>(EntryOf(target).texture);
    IDirect3DSurface8* level = manager->GetSurface(target, 0);
    EXPECT_EQ(level, texture->Level(0));
    EXPECT_EQ(texture->Level(0)->RefCount(), 2u) << "a reference added for the caller";
    // Gives back the reference that GetSurface added; without this the surface would still be
    // alive when TearDown counts.
    level->Release();

    TextureRecord outside;
    // With entries 0 and 1 in the table, 2 is the first index past the end.
    outside.index = 2;
    EXPECT_TRUE(manager->IsLoaded(depth));
    EXPECT_TRUE(manager->IsLoaded(target));
    EXPECT_FALSE(manager->IsLoaded(outside));
    EXPECT_FALSE(manager->IsLoaded(TextureRecord()));
    EXPECT_EQ(manager->GetSurface(TextureRecord(), 0), nullptr);
    EXPECT_EQ(manager->GetSurface(outside, 0), nullptr);
    // The render target was created with one level, so asking for level 5 fails, and the failure
    // comes back as null.
    EXPECT_EQ(manager->GetSurface(target, 5), nullptr);
}

// Indices are not handed out again after a release. The three entries stay in place, unloaded, and
// the next load gets index 3, so old records cannot come to mean another texture.
TEST_F(TextureManagerTest, ReleaseAllLetsGoOfEveryObjectAndKeepsTheTable) {
    Attach();
    const TextureRecord image1 = Load("a.jpg");
    const TextureRecord depth = manager->CreateEmpty(256, 256, TextureKind::DepthStencil, false);
    const TextureRecord target = manager->CreateEmpty(256, 256, TextureKind::RenderTarget, false);
    // These pointers are read after the manager has let go of the objects, which relies on the
    // recording objects staying readable past their last release.
    auto* texture = dynamic_cast<RecordingTexture*>(EntryOf(image1).texture);
    auto* surface = dynamic_cast<RecordingSurface*>(EntryOf(depth).surface);
    auto* targetTexture = dynamic_cast<RecordingTexture*>(EntryOf(target).texture);

    manager->ReleaseAll();
    EXPECT_TRUE(texture->Released());
    EXPECT_TRUE(surface->Released());
    EXPECT_TRUE(targetTexture->Released());
    for (const TextureRecord& record : {image1, depth, target}) {
        EXPECT_FALSE(EntryOf(record).loaded);
        EXPECT_EQ(EntryOf(record).texture, nullptr);
        EXPECT_EQ(EntryOf(record).surface, nullptr);
    }
    EXPECT_EQ(manager->Count(), 3);
    EXPECT_EQ(Load("b.jpg").index, 3);
}

// Direct3D 8 needs objects in the default pool released before a device reset, while managed
// textures survive it. The pair of calls therefore touches only depth stencils and render targets
// and leaves the image alone.
TEST_F(TextureManagerTest, TargetsAreReleasedAndMadeAgainWithTheirStoredSizeAndFormat) {
    Attach();
    const TextureRecord image1 = Load("a.jpg");
    const TextureRecord depth = manager->CreateEmpty(256, 256, TextureKind::DepthStencil, false);
    // Unequal sides would show a width and height swapped on the way through the table.
    const TextureRecord target = manager->CreateEmpty(512, 256, TextureKind::RenderTarget, false);
    IDirect3DTexture8* imageTexture = EntryOf(image1).texture;

    manager->ReleaseTargets();
    EXPECT_TRUE(EntryOf(image1).loaded);
    EXPECT_FALSE(EntryOf(depth).loaded);
    EXPECT_FALSE(EntryOf(target).loaded);

    d3d.ClearCalls();
    manager->RecreateTargets();
    // The targets are made again in table order, the depth stencil at index 1 before the render
    // target at index 2.
    EXPECT_THAT(d3d.CallTextsOn(device), ElementsAre("CreateDepthStencilSurface(256, 256, 80, 0, ptr)",
                                                     "CreateTexture(512, 256, 1, 1, 22, 0, ptr)"));
    EXPECT_TRUE(EntryOf(depth).loaded);
    EXPECT_TRUE(EntryOf(target).loaded);
    // The pointer is unchanged, so the image was not quietly released and loaded again.
    EXPECT_EQ(EntryOf(image1).texture, imageTexture);
}

TEST_F(TextureManagerTest, AFullTableHandsOutNoMoreEntries) {
    Attach();
    // One pixel per side keeps filling the table cheap, and the assertion stops the loop at the
    // first index that is off instead of reporting the same trouble for the rest.
    for (int i = 0; i < TextureManager::kMaxEntries; ++i)
        ASSERT_EQ(manager->CreateEmpty(1, 1, TextureKind::Image, false).index, i);
    d3d.ClearCalls();
    EXPECT_EQ(Load("one-more.jpg").index, -1);
    EXPECT_EQ(manager->CreateEmpty(256, 256, TextureKind::DepthStencil, false).index, -1);
    EXPECT_EQ(manager->Count(), TextureManager::kMaxEntries);
    // The table is checked before anything is created, so a refused request leaves no object
    // without an owner; it is also refused without a box.
    EXPECT_THAT(d3d.Calls(), IsEmpty());
    EXPECT_THAT(shownBoxes, IsEmpty());
}

TEST_F(TextureManagerTest, OneEntryIsReleasedOnlyForAGoodRecord) {
    Attach();
    const TextureRecord record = Load("a.jpg");
    auto* texture = dynamic_cast<RecordingTexture*>(EntryOf(record).texture);
    TextureRecord outside;
    outside.index = 7;
    // An empty record and an index past the end are ignored, and the loaded entry stays as it was.
    manager->ReleaseOne(TextureRecord());
    manager->ReleaseOne(outside);
    EXPECT_TRUE(EntryOf(record).loaded);
    EXPECT_EQ(manager->GetTexture(record), texture);
    EXPECT_EQ(manager->GetTexture(outside), nullptr);
    EXPECT_EQ(manager->GetLevelDesc(record).Width, 16u);
    // A record without a texture gives a zeroed description, so a caller can tell by a width of 0
    // that there is nothing to measure.
    EXPECT_EQ(manager->GetLevelDesc(TextureRecord()).Width, 0u);

    manager->ReleaseOne(record);
    EXPECT_TRUE(texture->Released());
    EXPECT_FALSE(EntryOf(record).loaded);
    EXPECT_EQ(manager->GetTexture(record), nullptr);
}

// Images read from files in a folder of their own.
class TextureFileTest : public TextureManagerTest {
protected:
    void SetUp() override {
        TextureManagerTest::SetUp();
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/fm-textures-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The closing slash matters, because the file path is the folder directly followed by the
        // name, with no separator put in between.
        folder = std::string(pattern) + "/";
    }
    void TearDown() override {
        TextureManagerTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    void Write(const std::string& name) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the next line of a test reads it. The bytes are those of a TGA whatever
        // the name says; a .jpg written here loads because the content decides how it is decoded.
        std::ofstream(folder + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    std::string folder;
};

TEST_F(TextureFileTest, NoneAndEmptyNamesLoadNothing) {
    Attach();
    // The word none is treated as no name at all, just like an empty or null one. The cast gives
    // the three items a common type, which the braced list needs.
    for (const char* name : {"none", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(manager->LoadFromFile(name, folder.c_str(), false).index, -1);
    EXPECT_EQ(manager->Count(), 0);
    EXPECT_THAT(d3d.Calls(), IsEmpty());
}

TEST_F(TextureFileTest, TheFileIsFolderFollowedByName) {
    Attach();
    Write("bark.jpg");
    const TextureRecord record = manager->LoadFromFile("bark.jpg", folder.c_str(), false);
    EXPECT_TRUE(EntryOf(record).loaded);
    // The entry keeps name and folder apart, so the stored name is the one passed in and not the
    // full path.
    EXPECT_STREQ(EntryOf(record).name, "bark.jpg");
    const auto created = CreateTextureArgs();
    ASSERT_THAT(created, SizeIs(1));
    EXPECT_EQ(created[0][4], D3DFMT_DXT5);

    // A file that cannot be opened ends like an image that cannot be decoded: the entry is taken,
    // stays unloaded and a box names it.
    const TextureRecord missing = manager->LoadFromFile("missing.jpg", folder.c_str(), false);
    EXPECT_FALSE(EntryOf(missing).loaded);
    ASSERT_THAT(shownBoxes, SizeIs(1));
    EXPECT_EQ(shownBoxes[0].text, "Texture missing.jpg not loaded" + kTail);
}

// For a file whose name ends in a, the compressed format found at attach decides: DXT2 and DXT3
// are used as they are, while DXT1 and DXT5 are passed over for an uncompressed format.
TEST_F(TextureFileTest, PremultipliedFormatsStayCompressedForAlphaNames) {
    struct Case {
        std::vector<D3DFORMAT> formats;
        bool compressed;
    };
    const Case cases[] = {
        {{D3DFMT_DXT3}, true}, {{D3DFMT_DXT2}, true}, {{D3DFMT_DXT5}, false}, {{D3DFMT_DXT1}, false}};
    Write("grass5.tga");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formats[0]);
        TextureManager files;
        d3d.adapters[0].textureFormats = c.formats;
        files.AttachDevice(&d3d, device, D3DFMT_X8R8G8B8, FakeOwner(), 0);
        d3d.ClearCalls();
        files.LoadFromFile("grass5.tga", folder.c_str(), false);
        const auto created = CreateTextureArgs();
        ASSERT_THAT(created, SizeIs(1));
        if (c.compressed)
            EXPECT_EQ(created[0][4], c.formats[0]);
        else
            EXPECT_FALSE(IsDxt(created[0][4]));
        // TearDown only releases the fixture's manager, so the textures of this one have to go
        // here or the count of live objects would be off.
        files.ReleaseAll();
    }
}

// A retried file differs from a retried memory image: it is reduced to 256 in the same way, but
// goes to the image's own format and not to the fallback A1R5G5B5.
TEST_F(TextureFileTest, TheRetryKeepsTheImageFormat) {
    Attach();
    Write("bark.jpg");
    d3d.FailCall("CreateTexture", E_OUTOFMEMORY);
    const TextureRecord record = manager->LoadFromFile("bark.jpg", folder.c_str(), false);
    EXPECT_TRUE(EntryOf(record).loaded);
    const auto created = CreateTextureArgs();
    ASSERT_THAT(created, SizeIs(2));
    EXPECT_EQ(created[1][0], 256);
    EXPECT_FALSE(IsDxt(created[1][4]));
    EXPECT_NE(created[1][4], D3DFMT_A1R5G5B5);
}

// Reuse from a file tries an unloaded entry again, whereas reuse from memory hands it back as it
// is. Once the entry is loaded, a further call returns it without reaching the device.
TEST_F(TextureFileTest, ReuseLoadsAnUnloadedEntryAgainInPlace) {
    Attach();
    const TextureRecord first = manager->LoadFromFile("late.jpg", folder.c_str(), true);
    EXPECT_FALSE(EntryOf(first).loaded);
    Write("late.jpg");
    const TextureRecord again = manager->LoadFromFile("late.jpg", folder.c_str(), true);
    EXPECT_EQ(again.index, first.index);
    EXPECT_TRUE(EntryOf(first).loaded);
    d3d.ClearCalls();
    EXPECT_EQ(manager->LoadFromFile("late.jpg", folder.c_str(), true).index, first.index);
    EXPECT_THAT(d3d.Calls(), IsEmpty());
    EXPECT_EQ(manager->Count(), 1);
}

TEST_F(TextureFileTest, ReloadReleasesTheOldTextureFirst) {
    Attach();
    Write("bark.jpg");
    const TextureRecord record = manager->LoadFromFile("bark.jpg", folder.c_str(), false);
    auto* old = dynamic_cast<RecordingTexture*>(EntryOf(record).texture);

    manager->ReloadFromFile("bark.jpg", folder.c_str());
    // The old texture goes before the new one is made. The price shows below: when the file has
    // vanished, the entry is left with no texture instead of keeping the old one.
    EXPECT_TRUE(old->Released());
    EXPECT_TRUE(EntryOf(record).loaded);
    EXPECT_NE(EntryOf(record).texture, nullptr);

    std::filesystem::remove(folder + "bark.jpg");
    manager->ReloadFromFile("bark.jpg", folder.c_str());
    EXPECT_FALSE(EntryOf(record).loaded);
    EXPECT_EQ(EntryOf(record).texture, nullptr);
    EXPECT_THAT(shownBoxes, IsEmpty()) << "a reload warns of nothing";

    d3d.ClearCalls();
    // A reload only looks up entries by name and folder; an unknown or empty name changes nothing
    // and adds no entry.
    manager->ReloadFromFile("other.jpg", folder.c_str());
    manager->ReloadFromFile("", folder.c_str());
    EXPECT_THAT(d3d.Calls(), IsEmpty());
    EXPECT_EQ(manager->Count(), 1);
}

} // namespace
