/*
 * Implements a Direct3D 8 device on an OpenGL context. Most Set calls only check ownership, record
 * the value in state_ and raise a dirty flag, while creation, Clear, Present and the read-backs
 * work on GL at once and make the context current first. Render targets hang on one framebuffer
 * object, framebuffer_, which code that binds another must bind again afterwards. Present draws
 * the back buffer through a gamma lookup into the window, or into a front texture when headless.
 * The device lives until both its reference count and its count of held resources reach zero.
 */
#include "platform/d3d8/GlDevice.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/d3d8/FormatInfo.h"
#include "platform/d3d8/GlFormats.h"
#include "platform/d3d8/ShaderTokens.h"

namespace {

D3DVIEWPORT8 FullViewport(UINT width, UINT height) {
    return {0, 0, width, height, 0.0f, 1.0f};
}

// Describes a surface that belongs to no texture. The byte size is that of a single-sampled
// surface, whatever multiSample says.
D3DSURFACE_DESC StandaloneDesc(D3DFORMAT format, DWORD usage, UINT width, UINT height,
                               D3DMULTISAMPLE_TYPE multiSample) {
    return {format,
            D3DRTYPE_SURFACE,
            usage,
            D3DPOOL_DEFAULT,
            FormatSurfaceBytes(format, width, height),
            multiSample,
            width,
            height};
}

// The present pass: the back buffer through the gamma ramp, one lookup per channel.
constexpr const char* kPresentVertex = R"(#version 130
out vec2 uv;
uniform float flip;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    uv = vec2(corner.x, flip > 0.5 ? 1.0 - corner.y : corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
})";
// The colour is rounded back to its 8-bit level, then aimed at the centre of that texel in the
// 256-wide ramp. Level 255 becomes 255.5 / 256 and level 0 becomes 0.5 / 256, so no lookup falls
// on the border between two entries.
constexpr const char* kPresentFragment = R"(#version 130
in vec2 uv;
uniform sampler2D picture;
uniform sampler2D ramp;
void main() {
    vec3 c = texture(picture, uv).rgb;
    vec3 at = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;
    gl_FragColor = vec4(texture(ramp, vec2(at.r, 0.5)).r, texture(ramp, vec2(at.g, 0.5)).g,
                        texture(ramp, vec2(at.b, 0.5)).b, 1.0);
})";

