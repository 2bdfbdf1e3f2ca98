/*
 * Carries out Direct3D-9-style calls on an OpenGL 3.3 core context made through SDL. Setters
 * record their values, and render states with a direct GL counterpart are applied at once;
 * buffers, textures and programs are brought up to date when a draw needs them. Drawing goes to a
 * framebuffer object or a texture, and a present copies the back buffer to the window. The
 * resource mutex guards the buffer and texture stores, which other threads may use, and GL names
 * released there wait in lists until the render thread deletes them.
 */
#include "platform/GfxGLDevice.h"

// The macro has to come before the GL header, which declares the function prototypes only when it
// is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/GfxGLFormats.h"

namespace platform {

namespace {

// These surface numbers are fixed tags, not objects: 1 is the back buffer and 2 its own
// depth-stencil. 0 stands for no surface, so a depth target of 0 means drawing without depth.
constexpr GfxSurface kFrameBuffer = 1;
constexpr GfxSurface kDepthStencil = 2;
// Depth-stencil surfaces of their own: this bit and the slot number + 1.
constexpr GfxSurface kDepthSurfaceBit = 0x40000000u;

// D24S8 goes to the combined attachment point so that its stencil bits can be used. A format
// without stencil attached there would make the framebuffer incomplete.
GLenum DepthAttachment(uint32_t format) {
  return format == GfxFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

SDL_Window* Win(GfxWindowHandle w) { return static_cast<SDL_Window*>(w); }

GLenum ColorInternalFormat(uint32_t format) {
  return format == GfxFormat::R5G6B5 ? GL_RGB565 : GL_RGBA8;
}

// D16 has no case of its own: it takes the default, as does a format that is not listed.
GLenum DepthInternalFormat(uint32_t format) {
  switch (format) {
    case GfxFormat::D32: return GL_DEPTH_COMPONENT32F;
    case GfxFormat::D24X8: return GL_DEPTH_COMPONENT24;
    case GfxFormat::D24S8: return GL_DEPTH24_STENCIL8;
    default: return GL_DEPTH_COMPONENT16;
  }
}

// The arithmetic relies on GfxCmp running in GL's order from never to always, so the value one
// above Never becomes GL_NEVER + 1, which is GL_LESS. A value outside the range lets the test
// pass.
GLenum CompareFunc(uint32_t v) {
  return v >= GfxCmp::Never && v <= GfxCmp::Always ? GLenum(GL_NEVER + (v - GfxCmp::Never)) : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case GfxBlend::Zero: return GL_ZERO;
    case GfxBlend::One: return GL_ONE;
    case GfxBlend::SrcColor: return GL_SRC_COLOR;
    case GfxBlend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case GfxBlend::SrcAlpha: return GL_SRC_ALPHA;
    case GfxBlend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case GfxBlend::DestAlpha: return GL_DST_ALPHA;
    case GfxBlend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case GfxBlend::DestColor: return GL_DST_COLOR;
    case GfxBlend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case GfxBlend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case GfxBlend::BlendFactor: return GL_CONSTANT_COLOR;
    case GfxBlend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

// The saturating operations map to plain GL_INCR and GL_DECR, which stop at the ends of the range;
// the others need the wrapping forms. In an 8-bit stencil, incrementing 255 keeps 255 with GL_INCR
// and gives 0 with GL_INCR_WRAP. An unlisted value keeps the stored stencil.
GLenum StencilOp(uint32_t v) {
  switch (v) {
    case GfxStencilOp::Zero: return GL_ZERO;
    case GfxStencilOp::Replace: return GL_REPLACE;
    case GfxStencilOp::IncrSat: return GL_INCR;
    case GfxStencilOp::DecrSat: return GL_DECR;
    case GfxStencilOp::Invert: return GL_INVERT;
    case GfxStencilOp::Incr: return GL_INCR_WRAP;
    case GfxStencilOp::Decr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// Values not listed, 1 among them, add source and destination. GL ignores the blend factors for
// the minimum and maximum equations.
GLenum BlendEquation(uint32_t v) {
  switch (v) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

void Enable(GLenum cap, bool on) {
  if (on) glEnable(cap);
  else glDisable(cap);
}

// Whether the window's display has a mode of exactly this size: SDL would
// otherwise pick the closest one it has.
bool DisplayOffersMode(SDL_Window* window, int width, int height) {
  // SDL answers a negative index when it cannot tell the window's display; the first display is
  // searched then.
  const int display = SDL_GetWindowDisplayIndex(window);
  const int count = SDL_GetNumDisplayModes(display < 0 ? 0 : display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display < 0 ? 0 : display, i, &m) == 0 && m.w == width && m.h == height) return true;
  }
  return false;
}

}  // namespace

// SDL reads these attributes when a GL window or context is made, so setting them afterwards has
// no effect on what exists already. Create sets them itself just before it makes the context.
void GfxGLDevice::SetContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The device draws into a back buffer of its own; the window needs no depth.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

GfxResult GfxGLDevice::Create(GfxWindowHandle window, GfxPresentParameters& params, int maxSamples,
                              GfxDevice** out) {
  *out = nullptr;
  SetContextAttributes();
  // SDL makes the new context current on the calling thread, so the GL queries below work at once,
  // and this thread becomes the render thread.
  SDL_GLContext context = SDL_GL_CreateContext(Win(window));
  if (!context) return GFXERR_NOTAVAILABLE;
  // A driver may give a different version from the one asked for, so the real one is read back:
  // 3.2 is refused, while 3.3 and 4.0 pass.
  int major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 3 || (major == 3 && minor < 3)) {
    SDL_GL_DeleteContext(context);
    return GFXERR_NOTAVAILABLE;
  }
  auto* d = new GfxGLDevice();
  // These members have to be filled before Reset runs: it refuses calls off the render thread,
  // makes the context current on window_, and sizes the multisampling by maxSamples_.
  d->window_ = window;
  d->context_ = context;
  d->renderThread_ = std::this_thread::get_id();
  d->maxSamples_ = maxSamples;
  GLint extensions = 0;
  // A core profile has no single extension string, so the names are fetched one by one. The two
  // flags found here decide later whether BindTextures may set anisotropy and whether mirror-once
  // addressing has a real mode.
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  for (GLint i = 0; i < extensions; ++i) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (!e) continue;
    if (!std::strcmp(e, "GL_EXT_texture_filter_anisotropic") || !std::strcmp(e, "GL_ARB_texture_filter_anisotropic"))
      d->anisotropy_ = true;
    if (!std::strcmp(e, "GL_ARB_texture_mirror_clamp_to_edge") || !std::strcmp(e, "GL_EXT_texture_mirror_clamp") ||
        !std::strcmp(e, "GL_ATI_texture_mirror_once"))
      d->mirrorOnce_ = true;
  }
  if (d->anisotropy_) glGetFloatv(0x84FF /* largest anisotropy */, &d->maxAnisotropy_);
  // Flat shading takes the colours of a triangle's first vertex.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  GfxResult r = d->Reset(params);
  // Deleting the half-made device is enough on failure: context_ is already set, so the destructor
  // frees the GL objects and the context with it.
  if (GfxFailed(r)) {
    delete d;
    return r;
  }
  *out = d;
  return GFX_OK;
}

GfxGLDevice::~GfxGLDevice() {
  // Without a context there are no GL objects to free, and the GL calls below would have nothing
  // to act on.
  if (!context_) return;
  // The deletions act on the current context, so this one is made current first; a context of
  // another device could be current at this point.
  SDL_GL_MakeCurrent(Win(window_), context_);
  std::lock_guard<std::mutex> guard(resourceMutex_);
  // Names queued by releases are no longer found in the stores, so they are deleted from their
  // lists first; the loops below then cover the names that the stores still hold.
  DeleteDeadObjects();
  fixed_.Release();
  fixedWrap_.Release();
  for (auto& p : fixedVariants_)
    if (p.second) p.second->Release();
  fixedVariants_.clear();
  for (auto& p : programs_)
    if (p.second) p.second->Release();
  programs_.clear();
  for (Shader& sh : shaders_) GfxGLFixedFunction::DeleteShader(sh.glName);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (textureFbo_) glDeleteFramebuffers(1, &textureFbo_);
  if (readFbo_) glDeleteFramebuffers(1, &readFbo_);
  for (DepthSurface& d : depthSurfaces_)
    if (d.glName) glDeleteTextures(1, &d.glName);
  for (GfxBufferStore::Buffer& b : buffers_.Buffers())
    if (b.glName) glDeleteBuffers(1, &b.glName);
  for (GfxTextureStore::Texture& t : textures_.Textures())
    if (t.glName) glDeleteTextures(1, &t.glName);
  for (Chain& c : chains_) FreeBackBuffer(c.buffer);
  FreeBackBuffer(back_);
  // The context is let go before it is deleted, so that the thread is not left with a deleted
  // context as its current one.
  SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

// Builds the framebuffer and its renderbuffers into b without deleting names b may already hold,
// so the caller passes an empty one or frees it first, as Reset does. It leaves its own
// framebuffer bound, which is why callers go on to BindTarget. On failure b is empty again.
bool GfxGLDevice::MakeBackBuffer(BackBuffer& b, const GfxPresentParameters& params) {
  // A zero size is raised to 1, since storage without pixels would not make a complete
  // framebuffer.
  b.width = std::max<uint32_t>(params.backBufferWidth, 1);
  b.height = std::max<uint32_t>(params.backBufferHeight, 1);
  b.format = params.backBufferFormat;
  b.depthFormat = params.autoDepthStencilFormat;
  b.hasDepth = params.enableAutoDepthStencil;
  // An unsupported sample count is not lowered to the nearest one but switched off: with a limit
  // of 4, type 4 gives 4 samples and type 8 gives 0. Types 0 and 1 also mean single-sample.
  b.samples = params.multiSampleType >= 2 && int(params.multiSampleType) <= maxSamples_ ? params.multiSampleType : 0;
  GLsizei w = GLsizei(b.width), h = GLsizei(b.height);
  glGenFramebuffers(1, &b.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
  glGenRenderbuffers(1, &b.color);
  glBindRenderbuffer(GL_RENDERBUFFER, b.color);
  // A count of 0 gives ordinary single-sample storage, so one call serves both cases. Colour and
  // depth need the same count, or the framebuffer would be incomplete.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(b.samples), ColorInternalFormat(b.format), w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.color);
  if (b.hasDepth) {
    glGenRenderbuffers(1, &b.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, b.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(b.samples), DepthInternalFormat(b.depthFormat), w, h);
    GLenum attach = b.depthFormat == GfxFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER, b.depth);
  }
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Multisampled pixels can be neither read with glReadPixels nor scaled by a blit, so a
  // single-sample colour copy of the same size is made beside them. ResolvedFbo fills it when
  // needed.
  if (ok && b.samples) {
    glGenFramebuffers(1, &b.resolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, b.resolveFbo);
    glGenRenderbuffers(1, &b.resolveColor);
    glBindRenderbuffer(GL_RENDERBUFFER, b.resolveColor);
    glRenderbufferStorage(GL_RENDERBUFFER, ColorInternalFormat(b.format), w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.resolveColor);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!ok) FreeBackBuffer(b);
  return ok;
}

// Names of 0 are skipped and b is emptied at the end, so freeing the same back buffer twice does
// no harm.
void GfxGLDevice::FreeBackBuffer(BackBuffer& b) {
  if (b.fbo) glDeleteFramebuffers(1, &b.fbo);
  if (b.resolveFbo) glDeleteFramebuffers(1, &b.resolveFbo);
  GLuint rbs[3] = {b.color, b.depth, b.resolveColor};
  for (GLuint rb : rbs)
    if (rb) glDeleteRenderbuffers(1, &rb);
  b = BackBuffer{};
}

// Returns a framebuffer whose colour can be read directly. For a single-sample buffer that is its
// own; otherwise the samples are first averaged into the resolve copy. The resolve changes both
// framebuffer bindings, so callers bind what they need after this call, not before.
uint32_t GfxGLDevice::ResolvedFbo(const BackBuffer& b) {
  if (!b.samples) return b.fbo;
  GLint w = GLint(b.width), h = GLint(b.height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, b.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, b.resolveFbo);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  return b.resolveFbo;
}

void GfxGLDevice::BlitToWindow(const BackBuffer& b, GfxWindowHandle window) {
  GLuint source = ResolvedFbo(b);
  int dw = 0, dh = 0;
  // The drawable size is asked for each time, as it can differ from the back buffer's and from the
  // window's size in screen units on high-density displays.
  SDL_GL_GetDrawableSize(Win(window), &dw, &dh);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Equal sizes are copied pixel for pixel; anything else is stretched with linear filtering, such
  // as an 800 x 600 back buffer shown in a 1600 x 1200 window. The aspect ratio is not kept.
  bool same = uint32_t(dw) == b.width && uint32_t(dh) == b.height;
  glBlitFramebuffer(0, 0, GLint(b.width), GLint(b.height), 0, 0, dw, dh, GL_COLOR_BUFFER_BIT,
                    same ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(Win(window));
}

uint32_t GfxGLDevice::TargetHeight() const { return ToTexture() ? textureHeight_ : back_.height; }

// Binds the framebuffer for the current colour target and attaches the depth target again.
// Functions that bind other framebuffers, such as the presents, the readbacks and MakeBackBuffer's
// callers, end with this call, so that the next draw or clear does not land in the wrong place.
void GfxGLDevice::BindTarget() {
  glBindFramebuffer(GL_FRAMEBUFFER, ToTexture() ? textureFbo_ : back_.fbo);
  // Detach depth and stencil, then attach the current depth target where it fits.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  uint32_t width = ToTexture() ? textureWidth_ : back_.width, height = ToTexture() ? textureHeight_ : back_.height;
  // Depth that does not fit is left off without an error, and drawing goes on untested. With a
  // 1280 x 720 back buffer, a 512 x 512 texture can share its depth, but a 1024 x 1024 one cannot
  // because 1024 exceeds 720.
  if (depthTarget_ == kDepthStencil && back_.hasDepth) {
    // The back buffer's depth serves a texture no larger than it.
    if (!ToTexture() || (!back_.samples && width <= back_.width && height <= back_.height))
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(back_.depthFormat), GL_RENDERBUFFER, back_.depth);
  } else if (const DepthSurface* d = FindDepthSurface(depthTarget_)) {
    // A single-sample depth texture goes with any single-sample target.
    if ((ToTexture() || !back_.samples) && width <= d->width && height <= d->height)
      glFramebufferTexture2D(GL_FRAMEBUFFER, DepthAttachment(d->format), GL_TEXTURE_2D, d->glName, 0);
  }
}

// Turns a surface number back into its slot: 0x40000003 has the depth bit and 3 below it, so it
// names slot 2. A bare depth bit gives slot number 0 - 1, which wraps to a huge value and fails
// the range check. A released slot has no GL name and counts as missing.
const GfxGLDevice::DepthSurface* GfxGLDevice::FindDepthSurface(GfxSurface surface) const {
  if (!(surface & kDepthSurfaceBit)) return nullptr;
  uint32_t slot = (surface & ~kDepthSurfaceBit) - 1;
  return slot < depthSurfaces_.size() && depthSurfaces_[slot].glName ? &depthSurfaces_[slot] : nullptr;
}

// Gives 0 when there is no depth target, which matches no stencil format, so Clear then leaves the
// stencil out.
uint32_t GfxGLDevice::CurrentDepthFormat() const {
  if (depthTarget_ == kDepthStencil) return back_.depthFormat;
  const DepthSurface* d = FindDepthSurface(depthTarget_);
  return d ? d->format : 0;
}

// Turns the top-based viewport into GL's bottom-based one. On a back buffer 600 high, y 100 and
// height 200 give 600 - 100 - 200 = 300. For a texture y is used as it stands, because the vertex
// program flips the picture there.
void GfxGLDevice::ApplyViewport() {
  const GfxViewport& v = state_.viewport;
  // The viewport counts from the top; GL from the bottom. A viewport taller
  // than the target simply reaches below it.
  GLint y = ToTexture() ? GLint(v.y) : GLint(TargetHeight()) - GLint(v.y) - GLint(v.height);
  glViewport(GLint(v.x), y, GLsizei(v.width), GLsizei(v.height));
  glDepthRange(v.minZ, v.maxZ);
}

// Pushes one recorded state to GL. It reads the value from state_, not from an argument, so the
// caller stores first; that also lets Clear and the target changes restore a state by naming it.
// States that GL takes together in one call share a case and are sent as a group.
void GfxGLDevice::ApplyRenderState(uint32_t state) {
  const uint32_t* rs = state_.renderStates;
  switch (state) {
    case GfxRS::ZEnable: Enable(GL_DEPTH_TEST, rs[state] != 0); break;
    case GfxRS::ZWriteEnable: glDepthMask(rs[state] ? GL_TRUE : GL_FALSE); break;
    case GfxRS::ZFunc: glDepthFunc(CompareFunc(rs[state])); break;
    case GfxRS::FillMode:
      glPolygonMode(GL_FRONT_AND_BACK, rs[state] == GfxFill::Point       ? GL_POINT
                                       : rs[state] == GfxFill::Wireframe ? GL_LINE
                                                                         : GL_FILL);
      break;
    case GfxRS::CullMode:
      // Direct3D names the orientation seen on screen; so does GL's window
      // space for the back buffer, which is shown the same way up.
      if (rs[state] == GfxCull::None) {
        glDisable(GL_CULL_FACE);
      } else {
        // The front orientation is chosen so that the culled one becomes the back. Clockwise
        // culling on the back buffer makes counter-clockwise the front; in a texture the
        // comparison turns over and clockwise becomes the front. A change of target therefore has
        // to apply this state again.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // A picture drawn into a texture is upside down, which turns its winding.
        glFrontFace((rs[state] == GfxCull::Clockwise) != ToTexture() ? GL_CCW : GL_CW);
      }
      break;
    case GfxRS::AlphaBlendEnable: Enable(GL_BLEND, rs[state] != 0); break;
    case GfxRS::SrcBlend:
    case GfxRS::DestBlend:
      glBlendFunc(BlendFactor(rs[GfxRS::SrcBlend]), BlendFactor(rs[GfxRS::DestBlend]));
      break;
    case GfxRS::BlendOp: glBlendEquation(BlendEquation(rs[state])); break;
    case GfxRS::StencilEnable: Enable(GL_STENCIL_TEST, rs[state] != 0); break;
    case GfxRS::StencilFunc:
    case GfxRS::StencilRef:
    case GfxRS::StencilMask:
      glStencilFunc(CompareFunc(rs[GfxRS::StencilFunc]), GLint(rs[GfxRS::StencilRef]), rs[GfxRS::StencilMask]);
      break;
    case GfxRS::StencilFail:
    case GfxRS::StencilZFail:
    case GfxRS::StencilPass:
      glStencilOp(StencilOp(rs[GfxRS::StencilFail]), StencilOp(rs[GfxRS::StencilZFail]),
                  StencilOp(rs[GfxRS::StencilPass]));
      break;
    case GfxRS::StencilWriteMask: glStencilMask(rs[state]); break;
    case GfxRS::ColorWriteEnable:
      // Bits 0 to 3 enable red, green, blue and alpha in that order: a value of 7 writes colour
      // and leaves alpha alone.
      glColorMask(rs[state] & 1 ? GL_TRUE : GL_FALSE, rs[state] & 2 ? GL_TRUE : GL_FALSE,
                  rs[state] & 4 ? GL_TRUE : GL_FALSE, rs[state] & 8 ? GL_TRUE : GL_FALSE);
      break;
    case GfxRS::ScissorTestEnable: Enable(GL_SCISSOR_TEST, rs[state] != 0); break;
    case GfxRS::DitherEnable: Enable(GL_DITHER, rs[state] != 0); break;
    case GfxRS::MultisampleAntialias: Enable(GL_MULTISAMPLE, rs[state] != 0); break;
    case GfxRS::AntialiasedLineEnable: Enable(GL_LINE_SMOOTH, rs[state] != 0); break;
    case GfxRS::DepthBias:
    case GfxRS::SlopeScaleDepthBias: {
      // Both biases are floats kept as bit patterns in integer states, so they are reinterpreted,
      // not converted. The offset stays disabled while both are zero.
      float bias = GfxBitsFloat(rs[GfxRS::DepthBias]);
      float slope = GfxBitsFloat(rs[GfxRS::SlopeScaleDepthBias]);
      Enable(GL_POLYGON_OFFSET_FILL, bias != 0.0f || slope != 0.0f);
      glPolygonOffset(slope, bias * 16777216.0f);
      break;
    }
    default:
      // Lighting, fog, alpha test, texture factor and the like are inputs of
      // the vertex and pixel programs; they are read from the state block.
      break;
  }
}

void GfxGLDevice::ApplyAllStates() {
  // One state stands for each group: SrcBlend also sends DestBlend, StencilFunc sends the
  // reference and mask, StencilFail the other two operations, and DepthBias the slope. A state
  // that gets its own case in ApplyRenderState needs an entry here too, or after a Reset GL would
  // keep the old value while state_ holds the default.
  static const uint32_t kApplied[] = {
      GfxRS::ZEnable, GfxRS::ZWriteEnable, GfxRS::ZFunc, GfxRS::FillMode, GfxRS::CullMode,
      GfxRS::AlphaBlendEnable, GfxRS::SrcBlend, GfxRS::BlendOp, GfxRS::StencilEnable, GfxRS::StencilFunc,
      GfxRS::StencilFail, GfxRS::StencilWriteMask, GfxRS::ColorWriteEnable, GfxRS::ScissorTestEnable,
      GfxRS::MultisampleAntialias, GfxRS::AntialiasedLineEnable, GfxRS::DepthBias, GfxRS::DitherEnable};
  for (uint32_t s : kApplied) ApplyRenderState(s);
  ApplyViewport();
}

// Each query while the loss lasts uses up one of the counted answers. With stillLost_ at 2, two
// calls report a lost device and the third allows a reset. The device stays lost until Reset
// succeeds.
GfxResult GfxGLDevice::TestCooperativeLevel() {
  if (!lost_) return GFX_OK;
  if (stillLost_ > 0) {
    --stillLost_;
    return GFXERR_DEVICELOST;
  }
  return GFXERR_DEVICENOTRESET;
}

GfxResult GfxGLDevice::Reset(GfxPresentParameters& params) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  // Extra swap chains have to be released first; the call changes nothing while one exists.
  if (!chains_.empty()) return GFXERR_INVALIDCALL;
  SDL_GL_MakeCurrent(Win(window_), static_cast<SDL_GLContext>(context_));
  // Full screen takes the display to the back buffer's size where the display
  // offers that mode. Where it does not (an X server of one fixed screen
  // size), asking for it anyway can leave SDL believing in a full-screen
  // window the server never made: the present and the mouse would then work
  // to the wrong size. The game then runs in a window of the mode's size
  // instead. The present scales the back buffer to whatever the window got.
  SDL_DisplayMode mode{};
  mode.w = int(params.backBufferWidth);
  mode.h = int(params.backBufferHeight);
  if (!params.windowed && DisplayOffersMode(Win(window_), mode.w, mode.h)) {
    SDL_SetWindowDisplayMode(Win(window_), &mode);
    SDL_SetWindowFullscreen(Win(window_), SDL_WINDOW_FULLSCREEN);
  } else {
    // Full screen is left before the size is set, so that the new size goes to an ordinary window.
    // A windowed request keeps the size the window has.
    if (SDL_GetWindowFlags(Win(window_)) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(Win(window_), 0);
    if (!params.windowed) {
      SDL_SetWindowSize(Win(window_), mode.w, mode.h);
      SDL_SetWindowPosition(Win(window_), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  // The old buffer goes before the new one is made, so the two never need video memory together.
  // If the new one fails, back_ stays empty and lost_ keeps its value, so the caller can try
  // another Reset.
  FreeBackBuffer(back_);
  if (!MakeBackBuffer(back_, params)) return GFXERR_OUTOFVIDEOMEMORY;
  params_ = params;
  // Immediate presentation turns the wait for the display off; each other interval waits for one
  // refresh.
  SDL_GL_SetSwapInterval(params.presentationInterval == GfxPresentInterval::Immediate ? 0 : 1);
  // The defaults depend on the new back buffer size, so this follows MakeBackBuffer. The targets
  // are set next, because the cull mode and the viewport are applied according to the target in
  // use.
  state_.SetDefaults(back_.width, back_.height);
  vertexShader_ = pixelShader_ = 0;
  colorTarget_ = kFrameBuffer;
  depthTarget_ = back_.hasDepth ? kDepthStencil : 0;
  BindTarget();
  ApplyAllStates();
  lost_ = lostPending_ = false;
  return GFX_OK;
}

GfxResult GfxGLDevice::BeginScene() { return IsRenderThread() ? GFX_OK : GFXERR_INVALIDCALL; }
GfxResult GfxGLDevice::EndScene() { return IsRenderThread() ? GFX_OK : GFXERR_INVALIDCALL; }

GfxResult GfxGLDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  GLbitfield mask = 0;
  if (flags & GfxClear::Target) mask |= GL_COLOR_BUFFER_BIT;
  // Depth and stencil are cleared only when a depth target is set, and stencil only when its
  // format has one. Asking for a missing one is not an error; if nothing is left to clear, the
  // call succeeds.
  if ((flags & GfxClear::ZBuffer) && depthTarget_) mask |= GL_DEPTH_BUFFER_BIT;
  if ((flags & GfxClear::Stencil) && depthTarget_ && CurrentDepthFormat() == GfxFormat::D24S8)
    mask |= GL_STENCIL_BUFFER_BIT;
  if (!mask) return GFX_OK;
  // A clear fills the current viewport whatever the write masks say.
  const GfxViewport& v = state_.viewport;
  // glClear ignores the viewport but obeys the scissor box and the write masks. The box is
  // therefore set to the viewport and the masks are opened, and afterwards the four states are
  // applied again from state_.
  glEnable(GL_SCISSOR_TEST);
  glScissor(GLint(v.x), ToTexture() ? GLint(v.y) : GLint(TargetHeight()) - GLint(v.y) - GLint(v.height), GLsizei(v.width),
            GLsizei(v.height));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFu);
  // The colour is packed as alpha, red, green, blue from the top byte down: 0xFF336699 becomes red
  // 0.2, green 0.4, blue 0.6 and alpha 1.
  glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
               float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
  glClearDepth(std::clamp(z, 0.0f, 1.0f));
  glClearStencil(GLint(stencil & 0xFF));
  glClear(mask);
  ApplyRenderState(GfxRS::ScissorTestEnable);
  ApplyRenderState(GfxRS::ColorWriteEnable);
  ApplyRenderState(GfxRS::ZWriteEnable);
  ApplyRenderState(GfxRS::StencilWriteMask);
  return GFX_OK;
}

GfxResult GfxGLDevice::Present() {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  {
    // The lock is held only for the deletions, so other threads can go on using resources while
    // the swap waits for the display. It comes before the loss check, so released objects are
    // freed even while the device is lost.
    std::lock_guard<std::mutex> guard(resourceMutex_);
    DeleteDeadObjects();
  }
  // An injected loss takes effect at a present and not before, so draws and queries made earlier
  // in the frame still succeed. Whichever present comes first, this one or a swap chain's, uses it
  // up.
  if (lostPending_) {
    lostPending_ = false;
    lost_ = true;
  }
  if (lost_) return GFXERR_DEVICELOST;
  BlitToWindow(back_, window_);
  BindTarget();
  return GFX_OK;
}

GfxResult GfxGLDevice::GetRenderTarget(uint32_t index, GfxSurface& out) {
  out = index == 0 ? colorTarget_ : 0;
  return out ? GFX_OK : GFXERR_NOTFOUND;
}

GfxResult GfxGLDevice::SetRenderTarget(uint32_t index, GfxSurface surface) {
  if (!IsRenderThread() || index != 0) return GFXERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  uint32_t width = back_.width, height = back_.height;
  if (surface & kGfxTextureSurfaceBit) {
    // Below the marker bit a texture surface holds the face in three bits and the texture number
    // above them: texture 5, face 2 is 5 * 8 + 2 = 42, and 42 >> 3 and 42 & 7 give them back.
    GfxTexture texture = (surface & ~kGfxTextureSurfaceBit) >> 3;
    GfxTextureStore::Texture* t = textures_.Get(texture);
    uint32_t face = surface & 7;
    // A plain texture has face 0 alone and a cube has 0 to 5. The format has to be one GL can draw
    // into.
    if (!t || face >= (t->cube ? 6u : 1u) || !GfxGLFormats::Renderable(t->format)) return GFXERR_INVALIDCALL;
    // A cube face is drawn into as a 2D texture: face f is GL's face f,
    // rows from the top, as uploads have them.
    uint32_t name = t->cube ? UploadCubeTexture(texture) : UploadTexture(texture);
    // The upload gives the texture its GL storage and, unless a level is locked, clears its dirty
    // mark. Without that, the next use as a texture would upload the old bytes over what was
    // drawn.
    if (!name) return GFXERR_INVALIDCALL;
    if (!textureFbo_) glGenFramebuffers(1, &textureFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, textureFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           t->cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D), name, 0);
    width = t->levels[0].width;
    height = t->levels[0].height;
    textureWidth_ = width;
    textureHeight_ = height;
  } else if (surface != kFrameBuffer) {
    return GFXERR_INVALIDCALL;
  }
  // The target changes before BindTarget, which looks at it to choose the framebuffer and the size
  // that depth has to fit.
  colorTarget_ = surface;
  BindTarget();
  if (ToTexture()) {
    // A driver may still refuse the combination of attachments; drawing then goes back to the
    // frame buffer and the call fails.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      colorTarget_ = kFrameBuffer;
      BindTarget();
      return GFXERR_INVALIDCALL;
    }
  }
  // The winding that counts as front differs between a texture and the back buffer, so culling is
  // applied again for the new target.
  ApplyRenderState(GfxRS::CullMode);
  // As in Direct3D, setting render target 0 resets the viewport to the whole target.
  state_.viewport = GfxViewport{0, 0, width, height, 0.0f, 1.0f};
  ApplyViewport();
  return GFX_OK;
}

GfxResult GfxGLDevice::GetTextureSurface(GfxTexture texture, uint32_t face, GfxSurface& out) {
  out = 0;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  GfxTextureStore::Texture* t = textures_.Get(texture);
  // The number has to leave room for three face bits below bit 31: 2^28 shifted by 3 would already
  // reach it.
  if (!t || face >= (t->cube ? 6u : 1u) || texture >= (1u << 28)) return GFXERR_INVALIDCALL;
  out = GfxTextureSurface(texture, face);
  return GFX_OK;
}

GfxResult GfxGLDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, GfxSurface& out) {
  out = swapChain == 0 && index == 0 ? kFrameBuffer : 0;
  return out ? GFX_OK : GFXERR_INVALIDCALL;
}

GfxResult GfxGLDevice::GetDepthStencilSurface(GfxSurface& out) {
  out = back_.hasDepth ? kDepthStencil : 0;
  return out ? GFX_OK : GFXERR_NOTFOUND;
}

GfxResult GfxGLDevice::SetDepthStencilSurface(GfxSurface surface) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  // Accepts 0 for no depth, the back buffer's depth if it has one, or a live surface. The size is
  // not checked here: BindTarget leaves out a surface that is too small for the target.
  if (surface != 0 && (surface != kDepthStencil || !back_.hasDepth) && !FindDepthSurface(surface))
    return GFXERR_INVALIDCALL;
  depthTarget_ = surface;
  BindTarget();
  return GFX_OK;
}

