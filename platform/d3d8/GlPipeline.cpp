// The draw path of the OpenGL device: Direct3D render states, texture stages, lights and
// transforms turned into GL state, vertex arrays from the FVF or the shader declaration,
// and the draw calls themselves.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/d3d8/FormatInfo.h"
#include "platform/d3d8/GlDevice.h"
#include "platform/d3d8/ShaderTokens.h"

namespace {

// Direct3D's front faces are clockwise on screen. glClipControl's upper-left origin keeps
// OpenGL's winding as seen on the (top-row-first) target, so the names agree.
constexpr GLenum kScreenClockwise = GL_CW;
constexpr GLenum kScreenCounterClockwise = GL_CCW;

// Bits of DeviceState::enabledArrays_.
constexpr unsigned kVertexArray = 1u << 0, kNormalArray = 1u << 1, kColourArray = 1u << 2,
                   kSecondaryArray = 1u << 3;
// Unit 2 uses bit 6 and input register 15 uses bit 31, so the whole mask fits in one 32-bit word
// and the two ranges never overlap.
constexpr unsigned kTexCoordArray0 = 4; // 8 bits from here, one per unit
constexpr unsigned kGenericArray0 = 16; // 16 bits from here, one per input register

// Shared by the depth test and the alpha test. D3DCMP_ALWAYS and unknown values both take the
// default.
GLenum CompareFunction(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Direct3D tests the 8-bit alpha against the reference; the interpolated alpha is first
// rounded to 8 bits, so the GL reference sits half a step from the Direct3D one.
void AlphaFunction(DWORD function, DWORD reference) {
    // With reference 128, GREATEREQUAL becomes a threshold of 127.5/255, which 128 passes and 127
    // fails; GREATER becomes 128.5/255, which 129 passes and 128 fails. The half step keeps small
    // rounding errors in the interpolated alpha from changing the result.
    const float ref = static_cast<float>(reference & 0xFF);
    switch (function) {
    case D3DCMP_GREATEREQUAL:
        glAlphaFunc(GL_GEQUAL, (ref - 0.5f) / 255.0f);
        break;
    case D3DCMP_GREATER:
        glAlphaFunc(GL_GEQUAL, (ref + 0.5f) / 255.0f);
        break;
    case D3DCMP_LESS:
        glAlphaFunc(GL_LESS, (ref - 0.5f) / 255.0f);
        break;
    case D3DCMP_LESSEQUAL:
        glAlphaFunc(GL_LESS, (ref + 0.5f) / 255.0f);
        break;
    default:
        glAlphaFunc(CompareFunction(function), ref / 255.0f);
        break;
    }
}

GLenum AddressMode(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

// GL folds both Direct3D filters into one enum: the first word filters within a level, the last
// one between levels. Linear minification with point mip filtering gives GL_LINEAR_MIPMAP_NEAREST.
// A mip filter of NONE must choose a name without MIPMAP, which keeps sampling on the base level.
GLenum MinFilter(DWORD min, DWORD mip) {
    const bool linear = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Unpacks 0xAARRGGBB into GL's red, green, blue, alpha order: 0x80FF4000 becomes about 1.0, 0.251,
// 0.0, 0.502.
void ColourValue(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

GLenum CombineSource(DWORD arg) {
    // The mask strips the complement and alpha-replicate modifiers, which CombineOperand
    // translates separately.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
    case D3DTA_SPECULAR:
        return GL_PRIMARY_COLOR;
    case D3DTA_TEXTURE:
        return GL_TEXTURE;
    case D3DTA_TFACTOR:
        return GL_CONSTANT;
    default:
        return GL_PREVIOUS; // CURRENT, and TEMP which the layer does not keep
    }
}

GLenum CombineOperand(DWORD arg, bool alpha) {
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    // The alpha combiner accepts only alpha operands in GL, so that half must never receive a
    // colour operand. In the colour half, alpha replicate selects the same operands, spreading the
    // source's alpha over red, green and blue.
    if (alpha || (arg & D3DTA_ALPHAREPLICATE) != 0) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One half (colour or alpha) of a texture stage as a GL_COMBINE unit.
void SetCombine(bool alpha, DWORD op, DWORD arg1, DWORD arg2) {
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum source = alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB;
    const GLenum operand = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB;
    // GL numbers the three source enums consecutively, and the three operand enums likewise, so
    // adding the index reaches argument 1 or 2.
    auto arg = [&](int index, DWORD d3dArg) {
        glTexEnvi(GL_TEXTURE_ENV, source + index, CombineSource(d3dArg));
        glTexEnvi(GL_TEXTURE_ENV, operand + index, CombineOperand(d3dArg, alpha));
    };
    GLenum mode = GL_REPLACE;
    float scale = 1.0f;
    switch (op) {
    case D3DTOP_DISABLE:
        arg(0, D3DTA_CURRENT);
        break; // only alpha gets here: pass CURRENT through
    case D3DTOP_SELECTARG2:
        arg(0, arg2);
        break;
    // The cases fall through to build up the scale: 4X doubles it twice, 2X once, and plain
    // MODULATE leaves it at 1. GL accepts only 1, 2 or 4 here.
    case D3DTOP_MODULATE4X:
        scale *= 2.0f;
        [[fallthrough]];
    case D3DTOP_MODULATE2X:
        scale *= 2.0f;
        [[fallthrough]];
    case D3DTOP_MODULATE:
        mode = GL_MODULATE;
        arg(0, arg1);
        arg(1, arg2);
        break;
    case D3DTOP_ADD:
    case D3DTOP_SUBTRACT:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
        // ADD_SIGNED computes arg1 + arg2 - 0.5, and the 2X form doubles that result through the
        // scale.
        mode = op == D3DTOP_ADD ? GL_ADD : op == D3DTOP_SUBTRACT ? GL_SUBTRACT : GL_ADD_SIGNED;
        if (op == D3DTOP_ADDSIGNED2X) scale = 2.0f;
        arg(0, arg1);
        arg(1, arg2);
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA: {
        // GL_INTERPOLATE yields arg1 * weight + arg2 * (1 - weight), so the Direct3D arguments
        // keep their order and the weight goes in as the third source.
        mode = GL_INTERPOLATE;
        arg(0, arg1);
        arg(1, arg2);
        const DWORD weight = op == D3DTOP_BLENDDIFFUSEALPHA   ? D3DTA_DIFFUSE
                             : op == D3DTOP_BLENDTEXTUREALPHA ? D3DTA_TEXTURE
                             : op == D3DTOP_BLENDFACTORALPHA  ? D3DTA_TFACTOR
                                                              : D3DTA_CURRENT;
        glTexEnvi(GL_TEXTURE_ENV, source + 2, CombineSource(weight));
        // The weight is an alpha value in both halves, so the colour half must also read it
        // through GL_SRC_ALPHA.
        glTexEnvi(GL_TEXTURE_ENV, operand + 2, GL_SRC_ALPHA);
        break;
    }
    default:
        arg(0, arg1);
        break; // SELECTARG1, and operations the layer does not combine
    }
    glTexEnvi(GL_TEXTURE_ENV, combine, mode);
    // Sent even when it is 1, because the unit would otherwise keep the factor of an earlier 2X or
    // 4X operation.
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}

// The draw calls reject types outside the Direct3D range beforehand, so the default stands for the
// triangle fan alone.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLE_FAN;
    }
}

// Direct3D multiplies row vectors, so the product applies a first and b second. Its row-major
// storage has the same element order as GL's column-major matrices for column vectors, which is
// why results can be passed to glLoadMatrixf without a transpose.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

struct FvfLayout {
    UINT normal = 0, psize = 0, diffuse = 0, specular = 0; // offsets; 0 = absent (position comes first)
    UINT texCoordSets = 0;
    UINT texCoordOffset[8] = {};
    UINT texCoordSize[8] = {};
    bool pretransformed = false;
    UINT size = 0;
};

// Walks the vertex in the fixed order in which Direct3D stores FVF fields, adding up the offset.
// XYZ with NORMAL, DIFFUSE and one two-float coordinate set puts the normal at 12, the diffuse
// colour at 24 and the coordinates at 28, for a size of 36 bytes.
FvfLayout LayoutOf(DWORD fvf) {
    FvfLayout l;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZRHW:
        l.pretransformed = true;
        offset = 16;
        break;
    case D3DFVF_XYZ:
        offset = 12;
        break;
    default:
        offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZ) / 2);
        break; // XYZB1..5
    }
    if (fvf & D3DFVF_NORMAL) l.normal = offset, offset += 12;
    if (fvf & D3DFVF_PSIZE) l.psize = offset, offset += 4;
    if (fvf & D3DFVF_DIFFUSE) l.diffuse = offset, offset += 4;
    if (fvf & D3DFVF_SPECULAR) l.specular = offset, offset += 4;
    l.texCoordSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT set = 0; set < l.texCoordSets && set < 8; ++set) {
        static constexpr UINT kFloats[4] = {2, 3, 4, 1};
        // Each set has a two-bit size code starting at bit 16, and the codes are not in numeric
        // order: 0 means two floats, 1 three, 2 four and 3 one. Set 1 reads bits 18 and 19; a code
        // of 3 there adds 4 bytes.
        l.texCoordSize[set] = kFloats[(fvf >> (16 + 2 * set)) & 3];
        l.texCoordOffset[set] = offset;
        offset += 4 * l.texCoordSize[set];
    }
    l.size = offset;
    return l;
}