// Returns 0 on failure. Compile status is not queried, because a shader that failed to compile
// makes the link fail too.
unsigned CompileProgram(const char* vertexSource, const char* fragmentSource) {
    auto compile = [](GLenum type, const char* source) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here; GL frees it together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace

// On failure the half-built device goes through Release, so it takes the same teardown as a
// finished one, and *device is left untouched.
HRESULT GlDevice::Create(IDirect3D8* direct3d, std::unique_ptr<GlContext> context, const D3DCAPS8& caps,
                         const D3DPRESENT_PARAMETERS& parameters, GlDevice** device) {
    auto* created = new GlDevice(direct3d, std::move(context), caps, parameters);
    if (!created->InitialiseGl() || !created->CreateBackBuffer()) {
        created->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *device = created;
    return D3D_OK;
}

GlDevice::GlDevice(IDirect3D8* direct3d, std::unique_ptr<GlContext> context, const D3DCAPS8& caps,
                   const D3DPRESENT_PARAMETERS& parameters)
    : direct3d_(direct3d), context_(std::move(context)), caps_(caps), parameters_(parameters),
      state_(FullViewport(parameters.BackBufferWidth, parameters.BackBufferHeight),
             parameters.EnableAutoDepthStencil != FALSE) {
    direct3d_->AddRef();
    // Multiplying by 257 repeats the byte in both halves of the 16-bit entry: 255 gives 65535 and
    // 128 gives 0x8080. The high byte is therefore the level itself, and the starting ramp changes
    // nothing.
    for (int i = 0; i < 256; ++i)
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<WORD>(i * 257);
}

// GL names can be deleted only while their context is current and alive, so the context goes after
// all of them. The reference on the Direct3D object, taken in the constructor, is given back last.
GlDevice::~GlDevice() {
    context_->MakeCurrent();
    for (const Shader& shader : shaders_)
        glDeleteProgramsARB(1, &shader.program);
    for (const auto& entry : pretransformedPrograms_)
        glDeleteProgramsARB(1, &entry.second);
    glDeleteSamplers(kD3DTextureStages, samplers_);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteTextures(1, &gammaTexture_);
    glDeleteTextures(1, &frontTexture_);
    glDeleteFramebuffers(1, &frontBuffer_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteProgram(presentProgram_);
    context_.reset();
    direct3d_->Release();
}

bool GlDevice::InitialiseGl() {
    if (!context_->MakeCurrent()) return false;
    // Takes over Direct3D's clip space: depth runs from 0 to 1, and the top of the picture lands
    // on row 0 of a render target. Scissor rectangles and read-backs can then use Direct3D's row
    // order without flipping.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glDisable(GL_DITHER);
    // Rows are exchanged with GL without padding, so the default alignment of 4 must not round a
    // row up.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Specular light is added after texturing, as Direct3D does; by default GL would multiply it
    // by the texture as well.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glGenFramebuffers(1, &framebuffer_);
    glGenSamplers(kD3DTextureStages, samplers_);

    const DWORD white = 0xFFFFFFFF;
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // With the default mipmapping filter a texture lacking its smaller levels is incomplete.
    // Capping the range at level 0 makes the single level enough.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    glGenTextures(1, &gammaTexture_);
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    // Nearest filtering returns one ramp entry as it stands, never a blend of two neighbouring
    // levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Passing gamma_ to itself changes no value; the call is made to upload the starting ramp into
    // the new texture.
    SetGammaRamp(D3DSGR_NO_CALIBRATION, &gamma_);

    presentProgram_ = CompileProgram(kPresentVertex, kPresentFragment);
    if (presentProgram_ == 0) return false;
    glUseProgram(presentProgram_);
    // Sampler uniforms stay with the program, so the units are set once. Present has to bind the
    // picture to unit 0 and the ramp to unit 1.
    glUniform1i(glGetUniformLocation(presentProgram_, "picture"), 0);
    glUniform1i(glGetUniformLocation(presentProgram_, "ramp"), 1);
    glUseProgram(0);
    // Only the immediate interval turns the wait off; any other presentation interval swaps on
    // every vertical sync.
    context_->SetSwapInterval(
        parameters_.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    return glGetError() == GL_NO_ERROR;
}

// Works from parameters_, which must be set beforehand. A failure may leave some of the surfaces
// in place, so the callers follow it with a release: Create through Release, Reset through
// ReleaseBackBuffer.
bool GlDevice::CreateBackBuffer() {
    const UINT w = parameters_.BackBufferWidth, h = parameters_.BackBufferHeight;
    if (w == 0 || h == 0 || w > caps_.MaxTextureWidth || h > caps_.MaxTextureHeight ||
        !IsRenderTargetFormat(parameters_.BackBufferFormat) ||
        (parameters_.EnableAutoDepthStencil && !IsDepthFormat(parameters_.AutoDepthStencilFormat)) ||
        !SupportedSamples(parameters_.MultiSampleType))
        return false;
    context_->MakeCurrent();
    backBuffer_ = new GlSurface(this,
                                StandaloneDesc(parameters_.BackBufferFormat, D3DUSAGE_RENDERTARGET, w, h,
                                               parameters_.MultiSampleType),
                                false);
    if (parameters_.EnableAutoDepthStencil)
        autoDepth_ = new GlSurface(this,
                                   StandaloneDesc(parameters_.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL,
                                                  w, h, parameters_.MultiSampleType),
                                   false);
    // Binding takes references of its own beside those held in backBuffer_ and autoDepth_, so the
    // back buffer survives while the application draws to another target.
    BindTargets(backBuffer_, autoDepth_);
    // Without a window there is nothing to swap to, so a texture of the back buffer's size plays
    // the screen: Present draws into it and ReadPresented reads it.
    if (!context_->HasWindow()) {
        glGenFramebuffers(1, &frontBuffer_);
        glGenTextures(1, &frontTexture_);
        glBindTexture(GL_TEXTURE_2D, frontTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, frontBuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frontTexture_, 0);
        frontWidth_ = w;
        frontHeight_ = h;
    }
    // The headless branch leaves frontBuffer_ bound, while the completeness test is meant for the
    // drawing framebuffer with its new attachments.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return complete && glGetError() == GL_NO_ERROR;
}

// The enum's values from 2 up are sample counts, so a type is accepted when GL lists exactly that
// count. If GL offers 8, 4 and 2, four samples pass and three are refused rather than rounded up.
bool GlDevice::SupportedSamples(D3DMULTISAMPLE_TYPE type) const {
    if (type == D3DMULTISAMPLE_NONE) return true;
    GLint counts[16] = {}, count = 0;
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 16, counts);
    for (GLint i = 0; i < count && i < 16; ++i)
        if (counts[i] == static_cast<GLint>(type)) return true;
    return false;
}

// A multisampled surface is drawn in its renderbuffer but sampled and read through its colour
// texture; this copies the first into the second, averaging the samples. Call it before using the
// texture. Single-sampled surfaces return at once, as they are drawn straight into the texture.
void GlDevice::Resolve(GlSurface* surface) {
    if (!surface->Multisampled()) return;
    GLuint read = 0, draw = 0;
    glGenFramebuffers(1, &read);
    glGenFramebuffers(1, &draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              surface->Renderbuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->ColourTexture(),
                           0);
    const GLint w = static_cast<GLint>(surface->Desc().Width), h = static_cast<GLint>(surface->Desc().Height);
    // Blits obey the scissor rectangle, so one left over from drawing would resolve only part of
    // the picture.
    glDisable(GL_SCISSOR_TEST);
    // Source and destination are the same rectangle because GL cannot scale while it resolves
    // samples.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &read);
    glDeleteFramebuffers(1, &draw);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

// Also copes with a back buffer that was only partly created: null surfaces are skipped, and GL
// ignores deletion of the name 0. The members are cleared so that a second call does no harm.
void GlDevice::ReleaseBackBuffer() {
    context_->MakeCurrent();
    // Drops the references of whatever is bound, which may be targets set by the application and
    // not the back buffer.
    BindTargets(nullptr, nullptr);
    if (backBuffer_ != nullptr) backBuffer_->Release();
    if (autoDepth_ != nullptr) autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
    glDeleteTextures(1, &frontTexture_);
    glDeleteFramebuffers(1, &frontBuffer_);
    frontTexture_ = frontBuffer_ = 0;
}

// The new surfaces gain their references before the old ones lose theirs. In the other order,
// binding a surface again whose last reference is the binding itself would destroy it halfway
// through.
void GlDevice::BindTargets(GlSurface* renderTarget, GlSurface* depthStencil) {
    if (renderTarget != nullptr) renderTarget->AddRef();
    if (depthStencil != nullptr) depthStencil->AddRef();
    GlSurface* oldTarget = renderTarget_;
    GlSurface* oldDepth = depthStencil_;
    renderTarget_ = renderTarget;
    depthStencil_ = depthStencil;
    // A null target occurs during teardown; the framebuffer is then left as it is until the next
    // binding.
    if (renderTarget_ != nullptr) AttachTargets();
    if (oldTarget != nullptr) oldTarget->Release();
    if (oldDepth != nullptr) oldDepth->Release();
}

void GlDevice::AttachTargets() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (renderTarget_->Multisampled())
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderTarget_->Renderbuffer());
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               renderTarget_->ColourTexture(), renderTarget_->Level());
    // Attaching renderbuffer 0 detaches the previous one. Depth and stencil are both set each
    // time, so nothing from an earlier depth surface stays behind when the new one is missing or
    // has no stencil bits.
    const unsigned depth = depthStencil_ != nullptr ? depthStencil_->Renderbuffer() : 0;
    const bool stencil = depthStencil_ != nullptr && depthStencil_->Desc().Format == D3DFMT_D24S8;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? depth : 0);
    // The viewport grows or shrinks to the whole target with depth 0 to 1, both in the recorded
    // state and in GL, so the two agree.
    state_.viewport = FullViewport(renderTarget_->Desc().Width, renderTarget_->Desc().Height);
    glViewport(0, 0, renderTarget_->Desc().Width, renderTarget_->Desc().Height);
}

