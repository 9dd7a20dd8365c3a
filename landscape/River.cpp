// The river's shader, mesh builds and drawing.
#include "landscape/River.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"
#include "landscape/ArchiveShader.h"
#include "platform/d3d8/ShaderTokens.h"

// Turns Bezier paths into textured strips and draws them with a wave shader. Create makes the
// shader and empties the path list, so it has to run before Load, which fills the paths and starts
// the rebuild countdown. Update then builds each path's curve line and strip into pooled buffers,
// and Render draws the strips and, in editor mode, the selected path's line and markers. The link
// between building and drawing is stripRows: it is 0 until a build has filled the buffers, and
// drawing skips a path without rows.
DWORD RiverShader = 0;

namespace {

constexpr DWORD kCurveKeyColour = 0xFFFFFF00; // yellow
constexpr DWORD kOpaqueWhite = 0xFFFFFFFF;
// Same colour as the opaque white, so between the two only the alpha changes along the strip.
constexpr DWORD kClearWhite = 0x00FFFFFF;
constexpr DWORD kSelectedMarker = 0xFFFF00FF, kHandleMarker = 0xFF00FFFF, kKeyMarker = 0xFF00FF00;
constexpr int kCurveSamples = 50;
// A step between curve samples that moves less than this sideways is taken as vertical: its
// x and z differences are rounding noise and give no heading.
constexpr float kLeastHeadingStep = 0.01f;

// The layout of LitVertex, the river shader's input.
const DWORD kRiverDeclaration[] = {D3DVSD_STREAM(0),
                                   D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                                   D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
                                   D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR),
                                   D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
                                   D3DVSD_END()};

// c20: cosine series; c21: pi, 1 / (2 pi), 2 pi; c22.x, c22.z: the waves' frequencies;
// c23.x, c23.y: their amplitudes.
const float kWaveConstants[4][4] = {{1.0f, -0.5f, 0.041f, -0.001388f},
                                    {3.1415927f, 0.15915494f, 6.2831855f, 10.05f},
                                    {5.0f, 1.0f, 2.0f, 0.75f},
                                    {0.25f, 0.25f, 7.0f, 0.75f}};
constexpr DWORD kWaveConstantRegister = 20;

D3DXVECTOR3 PositionOf(const RiverPoint& point) {
    return {point.x, point.y, point.z};
}

LitVertex CurveVertex(const D3DXVECTOR3& position, DWORD colour) {
    return LitVertex(position, {0, 0, 0}, 0, 0, colour);
}

// Heading of d in the x-z plane in degrees, 0 to 360; the previous one when d is vertical
// or zero, where no heading exists.
float Heading(const D3DXVECTOR3& d, float previous) {
    if (std::fabs(d.x) + std::fabs(d.z) < kLeastHeadingStep) return previous;
    // The arctangent covers -90 to 90 only, so the quadrant is restored from the signs: d = (-1,
    // 0, 1) gives -45 and becomes 135, d = (1, 0, -1) gives -45 and becomes 315. With d.x at 0 the
    // quotient is infinite and the result is a right angle.
    float heading = std::atan(d.z / d.x) / kRadiansPerDegree;
    if (d.x < 0)
        heading += 180;
    else if (d.x > 0 && d.z < 0)
        heading += 360;
    return heading;
}

// The point beside `at` at the given heading (degrees) and distance, at the same height.
D3DXVECTOR3 Beside(const D3DXVECTOR3& at, float heading, float distance) {
    const float radians = heading * kRadiansPerDegree;
    return {at.x + distance * std::cos(radians), at.y, at.z + distance * std::sin(radians)};
}

// A texture that runs over no length would stretch to infinity: it runs once per unit then.
float UsableTextureLength(float length) {
    return length > 0 ? length : 1.0f;
}

// The strip of one path as it is written, row after row.
class StripWriter {
public:
    StripWriter(LitVertex* out, float textureLength) : out_(out), textureLength_(textureLength) {}