GfxResult GfxGLDevice::ReleaseSurface(GfxSurface surface) {
  // Only depth surfaces of their own are objects; the others are views.
  if (!(surface & kDepthSurfaceBit)) return GFX_OK;
  // Deletes at once and not through a list, because this call is allowed on the render thread
  // alone. Giving a surface back twice fails, since the first release clears its GL name.
  if (!IsRenderThread() || !FindDepthSurface(surface)) return GFXERR_INVALIDCALL;
  DepthSurface& d = depthSurfaces_[(surface & ~kDepthSurfaceBit) - 1];
  GLuint name = d.glName;
  glDeleteTextures(1, &name);
  d = DepthSurface{};
  // A released surface that is still the depth target is detached, and drawing goes on without
  // depth.
  if (depthTarget_ == surface) {
    depthTarget_ = 0;
    BindTarget();
  }
  return GFX_OK;
}

GfxResult GfxGLDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (!IsRenderThread() || state >= GfxRS::Count) return GFXERR_INVALIDCALL;
  // The value is recorded even if GL has no switch for it; fog and lighting, for example, reach
  // the shader program at the next draw.
  state_.renderStates[state] = value;
  ApplyRenderState(state);
  return GFX_OK;
}

GfxResult GfxGLDevice::GetRenderState(uint32_t state, uint32_t& value) {
  if (state >= GfxRS::Count) return GFXERR_INVALIDCALL;
  value = state_.renderStates[state];
  return GFX_OK;
}