// Once the count has reached zero it cannot rise again, so a device kept alive only by its
// resources is not revived.
ULONG GlDevice::AddRef() {
    return refs_ == 0 ? 0 : ++refs_;
}

ULONG GlDevice::Release() {
    if (refs_ == 0) return 0;
    if (--refs_ > 0) return refs_;
    // The device stays until its last resource is gone, so their GL objects can be deleted.
    ++resources_;
    // The extra hold taken above stops DropResource from deleting the device while the releases
    // below let go of its surfaces and bound resources.
    context_->MakeCurrent();
    state_.Restore(state_.viewport, false);
    ReleaseBackBuffer();
    --resources_;
    // The object may be gone after this call, which is why a constant is returned instead of
    // refs_.
    DestroyIfUnused();
    return 0;
}

// Pairs with DropResource. Both calls for a resource must pass the same defaultPool value,
// otherwise the default-pool count that Reset tests drifts.
void GlDevice::HoldResource(bool defaultPool) {
    ++resources_;
    if (defaultPool) ++defaultPoolResources_;
}

void GlDevice::DropResource(bool defaultPool) {
    --resources_;
    if (defaultPool) --defaultPoolResources_;
    // This can delete the device, when the last resource outlived the last reference. A resource
    // must not use its device pointer after dropping itself.
    DestroyIfUnused();
}