    // Writes the two edge vertices of one row across the current heading, so Face must be called
    // before it. The width is measured from the centre line to each edge: a width of 5 gives a
    // strip 10 across. u is the length walked so far over the texture length, so 100 units along
    // with a texture length of 50 give u = 2.
    void Row(const D3DXVECTOR3& at, float width, DWORD colour) {
        const float u = length_ / textureLength_;
        const D3DXVECTOR3 zero = {0, 0, 0};
        out_[0] = LitVertex(Beside(at, heading_ + 90, width), zero, u, 1, colour);
        out_[1] = LitVertex(Beside(at, heading_ - 90, width), zero, u, 0, colour);
        // Kept for RowOnFirst, which needs these positions again at the end of a closed path.
        if (rows_ == 0) first_[0] = out_[0], first_[1] = out_[1];
        out_ += 2;
        ++rows_;
    }
    // The closing row of a closed path lies on its first row, with its own u.
    void RowOnFirst(const D3DXVECTOR3& at, float width) {
        Row(at, width, kOpaqueWhite);
        // Row has already moved out_ past the new row, so its two vertices are at -2 and -1. Only
        // the positions are replaced; u keeps counting on, so the texture does not run backwards
        // over the last step.
        for (int edge = 0; edge < 2; ++edge) {
            out_[edge - 2].x = first_[edge].x;
            out_[edge - 2].y = first_[edge].y;
            out_[edge - 2].z = first_[edge].z;
        }
    }
    void Advance(float distance) { length_ += distance; }
    // Passing the old heading in lets a vertical step keep the direction of the step before it; a
    // path that starts vertically uses 0.
    void Face(const D3DXVECTOR3& direction) { heading_ = Heading(direction, heading_); }
    std::int32_t Rows() const { return rows_; }

private:
    LitVertex* out_;
    float textureLength_;
    float length_ = 0.0f;
    float heading_ = 0.0f;
    std::int32_t rows_ = 0;
    LitVertex first_[2] = {};
};

// Bezier control points of segment s.
void SegmentControls(const RiverPoint* points, std::int32_t s, D3DXVECTOR3 controls[4]) {
    // Neighbouring segments share a key point: segment 0 takes points 0 to 3, segment 1 takes 3 to
    // 6.
    for (int i = 0; i < 4; ++i)
        controls[i] = PositionOf(points[3 * s + i]);
}

// The editor's line of one segment: the key points with their handles, then the curve.
LitVertex* WriteCurveSegment(LitVertex* out, const D3DXVECTOR3 controls[4]) {
    // The line runs from the key point to its handle and back, then along the curve, and the last
    // three vertices do the same for the far end. That makes 5 + 50 + 3 = 58 vertices, which have
    // to match the segment's share of the curve buffer.
    for (int i : {0, 1, 0, 0, 0})
        *out++ = CurveVertex(controls[i], kCurveKeyColour);
    for (int k = 0; k < kCurveSamples; ++k) {
        D3DXVECTOR3 sample;
        // The parameter runs down from 1 at controls[0] to 0 at controls[3]; dividing by one less
        // than the sample count makes both ends exact.
        BezierPoint(&sample, 1.0f - static_cast<float>(k) / (kCurveSamples - 1), controls);
        *out++ = CurveVertex(sample, kOpaqueWhite);
    }
    for (int i : {3, 2, 3})
        *out++ = CurveVertex(controls[i], kCurveKeyColour);
    return out;
}

constexpr const char* kTextureFolder = "Texture\\";

// The path's texture from the scene archive; an empty record when it is not there.
TextureRecord LoadPathTexture(MemoryFile& archive, const char* name) {
    if (name[0] == 0) return TextureRecord();
    const std::string entry = std::string(kTextureFolder) + name;
    void* bytes = nullptr;
    std::uint32_t size = 0;
    if (ExtractFromArchive(&bytes, &size, entry.c_str(), &archive, kSceneArchivePassword) == 0)
        return TextureRecord();
    const OwnedBlock owned(static_cast<std::uint8_t*>(bytes));
    return Textures.LoadFromMemory(owned.get(), size, name, kTextureFolder, false);
}

} // namespace

// The texture is not part of the record, so Load sets it afterwards. record.pointCount must fit
// the point array. Segments share their end points: 7 points make 2 segments, 4 make 1, and 3 make
// none.
RiverPath RiverPath::FromRecord(const RiverPathRecord& record) {
    RiverPath path;
    path.pointCount = record.pointCount;
    std::memcpy(path.textureName, record.textureName, sizeof path.textureName);
    path.textureLength = record.textureLength;
    path.closed = record.closed;
    std::copy(record.points, record.points + record.pointCount, path.points);
    path.segmentCount = (path.pointCount - 1) / 3;
    return path;
}

RiverPathRecord RiverPath::Record() const {
    RiverPathRecord record;
    record.pointCount = pointCount;
    std::memcpy(record.textureName, textureName, sizeof record.textureName);
    record.textureLength = textureLength;
    record.closed = closed;
    std::copy(points, points + pointCount, record.points);
    return record;
}