GfxResult GfxGLDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (!IsRenderThread() || stage >= uint32_t(kGfxMaxTextureStages) || type >= uint32_t(kGfxTextureStageStates))
    return GFXERR_INVALIDCALL;
  // Nothing is sent to GL here. The next draw reads the stage states when it picks and fills its
  // program.
  state_.stageStates[stage][type] = value;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (!IsRenderThread() || sampler >= uint32_t(kGfxMaxSamplers) || type >= uint32_t(kGfxSamplerStates))
    return GFXERR_INVALIDCALL;
  // Recorded only; BindTextures writes the sampler states to the bound textures at the next draw.
  state_.samplerStates[sampler][type] = value;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetTransform(uint32_t state, const GfxMatrix& matrix) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  // The state block answers null for a transform it does not keep, and the call then fails without
  // a change.
  GfxMatrix* m = state_.Transform(state);
  if (!m) return GFXERR_INVALIDCALL;
  *m = matrix;
  return GFX_OK;
}

GfxResult GfxGLDevice::GetTransform(uint32_t state, GfxMatrix& matrix) {
  GfxMatrix* m = state_.Transform(state);
  if (!m) return GFXERR_INVALIDCALL;
  matrix = *m;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetViewport(const GfxViewport& viewport) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  state_.viewport = viewport;
  ApplyViewport();
  return GFX_OK;
}