void GlDevice::DestroyIfUnused() {
    if (refs_ == 0 && resources_ == 0) delete this;
}

// False for null as well as for surfaces of another class or device, since the cast then yields
// null. Callers rely on this before they use static_cast.
bool GlDevice::Owns(IDirect3DSurface8* surface) const {
    auto* gl = dynamic_cast<GlSurface*>(surface);
    return gl != nullptr && gl->Device() == this;
}

void GlDevice::ForgetTexture(GlTexture*) {
    // A later texture may take the deleted one's address: compare stages afresh.
    applied_.valid = false;
}

// The caller receives a reference of its own and has to release it.
HRESULT GlDevice::GetDirect3D(IDirect3D8** direct3d) {
    if (direct3d == nullptr) return D3DERR_INVALIDCALL;
    direct3d_->AddRef();
    *direct3d = direct3d_;
    return D3D_OK;
}

HRESULT GlDevice::GetDeviceCaps(D3DCAPS8* caps) {
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (parameters == nullptr || inScene_) return D3DERR_INVALIDCALL;
    // As on Direct3D 8, resources of the default pool must be released first.
    if (defaultPoolResources_ > 0) return D3DERR_INVALIDCALL;
    // Kept so that a refused set of parameters can be undone: the failed attempt is released, the
    // old parameters come back and the back buffer is built from them again. The call still
    // reports failure.
    const D3DPRESENT_PARAMETERS previous = parameters_;
    ReleaseBackBuffer();
    parameters_ = *parameters;
    if (!CreateBackBuffer()) {
        ReleaseBackBuffer();
        parameters_ = previous;
        CreateBackBuffer();
        return D3DERR_INVALIDCALL;
    }
    // Uses the same viewport and depth-buffer arguments as the constructor, now taken from the new
    // parameters.
    state_.Restore(FullViewport(parameters_.BackBufferWidth, parameters_.BackBufferHeight),
                   parameters_.EnableAutoDepthStencil != FALSE);
    // The recorded state was replaced without going through the Set calls that normally raise
    // these flags, so they are all raised here.
    constantsDirty_ = transformsDirty_ = lightsDirty_ = true;
    InvalidateAppliedState();
    return D3D_OK;
}