// Direct3D's pixel centres lie on integer coordinates, OpenGL's half a pixel further on.
// Vertically the shift stops just short of half a pixel: OpenGL's fill rule, seen through
// the upper-left origin, keeps the bottom edge where Direct3D keeps the top one, and a
// centre just inside the top edge is kept by both.
constexpr float kShiftX = 0.5f;
constexpr float kShiftY = 0.5f - 1.0f / 128.0f;

// While a buffer object is bound, GL reads its pointer arguments as byte offsets into that buffer,
// so the integer is only dressed up as a pointer.
const void* Offset(UINT bytes) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes));
}

} // namespace

// A stage without a texture that modulates CURRENT by its (white) texture and passes alpha
// through leaves every pixel as it is; the device state leaves stage 1 like that.
bool GlDevice::StageChangesNothing(UINT stage) const {
    const DWORD arg1 = state_.StageState(stage, D3DTSS_COLORARG1),
                arg2 = state_.StageState(stage, D3DTSS_COLORARG2);
    // Whole argument values are compared, so an argument carrying a complement or alpha-replicate
    // modifier does not match and the stage is kept.
    const bool textureTimesCurrent =
        (arg1 == D3DTA_TEXTURE && arg2 == D3DTA_CURRENT) || (arg1 == D3DTA_CURRENT && arg2 == D3DTA_TEXTURE);
    return state_.textures[stage] == nullptr && state_.StageState(stage, D3DTSS_COLOROP) == D3DTOP_MODULATE &&
           textureTimesCurrent && state_.StageState(stage, D3DTSS_ALPHAOP) == D3DTOP_DISABLE;
}