GfxResult GfxGLDevice::GetViewport(GfxViewport& viewport) {
  viewport = state_.viewport;
  return GFX_OK;
}

void GfxGLDevice::SetGammaRamp(uint32_t swapChain, bool, const GfxGammaRamp& ramp) {
  if (swapChain != 0 || !IsRenderThread()) return;
  // The window layer's gamma; calibration has no counterpart here.
  SDL_SetWindowGammaRamp(Win(window_), ramp.red, ramp.green, ramp.blue);
}

GfxResult GfxGLDevice::CreateAdditionalSwapChain(GfxPresentParameters& params, GfxSwapChain& out) {
  out = 0;
  if (!IsRenderThread() || !params.window) return GFXERR_INVALIDCALL;
  // The context can only be made current on a window created for OpenGL, which PresentSwapChain
  // will need to do.
  if (!(SDL_GetWindowFlags(Win(params.window)) & SDL_WINDOW_OPENGL)) return GFXERR_INVALIDCALL;
  Chain chain;
  // The caller's parameters are copied so that switching off depth and multisampling does not show
  // in them. An extra chain is therefore a plain colour buffer.
  GfxPresentParameters p = params;
  p.enableAutoDepthStencil = false;
  p.multiSampleType = 0;
  if (!MakeBackBuffer(chain.buffer, p)) return GFXERR_OUTOFVIDEOMEMORY;
  // Numbers count upwards and are not given out again after a release, so an old number does not
  // find a newer chain.
  chain.id = nextChain_++;
  chain.window = params.window;
  chains_.push_back(chain);
  BindTarget();
  out = chain.id;
  return GFX_OK;
}

GfxResult GfxGLDevice::ReleaseSwapChain(GfxSwapChain id) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  auto it = std::find_if(chains_.begin(), chains_.end(), [&](const Chain& c) { return c.id == id; });
  if (it == chains_.end()) return GFXERR_INVALIDCALL;
  FreeBackBuffer(it->buffer);
  chains_.erase(it);
  BindTarget();
  return GFX_OK;
}

GfxResult GfxGLDevice::PresentSwapChain(GfxSwapChain id) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  if (lostPending_) {
    lostPending_ = false;
    lost_ = true;
  }
  if (lost_) return GFXERR_DEVICELOST;
  auto it = std::find_if(chains_.begin(), chains_.end(), [&](const Chain& c) { return c.id == id; });
  if (it == chains_.end()) return GFXERR_INVALIDCALL;
  // The swap needs the context on the chain's window, while the framebuffers belong to the context
  // and stay valid across the switch. The main window is made current again afterwards, since the
  // other calls count on it.
  SDL_GL_MakeCurrent(Win(it->window), static_cast<SDL_GLContext>(context_));
  BlitToWindow(it->buffer, it->window);
  SDL_GL_MakeCurrent(Win(window_), static_cast<SDL_GLContext>(context_));
  BindTarget();
  return GFX_OK;
}

GfxResult GfxGLDevice::ReadBackBuffer(std::vector<uint8_t>& bgra, uint32_t& width, uint32_t& height) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  width = back_.width;
  height = back_.height;
  bgra.assign(size_t(width) * height * 4, 0);
  // ResolvedFbo runs before the bind, so the framebuffer it returns is the one left bound for
  // reading, even if it has just resolved the samples.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ResolvedFbo(back_));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> rows(bgra.size());
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  // GL reads bottom row first; callers get the top row first.
  size_t stride = size_t(width) * 4;
  // Rows are turned over through a second array: for a height of 3, output rows 0, 1 and 2 come
  // from GL rows 2, 1 and 0.
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(&bgra[size_t(y) * stride], &rows[size_t(height - 1 - y) * stride], stride);
  BindTarget();
  return glGetError() == GL_NO_ERROR ? GFX_OK : GFXERR_FAIL;
}

void GfxGLDevice::InjectDeviceLoss(int stillLostQueries) {
  // The loss is only armed here. The next present turns it into a lost device, and the query count
  // starts to run after that.
  lostPending_ = true;
  stillLost_ = stillLostQueries;
}

}  // namespace platform

namespace platform {

namespace {

// The input location of a declaration element, -1 for inputs not read.
int AttributeLocation(const GfxVertexElement& e) {
  // Both position kinds share location 0, since a vertex has one or the other. The second colour
  // goes to 3 because the normal sits at 2, and texture set 3 lands at 4 + 3 = 7. An element given
  // -1 is skipped when the attributes are set.
  switch (e.usage) {
    case GfxDeclUsage::Position:
    case GfxDeclUsage::PositionT: return e.usageIndex == 0 ? 0 : -1;
    case GfxDeclUsage::Color: return e.usageIndex == 0 ? 1 : e.usageIndex == 1 ? 3 : -1;
    case GfxDeclUsage::Normal: return e.usageIndex == 0 ? 2 : -1;
    case GfxDeclUsage::TexCoord: return e.usageIndex < 8 ? 4 + e.usageIndex : -1;
    default: return -1;
  }
}

// Sizes in bytes. Packed colours and byte vectors take four bytes and fall to the default.
uint32_t ElementSize(uint8_t type) {
  switch (type) {
    case GfxDeclType::Float1: return 4;
    case GfxDeclType::Float2: return 8;
    case GfxDeclType::Float3: return 12;
    case GfxDeclType::Float4: return 16;
    default: return 4;
  }
}

// Stream 0 of a flexible vertex format as declaration elements.
void FvfElements(uint32_t fvf, std::vector<GfxVertexElement>& out) {
  out.clear();
  uint16_t offset = 0;
  // Adds one element at the running offset and moves on by its size, so the order of the calls
  // below is the memory layout. Format 0x112 gives a position at 0, a normal at 12 and a two-float
  // texture set at 24, 32 bytes in all.
  auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
    GfxVertexElement e;
    e.offset = offset;
    e.type = type;
    e.usage = usage;
    e.usageIndex = index;
    out.push_back(e);
    offset = uint16_t(offset + ElementSize(type));
  };
  uint32_t position = fvf & 0x400E;
  if (position == 0x4) {
    add(GfxDeclType::Float4, GfxDeclUsage::PositionT, 0);
  } else if (position >= 0x2) {
    add(GfxDeclType::Float3, GfxDeclUsage::Position, 0);
    // Blend weights (and the last-beta index) sit between position and normal.
    uint32_t weights = position == 0x2 ? 0 : (position - 0x4) / 2;
    if (fvf & 0x4000) weights = 5;
    // The weights are stepped over, not declared: position code 0x8 has (8 - 4) / 2 = 2 of them,
    // which moves the next element from 12 to 20.
    offset = uint16_t(offset + 4 * weights);
  }
  if (fvf & 0x10) add(GfxDeclType::Float3, GfxDeclUsage::Normal, 0);
  if (fvf & 0x20) add(GfxDeclType::Float1, GfxDeclUsage::PointSize, 0);
  if (fvf & 0x40) add(GfxDeclType::Color, GfxDeclUsage::Color, 0);
  if (fvf & 0x80) add(GfxDeclType::Color, GfxDeclUsage::Color, 1);
  uint32_t sets = (fvf >> 8) & 0xF;
  if (sets > 8) sets = 8;
  // Two bits per texture set, from bit 16 up, pick its size. Code 0 means two floats, not one,
  // hence the unusual order of the table.
  static const uint8_t kTypes[4] = {GfxDeclType::Float2, GfxDeclType::Float3, GfxDeclType::Float4,
                                    GfxDeclType::Float1};
  for (uint32_t j = 0; j < sets; ++j) add(kTypes[(fvf >> (16 + 2 * j)) & 3], GfxDeclUsage::TexCoord, uint8_t(j));
}

// Ten triangles need 30 vertices as a list and 12 as a strip or a fan. The count is 64-bit so that
// three times a large primitive count does not wrap. Zero primitives still give 2 for a strip, so
// callers deal with that case themselves.
bool PrimitiveVertices(uint32_t primitiveType, uint32_t primitiveCount, GLenum& mode, uint64_t& count) {
  switch (primitiveType) {
    case 1: mode = GL_POINTS; count = primitiveCount; return true;
    case 2: mode = GL_LINES; count = uint64_t(primitiveCount) * 2; return true;
    case 3: mode = GL_LINE_STRIP; count = uint64_t(primitiveCount) + 1; return true;
    case 4: mode = GL_TRIANGLES; count = uint64_t(primitiveCount) * 3; return true;
    case 5: mode = GL_TRIANGLE_STRIP; count = uint64_t(primitiveCount) + 2; return true;
    case 6: mode = GL_TRIANGLE_FAN; count = uint64_t(primitiveCount) + 2; return true;
    default: return false;
  }
}

}  // namespace

