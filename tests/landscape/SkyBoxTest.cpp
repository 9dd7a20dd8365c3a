// The sky box: its 36 vertices against the box's face mapping, the face lists in their
// binary and text forms (whole lists only), the face textures from the scene archive, and
// the draw around the eye on the recording device.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "landscape/SkyBox.h"
#include "tests/landscape/RecordingFixture.h"

using ::testing::ElementsAre;

namespace {

constexpr float S = SkyBox::kHalfSize, H = SkyBox::kHalfHeight;

// The face mapping in closed form: where a point of face f lands in its texture.
void Mapping(int face, const LitVertex& p, float* u, float* v) {
    // The inset keeps coordinates off the texture's border, where filtering could blend in the
    // opposite edge. On face 0 the corner x = S, y = H maps to (0.0025, 0.0025) and x = -S, y = -H
    // to (0.9975, 0.9975).
    const float k = 0.5f - SkyBox::kEdgeInset; // 0.4975
    // Opposite sides run u in opposite directions, so that going round through faces 0, 2, 1 and 3
    // the high u edge of one meets the low u edge of the next. At x = -S, z = S face 0 has u =
    // 0.9975 and face 2 has u = 0.0025.
    switch (face) {
    case 0:
        *u = 0.5f - k * p.x / S, *v = 0.5f - k * p.y / H;
        break;
    case 1:
        *u = 0.5f + k * p.x / S, *v = 0.5f - k * p.y / H;
        break;
    case 2:
        *u = 0.5f - k * p.z / S, *v = 0.5f - k * p.y / H;
        break;
    case 3:
        *u = 0.5f + k * p.z / S, *v = 0.5f - k * p.y / H;
        break;
    // This face is turned a quarter against face 5: here u follows z and v follows x, while there
    // u follows x and v follows z.
    case 4:
        *u = 0.5f + k * p.z / S, *v = 0.5f + k * p.x / S;
        break;
    default:
        *u = 0.5f + k * p.x / S, *v = 0.5f - k * p.z / S;
        break;
    }
}

// The plane each face lies in: axis (0 x, 1 y, 2 z) and the coordinate there.
struct FacePlane {
    int axis;
    float at;
};
// Indexed by face number, in the same order as the cases of Mapping and as the six names of a set.
constexpr FacePlane kPlanes[kSkyFaces] = {{2, S}, {2, -S}, {0, -S}, {0, S}, {1, H}, {1, -H}};

float Coordinate(const LitVertex& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The file bytes of the sets given as lists of six names each.
std::vector<std::uint8_t> FileBytes(std::int32_t count, const std::vector<std::vector<std::string>>& sets) {
    // The count is a parameter of its own and not taken from sets, so that a test can write a
    // header that disagrees with the names after it. It is copied in the machine's own byte order.
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &count, 4);
    for (const auto& set : sets)
        for (const std::string& name : set) {
            bytes.insert(bytes.end(), name.begin(), name.end());
            // The NUL is the sole separator between names, so an empty name still takes one byte.
            bytes.push_back(0);
        }
    return bytes;
}

// The suffixes stand in face order, so entry k names the texture of face k; entry 4, for example,
// belongs to the face at y = H.
std::vector<std::string> FaceNames(const std::string& stem) {
    std::vector<std::string> names;
    for (const char* suffix : {"bk", "ft", "rt", "lf", "up", "dn"})
        names.push_back("Texture/SkyBox/" + stem + "_" + suffix + ".tga");
    return names;
}

std::vector<std::string> NamesOf(const SkyFaceSet& set) {
    std::vector<std::string> names;
    for (const TextureRecord& face : set.faces)
        names.push_back(face.name);
    return names;
}

// Reduces the sets to plain strings, so that whole lists can be compared at once, the number of
// sets and the order of faces included.
std::vector<std::vector<std::string>> AllNames(const std::vector<SkyFaceSet>& sets) {
    std::vector<std::vector<std::string>> names;
    for (const SkyFaceSet& set : sets)
        names.push_back(NamesOf(set));
    return names;
}

void WriteFile(const std::string& path, const void* bytes, std::size_t size) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when a test loads it. Binary mode keeps the bytes from being translated as text.
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), size);
}

} // namespace