UINT GlDevice::ActiveStages() const {
    UINT stages = 0;
    // Counting stops at the first stage that ends the chain, and later ones are ignored even if
    // set up: MODULATE, DISABLE, ADD gives 1. The bound is tested first so that no stage past the
    // last is read. ApplyStages, SameArrays, SetFvfArrays and the pre-transformed program all
    // depend on this same count.
    while (stages < kD3DTextureStages && state_.StageState(stages, D3DTSS_COLOROP) != D3DTOP_DISABLE &&
           !StageChangesNothing(stages))
        ++stages;
    return stages;
}

// Compares the current render states with those of the last draw and sends each group to GL only
// when one of its members differs. A state newly handled here must be listed in the group that
// uses it, or later changes to it will not reach GL.
void GlDevice::ApplyRenderStates() {
    const DWORD* rs = state_.renderStates;
    auto changed = [&](std::initializer_list<D3DRENDERSTATETYPE> states) {
        // Without a valid record the GL state is unknown, so each group counts as changed.
        if (!applied_.valid) return true;
        for (D3DRENDERSTATETYPE s : states)
            if (applied_.render[s] != rs[s]) return true;
        return false;
    };
    if (changed({D3DRS_ZENABLE})) {
        if (rs[D3DRS_ZENABLE] != D3DZB_FALSE)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
    if (changed({D3DRS_ZWRITEENABLE})) glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (changed({D3DRS_ZFUNC})) glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
    if (changed({D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC, D3DRS_ALPHAREF})) {
        if (rs[D3DRS_ALPHATESTENABLE])
            glEnable(GL_ALPHA_TEST);
        else
            glDisable(GL_ALPHA_TEST);
        AlphaFunction(rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF]);
    }
    if (changed({D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP})) {
        if (rs[D3DRS_ALPHABLENDENABLE])
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
        glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
    }
    if (changed({D3DRS_CULLMODE})) {
        if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            // Direct3D names the winding to discard, while GL names the front face and discards
            // the back. Culling counter-clockwise faces therefore means declaring clockwise ones
            // the front.
            glFrontFace(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? kScreenClockwise : kScreenCounterClockwise);
        }
    }
    if (changed({D3DRS_FILLMODE})) {
        const DWORD fill = rs[D3DRS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT       ? GL_POINT
                                         : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                     : GL_FILL);
    }
    if (changed({D3DRS_SHADEMODE})) {
        glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        // Direct3D takes a flat-shaded triangle's colour from its first vertex; GL's default is
        // the last.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    }
    if (changed({D3DRS_DITHERENABLE})) {
        if (rs[D3DRS_DITHERENABLE])
            glEnable(GL_DITHER);
        else
            glDisable(GL_DITHER);
    }
    if (changed({D3DRS_COLORWRITEENABLE})) {
        const DWORD m = rs[D3DRS_COLORWRITEENABLE];
        // The mask bits are red 1, green 2, blue 4 and alpha 8, so a value of 7 writes colour and
        // leaves the target's alpha alone.
        glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }
    if (changed({D3DRS_MULTISAMPLEANTIALIAS})) {
        if (rs[D3DRS_MULTISAMPLEANTIALIAS])
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
    }
    if (changed({D3DRS_SPECULARENABLE})) {
        // This switches the secondary colour that vertices or vertex programs supply. For lit
        // vertices ApplyLights holds specular back through the material.
        if (rs[D3DRS_SPECULARENABLE])
            glEnable(GL_COLOR_SUM);
        else
            glDisable(GL_COLOR_SUM);
    }
    // The snapshot is taken after the last comparison; copying it earlier would make the remaining
    // groups look unchanged.
    std::memcpy(applied_.render, rs, sizeof applied_.render);
}