void GlDevice::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp) {
    if (ramp == nullptr) return;
    gamma_ = *ramp;
    // The picture is shown with 8 bits a channel; as a display does, the table keeps the
    // high byte of each entry, so the identity ramp (256 i) passes every level unchanged.
    BYTE bgra[256 * 4];
    // Bytes go in as blue, green, red, alpha to match the GL_BGRA upload below. An entry of 0x8080
    // is stored as 0x80.
    for (int i = 0; i < 256; ++i) {
        bgra[4 * i] = static_cast<BYTE>(gamma_.blue[i] >> 8);
        bgra[4 * i + 1] = static_cast<BYTE>(gamma_.green[i] >> 8);
        bgra[4 * i + 2] = static_cast<BYTE>(gamma_.red[i] >> 8);
        bgra[4 * i + 3] = 255;
    }
    context_->MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
}

void GlDevice::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (ramp != nullptr) *ramp = gamma_;
}

// The rectangles, window handle and region are ignored: the whole back buffer fills the whole
// target. The order is resolve, choose the target, neutralise the draw state, draw one quad
// through the ramp, swap or flush, then attach the drawing targets again. It is refused between
// BeginScene and EndScene.
HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    if (inScene_ || backBuffer_ == nullptr) return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    Resolve(backBuffer_);
    // The front texture's size stands for the headless case; with a window, WindowSize overwrites
    // it with the current size, which can differ from the back buffer's.
    UINT width = frontWidth_, height = frontHeight_;
    const bool window = context_->WindowSize(&width, &height);
    glBindFramebuffer(GL_FRAMEBUFFER, window ? 0 : frontBuffer_);
    glViewport(0, 0, width, height);
    // State left by the last draw could clip, blend, discard, cull or mask the quad, or draw it as
    // lines, so it is neutralised first.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The vertex shader builds the corners from gl_VertexID, so no array is needed, and one left
    // enabled would still point at a buffer of the application.
    DisableArrays();
    glUseProgram(presentProgram_);
    // Under the upper-left origin NDC +1 lands on the first row of the front texture (the top
    // of the picture) but on the bottom row of the window.
    glUniform1f(glGetUniformLocation(presentProgram_, "flip"), window ? 0.0f : 1.0f);
    // A 640 x 480 back buffer in a 1280 x 960 window is filtered linearly. At equal size nearest
    // filtering copies each pixel exactly.
    const bool scaled = width != backBuffer_->Desc().Width || height != backBuffer_->Desc().Height;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    // A bound sampler object overrides the texture's own filter and wrap settings, so both units
    // are freed of theirs for those settings to count.
    glBindSampler(1, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backBuffer_->ColourTexture());
    glBindSampler(0, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, scaled ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, scaled ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Vertex numbers 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), which as a strip form
    // two triangles covering the viewport.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgram(0);
    if (window) {
        if (parameters_.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) PaceFrame();
        context_->SwapBuffers();
    } else {
        // With no swap to push the commands out, an explicit flush hands them to the driver.
        glFlush();
    }
    // Everything the present pass changed is set again by the next draw.
    AttachTargets();
    InvalidateAppliedState();
    return D3D_OK;
}

// Sleeps until nearly one refresh interval after the previous present. At 60 Hz that is 16666 -
// 1500 = 15166 microseconds; a rate of 0 means unspecified and counts as 60.
void GlDevice::PaceFrame() {
    const UINT rate =
        parameters_.FullScreen_RefreshRateInHz != 0 ? parameters_.FullScreen_RefreshRateInHz : 60;
    // A little short of the interval, so that a driver's own wait is never doubled.
    const auto interval = std::chrono::microseconds(1000000 / rate - 1500);
    const auto due = lastPresent_ + interval;
    if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
    // Measured after the sleep, so a late frame starts a fresh interval and the following ones do
    // not rush to catch up.
    lastPresent_ = std::chrono::steady_clock::now();
}