HRESULT River::Load(IDirect3DDevice8*, const char* name, void* block, std::uint32_t size) {
    if (block == nullptr && !ReadDataFile(name, &block, &size)) return E_FAIL;
    const OwnedBlock bytes(static_cast<std::uint8_t*>(block));
    std::vector<RiverPathRecord> records;
    // The file is parsed into a separate list first, so a file that does not read leaves the
    // present paths untouched.
    if (!ReadRiverFile(bytes.get(), size, kMaxPaths, &records)) return E_FAIL;
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);
    pathCount = static_cast<std::int32_t>(records.size());
    for (std::int32_t i = 0; i < pathCount; ++i) {
        paths[i] = RiverPath::FromRecord(records[i]);
        // Has to follow the assignment above, which replaces the whole path and its texture with
        // it.
        paths[i].texture = LoadPathTexture(archive, records[i].textureName);
    }
    selectedPath = pathCount > 0 ? 0 : -1;
    // The next two Updates build the meshes, and after that they are left alone.
    rebuildCountdown = 2;
    return 0;
}

HRESULT River::Save(const char* name) {
    std::vector<RiverPathRecord> records;
    // Clamped so that a count out of range cannot index outside the path table.
    for (std::int32_t i = 0; i < std::clamp(pathCount, 0, kMaxPaths); ++i)
        records.push_back(paths[i].Record());
    const std::vector<std::uint8_t> bytes = WriteRiverFile(records);
    return WriteDataFile(name, bytes.data(), bytes.size()) ? 0 : E_FAIL;
}

HRESULT River::Create(IDirect3DDevice8* device) {
    rebuildCountdown = 2;
    selectedPath = -1;
    pathCount = 0;
    subdivisions = kSubdivisions;
    editorMode = false;
    return CreateArchiveShader(device, kShaderEntry, kRiverDeclaration, &RiverShader);
}

// A positive countdown rebuilds that many times and stops at 0; a negative one is never lowered,
// so the meshes are then rebuilt on each call.
void River::Update(float) {
    if (rebuildCountdown == 0) return;
    for (std::int32_t i = 0; i < pathCount; ++i)
        BuildPathMesh(i);
    if (rebuildCountdown > 0) --rebuildCountdown;
}

// Samples each segment and lays rows along it, each row facing along the step that leaves it. At
// least two subdivisions are needed, since the step count below is one less and is divided by.
void River::BuildPathMesh(std::int32_t pathIndex) {
    if (pathIndex < 0 || pathIndex >= pathCount || subdivisions < 2) return;
    RiverPath& path = paths[pathIndex];
    path.segmentCount = (path.pointCount - 1) / 3;
    // Cleared before anything can stop the build, so the drawing code does not use a strip that
    // was not finished.
    path.stripRows = 0;
    // A path without one whole segment has no curve to lay a strip along.
    if (path.pointCount <= 1 || path.segmentCount == 0) return;
    const std::int32_t segments = path.segmentCount;
    BufferPool.CreateVertexBuffer(path.curveBuffer, LitVertex::kFvf, segments * kCurveVertices);
    // The strip takes 2 x (segments x (subdivisions - 1) + 1) vertices, which this size covers: 2
    // segments of 10 subdivisions write 38 vertices into room for 120.
    BufferPool.CreateVertexBuffer(path.stripBuffer, LitVertex::kFvf, subdivisions * 6 * segments);
    auto* curve = static_cast<LitVertex*>(BufferPool.LockVertexBuffer(path.curveBuffer.value));
    auto* strip = static_cast<LitVertex*>(BufferPool.LockVertexBuffer(path.stripBuffer.value));
    if (curve != nullptr && strip != nullptr) {
        StripWriter writer(strip, UsableTextureLength(path.textureLength));
        const float steps = static_cast<float>(subdivisions - 1);
        D3DXVECTOR3 controls[4];
        for (std::int32_t s = 0; s < segments; ++s) {
            // The mesh is built from this copy, and the editor's markers read it too, so they stay
            // on the curve as drawn while points are being edited.
            for (int i = 0; i < 4; ++i)
                path.builtPoints[3 * s + i] = path.points[3 * s + i];
            SegmentControls(path.builtPoints, s, controls);
            curve = WriteCurveSegment(curve, controls);
            const float startWidth = path.builtPoints[3 * s].width;
            const float endWidth = path.builtPoints[3 * s + 3].width;
            // Only an open path fades out, over its last segment; a closed one has no end to hide.
            const bool fading = !path.closed && s == segments - 1;
            D3DXVECTOR3 previous = controls[0];
            for (std::int32_t k = 1; k < subdivisions; ++k) {
                D3DXVECTOR3 current;
                BezierPoint(&current, 1.0f - k / steps, controls);
                // The difference points back along the path, so the edge at heading + 90 lies on a
                // fixed side: for a path running towards +x the heading is 180 and that edge is at
                // z - width.
                const D3DXVECTOR3 d = {previous.x - current.x, previous.y - current.y, previous.z - current.z};
                writer.Face(d);
                const float width = startWidth + (endWidth - startWidth) * k / steps;
                // With 10 subdivisions there are 9 steps: the first row of the fading segment has
                // alpha 255, the ninth 28, and the closing row after the loop 0.
                const DWORD alpha = fading ? static_cast<DWORD>((1.0f - (k - 1) / steps) * 255) : 0xFF;
                // The row is laid at the start of the step, before Advance, so its u is the length
                // up to that point. A segment's end is left to the next segment's first row, which
                // keeps shared key points from being written twice.
                writer.Row(previous, width, alpha << 24 | 0xFFFFFF);
                writer.Advance(Vec3Length(&d));
                previous = current;
            }
        }
        // The last segment's end has no following segment to write it, so it gets its row here.
        const float lastWidth = path.builtPoints[3 * segments].width;
        if (path.closed)
            writer.RowOnFirst(controls[3], lastWidth);
        else
            writer.Row(controls[3], lastWidth, kClearWhite);
        // Set only when both buffers could be locked and were filled, so a nonzero count vouches
        // for the curve line as well.
        path.stripRows = writer.Rows();
    }
    BufferPool.UnlockVertexBuffer(path.curveBuffer.value);
    BufferPool.UnlockVertexBuffer(path.stripBuffer.value);
}