TEST(SkyBoxGeometry, EveryVertexLiesOnItsFaceWithTheFaceMappingsTextureCoordinates) {
    LitVertex vertices[SkyBox::kVertexCount];
    SkyBox::FaceVertices(vertices);
    for (int face = 0; face < kSkyFaces; ++face) {
        for (int k = 0; k < 6; ++k) {
            const LitVertex& p = vertices[6 * face + k];
            SCOPED_TRACE("face " + std::to_string(face) + " vertex " + std::to_string(k));
            EXPECT_EQ(Coordinate(p, kPlanes[face].axis), kPlanes[face].at);
            // With all three coordinates at full extent, a vertex can only be one of the box's
            // eight corners; the check above then places it on the right face.
            EXPECT_EQ(std::fabs(p.x), S);
            EXPECT_EQ(std::fabs(p.y), H);
            EXPECT_EQ(std::fabs(p.z), S);
            float u = 0, v = 0;
            Mapping(face, p, &u, &v);
            EXPECT_NEAR(p.u, u, 1e-6f);
            EXPECT_NEAR(p.v, v, 1e-6f);
            EXPECT_EQ(p.diffuse, 0xFFFFFFFFu);
            // The normal is the unit axis pointing back into the box.
            const float n[3] = {p.nx, p.ny, p.nz};
            // Just the face's own axis has a component, with the sign opposite to the plane's
            // coordinate: face 4 at y = H has the normal (0, -1, 0).
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(n[axis], axis == kPlanes[face].axis ? (kPlanes[face].at > 0 ? -1.0f : 1.0f) : 0.0f);
        }
    }
}

TEST(SkyBoxGeometry, EachFaceIsTwoTrianglesCoveringItAndFacingTheCentre) {
    LitVertex vertices[SkyBox::kVertexCount];
    SkyBox::FaceVertices(vertices);
    for (int face = 0; face < kSkyFaces; ++face) {
        float area = 0;
        for (int t = 0; t < 2; ++t) {
            const LitVertex* v = &vertices[6 * face + 3 * t];
            const D3DXVECTOR3 a(v[0].x, v[0].y, v[0].z), b(v[1].x, v[1].y, v[1].z), c(v[2].x, v[2].y, v[2].z);
            const D3DXVECTOR3 e1 = b - a, e2 = c - a;
            // The cross product of two edges gives both answers: its direction tells the winding,
            // and half its length is the triangle's area. A negative product with corner a means
            // that it points back towards the centre.
            const D3DXVECTOR3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                                e1.x * e2.y - e1.y * e2.x);
            // Seen from the centre of a left-handed scene the triangle runs clockwise, so
            // counter-clockwise culling keeps it.
            EXPECT_LT(n.x * a.x + n.y * a.y + n.z * a.z, 0.0f) << "face " << face << " triangle " << t;
            area += 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        }
        // A side measures 2S by 2H and a cap 2S by 2S, so each of a side's two triangles should
        // contribute 2 * S * H.
        const float full = face < 4 ? 2 * S * 2 * H : 2 * S * 2 * S;
        EXPECT_FLOAT_EQ(area, full) << "face " << face;
    }
}

class SkyBoxTest : public RecordingFixture {};

TEST_F(SkyBoxTest, BuildGeometryFillsOnePoolSlotWithTheThirtySixVertices) {
    SkyBox sky;
    // A new sky box has no slot yet; the handle becomes valid through BuildGeometry.
    EXPECT_FALSE(sky.Geometry().IsValid());
    d3d.ClearCalls();
    sky.BuildGeometry(device);
    ASSERT_TRUE(BufferPool.HasVertexBuffer(sky.Geometry().value));
    // 36 vertices of 36 bytes make 1296. Creating the buffer is the one call made on the device
    // itself.
    EXPECT_THAT(d3d.CallTextsOn(device), ElementsAre("CreateVertexBuffer(1296, 0, 338, 1, ptr)"));
    const VertexBufferSlot& slot = BufferPool.VertexSlot(sky.Geometry().value);
    EXPECT_EQ(slot.stride, 36u);
    LitVertex expected[SkyBox::kVertexCount];
    SkyBox::FaceVertices(expected);
    // Compared byte for byte, so the buffer must hold what FaceVertices writes, in the same order
    // and with nothing converted on the way.
    EXPECT_EQ(
        std::memcmp(static_cast<RecordingVertexBuffer*>(slot.buffer)->Bytes(), expected, sizeof expected), 0);
}