// Only the upper size limit and the output pointer are checked here. GlTexture::Create decides on
// the rest and reports through result.
HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture8** texture) {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight) return D3DERR_INVALIDCALL;
    HRESULT result = D3D_OK;
    *texture = GlTexture::Create(this, width, height, levels, usage, format, pool, &result);
    return result;
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The pools are numbered default, managed, system memory and then scratch, so this refuses the
    // scratch pool and anything beyond it.
    if (pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    *buffer = new GlVertexBuffer(this, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer8** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (pool > D3DPOOL_SYSTEMMEM || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *buffer = new GlIndexBuffer(this, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    return D3D_OK;
}

HRESULT GlDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ||
        !IsDepthFormat(format) || !SupportedSamples(multiSample))
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    // GL can hold several error flags at once. All are drained, so that the out-of-memory test
    // below speaks of this allocation and not of an earlier call.
    while (glGetError() != GL_NO_ERROR) {
    }
    auto* created =
        new GlSurface(this, StandaloneDesc(format, D3DUSAGE_DEPTHSTENCIL, width, height, multiSample), true);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = created;
    return D3D_OK;
}

// A null render target keeps the current one, whereas a null depth surface removes the depth
// buffer. Everything is checked before BindTargets, so a refused call changes nothing.
HRESULT GlDevice::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
    if ((renderTarget != nullptr && !Owns(renderTarget)) || (depthStencil != nullptr && !Owns(depthStencil)))
        return D3DERR_INVALIDCALL;
    auto* target = renderTarget != nullptr ? static_cast<GlSurface*>(renderTarget) : renderTarget_;
    auto* depth = static_cast<GlSurface*>(depthStencil);
    if ((target->Desc().Usage & D3DUSAGE_RENDERTARGET) == 0) return D3DERR_INVALIDCALL;
    // The depth surface may be larger than the target but not smaller in either direction: 1024 x
    // 768 serves a 512 x 512 target, while 1024 x 256 does not. The sample types must be equal.
    if (depth != nullptr &&
        (!IsDepthFormat(depth->Desc().Format) || depth->Desc().Width < target->Desc().Width ||
         depth->Desc().Height < target->Desc().Height ||
         depth->Desc().MultiSampleType != target->Desc().MultiSampleType))
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    BindTargets(target, depth);
    return D3D_OK;
}

HRESULT GlDevice::GetRenderTarget(IDirect3DSurface8** surface) {
    if (surface == nullptr || renderTarget_ == nullptr) return D3DERR_INVALIDCALL;
    renderTarget_->AddRef();
    *surface = renderTarget_;
    return D3D_OK;
}

HRESULT GlDevice::GetDepthStencilSurface(IDirect3DSurface8** surface) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Having no depth buffer is a normal state, reported as not found with the output set to null.
    if (depthStencil_ == nullptr) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    *surface = depthStencil_;
    return D3D_OK;
}