// Depth writes are off while the water blends, so it does not hide what is drawn behind it later.
// The source blend factor is not set here and comes from the state in force.
void River::RenderStrips(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    // Four rows from register 20 on fill c20 to c23.
    device->SetVertexShaderConstant(kWaveConstantRegister, kWaveConstants, 4);
    // Without its shader the water cannot be drawn.
    for (std::int32_t i = 0; i < pathCount && RiverShader != 0; ++i) {
        const RiverPath& path = paths[i];
        if (path.pointCount <= 1 || path.stripRows < 2) continue;
        Textures.Bind(0, path.texture);
        BufferPool.BindVertices(0, path.stripBuffer.value);
        device->SetVertexShader(RiverShader);
        // Each row has two vertices, and a strip of n vertices has n - 2 triangles: 19 rows are 38
        // vertices and 36 triangles.
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, path.stripRows * 2 - 2);
    }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void River::Render(IDirect3DDevice8* device) {
    RenderStrips(device);
    // Takes the river shader off the device, so what follows goes through the fixed pipeline.
    device->SetVertexShader(LitVertex::kFvf);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    device->LightEnable(0, FALSE);
    if (editorMode) RenderEditorDisplay(device);
    // The markers use the ambient colour as their own, so it is set again here.
    device->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// The selected path's curve line over everything and a marker on each of its points, for
// the editor.
void River::RenderEditorDisplay(IDirect3DDevice8* device) {
    // Null when no path is selected, as after Create or after loading a file without paths.
    const RiverPath* path = SelectedPath();
    if (path == nullptr) return;
    // A nonzero row count means the last build also filled the curve buffer.
    if (path->pointCount > 1 && path->stripRows > 0) {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetTexture(0, nullptr);
        BufferPool.BindVertices(0, path->curveBuffer.value);
        // A line strip of n vertices has n - 1 lines; the segments' lines join up because each
        // starts where the one before ended.
        device->DrawPrimitive(D3DPT_LINESTRIP, 0, path->segmentCount * kCurveVertices - 1);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    RenderMarkers(device, *path);
}

// Magenta with axes for the selected point, cyan for handles, green for key points; the
// closing point of a closed path lies on the first and gets none.
void River::RenderMarkers(IDirect3DDevice8* device, const RiverPath& path) {
    const std::int32_t markers = path.closed ? path.pointCount - 1 : path.pointCount;
    for (std::int32_t i = 0; i < markers; ++i) {
        const bool selected = i == path.selectedPoint;
        // Points 0, 3, 6 and so on are key points and the two between them are handles; being
        // selected takes precedence over both.
        const DWORD colour = selected ? kSelectedMarker : i % 3 != 0 ? kHandleMarker : kKeyMarker;
        device->SetRenderState(D3DRS_AMBIENT, colour);
        marker.showAxes = selected;
        marker.highlightedAxis = 0;
        const RiverPoint& point = path.builtPoints[i];
        marker.SetPosition(point.x, point.y, point.z);
        marker.Render(device);
        // The one marker object serves all points, so the axes are switched off again after use.
        marker.showAxes = false;
    }
}

// The range check covers both the -1 that stands for no selection and an index left over from a
// longer path list.
RiverPath* River::SelectedPath() {
    if (selectedPath < 0 || selectedPath >= pathCount) return nullptr;
    return &paths[selectedPath];
}