TEST(SkyBoxFile, HoldsSetsOfSixNamesInFileOrder) {
    const auto first = FaceNames("dusk"), second = FaceNames("dawn");
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::vector<std::string>> sets;
    };
    // Two bytes follow a complete list. The count says where the list ends, so they are ignored
    // and do not make it fail.
    std::vector<std::uint8_t> trailing = FileBytes(1, {first});
    trailing.insert(trailing.end(), {'x', 'y'});
    // A count of zero is a valid, empty list. A name may have up to 127 characters, 128 bytes with
    // its NUL; the refusal test takes the next length up.
    const Case cases[] = {
        {"one set", FileBytes(1, {first}), {first}},
        {"two sets", FileBytes(2, {first, second}), {first, second}},
        {"no set", FileBytes(0, {}), {}},
        {"empty names", FileBytes(1, {{"", "", "", "", "", ""}}), {{"", "", "", "", "", ""}}},
        {"bytes after the list", trailing, {first}},
        {"the longest name",
         FileBytes(1, {{std::string(127, 'n'), "b", "c", "d", "e", "f"}}),
         {{std::string(127, 'n'), "b", "c", "d", "e", "f"}}},
    };
    for (const Case& c : cases) {
        std::vector<SkyFaceSet> sets;
        EXPECT_TRUE(ParseSkyBoxFile(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), &sets))
            << c.what;
        EXPECT_EQ(AllNames(sets), c.sets) << c.what;
        for (const SkyFaceSet& set : sets)
            for (const TextureRecord& face : set.faces) {
                // Parsing fills in names alone: the folder stays empty and the index stays at -1,
                // the value a face without a loaded texture has.
                EXPECT_STREQ(face.folder, "") << c.what;
                EXPECT_EQ(face.index, -1) << c.what;
            }
    }
}

TEST(SkyBoxFile, RefusesAListTheBytesDoNotHoldAndKeepsWhatWasLoaded) {
    const auto names = FaceNames("dusk");
    std::vector<std::uint8_t> noNul = FileBytes(1, {names});
    // Drops just the final NUL, so all the characters are there but the last name has no end.
    noNul.pop_back();
    const std::vector<std::uint8_t> whole = FileBytes(2, {names, names});
    // A name here takes 27 bytes with its NUL, so cutting 20 leaves seven characters of the
    // twelfth name. The first set is still whole, yet the list is refused as a whole.
    const std::vector<std::uint8_t> shortBlock(whole.begin(), whole.end() - 20);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The three-byte block is too short even for the count. A set needs at least six bytes, its
    // NULs, so 0x7FFFFFFF sets would need more than 12 GB.
    const Case cases[] = {
        {"no count", {1, 0, 0}},
        {"negative count", FileBytes(-1, {names})},
        {"count beyond the bytes", FileBytes(0x7FFFFFFF, {names})},
        {"count of two with one set", FileBytes(2, {names})},
        {"last name without its NUL", noNul},
        {"block cut short", shortBlock},
        {"a name of 128 characters", FileBytes(1, {{std::string(128, 'n'), "b", "c", "d", "e", "f"}})},
    };
    const std::vector<std::uint8_t> good = FileBytes(1, {FaceNames("kept")});
    for (const Case& c : cases) {
        std::vector<SkyFaceSet> sets;
        // Each case starts from a list that parsed, so the comparison below shows that a refused
        // block neither clears the sets nor adds to them.
        ASSERT_TRUE(ParseSkyBoxFile(good.data(), static_cast<std::uint32_t>(good.size()), &sets));
        EXPECT_FALSE(ParseSkyBoxFile(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), &sets))
            << c.what;
        EXPECT_EQ(AllNames(sets), std::vector<std::vector<std::string>>{FaceNames("kept")}) << c.what;
    }
    std::vector<SkyFaceSet> sets;
    // A null block is refused even when the size claims that it has bytes.
    EXPECT_FALSE(ParseSkyBoxFile(nullptr, 100, &sets));
}