// Made at the first draw and not in Create. A core profile draws nothing without a vertex array
// object, and vbo_ carries the vertices that DrawPrimitiveUP takes from memory.
bool GfxGLDevice::MakeProgram() {
  if (!fixed_.Make()) return false;
  if (!vao_) glGenVertexArrays(1, &vao_);
  if (!vbo_) glGenBuffers(1, &vbo_);
  return true;
}

// The later of SetFVF and SetVertexDeclaration decides the vertex layout for buffer draws. The
// format is not checked here but when a draw uses it.
GfxResult GfxGLDevice::SetFVF(uint32_t fvf) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  fvf_ = fvf;
  useDeclaration_ = false;
  return GFX_OK;
}

// GL names can only be deleted where the context is current, so releases from other threads queue
// them for this call. It runs on the render thread with resourceMutex_ held, as other threads add
// to the same lists.
void GfxGLDevice::DeleteDeadObjects() {
  if (!deadBuffers_.empty()) glDeleteBuffers(GLsizei(deadBuffers_.size()), deadBuffers_.data());
  if (!deadTextures_.empty()) glDeleteTextures(GLsizei(deadTextures_.size()), deadTextures_.data());
  deadBuffers_.clear();
  deadTextures_.clear();
}

bool GfxGLDevice::CurrentElements(std::vector<GfxVertexElement>& out) const {
  if (useDeclaration_) {
    // The declaration can have been released on another thread since it was set, so it is looked
    // up at each draw; a missing one makes the draw fail.
    const std::vector<GfxVertexElement>* d = buffers_.Declaration(declaration_);
    if (!d) return false;
    out = *d;
    return true;
  }
  FvfElements(fvf_, out);
  return !out.empty();
}

// Makes sure the GL copy matches the bytes in memory and leaves the buffer bound to its target,
// which the attribute setup relies on. Returns 0 when there is nothing to draw from. The caller
// holds resourceMutex_.
uint32_t GfxGLDevice::UploadBuffer(GfxBuffer buffer) {
  GfxBufferStore::Buffer* b = buffers_.Get(buffer);
  if (!b) return 0;
  GLenum target = b->index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  // A buffer being written (on whatever thread) is drawn as it was last
  // unlocked; one that never was has nothing to draw yet.
  if (b->locked) {
    if (b->glName) glBindBuffer(target, b->glName);
    return b->glName;
  }
  // The first use on the render thread creates the GL buffer, which is how a buffer can be created
  // on a thread without a context. A new name has no storage, so the bytes count as changed.
  if (!b->glName) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    b->glName = name;
    b->dirty = true;
  }
  glBindBuffer(target, b->glName);
  if (b->dirty) {
    // Dynamic contents are given a fresh store each time (an orphan), so a
    // frame's earlier draws are never waited on.
    glBufferData(target, GLsizeiptr(b->bytes.size()), b->bytes.data(),
                 (b->usage & GfxBufferUsage::Dynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    b->dirty = false;
  }
  return b->glName;
}

// Sets up everything for a draw apart from the index buffer: textures, program, constants and
// vertex inputs. Null streamBuffers means the vertices are already in vbo_. On success the vertex
// array stays bound for the caller, who unbinds it after drawing. The caller holds resourceMutex_.
bool GfxGLDevice::PrepareDraw(const std::vector<GfxVertexElement>& elements, const uint32_t* streamBuffers,
                              const uint32_t* streamOffsets, const uint32_t* streamStrides, bool triangles) {
  if (!MakeProgram()) return false;
  DeleteDeadObjects();
  GfxGLFixedFunction::Inputs inputs;
  for (const GfxVertexElement& e : elements) {
    // The program has to know which inputs the vertices really carry, for instance to use a
    // material colour where there is no vertex colour, so they are gathered from the element list.
    if (e.usageIndex == 0 && e.usage == GfxDeclUsage::PositionT) inputs.pretransformed = true;
    if (e.usage == GfxDeclUsage::Normal && e.usageIndex == 0) inputs.normal = true;
    if (e.usage == GfxDeclUsage::Color && e.usageIndex == 0) inputs.diffuse = true;
    if (e.usage == GfxDeclUsage::Color && e.usageIndex == 1) inputs.specular = true;
    if (e.usage == GfxDeclUsage::TexCoord && e.usageIndex < 8)
      inputs.texDims[e.usageIndex] = e.type <= GfxDeclType::Float4 ? int(e.type) + 1 : 4;
  }
  inputs.flipY = ToTexture();
  uint8_t textured[8] = {};
  // The textures come before the program because the generated pixel half depends on which stages
  // have a usable texture and of which kind.
  BindTextures(textured);
  GfxGLFixedFunction* program = CurrentProgram(triangles, textured);
  program->Apply(state_, material_, lights_, lightOn_, inputs, textured);
  // The shared fallback program has neither half supplied by the caller, so it is given no shader
  // constants.
  if (program != &fixed_)
    program->ApplyConstants(&vertexConstants_[0][0], kGfxVertexShaderConstants, &pixelConstants_[0][0],
                            kGfxPixelShaderConstants);
  glBindVertexArray(vao_);
  // Inputs switched on by the previous draw are switched off first; one left on would read from a
  // buffer this draw does not use. Locations 0 to 11 cover the four fixed inputs and eight texture
  // sets.
  for (GLuint loc = 0; loc < 12; ++loc) glDisableVertexAttribArray(loc);
  for (GLuint loc = 4; loc < 12; ++loc) glVertexAttrib4f(loc, 0.0f, 0.0f, 0.0f, 1.0f);
  // An input that is switched off supplies a constant: white for a missing diffuse colour, zero
  // for a missing specular one, and (0, 0, 0, 1) for the texture sets above.
  glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 0.0f);
  for (const GfxVertexElement& e : elements) {
    int loc = AttributeLocation(e);
    if (loc < 0) continue;
    // The attribute pointer set below refers to the buffer bound at that moment, and UploadBuffer
    // leaves the right one bound. A buffer that is locked and was never uploaded gives no name,
    // and the draw is given up.
    GLuint name = streamBuffers ? UploadBuffer(streamBuffers[e.stream]) : vbo_;
    if (!streamBuffers) glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (!name) return false;
    // With a buffer bound, GL takes the pointer argument as a byte offset into it, here the
    // stream's offset plus the element's.
    uintptr_t offset = uintptr_t(streamOffsets[e.stream]) + e.offset;
    GLsizei stride = GLsizei(streamStrides[e.stream]);
    glEnableVertexAttribArray(GLuint(loc));
    if (e.type == GfxDeclType::Color) {
      // Colours are stored B, G, R, A.
      glVertexAttribPointer(GLuint(loc), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                            reinterpret_cast<const void*>(offset));
    } else if (e.type == GfxDeclType::UByte4) {
      glVertexAttribPointer(GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    } else {
      glVertexAttribPointer(GLuint(loc), GLint(ElementSize(e.type) / 4), GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offset));
    }
  }
  return true;
}