// Brings each texture unit in line with its stage, using applied_ to skip what GL already holds.
// Texture, factor and stage states are tracked separately, so swapping a texture alone costs one
// bind. A unit that was off at the last draw is treated as wholly different and gets everything
// again.
void GlDevice::ApplyStages() {
    const UINT active = ActiveStages();
    const D3DCOLOR textureFactor = state_.RenderState(D3DRS_TEXTUREFACTOR);
    float factor[4];
    ColourValue(textureFactor, factor);
    // Every active unit holds the factor last sent; a unit switched on later gets it with its states.
    const bool factorChanged = !applied_.valid || applied_.textureFactor != textureFactor;
    for (UINT unit = 0; unit < kD3DTextureStages; ++unit) {
        const DWORD* s = state_.stageStates[unit];
        const bool on = unit < active;
        const bool wasOn = applied_.valid && unit < applied_.activeStages;
        if (!on) {
            // After an invalidation a unit may be on without applied_ knowing, so it is switched
            // off even though wasOn is false.
            if (wasOn || !applied_.valid) {
                glActiveTexture(GL_TEXTURE0 + unit);
                glDisable(GL_TEXTURE_2D);
            }
            continue;
        }
        // Textures are compared by address alone, so an entry left from a destroyed texture would
        // match a new one allocated at the same place.
        const bool sameTexture = wasOn && applied_.textures[unit] == state_.textures[unit];
        const bool sameStates =
            wasOn && std::memcmp(applied_.stages[unit], s, sizeof applied_.stages[unit]) == 0;
        if (sameTexture && sameStates && !factorChanged) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        if (!wasOn) glEnable(GL_TEXTURE_2D);
        if (!sameTexture) {
            // The downcast relies on the slot holding only this layer's own textures. A null
            // pointer stays null through both casts and selects the white texture.
            auto* texture = static_cast<GlTexture*>(static_cast<IDirect3DTexture8*>(state_.textures[unit]));
            // An empty stage samples opaque white, as on Direct3D.
            glBindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->Name() : whiteTexture_);
            applied_.textures[unit] = state_.textures[unit];
        }
        // The environment colour belongs to the active unit, not to the context, so a changed
        // factor must be sent to each active unit.
        if (factorChanged || !sameStates) glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        if (sameStates) continue;
        const GLuint sampler = samplers_[unit];
        // A bound sampler object overrides the filter and address settings of the texture itself,
        // so one texture can serve two stages with different settings.
        glBindSampler(unit, sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            s[D3DTSS_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                            MinFilter(s[D3DTSS_MINFILTER], s[D3DTSS_MIPFILTER]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(s[D3DTSS_ADDRESSU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(s[D3DTSS_ADDRESSV]));
        float border[4];
        ColourValue(s[D3DTSS_BORDERCOLOR], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        // The state's DWORD carries the bit pattern of a float, so it is reinterpreted rather than
        // converted.
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, DwordToFloat(s[D3DTSS_MIPMAPLODBIAS]));
        // D3DTSS_MAXMIPLEVEL names the most detailed level allowed, which is GL's minimum LOD: 2
        // keeps levels 0 and 1 from being sampled.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DTSS_MAXMIPLEVEL]));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        SetCombine(false, s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2]);
        SetCombine(true, s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1], s[D3DTSS_ALPHAARG2]);
        std::memcpy(applied_.stages[unit], s, sizeof applied_.stages[unit]);
    }
    // Updated only after the loop, since wasOn compares each unit with the previous draw's count.
    applied_.activeStages = active;
    applied_.textureFactor = textureFactor;
}

void GlDevice::ApplyLights() {
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light's position and spot direction by the modelview in force when they are
    // set. Direct3D lights are in world space, so the view alone must be loaded here; with the
    // world matrix included, lights would move with each object.
    glLoadMatrixf(&state_.view.m[0][0]);
    int gl = 0;
    for (const DeviceLight& l : state_.lights) {
        // Enabled lights are packed into consecutive GL slots, so lights 0, 3 and 5 use slots 0, 1
        // and 2, and the loop at the end turns off 3 to 7. Enabled lights past the eighth are
        // ignored.
        if (!l.enabled || gl >= 8) continue;
        const GLenum light = GL_LIGHT0 + gl++;
        const D3DLIGHT8& d = l.light;
        glEnable(light);
        glLightfv(light, GL_DIFFUSE, &d.Diffuse.r);
        glLightfv(light, GL_SPECULAR, &d.Specular.r);
        glLightfv(light, GL_AMBIENT, &d.Ambient.r);
        if (d.Type == D3DLIGHT_DIRECTIONAL) {
            // Direct3D gives the direction the light travels, GL wants the direction towards the
            // light, hence the negation. The zero w marks it as directional.
            const float towards[4] = {-d.Direction.x, -d.Direction.y, -d.Direction.z, 0.0f};
            glLightfv(light, GL_POSITION, towards);
            // The slot may have held a spot light at an earlier call; 180 degrees removes the
            // cone.
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
        } else {
            const float position[4] = {d.Position.x, d.Position.y, d.Position.z, 1.0f};
            glLightfv(light, GL_POSITION, position);
            glLightf(light, GL_CONSTANT_ATTENUATION, d.Attenuation0);
            glLightf(light, GL_LINEAR_ATTENUATION, d.Attenuation1);
            glLightf(light, GL_QUADRATIC_ATTENUATION, d.Attenuation2);
            if (d.Type == D3DLIGHT_SPOT) {
                glLightfv(light, GL_SPOT_DIRECTION, &d.Direction.x);
                // Phi is the full cone angle in radians, while GL takes half the cone in degrees:
                // a Phi of 1.5708 becomes 45.
                glLightf(light, GL_SPOT_CUTOFF, d.Phi * 0.5f * 57.29578f);
                glLightf(light, GL_SPOT_EXPONENT, d.Falloff);
            } else {
                glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            }
        }
    }
    for (; gl < 8; ++gl)
        glDisable(GL_LIGHT0 + gl);
    const D3DMATERIAL8& m = state_.material;
    // GL adds the lit specular colour even with the colour sum off, so without specular
    // light the material reflects none.
    const D3DCOLORVALUE noSpecular = {0, 0, 0, 0};
    // SPECULARENABLE is not part of the key in ApplyFixedFunction, so a change to it shows in the
    // material only when lightsDirty_ or an invalid record makes this method run.
    const bool specular = state_.RenderState(D3DRS_SPECULARENABLE) != FALSE;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? &m.Specular.r : &noSpecular.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
    // GL rejects a shininess outside 0 to 128 and would keep the previous one, so 200 is sent as
    // 128 and -1 as 0.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.Power < 0 ? 0.0f : m.Power > 128 ? 128.0f : m.Power);
    lightsDirty_ = false;
    transformsDirty_ = true; // the modelview holds the view alone now
}

// Sets up GL's own transform and lighting for vertices that use no vertex program. The order
// matters: ApplyLights leaves only the view in the modelview matrix and marks the transforms
// dirty, so the matrices must be loaded after it.
void GlDevice::ApplyFixedFunction(DWORD fvf) {
    const FvfLayout layout = LayoutOf(fvf);
    const bool lighting = state_.RenderState(D3DRS_LIGHTING) != FALSE;
    // The vertex colour stands for whichever material colours take it from COLOR1.
    const bool colourVertex = state_.RenderState(D3DRS_COLORVERTEX) != FALSE && layout.diffuse != 0;
    const bool diffuseTracks =
        colourVertex && state_.RenderState(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1;
    const bool ambientTracks =
        colourVertex && state_.RenderState(D3DRS_AMBIENTMATERIALSOURCE) == D3DMCS_COLOR1;
    const bool emissiveTracks =
        colourVertex && state_.RenderState(D3DRS_EMISSIVEMATERIALSOURCE) == D3DMCS_COLOR1;
    // GL can track a single material property, or ambient and diffuse as a pair. Emission is
    // therefore tracked only when neither of those two takes the vertex colour.
    GLenum tracked = 0;
    if (diffuseTracks && ambientTracks)
        tracked = GL_AMBIENT_AND_DIFFUSE;
    else if (diffuseTracks)
        tracked = GL_DIFFUSE;
    else if (ambientTracks)
        tracked = GL_AMBIENT;
    else if (emissiveTracks)
        tracked = GL_EMISSION;

    // Packs the switches into one comparable word. Lighting with GL_AMBIENT_AND_DIFFUSE (0x1602)
    // gives 0x2C05, and normalising adds 0x100000; the shifted enums stay below bit 20, so the
    // fields do not collide. No combination gives 0xFFFFFFFF, which is free to mean unknown.
    const DWORD key = (lighting ? 1u : 0u) | (tracked << 1) |
                      (state_.RenderState(D3DRS_NORMALIZENORMALS) ? 1u << 20 : 0) |
                      (state_.RenderState(D3DRS_LOCALVIEWER) ? 1u << 21 : 0);
    // Kept in a local because ApplyLights clears lightsDirty_, and the test below still has to
    // know that the material was sent.
    const bool materialSent = lightsDirty_ || !applied_.valid;
    if (materialSent) ApplyLights();
    if (key != applied_.lightingKey || !applied_.valid || materialSent) {
        if (lighting)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        // Tracking must be turned on after the material is set, or it would take the material.
        glDisable(GL_COLOR_MATERIAL);
        if (tracked != 0) {
            glColorMaterial(GL_FRONT_AND_BACK, tracked);
            glEnable(GL_COLOR_MATERIAL);
        }
        if (state_.RenderState(D3DRS_NORMALIZENORMALS))
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER,
                      state_.RenderState(D3DRS_LOCALVIEWER) ? GL_TRUE : GL_FALSE);
        applied_.lightingKey = key;
    }
    const D3DCOLOR ambient = state_.RenderState(D3DRS_AMBIENT);
    if (!applied_.valid || applied_.ambient != ambient) {
        float colour[4];
        ColourValue(ambient, colour);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, colour);
        applied_.ambient = ambient;
    }
    const UINT width = state_.viewport.Width, height = state_.viewport.Height;
    // The half-pixel shift depends on the viewport size, so a new size requires a new projection
    // even when no matrix was set.
    if (transformsDirty_ || applied_.targetWidth != width || applied_.targetHeight != height ||
        !applied_.valid) {
        D3DMATRIX offset = IdentityMatrix();
        // The translation row is multiplied by the vertex's w, so after the perspective divide the
        // shift is the same at each depth. At a width of 640 it is 1/640, half of a pixel's 2/640
        // in clip units. The y shift is negative because clip-space y points up while rows count
        // down.
        offset._41 = 2.0f * kShiftX / static_cast<float>(width);
        offset._42 = -2.0f * kShiftY / static_cast<float>(height);
        const D3DMATRIX projection = Multiply(state_.projection, offset);
        const D3DMATRIX modelView = Multiply(state_.world, state_.view);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&projection.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&modelView.m[0][0]);
        transformsDirty_ = false;
        applied_.targetWidth = width;
        applied_.targetHeight = height;
    }
}