TEST(SkyBoxText, ReadsTheSameListAsTokensAndRefusesAnIncompleteOne) {
    const auto first = FaceNames("dusk"), second = FaceNames("dawn");
    // Names are parted by two spaces and sets by a newline, so the test also shows that the amount
    // and kind of white space do not matter.
    std::string two = "2\n";
    for (const auto& set : {first, second})
        for (const std::string& name : set)
            two += name + (name == set.back() ? "\n" : "  ");
    struct Case {
        const char* what;
        std::string text;
        bool parses;
        std::vector<std::vector<std::string>> sets;
    };
    // The huge count is above the 32-bit signed maximum of 2147483647. The limit of 127 characters
    // for a name holds here as in the binary form.
    const Case cases[] = {
        {"two sets", two, true, {first, second}},
        {"no set", "0", true, {}},
        {"no count", "", false, {}},
        {"a word for the count", "one a b c d e f", false, {}},
        {"negative count", "-1 a b c d e f", false, {}},
        {"five names", "1 a b c d e", false, {}},
        {"a huge count", "4000000000 a b c d e f", false, {}},
        {"a name of 128 characters", "1 " + std::string(128, 'n') + " b c d e f", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<SkyFaceSet> sets;
        std::istringstream text(c.text);
        EXPECT_EQ(ParseSkyBoxText(text, &sets), c.parses) << c.what;
        // The list starts out empty, so for a refused text this shows that no partly read set was
        // left in it.
        EXPECT_EQ(AllNames(sets), c.sets) << c.what;
    }
}

TEST(SkyBoxLoad, ReadsTheFileFromDiskWithoutABlock) {
    const auto names = FaceNames("disk");
    const std::vector<std::uint8_t> bytes = FileBytes(1, {names});
    const std::string binary = TempPath("sky.esb"), text = TempPath("sky.txt");
    WriteFile(binary, bytes.data(), bytes.size());
    std::string tokens = "1";
    for (const std::string& name : names)
        tokens += " " + name;
    WriteFile(text, tokens.data(), tokens.size());

    SkyBox fromDisk, fromText, missing;
    // A null block makes Load read the file at the path. The tests that pass a block get their
    // sets from its bytes instead.
    EXPECT_EQ(fromDisk.Load(binary.c_str(), nullptr, 0), S_OK);
    EXPECT_EQ(fromText.LoadText(text.c_str()), S_OK);
    ASSERT_EQ(fromDisk.SetCount(), 1);
    ASSERT_EQ(fromText.SetCount(), 1);
    EXPECT_EQ(NamesOf(fromDisk.Set(0)), names);
    EXPECT_EQ(NamesOf(fromText.Set(0)), names);
    // No file has this name. Both loaders report that as E_FAIL and leave the sky box without
    // sets.
    EXPECT_EQ(missing.Load((binary + ".none").c_str(), nullptr, 0), E_FAIL);
    EXPECT_EQ(missing.LoadText((text + ".none").c_str()), E_FAIL);
    EXPECT_EQ(missing.SetCount(), 0);
    std::remove(binary.c_str());
    std::remove(text.c_str());
}

TEST(SkyBoxLoad, ABadListLeavesTheLoadedSetsAsTheyWere) {
    SkyBox sky;
    const std::vector<std::uint8_t> good = FileBytes(1, {FaceNames("kept")});
    ASSERT_EQ(sky.Load("Data/SkyBox.esb", good.data(), static_cast<std::uint32_t>(good.size())), S_OK);
    const std::vector<std::uint8_t> bad = FileBytes(3, {FaceNames("lost")});
    // The count promises three sets and the block has one. Load turns the refusal into E_FAIL, and
    // the set loaded before stays usable.
    EXPECT_EQ(sky.Load("Data/SkyBox.esb", bad.data(), static_cast<std::uint32_t>(bad.size())), E_FAIL);
    ASSERT_EQ(sky.SetCount(), 1);
    EXPECT_EQ(NamesOf(sky.Set(0)), FaceNames("kept"));
}

class SkyBoxDrawTest : public RecordingFixture {
protected:
    // A sky box of the given sets, its geometry built and its textures loaded from the
    // test archive.
    void Prepare(const std::vector<std::vector<std::string>>& sets) {
        const std::vector<std::uint8_t> bytes = FileBytes(static_cast<std::int32_t>(sets.size()), sets);
        // The sets must be loaded before LoadTextures, which finds the textures by the names in
        // them. Geometry and sets do not depend on each other, but Render needs both.
        sky.BuildGeometry(device);
        ASSERT_EQ(sky.Load("Data/SkyBox.esb", bytes.data(), static_cast<std::uint32_t>(bytes.size())), S_OK);
        sky.LoadTextures(device);
        // A quarter turn about the y axis with a translation. Both parts are needed: the
        // translation shows whether Render removes it, and the turn shows whether Render keeps the
        // rest.
        view = D3DXMATRIX(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 120, -45, 300, 1);
        device->SetTransform(D3DTS_VIEW, &view);
        // Cleared last, so that the recorded calls are those of Render alone and not those of the
        // setup above.
        d3d.ClearCalls();
    }

    // The device records this GetTransform as well, so a test has to check its list of calls
    // before it asks for the view.
    D3DMATRIX ViewNow() {
        D3DMATRIX m;
        device->GetTransform(D3DTS_VIEW, &m);
        return m;
    }

    SkyBox sky;
    D3DXMATRIX view;
};

TEST_F(SkyBoxDrawTest, TexturesComeFromTheArchiveAndAMissingFaceKeepsNone) {
    std::vector<std::string> names = FaceNames("test");
    names[4] = "Texture/SkyBox/absent_up.tga";
    Prepare({names});
    for (int k = 0; k < kSkyFaces; ++k) {
        const TextureRecord& face = sky.Set(0).faces[k];
        // A texture missing from the archive affects its own face alone: the index stays at -1,
        // and the faces before and after it are still loaded.
        if (k == 4) {
            EXPECT_EQ(face.index, -1);
            continue;
        }
        ASSERT_TRUE(Textures.IsLoaded(face)) << k;
        EXPECT_STREQ(Textures.Entry(face.index).name, names[k].c_str());
        EXPECT_STREQ(Textures.Entry(face.index).folder, "");
    }
}

TEST_F(SkyBoxDrawTest, RenderDrawsTheSixFacesAroundTheEyeAndRestoresTheView) {
    const auto names = FaceNames("test");
    // The second set has the same six textures in reverse, so face 0 gets the dn texture instead
    // of bk. Drawing with the wrong set would then show in every face.
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    Prepare({names, reversed});
    sky.Render(device, 1);

    // Vertex format and stream are set once for all the faces; each face then needs just its
    // texture and its draw. With the closing SetTransform that makes 17 calls.
    std::vector<std::string> expected = {"GetTransform", "SetTransform", "SetVertexShader",
                                         "SetStreamSource"};
    for (int k = 0; k < kSkyFaces; ++k)
        expected.insert(expected.end(), {"SetTexture", "DrawPrimitive"});
    expected.push_back("SetTransform");
    EXPECT_EQ(Methods(), expected);

    const std::vector<RecordedCall> transforms = d3d.CallsOf("SetTransform");
    D3DXMATRIX centred = view;
    // Without its translation the view puts the eye at the centre of the box, so the sky turns
    // with the camera but does not shift as it moves.
    centred._41 = centred._42 = centred._43 = 0;
    EXPECT_EQ(std::memcmp(transforms[0].data.data(), &centred, sizeof centred), 0);
    const D3DMATRIX after = ViewNow();
    EXPECT_EQ(std::memcmp(&after, &view, sizeof view), 0) << "the view, translation included, is back";

    const std::vector<RecordedCall> textures = d3d.CallsOf("SetTexture");
    const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
    for (int k = 0; k < kSkyFaces; ++k) {
        EXPECT_EQ(textures[k].text, "SetTexture(0, " + d3d.NameOf(TextureOf(sky.Set(1).faces[k])) + ")");
        EXPECT_STREQ(Textures.Entry(sky.Set(1).faces[k].index).name, reversed[k].c_str());
        // Face k begins at vertex 6k and has two triangles, so face 5 draws vertices 30 to 35.
        EXPECT_EQ(draws[k].args, (std::vector<double>{D3DPT_TRIANGLELIST, 6.0 * k, 2}));
        EXPECT_EQ(draws[k].result, D3D_OK);
    }
    EXPECT_EQ(d3d.CallTexts()[2], "SetVertexShader(338)");
}

TEST_F(SkyBoxDrawTest, ASetOutOfRangeOrNoGeometryDrawsNothingAndLeavesTheView) {
    Prepare({FaceNames("test")});
    // With one set loaded the valid index is 0; the value 1 tests the bound just past the end.
    for (std::int32_t set : {-1, 1, 7})
        sky.Render(device, set);
    SkyBox empty;
    empty.Render(device, 0);
    // Has a set but no vertex buffer, whereas the sky box before it has neither. Each of the two
    // must stop Render on its own.
    SkyBox unbuilt;
    const std::vector<std::uint8_t> bytes = FileBytes(1, {FaceNames("test")});
    ASSERT_EQ(unbuilt.Load("Data/SkyBox.esb", bytes.data(), static_cast<std::uint32_t>(bytes.size())), S_OK);
    unbuilt.Render(device, 0);
    // The list is empty altogether, so Render returns before it even reads the view and there is
    // nothing to restore.
    EXPECT_TRUE(d3d.Calls().empty());
    const D3DMATRIX after = ViewNow();
    EXPECT_EQ(std::memcmp(&after, &view, sizeof view), 0);
}