namespace {

// One level of a texture into GL's image `target`.
void UploadLevel(GLenum target, GLint level, const GfxGLFormats::Form& form, uint32_t format,
                 const GfxTextureStore::Level& texels) {
  GLsizei w = GLsizei(texels.width), h = GLsizei(texels.height);
  // Compressed blocks go up as stored with their total size. Formats marked as converted are
  // expanded to floats first, and the rest are handed over in their own layout.
  if (form.compressed) {
    glCompressedTexImage2D(target, level, form.internal, w, h, 0, GLsizei(texels.bytes.size()), texels.bytes.data());
  } else if (form.converted) {
    std::vector<float> rgba;
    GfxGLFormats::Convert(format, texels.bytes.data(), texels.width, texels.height, texels.pitch, rgba);
    glTexImage2D(target, level, GLint(form.internal), w, h, 0, form.format, form.type, rgba.data());
  } else {
    glTexImage2D(target, level, GLint(form.internal), w, h, 0, form.format, form.type, texels.bytes.data());
  }
}

constexpr GLenum kMirrorClampToEdge = 0x8743;
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;

// Addressing modes: 1 wrap, 2 mirror, 3 clamp, 4 border, 5 mirror once
// (mirrored once, then clamped; plain mirroring where GL lacks it).
GLint Address(uint32_t mode, bool mirrorOnce) {
  switch (mode) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    case 5: return mirrorOnce ? GLint(kMirrorClampToEdge) : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

}  // namespace

// Brings the GL copy of a 2D texture up to date and leaves it bound on the active unit. Returns 0
// for a cube, a dead number or a format with no upload form, which the callers treat as no
// texture. The caller holds resourceMutex_.
uint32_t GfxGLDevice::UploadTexture(GfxTexture texture) {
  GfxTextureStore::Texture* t = textures_.Get(texture);
  GfxGLFormats::Form form;
  if (!t || t->cube || !GfxGLFormats::Upload(t->format, form)) return 0;
  // A texture with a level being written is drawn as it was last unlocked.
  if (t->lockedMask) {
    if (t->glName) glBindTexture(GL_TEXTURE_2D, t->glName);
    return t->glName;
  }
  if (!t->glName) {
    GLuint name = 0;
    glGenTextures(1, &name);
    t->glName = name;
    t->dirty = true;
  }
  glBindTexture(GL_TEXTURE_2D, t->glName);
  if (t->dirty) {
    // GL's default expects rows to start at multiples of four bytes; a row of three 16-bit texels
    // has 6 bytes, so without this the later rows would be read from the wrong place.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows go up top row first: GL's t = 0 row is the original's v = 0 row,
    // so texture coordinates need no change.
    for (uint32_t l = 0; l < t->levelCount; ++l) UploadLevel(GL_TEXTURE_2D, GLint(l), form, t->format, t->levels[l]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // The last level is named because GL otherwise expects a chain down to 1 x 1 and treats a
    // shorter one as incomplete: three levels give a maximum of 2.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->levelCount) - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, form.swizzle);
    t->dirty = false;
  }
  return t->glName;
}

uint32_t GfxGLDevice::UploadCubeTexture(GfxTexture texture) {
  GfxTextureStore::Texture* t = textures_.Get(texture);
  GfxGLFormats::Form form;
  // Six full chains have to be present, since the loop below reads levels face by face: with 4
  // levels, face 2 level 1 is entry 2 * 4 + 1 = 9.
  if (!t || !t->cube || !GfxGLFormats::Upload(t->format, form) || t->levels.size() < size_t(t->levelCount) * 6)
    return 0;
  if (t->lockedMask) {
    if (t->glName) glBindTexture(GL_TEXTURE_CUBE_MAP, t->glName);
    return t->glName;
  }
  if (!t->glName) {
    GLuint name = 0;
    glGenTextures(1, &name);
    t->glName = name;
    t->dirty = true;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, t->glName);
  if (t->dirty) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Faces in the same order and with the same orientation rule as GL's
    // (face selection by the major axis, rows from the top), so face f goes
    // to GL's face f as it stands.
    for (uint32_t f = 0; f < 6; ++f)
      for (uint32_t l = 0; l < t->levelCount; ++l)
        UploadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, GLint(l), form, t->format, t->levels[f * t->levelCount + l]);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, GLint(t->levelCount) - 1);
    glTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_RGBA, form.swizzle);
    t->dirty = false;
  }
  return t->glName;
}

// Uploads and binds the texture of each stage, writes its sampler states, and reports in textured
// 0 for none, 1 for a 2D texture and 2 for a cube. A texture released on another thread is no
// longer found here and leaves its stage empty.
void GfxGLDevice::BindTextures(uint8_t* textured) {
  for (uint32_t s = 0; s < 8; ++s) {
    // 2D textures on unit s, cube maps on unit 8 + s; the other stays empty.
    const GfxTextureStore::Texture* t = boundTextures_[s] ? textures_.Get(boundTextures_[s]) : nullptr;
    bool cube = t && t->cube;
    glActiveTexture(GL_TEXTURE0 + 8 + s);
    uint32_t cubeName = cube ? UploadCubeTexture(boundTextures_[s]) : 0;
    // Units without a texture are cleared, so a program cannot sample one left over from an
    // earlier draw.
    if (!cubeName) glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glActiveTexture(GL_TEXTURE0 + s);
    uint32_t name = t && !cube ? UploadTexture(boundTextures_[s]) : 0;
    if (!name) glBindTexture(GL_TEXTURE_2D, 0);
    textured[s] = name ? 1 : cubeName ? 2 : 0;
    if (!name && !cubeName) continue;
    GLenum target = name ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    // The 2D unit is active at this point, so for a cube the unit has to change back before its
    // parameters are set.
    if (cubeName) glActiveTexture(GL_TEXTURE0 + 8 + s);
    // As used below, entries 1 to 3 are the addressing modes, 4 the border colour, 5 to 7 the
    // magnifying, minifying and mip filters, 8 the level bias, 9 the first level and 10 the
    // anisotropy. GL keeps these in the texture object, so they are written again for each draw.
    const uint32_t* ss = state_.samplerStates[s];
    const GfxTextureStore::Texture* bound = textures_.Get(boundTextures_[s]);
    // Addressing as set, for cube maps too (W is their third coordinate).
    glTexParameteri(target, GL_TEXTURE_WRAP_S, Address(ss[1], mirrorOnce_));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, Address(ss[2], mirrorOnce_));
    glTexParameteri(target, GL_TEXTURE_WRAP_R, Address(ss[3], mirrorOnce_));
    // The largest level drawn from (0 is the full-size one) and the bias.
    GLint top = GLint(std::min<uint32_t>(ss[9], bound->levelCount - 1));
    // The level is held inside the chain: a setting of 5 on a texture with 3 levels gives 2. A
    // base level beyond the last one would leave the texture unusable.
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, top);
    glTexParameterf(target, GL_TEXTURE_LOD_BIAS, GfxBitsFloat(ss[8]));
    if (anisotropy_) {
      // Anisotropic filtering only where the minification asks for it.
      float most = ss[6] == 3 ? float(std::max<uint32_t>(ss[10], 1)) : 1.0f;
      // Limited to what the driver reported. The value 1 is written when anisotropy is not wanted,
      // which clears a higher one left from an earlier use of the texture.
      glTexParameterf(target, kTextureMaxAnisotropy, std::min(most, maxAnisotropy_));
    }
    float border[4] = {float((ss[4] >> 16) & 0xFF) / 255.0f, float((ss[4] >> 8) & 0xFF) / 255.0f,
                       float(ss[4] & 0xFF) / 255.0f, float(ss[4] >> 24) / 255.0f};
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, ss[5] == 1 ? GL_NEAREST : GL_LINEAR);
    // GL joins the filter within a level and the one between levels in a single constant. A mip
    // setting of 0 stays on the base level, 1 takes the nearest level and others blend two.
    // Without mip filtering GL does not need the rest of the chain.
    bool linear = ss[6] != 1;
    GLint min = ss[7] == 0   ? (linear ? GL_LINEAR : GL_NEAREST)
                : ss[7] == 1 ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                             : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
  }
  // Unit 0 is made active again because binds elsewhere, such as those in
  // CreateDepthStencilSurface, act on whatever unit is active.
  glActiveTexture(GL_TEXTURE0);
}

// Draws vertices straight from the caller's memory. The layout comes from the vertex format alone,
// even if a declaration is set, and the data is copied into vbo_ before the call returns, so the
// caller may reuse it.
GfxResult GfxGLDevice::DrawPrimitiveUP(uint32_t primitiveType, uint32_t primitiveCount, const void* vertices,
                                       uint32_t stride) {
  if (!IsRenderThread() || !vertices || stride == 0) return GFXERR_INVALIDCALL;
  GLenum mode;
  uint64_t count;
  if (!PrimitiveVertices(primitiveType, primitiveCount, mode, count)) return GFXERR_INVALIDCALL;
  std::vector<GfxVertexElement> elements;
  FvfElements(fvf_, elements);
  if (elements.empty() || elements[0].usageIndex != 0 ||
      (elements[0].usage != GfxDeclUsage::Position && elements[0].usage != GfxDeclUsage::PositionT))
    return GFXERR_INVALIDCALL;
  // An element may not reach past its own vertex, as the last one would then be read beyond the
  // copied data. A position with diffuse colour needs a stride of at least 12 + 4 = 16.
  for (const GfxVertexElement& e : elements)
    if (e.offset + ElementSize(e.type) > stride) return GFXERR_INVALIDCALL;
  if (primitiveCount == 0) return GFX_OK;
  if (!MakeProgram()) return GFXERR_NOTAVAILABLE;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // A new store each time lets the driver keep the old one for draws still under way.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * stride), vertices, GL_STREAM_DRAW);
  // The format describes stream 0 alone, so the other entries stay zero.
  uint32_t offsets[16] = {}, strides[16] = {};
  strides[0] = stride;
  if (!PrepareDraw(elements, nullptr, offsets, strides, primitiveType >= 4)) return GFXERR_NOTAVAILABLE;
  glDrawArrays(mode, 0, GLsizei(count));
  glBindVertexArray(0);
  return GFX_OK;
}

GfxResult GfxGLDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                          GfxBuffer& out) {
  out = 0;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return buffers_.Create(false, length, usage, fvf, pool, out);
}

GfxResult GfxGLDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                         GfxBuffer& out) {
  out = 0;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return buffers_.Create(true, length, usage, format, pool, out);
}

GfxResult GfxGLDevice::ReleaseBuffer(GfxBuffer buffer) {
  std::lock_guard<std::mutex> guard(resourceMutex_);
  GfxBufferStore::Buffer* b = buffers_.Get(buffer);
  if (!b) return GFXERR_INVALIDCALL;
  // The name is queued and cleared before the store frees the slot. Create keeps the name of a
  // reused slot, so a name left there would be shared with the next buffer and deleted under it.
  if (b->glName) deadBuffers_.push_back(b->glName);
  b->glName = 0;
  // The streams and indices belong to the render thread; a release elsewhere
  // leaves them to be checked at the next draw.
  if (IsRenderThread()) {
    DeleteDeadObjects();
    for (GfxBuffer& s : streams_)
      if (s == buffer) s = 0;
    if (indices_ == buffer) indices_ = 0;
  }
  return buffers_.Release(buffer);
}

GfxResult GfxGLDevice::LockBuffer(GfxBuffer buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return buffers_.Lock(buffer, offset, size, data, flags);
}

GfxResult GfxGLDevice::UnlockBuffer(GfxBuffer buffer) {
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return buffers_.Unlock(buffer);
}