// Switches off just the arrays recorded in enabledArrays_, so code that enables one must set its
// bit or it will leak into later draws. Clearing arrays_.valid keeps SameArrays from matching a
// layout that is no longer set.
void GlDevice::DisableArrays() {
    if (enabledArrays_ & kVertexArray) glDisableClientState(GL_VERTEX_ARRAY);
    if (enabledArrays_ & kNormalArray) glDisableClientState(GL_NORMAL_ARRAY);
    if (enabledArrays_ & kColourArray) glDisableClientState(GL_COLOR_ARRAY);
    if (enabledArrays_ & kSecondaryArray) glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    for (UINT unit = 0; unit < 8; ++unit)
        if (enabledArrays_ & (1u << (kTexCoordArray0 + unit))) {
            glClientActiveTexture(GL_TEXTURE0 + unit);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    for (UINT reg = 0; reg < 16; ++reg)
        if (enabledArrays_ & (1u << (kGenericArray0 + reg))) glDisableVertexAttribArrayARB(reg);
    enabledArrays_ = 0;
    arrays_.valid = false;
}

// A false result has side effects: the old arrays are already disabled and the new key is stored.
// The caller must then set the arrays at once, or the next draw with the same key would find none
// enabled.
bool GlDevice::SameArrays(DWORD shader, UINT stride, unsigned buffer) {
    ArraysKey key;
    key.valid = true;
    key.shader = shader;
    key.stride = stride;
    key.buffer = buffer;
    // Shader handles are odd, and their arrays come from the declaration alone, so texture stages
    // are left out of the key. For an FVF, the number of active stages and the coordinate set of
    // each decide which pointers are needed.
    key.stages = (shader & 1) != 0 ? 0 : ActiveStages();
    // The low 16 bits select the coordinate set; the high bits hold generation flags, which do not
    // affect the arrays. Entries past the active stages stay zero, so the comparison does not
    // depend on unused stages.
    for (UINT unit = 0; unit < key.stages; ++unit)
        key.coordinates[unit] = state_.StageState(unit, D3DTSS_TEXCOORDINDEX) & 0xFFFF;
    if (key == arrays_) return true;
    DisableArrays();
    // Stored after DisableArrays, which would otherwise mark the new key invalid.
    arrays_ = key;
    return false;
}

// Points GL's fixed-function arrays into the bound vertex buffer, which must be bound beforehand
// because the pointer calls record it. A field missing from the FVF gets a constant current value
// instead; without it, the vertex would inherit whatever value was left by an earlier draw.
void GlDevice::SetFvfArrays(DWORD fvf, UINT stride) {
    const FvfLayout l = LayoutOf(fvf);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Pre-transformed positions carry rhw as a fourth float, which the vertex program reads as w.
    glVertexPointer(l.pretransformed ? 4 : 3, GL_FLOAT, stride, Offset(0));
    enabledArrays_ |= kVertexArray;
    if (l.normal != 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, Offset(l.normal));
        enabledArrays_ |= kNormalArray;
    } else {
        // With a zero normal the dot product with the light direction is zero, so lights add no
        // diffuse or specular part.
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    if (l.diffuse != 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        // A D3DCOLOR lies in memory as blue, green, red, alpha; GL_BGRA puts the channels back in
        // order.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, Offset(l.diffuse));
        enabledArrays_ |= kColourArray;
    } else {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (l.specular != 0) {
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, Offset(l.specular));
        enabledArrays_ |= kSecondaryArray;
    } else {
        glSecondaryColor3f(0.0f, 0.0f, 0.0f);
    }
    const UINT active = ActiveStages();
    for (UINT unit = 0; unit < active; ++unit) {
        // The stage chooses the set, so two units may read the same coordinates: index 0 on units
        // 0 and 1 points both at the same offset.
        const UINT set = state_.StageState(unit, D3DTSS_TEXCOORDINDEX) & 0xFFFF;
        if (set < l.texCoordSets) {
            glClientActiveTexture(GL_TEXTURE0 + unit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(l.texCoordSize[set], GL_FLOAT, stride, Offset(l.texCoordOffset[set]));
            enabledArrays_ |= 1u << (kTexCoordArray0 + unit);
        } else {
            glMultiTexCoord4f(GL_TEXTURE0 + unit, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
}

void GlDevice::SetShaderArrays(const Shader& shader, UINT stride) {
    for (const VertexElement& e : shader.declaration.elements) {
        switch (e.type) {
        case D3DVSDT_D3DCOLOR:
            // Normalised, so each colour byte reaches the shader as 0 to 1.
            glVertexAttribPointerARB(e.reg, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(e.offset));
            break;
        case D3DVSDT_UBYTE4:
            // Not normalised: a byte of 3 arrives as 3.0, so the values can serve as indices. The
            // shorts below are converted in the same way.
            glVertexAttribPointerARB(e.reg, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, Offset(e.offset));
            break;
        case D3DVSDT_SHORT2:
        case D3DVSDT_SHORT4:
            glVertexAttribPointerARB(e.reg, e.type == D3DVSDT_SHORT2 ? 2 : 4, GL_SHORT, GL_FALSE, stride,
                                     Offset(e.offset));
            break;
        default:
            // The float types are numbered 0 to 3 for one to four components, so D3DVSDT_FLOAT3,
            // which is 2, gives 3. GL fills missing components with 0, 0, 1.
            glVertexAttribPointerARB(e.reg, static_cast<GLint>(e.type) + 1, GL_FLOAT, GL_FALSE, stride,
                                     Offset(e.offset));
            break;
        }
        glEnableVertexAttribArrayARB(e.reg);
        enabledArrays_ |= 1u << (kGenericArray0 + e.reg);
    }
}

unsigned GlDevice::PretransformedProgram(UINT units) {
    const auto found = pretransformedPrograms_.find(units);
    if (found != pretransformedPrograms_.end()) return found->second;
    // Pixels to clip space with w = 1 / rhw, so texture coordinates interpolate with perspective.
    std::string text =
        "!!ARBvp1.0\nPARAM scale = program.local[0];\nPARAM offset = program.local[1];\n"
        "TEMP p, w;\nMAD p.xy, vertex.position, scale, offset;\nMOV p.z, vertex.position.z;\n"
        "RCP w.x, vertex.position.w;\nMUL result.position.xyz, p, w.x;\nMOV result.position.w, w.x;\n"
        "MOV result.color, vertex.color;\nMOV result.color.secondary, vertex.color.secondary;\n";
    for (UINT unit = 0; unit < units; ++unit) {
        char line[64];
        // A finished line with a one-digit unit is 44 characters, which fits the buffer.
        std::snprintf(line, sizeof line, "MOV result.texcoord[%u], vertex.texcoord[%u];\n", unit, unit);
        text += line;
    }
    text += "END\n";
    GLuint program = 0;
    glGenProgramsARB(1, &program);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
    glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                       text.data());
    pretransformedPrograms_[units] = program;
    return program;
}

// Local parameters belong to the program currently bound, so the right program must be bound
// before this call. They are sent at each draw that uses a program, which also covers a changed
// viewport.
void GlDevice::SetPixelOffsetParameter(bool pretransformed) {
    const float w = static_cast<float>(state_.viewport.Width), h = static_cast<float>(state_.viewport.Height);
    if (pretransformed) {
        // Parameter 0 scales pixels to clip space and parameter 1 moves the origin to the upper
        // left. For a width of 640, x = 0 becomes 1/640 - 1, the centre of the first column; y is
        // flipped because rows count down.
        glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, 2.0f / w, -2.0f / h, 0.0f, 0.0f);
        glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, 2.0f * kShiftX / w - 1.0f,
                                     1.0f - 2.0f * kShiftY / h, 0.0f, 0.0f);
    } else {
        glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, 2.0f * kShiftX / w, -2.0f * kShiftY / h, 0.0f,
                                     0.0f);
    }
}

// Checks a draw and brings GL up to date for it; both draw calls go through here. The checks come
// before any GL call, so a draw refused here leaves GL and applied_ untouched. An odd handle
// selects a translated shader, while an even one is itself the FVF code, drawn pre-transformed or
// with fixed function.
HRESULT GlDevice::PrepareDraw(UINT firstVertex, UINT vertexCount) {
    const DWORD handle = state_.vertexShader;
    auto* stream = static_cast<GlVertexBuffer*>(state_.stream);
    if (!inScene_ || handle == 0 || stream == nullptr || state_.streamStride == 0) return D3DERR_INVALIDCALL;
    const bool shader = (handle & 1) != 0;
    const UINT stride = state_.streamStride;
    // Handle 5 is shader index 2. The bytes read for a vertex are limited to the stride, since a
    // layout may be larger than the stride.
    const UINT readSize = shader ? std::min(stride, shaders_[handle / 2].declaration.size)
                                 : std::min(stride, FvfVertexSize(handle));
    if (!VerticesFit(firstVertex, vertexCount, stride, readSize, stream->Data().Size()))
        return D3DERR_INVALIDCALL;

    context_->MakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    ApplyRenderStates();
    const bool pretransformed = !shader && (handle & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    ApplyStages();
    // Must precede the array setup, as each pointer call captures the buffer bound at that moment.
    stream->Data().Bind();
    if (shader) {
        const Shader& s = shaders_[handle / 2];
        glEnable(GL_VERTEX_PROGRAM_ARB);
        glBindProgramARB(GL_VERTEX_PROGRAM_ARB, s.program);
        if (constantsDirty_) {
            // Environment parameters are shared by all vertex programs, so switching shaders needs
            // no new upload; only changed constants do.
            glProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 0, kVertexShaderConstants,
                                         &state_.constants[0][0]);
            constantsDirty_ = false;
        }
        SetPixelOffsetParameter(false);
        if (!SameArrays(handle, stride, stream->Data().Name())) SetShaderArrays(s, stride);
    } else if (pretransformed) {
        glEnable(GL_VERTEX_PROGRAM_ARB);
        glBindProgramARB(GL_VERTEX_PROGRAM_ARB, PretransformedProgram(ActiveStages()));
        SetPixelOffsetParameter(true);
        glDisable(GL_LIGHTING);
        // Lighting was turned off without ApplyFixedFunction knowing. This value equals no real
        // key, so the next fixed-function draw sends its lighting switches again.
        applied_.lightingKey = 0xFFFFFFFF;
        if (!SameArrays(handle, stride, stream->Data().Name())) SetFvfArrays(handle, stride);
    } else {
        glDisable(GL_VERTEX_PROGRAM_ARB);
        ApplyFixedFunction(handle);
        if (!SameArrays(handle, stride, stream->Data().Name())) SetFvfArrays(handle, stride);
    }
    // Set last, because the Apply methods take an invalid record to mean that everything must be
    // sent.
    applied_.valid = true;
    return D3D_OK;
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    // An empty draw succeeds inside a scene without needing a stream or touching GL.
    if (primitiveCount == 0) return inScene_ ? D3D_OK : D3DERR_INVALIDCALL;
    // GL counts vertices rather than primitives: 2 triangles are 6 vertices as a list but 4 as a
    // strip.
    const UINT vertices = PrimitiveVertexCount(type, primitiveCount);
    if (HRESULT hr = PrepareDraw(startVertex, vertices); FAILED(hr)) return hr;
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
    return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primitiveCount) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return inScene_ ? D3D_OK : D3DERR_INVALIDCALL;
    auto* indices = static_cast<GlIndexBuffer*>(state_.indices);
    auto* stream = static_cast<GlVertexBuffer*>(state_.stream);
    // Tested here as well as in PrepareDraw, since the code below dereferences both buffers and
    // numVertices - 1 would wrap around at zero.
    if (indices == nullptr || stream == nullptr || numVertices == 0 || state_.streamStride == 0)
        return D3DERR_INVALIDCALL;
    const UINT count = PrimitiveVertexCount(type, primitiveCount);
    const UINT base = state_.baseVertexIndex;
    // Every referenced vertex must lie in the stream: check the index range, then the vertices.
    if (HRESULT hr = PrepareDraw(base + minIndex, numVertices); FAILED(hr)) return hr;
    const UINT streamVertices = StreamVertexCount(stream->Data().Size(), state_.streamStride);
    // This runs after PrepareDraw, so a refused index range has already changed GL state; applied_
    // describes that state, and the next draw can build on it.
    if (!indices->BindChecked(startIndex, count, base, streamVertices)) return D3DERR_INVALIDCALL;
    const GLenum indexType = indices->IndexBytes() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // The range is inclusive and counted before the base is added: minIndex 10 with 24 vertices
    // gives 10 to 33, and a base of 100 makes GL fetch vertices 110 to 133. The start is a byte
    // offset, so index 30 of a 16-bit buffer is passed as 60.
    glDrawRangeElementsBaseVertex(PrimitiveMode(type), minIndex, minIndex + numVertices - 1,
                                  static_cast<GLsizei>(count), indexType,
                                  Offset(startIndex * indices->IndexBytes()), static_cast<GLint>(base));
    return D3D_OK;
}