// Scenes do not nest. The flag draws nothing itself, but Present and Reset are refused while it is
// set.
HRESULT GlDevice::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT GlDevice::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// With no rectangles the whole viewport is cleared; otherwise each rectangle is cut to the
// viewport first. Asking for depth or stencil without a depth surface fails before anything is
// cleared.
HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                        DWORD stencil) {
    if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 ||
        (count != 0 && rects == nullptr))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depthStencil_ == nullptr)
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        // GL applies the write masks to clears and Direct3D does not, so each mask is opened for
        // the buffer being cleared.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF4000 gives
        // red 1.0, green 0.25, blue 0 and alpha 0.5, rounded.
        glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                     (colour & 0xFF) / 255.0f, (colour >> 24) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        glClearDepth(z);
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFFFFFFFF);
        glClearStencil(static_cast<GLint>(stencil));
    }
    const D3DVIEWPORT8& vp = state_.viewport;
    const D3DSURFACE_DESC& target = renderTarget_->Desc();
    const bool wholeTarget = vp.X == 0 && vp.Y == 0 && vp.Width == target.Width && vp.Height == target.Height;
    if (count == 0 && wholeTarget) glClear(mask); // the fast path: no scissor
    glEnable(GL_SCISSOR_TEST);
    if (count == 0 && !wholeTarget) {
        glScissor(vp.X, vp.Y, vp.Width, vp.Height);
        glClear(mask);
    }
    for (DWORD i = 0; i < count; ++i) {
        // With a viewport of 200 x 200 at (100, 100), the rectangle (50, 50)-(150, 400) becomes
        // (100, 100)-(150, 300), a scissor of 50 x 200.
        const LONG x1 = std::max<LONG>(rects[i].x1, vp.X), y1 = std::max<LONG>(rects[i].y1, vp.Y);
        const LONG x2 = std::min<LONG>(rects[i].x2, vp.X + vp.Width),
                   y2 = std::min<LONG>(rects[i].y2, vp.Y + vp.Height);
        // A rectangle outside the viewport, or an empty one, leaves no area; a negative size would
        // be a GL error.
        if (x2 <= x1 || y2 <= y1) continue;
        glScissor(x1, y1, x2 - x1, y2 - y1);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    InvalidateAppliedState(); // the masks changed above
    return D3D_OK;
}

HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    transformsDirty_ = true;
    // GL turns light positions into eye space when they are set, so a new view matrix means the
    // lights must be sent again.
    lightsDirty_ = lightsDirty_ || state == D3DTS_VIEW;
    return state_.SetTransform(state, matrix);
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return state_.GetTransform(state, matrix);
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT8* viewport) {
    if (viewport == nullptr) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT GlDevice::SetMaterial(const D3DMATERIAL8* material) {
    lightsDirty_ = true;
    return state_.SetMaterial(material);
}

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    lightsDirty_ = true;
    return state_.SetLight(index, light);
}

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
    lightsDirty_ = true;
    return state_.LightEnable(index, enable);
}

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The material's specular colour goes to GL only while specular light is on.
    if (state == D3DRS_SPECULARENABLE && state_.RenderState(state) != value) lightsDirty_ = true;
    return state_.SetRenderState(state, value);
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return state_.GetRenderState(state, value);
}

// A null texture is allowed and passed on. The cast gives null for an object of a foreign class,
// which the test tells apart from a null argument.
HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    auto* gl = dynamic_cast<GlTexture*>(texture);
    if (texture != nullptr && (gl == nullptr || gl->Device() != this)) return D3DERR_INVALIDCALL;
    return state_.SetTexture(stage, texture);
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return state_.SetTextureStageState(stage, type, value);
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    return state_.GetTextureStageState(stage, type, value);
}

// Parses the declaration, translates the function into ARB vertex program text, loads that and
// stores both under a new handle. A shader without a function is refused, and the usage argument
// is ignored.
HRESULT GlDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD) {
    if (handle == nullptr || function == nullptr) return D3DERR_INVALIDCALL;
    Shader shader;
    if (FAILED(ParseVertexDeclaration(declaration, &shader.declaration))) return D3DERR_INVALIDCALL;
    std::string program, error;
    if (!TranslateVertexShader(function, &program, &error)) {
        std::fprintf(stderr, "CreateVertexShader: %s\n", error.c_str());
        return D3DERR_INVALIDCALL;
    }
    context_->MakeCurrent();
    glGenProgramsARB(1, &shader.program);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, shader.program);
    // Clears old errors, because the only sign of a rejected program is the error raised by the
    // load below.
    while (glGetError() != GL_NO_ERROR) {
    }
    glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                       static_cast<GLsizei>(program.size()), program.data());
    if (glGetError() != GL_NO_ERROR) {
        std::fprintf(stderr, "CreateVertexShader: the vertex program was refused: %s\n",
                     reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB)));
        // The program is not in shaders_ yet, so the destructor would not delete it.
        glDeleteProgramsARB(1, &shader.program);
        return D3DERR_INVALIDCALL;
    }
    // The handle is derived from the position in the list: entries 0, 1 and 2 get 1, 3 and 5. Odd
    // values keep shaders apart from vertex format codes, and an entry must keep its place for its
    // handle to stay right.
    shaders_.push_back(std::move(shader));
    *handle = static_cast<DWORD>(2 * (shaders_.size() - 1) + 1);
    return D3D_OK;
}