GfxResult GfxGLDevice::CreateVertexDeclaration(const GfxVertexElement* elements, uint32_t count,
                                               GfxVertexDeclaration& out) {
  out = 0;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return buffers_.CreateDeclaration(elements, count, out);
}

GfxResult GfxGLDevice::ReleaseVertexDeclaration(GfxVertexDeclaration declaration) {
  std::lock_guard<std::mutex> guard(resourceMutex_);
  // After this useDeclaration_ stays set, so buffer draws fail until SetFVF or another declaration
  // gives a layout.
  if (IsRenderThread() && declaration_ == declaration) declaration_ = 0;
  return buffers_.ReleaseDeclaration(declaration);
}

GfxResult GfxGLDevice::SetVertexDeclaration(GfxVertexDeclaration declaration) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  if (declaration && !buffers_.Declaration(declaration)) return GFXERR_INVALIDCALL;
  declaration_ = declaration;
  // Setting 0 falls back to the last vertex format given to SetFVF.
  useDeclaration_ = declaration != 0;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetStreamSource(uint32_t stream, GfxBuffer buffer, uint32_t offset, uint32_t stride) {
  if (!IsRenderThread() || stream >= 16) return GFXERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  // Number 0 empties the stream. Offset and stride are not checked until a draw compares them with
  // the buffer's size.
  if (buffer && !buffers_.Get(buffer)) return GFXERR_INVALIDCALL;
  streams_[stream] = buffer;
  streamOffsets_[stream] = offset;
  streamStrides_[stream] = stride;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetIndices(GfxBuffer buffer) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  GfxBufferStore::Buffer* b = buffers_.Get(buffer);
  // A vertex buffer is refused here, so a draw can read the format field of the bound buffer as an
  // index size.
  if (buffer && (!b || !b->index)) return GFXERR_INVALIDCALL;
  indices_ = buffer;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetVertexShader(uint32_t shader) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  const Shader* s = FindShader(shader);
  if (shader && (!s || !s->vertex)) return GFXERR_INVALIDCALL;
  vertexShader_ = shader;
  return GFX_OK;
}

// A released shader keeps its slot with a name of 0, which is how an old number is recognised.
const GfxGLDevice::Shader* GfxGLDevice::FindShader(GfxShader shader) const {
  if (shader == 0 || shader > shaders_.size() || !shaders_[shader - 1].glName) return nullptr;
  return &shaders_[shader - 1];
}

GfxResult GfxGLDevice::CreateShader(bool vertex, const char* source, GfxShader& out) {
  out = 0;
  if (!IsRenderThread() || !source) return GFXERR_INVALIDCALL;
  uint32_t name = GfxGLFixedFunction::CompileShader(vertex, source);
  if (!name) return GFXERR_INVALIDCALL;
  // Slots are added and not reused, so a released number never comes to mean a different shader.
  // The number is the position plus 1, which is the new size of the list.
  shaders_.push_back({name, vertex});
  out = GfxShader(shaders_.size());
  return GFX_OK;
}

GfxResult GfxGLDevice::CreateVertexShader(const char* source, GfxShader& out) { return CreateShader(true, source, out); }

GfxResult GfxGLDevice::CreatePixelShader(const char* source, GfxShader& out) { return CreateShader(false, source, out); }

GfxResult GfxGLDevice::ReleaseShader(GfxShader shader) {
  if (!IsRenderThread() || !FindShader(shader)) return GFXERR_INVALIDCALL;
  // Linked programs that contain the shader go with it. The number is looked for in both halves of
  // the key; a generated pixel half has bit 31 set in the low half and so cannot match a shader
  // number.
  for (auto it = programs_.begin(); it != programs_.end();) {
    // The high half carries the wrapping mark in bit 31; a pair that did not
    // link holds no program.
    if ((uint32_t(it->first >> 32) & 0x7FFFFFFFu) == shader || uint32_t(it->first) == shader) {
      if (it->second) it->second->Release();
      it = programs_.erase(it);
    } else {
      ++it;
    }
  }
  GfxGLFixedFunction::DeleteShader(shaders_[shader - 1].glName);
  shaders_[shader - 1] = Shader{};
  // A shader that is still set gives way to the fixed-function half at the next draw.
  if (vertexShader_ == shader) vertexShader_ = 0;
  if (pixelShader_ == shader) pixelShader_ = 0;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetPixelShader(GfxShader shader) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  const Shader* s = FindShader(shader);
  if (shader && (!s || s->vertex)) return GFXERR_INVALIDCALL;
  pixelShader_ = shader;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  // The count is compared with the room left after start, because start + count could wrap round
  // and pass. The values are only kept here and reach the program at the next draw.
  if (!IsRenderThread() || !data || start > kGfxVertexShaderConstants || count > kGfxVertexShaderConstants - start)
    return GFXERR_INVALIDCALL;
  std::memcpy(vertexConstants_[start], data, size_t(count) * 4 * sizeof(float));
  return GFX_OK;
}

GfxResult GfxGLDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  if (!IsRenderThread() || !data || start > kGfxPixelShaderConstants || count > kGfxPixelShaderConstants - start)
    return GFXERR_INVALIDCALL;
  std::memcpy(pixelConstants_[start], data, size_t(count) * 4 * sizeof(float));
  return GFX_OK;
}

// Picks the program for the next draw from the shaders set, the stage states and the textures in
// use, and links it at first need. Results are kept in maps, failures as null, so a combination
// that does not link is not tried again on each draw.
GfxGLFixedFunction* GfxGLDevice::CurrentProgram(bool triangles, const uint8_t* textured) {
  // Triangles with a wrapping state set go through the wrapping stage, where
  // the vertex half is the generated one.
  bool wrap = false;
  // The low four bits of the eight wrapping states are looked at; one set bit in one of them is
  // enough.
  for (uint32_t i = 0; i < 8; ++i) wrap = wrap || (state_.renderStates[GfxRS::Wrap0 + i] & 15) != 0;
  wrap = wrap && triangles && !vertexShader_ && !wrapUnavailable_;
  // A pixel half of the device's own is made for the stages in use.
  const uint32_t variant = pixelShader_ ? 0 : GfxGLFixedFunction::PixelVariant(state_, textured);
  if (!vertexShader_ && !pixelShader_) {
    // The general wrapping program is made first, both as a trial of the stage and as the fallback
    // for a variant that fails. If it fails itself, wrapUnavailable_ stops later draws from
    // trying, and they go on without wrapping.
    if (wrap && !fixedWrap_.Make(0, 0, true)) {
      wrapUnavailable_ = true;
      wrap = false;
    }
    // Bit 31 keeps the two forms of a variant apart: variant 5 is stored under 5 without wrapping
    // and under 0x80000005 with it.
    const uint32_t key = variant | (wrap ? 0x80000000u : 0u);
    auto it = fixedVariants_.find(key);
    if (it == fixedVariants_.end()) {
      auto program = std::make_unique<GfxGLFixedFunction>();
      if (!program->Make(0, 0, wrap, variant)) program.reset();
      it = fixedVariants_.emplace(key, std::move(program)).first;
    }
    if (it->second) return it->second.get();
    return wrap ? &fixedWrap_ : &fixed_;
  }
  // Shader numbers stay far below bit 31; it marks the pairs with the wrapping
  // stage, and in the low half the generated pixel half's variant.
  uint64_t key = (uint64_t(vertexShader_ | (wrap ? 0x80000000u : 0u)) << 32) |
                 (pixelShader_ ? pixelShader_ : variant | 0x80000000u);
  // Vertex shader 3 alone with variant 5 is looked up as 3 in the high half and 0x80000005 in the
  // low one; with pixel shader 4 the halves are 3 and 4.
  auto it = programs_.find(key);
  if (it == programs_.end()) {
    auto program = std::make_unique<GfxGLFixedFunction>();
    // A half that is not set gives null and passes name 0, for which the generated half is used.
    const Shader* vs = FindShader(vertexShader_);
    const Shader* ps = FindShader(pixelShader_);
    // A pair that does not link is drawn by the fixed-function program.
    if (!program->Make(vs ? vs->glName : 0, ps ? ps->glName : 0, wrap, pixelShader_ ? GfxGLFixedFunction::kAnyStages : variant))
      program.reset();
    it = programs_.emplace(key, std::move(program)).first;
  }
  return it->second ? it->second.get() : &fixed_;
}

GfxResult GfxGLDevice::DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  GLenum mode;
  uint64_t count;
  if (!PrimitiveVertices(primitiveType, primitiveCount, mode, count)) return GFXERR_INVALIDCALL;
  // This comes before the size checks, because a strip of zero primitives would still count
  // vertices and could fail them.
  if (primitiveCount == 0) return GFX_OK;
  // Held from the checks to the draw call, so no other thread can release or lock a buffer that
  // has just been checked.
  std::lock_guard<std::mutex> guard(resourceMutex_);
  std::vector<GfxVertexElement> elements;
  if (!CurrentElements(elements)) return GFXERR_INVALIDCALL;
  for (const GfxVertexElement& e : elements) {
    GfxBufferStore::Buffer* b = buffers_.Get(streams_[e.stream]);
    uint32_t stride = streamStrides_[e.stream];
    if (!b || b->index) return GFXERR_INVALIDCALL;
    // The end of the last vertex read, in 64 bits so that large inputs do not wrap. Starting at
    // vertex 2 with 3 vertices, a stride of 12 and a three-float position, that is 4 * 12 + 12 =
    // 60 bytes.
    uint64_t last = uint64_t(streamOffsets_[e.stream]) + (uint64_t(startVertex) + count - 1) * stride + e.offset +
                    ElementSize(e.type);
    if (last > b->bytes.size()) return GFXERR_INVALIDCALL;
  }
  if (!PrepareDraw(elements, streams_, streamOffsets_, streamStrides_, primitiveType >= 4)) return GFXERR_NOTAVAILABLE;
  glDrawArrays(mode, GLint(startVertex), GLsizei(count));
  glBindVertexArray(0);
  return GFX_OK;
}

