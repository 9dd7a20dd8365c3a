// The face pictures, rendered through the sky box's own face mapping.
#include "tools/skygen/SkyFaces.h"

#include <thread>

#include "landscape/SkyBox.h"

namespace sky {

namespace {

// The affine map of one face from texture coordinates to the box: point = origin + s x edge1 +
// t x edge2, where (s, t) place (u, v) in the texture coordinates of the face's first triangle.
struct FaceMap {
    Vec3 origin, edge1, edge2;
    float u0, v0, du1, dv1, du2, dv2, determinant;
};

FaceMap MapOf(int face) {
    LitVertex vertices[SkyBox::kVertexCount];
    SkyBox::FaceVertices(vertices);
    const LitVertex &a = vertices[6 * face], &b = vertices[6 * face + 1], &c = vertices[6 * face + 2];
    FaceMap map;
    map.origin = {a.x, a.y, a.z};
    map.edge1 = {b.x - a.x, b.y - a.y, b.z - a.z};
    map.edge2 = {c.x - a.x, c.y - a.y, c.z - a.z};
    map.u0 = a.u;
    map.v0 = a.v;
    map.du1 = b.u - a.u;
    map.dv1 = b.v - a.v;
    map.du2 = c.u - a.u;
    map.dv2 = c.v - a.v;
    map.determinant = map.du1 * map.dv2 - map.du2 * map.dv1;
    return map;
}

// The angular size of a texel at the face's centre, degrees: where the tree line is softened.
constexpr float kTexelBlur = 0.09f;

void RenderFace(const SkyPicture& picture, int face, art::Image* out) {
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            const float u = (x + 0.5f) / out->width, v = (y + 0.5f) / out->height;
            out->At(x, y) = picture.Colour(Normalised(FacePoint(face, u, v)), kTexelBlur);
        }
    art::Dither(*out, 500 + face);
}

} // namespace

Vec3 FacePoint(int face, float u, float v) {
    static const FaceMap maps[kSkyFaces] = {MapOf(0), MapOf(1), MapOf(2), MapOf(3), MapOf(4), MapOf(5)};
    const FaceMap& m = maps[face];
    const float du = u - m.u0, dv = v - m.v0;
    const float s = (du * m.dv2 - m.du2 * dv) / m.determinant;
    const float t = (m.du1 * dv - du * m.dv1) / m.determinant;
    return {m.origin.x + s * m.edge1.x + t * m.edge2.x, m.origin.y + s * m.edge1.y + t * m.edge2.y,
            m.origin.z + s * m.edge1.z + t * m.edge2.z};
}

std::vector<art::Image> RenderFaces(const SkyPicture& picture, int side) {
    std::vector<art::Image> faces(kSkyFaces, art::Image(side, side));
    std::vector<std::thread> workers;
    for (int face = 0; face < kSkyFaces; ++face)
        workers.emplace_back(RenderFace, std::cref(picture), face, &faces[face]);
    for (std::thread& worker : workers)
        worker.join();
    return faces;
}

} // namespace sky