// An odd handle names a created shader, found by halving: 5 / 2 is entry 2. An even one is a
// vertex format code and must describe a vertex, except for 0, which is accepted. A refused handle
// leaves the current shader in place.
HRESULT GlDevice::SetVertexShader(DWORD handle) {
    if ((handle & 1) != 0) {
        if (handle / 2 >= shaders_.size()) return D3DERR_INVALIDCALL;
        // Constants defined in the declaration are loaded each time the shader is selected,
        // replacing what those registers held.
        for (const auto& [reg, value] : shaders_[handle / 2].declaration.constants)
            state_.SetVertexShaderConstant(reg, value.data(), 1);
        constantsDirty_ = true;
    } else if (handle != 0 && FvfVertexSize(handle) == 0) {
        return D3DERR_INVALIDCALL;
    }
    state_.vertexShader = handle;
    return D3D_OK;
}

HRESULT GlDevice::GetVertexShader(DWORD* handle) {
    if (handle == nullptr) return D3DERR_INVALIDCALL;
    *handle = state_.vertexShader;
    return D3D_OK;
}

HRESULT GlDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    constantsDirty_ = true;
    return state_.SetVertexShaderConstant(reg, data, count);
}

// Buffers of another device are refused because their GL objects belong to a different context.
// Null passes the check and goes on to state_.
HRESULT GlDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    auto* gl = dynamic_cast<GlVertexBuffer*>(buffer);
    if (buffer != nullptr && (gl == nullptr || gl->Device() != this)) return D3DERR_INVALIDCALL;
    return state_.SetStreamSource(stream, buffer, stride);
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    auto* gl = dynamic_cast<GlIndexBuffer*>(buffer);
    if (buffer != nullptr && (gl == nullptr || gl->Device() != this)) return D3DERR_INVALIDCALL;
    return state_.SetIndices(buffer, baseVertexIndex);
}

// Reads a render target back, one D3DCOLOR per pixel and the top row first. A multisampled surface
// is resolved beforehand, since its renderbuffer is not read directly.
HRESULT GlDevice::ReadSurface(IDirect3DSurface8* surface, std::vector<D3DCOLOR>* pixels) {
    if (pixels == nullptr || !Owns(surface)) return D3DERR_INVALIDCALL;
    auto* gl = static_cast<GlSurface*>(surface);
    if ((gl->Desc().Usage & D3DUSAGE_RENDERTARGET) == 0) return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    Resolve(gl);
    GLuint read = 0;
    // A temporary framebuffer lets any level be read without disturbing the attachments of the one
    // used for drawing.
    glGenFramebuffers(1, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl->ColourTexture(),
                           gl->Level());
    // Widening before the multiplication keeps the pixel count from being computed in 32 bits.
    pixels->resize(static_cast<size_t>(gl->Desc().Width) * gl->Desc().Height);
    // This pair of format and type packs each pixel as a 32-bit value with alpha on top, then red,
    // green and blue, which is the layout of D3DCOLOR.
    glReadPixels(0, 0, gl->Desc().Width, gl->Desc().Height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pixels->data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &read);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return D3D_OK;
}

// Works only when headless, as frontBuffer_ is 0 with a window. It returns the picture of the last
// Present with the gamma ramp applied, unlike ReadSurface, which gives the colours as drawn.
bool GlDevice::ReadPresented(std::vector<D3DCOLOR>* pixels, UINT* width, UINT* height) {
    if (frontBuffer_ == 0 || pixels == nullptr) return false;
    context_->MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frontBuffer_);
    pixels->resize(static_cast<size_t>(frontWidth_) * frontHeight_);
    glReadPixels(0, 0, frontWidth_, frontHeight_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels->data());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    *width = frontWidth_;
    *height = frontHeight_;
    return true;
}