GfxResult GfxGLDevice::DrawIndexedPrimitive(uint32_t primitiveType, int32_t baseVertex, uint32_t minIndex,
                                            uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  GLenum mode;
  uint64_t count;
  if (!PrimitiveVertices(primitiveType, primitiveCount, mode, count)) return GFXERR_INVALIDCALL;
  if (primitiveCount == 0) return GFX_OK;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  GfxBufferStore::Buffer* ib = buffers_.Get(indices_);
  if (!ib) return GFXERR_INVALIDCALL;
  // Taken from the format the buffer was created with. Reading 3 indexes from 6 on needs (6 + 3) *
  // 2 = 18 bytes with 16-bit ones.
  uint32_t indexSize = ib->format == GfxIndexFormat::Index32 ? 4 : 2;
  if ((uint64_t(startIndex) + count) * indexSize > ib->bytes.size()) return GFXERR_INVALIDCALL;
  std::vector<GfxVertexElement> elements;
  if (!CurrentElements(elements)) return GFXERR_INVALIDCALL;
  // Every index must address a vertex inside each stream; GL would read past
  // the buffer otherwise.
  uint64_t highest = 0;
  // The indexes are read from the copy in memory, so this costs a pass over them for each draw.
  // The caller's minIndex and numVertices are not relied on.
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* p = ib->bytes.data() + (startIndex + i) * indexSize;
    // Put together from bytes, lowest first, so 0x34 followed by 0x12 is 0x1234.
    uint32_t index = indexSize == 2 ? uint32_t(p[0] | (p[1] << 8)) : uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                                                          (uint32_t(p[3]) << 24);
    highest = std::max<uint64_t>(highest, index);
  }
  // Signed, because the base vertex may be negative: a highest index of 10 and a base of -4 give
  // vertex 6, which with a stride of 12 and a three-float position needs 6 * 12 + 12 = 84 bytes.
  int64_t top = int64_t(highest) + baseVertex;
  if (top < 0) return GFXERR_INVALIDCALL;
  for (const GfxVertexElement& e : elements) {
    GfxBufferStore::Buffer* b = buffers_.Get(streams_[e.stream]);
    if (!b || b->index) return GFXERR_INVALIDCALL;
    uint64_t end = uint64_t(streamOffsets_[e.stream]) + uint64_t(top) * streamStrides_[e.stream] + e.offset +
                   ElementSize(e.type);
    if (end > b->bytes.size()) return GFXERR_INVALIDCALL;
  }
  (void)minIndex;
  (void)numVertices;
  if (!PrepareDraw(elements, streams_, streamOffsets_, streamStrides_, primitiveType >= 4)) return GFXERR_NOTAVAILABLE;
  // The index buffer binding is part of the vertex array object, so it has to be made after
  // PrepareDraw has bound that object and before it is unbound.
  if (!UploadBuffer(indices_)) return GFXERR_INVALIDCALL;
  glDrawElementsBaseVertex(mode, GLsizei(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize), GLint(baseVertex));
  glBindVertexArray(0);
  return GFX_OK;
}

GfxResult GfxGLDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                     uint32_t format, uint32_t pool, GfxTexture& out) {
  out = 0;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return textures_.Create(false, width, height, levels, usage, format, pool, out);
}

GfxResult GfxGLDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                         uint32_t pool, GfxTexture& out) {
  out = 0;
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return textures_.Create(true, edge, edge, levels, usage, format, pool, out);
}

GfxResult GfxGLDevice::ReleaseTexture(GfxTexture texture) {
  std::lock_guard<std::mutex> guard(resourceMutex_);
  GfxTextureStore::Texture* t = textures_.Get(texture);
  if (!t) return GFXERR_INVALIDCALL;
  // As with buffers, the name is queued and cleared so that the store does not hold it after the
  // release.
  if (t->glName) deadTextures_.push_back(t->glName);
  t->glName = 0;
  // Bound textures and the target belong to the render thread; a release
  // elsewhere leaves them to be checked when next used.
  if (!IsRenderThread()) return textures_.Release(texture);
  DeleteDeadObjects();
  for (GfxTexture& bound : boundTextures_)
    if (bound == texture) bound = 0;
  // A texture that is still being drawn into is replaced by the frame buffer, and culling is
  // applied again because the front winding differs between the two.
  if (ToTexture() && ((colorTarget_ & ~kGfxTextureSurfaceBit) >> 3) == texture) {
    colorTarget_ = kFrameBuffer;
    BindTarget();
    ApplyRenderState(GfxRS::CullMode);
  }
  return textures_.Release(texture);
}

GfxResult GfxGLDevice::GetLevelDesc(GfxTexture texture, uint32_t level, GfxSurfaceDesc& out) {
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return textures_.Describe(texture, level, out);
}

GfxResult GfxGLDevice::LockRect(GfxTexture texture, uint32_t level, GfxLockedRect& out, uint32_t flags) {
  out = GfxLockedRect{};
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return textures_.Lock(texture, level, out, flags);
}

GfxResult GfxGLDevice::UnlockRect(GfxTexture texture, uint32_t level) {
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return textures_.Unlock(texture, level);
}

GfxResult GfxGLDevice::UpdateTexture(GfxTexture source, GfxTexture destination) {
  std::lock_guard<std::mutex> guard(resourceMutex_);
  return textures_.Update(source, destination);
}

GfxResult GfxGLDevice::GetRenderTargetData(GfxSurface source, GfxTexture destination) {
  if (!IsRenderThread() || source != kFrameBuffer) return GFXERR_INVALIDCALL;
  // ReadBackBuffer is called with this lock held, so it must not take resourceMutex_ itself; the
  // mutex is not recursive.
  std::lock_guard<std::mutex> guard(resourceMutex_);
  GfxTextureStore::Texture* t = textures_.Get(destination);
  if (!t || t->cube || (t->format != GfxFormat::A8R8G8B8 && t->format != GfxFormat::X8R8G8B8) ||
      t->levels[0].width != back_.width || t->levels[0].height != back_.height)
    return GFXERR_INVALIDCALL;
  // Read back top row first, in B, G, R, A bytes: the texel layout of both formats.
  std::vector<uint8_t> bgra;
  uint32_t w = 0, h = 0;
  GfxResult r = ReadBackBuffer(bgra, w, h);
  if (GfxFailed(r)) return r;
  t->levels[0].bytes = std::move(bgra);
  // The pixels now lie in the texture's memory only; the mark makes the next use upload them.
  t->dirty = true;
  return GFX_OK;
}

GfxResult GfxGLDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, GfxSurface& out) {
  out = 0;
  if (!IsRenderThread() || width == 0 || height == 0 || width > 16384 || height > 16384) return GFXERR_INVALIDCALL;
  if (format != GfxFormat::D16 && format != GfxFormat::D32 && format != GfxFormat::D24X8 &&
      format != GfxFormat::D24S8)
    return GFXERR_INVALIDCALL;
  // A depth texture, so what was drawn can be read back.
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // D24S8 holds depth and stencil in one 32-bit value, so the transfer format and type have to
  // name both, even though no data is passed.
  bool stencil = format == GfxFormat::D24S8;
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(DepthInternalFormat(format)), GLsizei(width), GLsizei(height), 0,
               stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
               stencil ? GL_UNSIGNED_INT_24_8 : format == GfxFormat::D32 ? GL_FLOAT : GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The driver's refusal shows only as a GL error, so it is asked for here and the name is given
  // back.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return GFXERR_OUTOFVIDEOMEMORY;
  }
  uint32_t slot = 0;
  while (slot < depthSurfaces_.size() && depthSurfaces_[slot].glName) ++slot;
  if (slot == depthSurfaces_.size()) depthSurfaces_.emplace_back();
  depthSurfaces_[slot] = DepthSurface{name, width, height, format};
  // Slot 0 becomes 0x40000001. The added 1 means that the depth bit alone is never a valid
  // surface.
  out = kDepthSurfaceBit | (slot + 1);
  return GFX_OK;
}

GfxResult GfxGLDevice::ReadDepthSurface(GfxSurface surface, std::vector<float>& depth, uint32_t& width,
                                        uint32_t& height) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  GLuint fbo = 0;
  uint32_t attachment = GL_DEPTH_ATTACHMENT;
  // The back buffer's depth can be read directly only when it is single-sample; a multisampled one
  // is refused.
  if (surface == kDepthStencil && back_.hasDepth && !back_.samples) {
    width = back_.width, height = back_.height;
    fbo = back_.fbo;
  } else if (const DepthSurface* d = FindDepthSurface(surface)) {
    width = d->width, height = d->height;
    // A depth texture has no framebuffer of its own, so one is kept for reading and the texture is
    // attached to it for this call.
    if (!readFbo_) glGenFramebuffers(1, &readFbo_);
    fbo = readFbo_;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    attachment = DepthAttachment(d->format);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, d->glName, 0);
  } else {
    return GFXERR_INVALIDCALL;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  // This framebuffer has no colour attachment, and naming a colour buffer to read from would make
  // it incomplete.
  if (fbo == readFbo_) glReadBuffer(GL_NONE);
  std::vector<float> rows(size_t(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_DEPTH_COMPONENT, GL_FLOAT, rows.data());
  // Detached again, so that the reading framebuffer does not keep hold of a surface that may be
  // released later.
  if (fbo == readFbo_) glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
  // Top row first, as the picture is seen.
  depth.resize(rows.size());
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(&depth[size_t(y) * width], &rows[size_t(height - 1 - y) * width], size_t(width) * sizeof(float));
  BindTarget();
  return glGetError() == GL_NO_ERROR ? GFX_OK : GFXERR_FAIL;
}

GfxResult GfxGLDevice::SetLight(uint32_t index, const GfxLight& light) {
  if (!IsRenderThread() || index >= uint32_t(kGfxMaxLights)) return GFXERR_INVALIDCALL;
  // Lights, their switches and the material are only stored here; PrepareDraw hands them to the
  // program with each draw.
  lights_[index] = light;
  return GFX_OK;
}

GfxResult GfxGLDevice::LightEnable(uint32_t index, bool enable) {
  if (!IsRenderThread() || index >= uint32_t(kGfxMaxLights)) return GFXERR_INVALIDCALL;
  lightOn_[index] = enable;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetMaterial(const GfxMaterial& material) {
  if (!IsRenderThread()) return GFXERR_INVALIDCALL;
  material_ = material;
  return GFX_OK;
}

GfxResult GfxGLDevice::SetTexture(uint32_t stage, GfxTexture texture) {
  if (!IsRenderThread() || stage >= uint32_t(kGfxMaxSamplers)) return GFXERR_INVALIDCALL;
  // The number is not checked here. BindTextures looks it up at each draw, and one that names no
  // live texture leaves the stage empty.
  boundTextures_[stage] = texture;
  return GFX_OK;
}

}  // namespace platform
