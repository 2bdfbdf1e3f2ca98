/*
 * Answers the engine's adapter and capability questions over SDL2 and GL, and starts the device.
 * Create runs Probe once; it opens a hidden window with a GL context, fills identifier_, caps_,
 * the sample and renderbuffer limits and s3tc_, and closes both again. The later format, mode and
 * multisample checks rest on those stored values and on fixed lists, while the desktop and window
 * sizes are asked of SDL at each call. CreateDevice hands the sample limit on to GfxGLDevice.
 */
#include "platform/GfxGLSystem.h"

// Must stand before the GL header, which declares the gl functions called below only when it is
// set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/GfxGLDevice.h"
#include "platform/GfxGLFormats.h"

namespace platform {

namespace {

// The sizes the engine's display-mode list knows; the GL backend renders into a
// back buffer of its own, so every one of them can be offered in both formats.
const uint32_t kModeSizes[][2] = {{640, 480},  {800, 600},  {1024, 768}, {1152, 864},
                                  {1280, 960}, {1280, 1024}, {1600, 900}, {1600, 1200}};

bool IsBackBufferFormat(uint32_t f) { return f == GfxFormat::R5G6B5 || f == GfxFormat::X8R8G8B8; }

bool IsDepthFormat(uint32_t f) {
  return f == GfxFormat::D16 || f == GfxFormat::D32 || f == GfxFormat::D24X8 || f == GfxFormat::D24S8;
}

// snprintf cuts text that is too long and still ends it with a zero; a null, as glGetString
// returns on error, becomes an empty string.
void CopyText(char* dst, size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src ? src : "");
}

// The first two numbers after `from` in text ("4.5 (Core Profile) Mesa 22.3.6").
void ReadVersionPair(const char* text, int& a, int& b) {
  // Cleared first, since sscanf leaves untouched what it can't read: "22" alone gives 22 and 0.
  a = b = 0;
  if (text) std::sscanf(text, "%d.%d", &a, &b);
}

}  // namespace

GfxGLSystem* GfxGLSystem::Create() {
  // SDL counts these calls per subsystem; the destructor gives this one back, so a failed probe
  // needs no quit of its own beyond the delete.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  auto* system = new GfxGLSystem();
  if (!system->Probe()) {
    delete system;
    return nullptr;
  }
  return system;
}

GfxGLSystem::~GfxGLSystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

bool GfxGLSystem::Probe() {
  // SDL applies the attributes when window and context are made, so they have to be set before
  // both.
  GfxGLDevice::SetContextAttributes();
  SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) return false;
  // Creating a context also makes it current, so the caller's own is noted first and put back at
  // the end.
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    SDL_DestroyWindow(window);
    return false;
  }
  int major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  bool ok = major > 3 || (major == 3 && minor >= 3);
  if (ok) {
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    CopyText(identifier_.driver, sizeof identifier_.driver, vendor);
    CopyText(identifier_.description, sizeof identifier_.description, renderer);
    const char* display = SDL_GetDisplayName(0);
    CopyText(identifier_.deviceName, sizeof identifier_.deviceName, display ? display : "display0");
    // Driver version: GL major.minor, then the first two numbers of the
    // implementation's own version (the text after the GL version).
    int driverA = 0, driverB = 0;
    if (version) {
      // For the text "4.5 (Core Profile) Mesa 22.3.6" this starts at the first space and stops at
      // 22; without a space or a later digit the pair stays 0 and 0.
      const char* p = std::strchr(version, ' ');
      while (p && *p && !(*p >= '0' && *p <= '9')) ++p;
      if (p && *p) ReadVersionPair(p, driverA, driverB);
    }
    // GL 4.5 becomes 0x00040005; an implementation version of 22.3 becomes 0x00160003 in
    // driverVersionLow.
    identifier_.driverVersionHigh = (uint32_t(major) << 16) | uint32_t(minor & 0xFFFF);
    identifier_.driverVersionLow = (uint32_t(driverA) << 16) | uint32_t(driverB & 0xFFFF);

    GLint maxTexture = 0, units = 0, samples = 0, rb = 0, vsComponents = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &vsComponents);
    maxSamples_ = samples;
    maxRenderbufferSize_ = rb;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // A core profile no longer offers the extensions as one string, so they are fetched by index.
    for (GLint i = 0; i < extensions; ++i) {
      const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
      if (e && std::strcmp(e, "GL_EXT_texture_compression_s3tc") == 0) s3tc_ = true;
    }
    Uint16 ramp[3][256];
    // A ramp that can be read back is taken as a sign that the display supports gamma.
    bool gamma = SDL_GetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]) == 0;

    caps_.deviceType = GfxDeviceType::Hardware;
    caps_.caps2 = gamma ? uint32_t(GfxCaps2::FullscreenGamma) : 0u;
    caps_.devCaps = GfxDevCaps::DrawPrimTLVertex | GfxDevCaps::HwTransformAndLight | GfxDevCaps::HwRasterization;
    // Stream sources are bound with their byte offsets.
    caps_.devCaps2 = GfxDevCaps2::StreamOffset;
    // Fog is computed in our own programs; the level-of-detail bias is a texture parameter.
    caps_.rasterCaps = GfxRasterCaps::FogRange | GfxRasterCaps::MipMapLodBias;
    caps_.maxTextureWidth = caps_.maxTextureHeight = uint32_t(maxTexture);
    caps_.maxSimultaneousTextures = uint32_t(units < kGfxMaxTextureStages ? units : kGfxMaxTextureStages);
    caps_.maxActiveLights = 8;
    caps_.maxStreams = 16;
    // GLSL 3.30 programs cover everything shader model 3 programs do.
    caps_.vertexShaderVersion = 0xFFFE0300u;
    caps_.pixelShaderVersion = 0xFFFF0300u;
    // GL counts single floats, the caps count float4 registers: 4096 components make 1024
    // constants.
    caps_.maxVertexShaderConst = uint32_t(vsComponents / 4);
    // Cube textures are core GL; the generated fixed-function program has eight stages.
    caps_.textureCaps = GfxTextureCaps::CubeMap;
    caps_.maxTextureBlendStages = 8;
    // Runs last so that it sees the finished caps; it must be set before Create to have an effect.
    if (limitCaps) limitCaps(caps_);
  }
  // Also reached when the version is too low. The old context is made current before the probe's
  // is deleted; if there was none, both values are null and none stays current.
  SDL_GL_MakeCurrent(previousWindow, previous);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  return ok;
}

uint32_t GfxGLSystem::GetAdapterModeCount(uint32_t format) {
  if (!IsBackBufferFormat(format)) return 0;
  uint32_t n = 0;
  for (auto& s : kModeSizes)
    if (int(s[0]) <= maxRenderbufferSize_ && int(s[1]) <= maxRenderbufferSize_) ++n;
  return n;
}

GfxResult GfxGLSystem::EnumAdapterModes(uint32_t format, uint32_t index, GfxDisplayMode& mode) {
  if (!IsBackBufferFormat(format) || index >= GetAdapterModeCount(format)) return GFXERR_INVALIDCALL;
  // The index goes straight into the full list, which works only while the modes that fit come
  // first: kModeSizes must stay sorted by its larger side. With a limit of 1280 the first six fit,
  // indices 0 to 5.
  mode = {kModeSizes[index][0], kModeSizes[index][1], 60, format};
  return GFX_OK;
}

GfxResult GfxGLSystem::GetAdapterDisplayMode(GfxDisplayMode& mode) {
  SDL_DisplayMode dm;
  if (SDL_GetDesktopDisplayMode(0, &dm) != 0) return GFXERR_NOTAVAILABLE;
  mode.width = uint32_t(dm.w);
  mode.height = uint32_t(dm.h);
  mode.refreshRate = uint32_t(dm.refresh_rate);
  // Only two display formats are known here, so each depth other than 16 bits is reported as
  // X8R8G8B8.
  mode.format = SDL_BITSPERPIXEL(dm.format) == 16 ? GfxFormat::R5G6B5 : GfxFormat::X8R8G8B8;
  return GFX_OK;
}

GfxResult GfxGLSystem::GetAdapterIdentifier(GfxAdapterIdentifier& id) {
  id = identifier_;
  return GFX_OK;
}

// There is one GL implementation: a software device type asks for the same
// one (no separate reference rasterizer exists).
GfxResult GfxGLSystem::GetDeviceCaps(uint32_t deviceType, GfxCaps& caps) {
  if (deviceType == GfxDeviceType::Reference) return GFXERR_NOTAVAILABLE;
  caps = caps_;
  caps.deviceType = deviceType;
  // Clears the bit in the caller's copy; caps_ keeps what was probed.
  if (StreamOffsetsHidden()) caps.devCaps2 &= ~uint32_t(GfxDevCaps2::StreamOffset);
  return GFX_OK;
}

GfxResult GfxGLSystem::CheckDeviceType(uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                                       bool) {
  // There is one GL implementation; no separate reference rasterizer.
  if (deviceType != GfxDeviceType::Hardware) return GFXERR_NOTAVAILABLE;
  return IsBackBufferFormat(displayFormat) && IsBackBufferFormat(backBufferFormat) ? GFX_OK
                                                                                   : GFXERR_NOTAVAILABLE;
}

GfxResult GfxGLSystem::CheckDeviceFormat(uint32_t deviceType, uint32_t, uint32_t usage, uint32_t resourceType,
                                         uint32_t format) {
  if (deviceType == GfxDeviceType::Reference) return GFXERR_NOTAVAILABLE;
  // Depth formats are settled here, before the resource type is looked at, because Upload doesn't
  // know them.
  if (usage & GfxUsage::DepthStencil) return IsDepthFormat(format) ? GFX_OK : GFXERR_NOTAVAILABLE;
  if (resourceType != GfxResourceType::Texture && resourceType != GfxResourceType::CubeTexture &&
      resourceType != GfxResourceType::Surface)
    return GFXERR_NOTAVAILABLE;
  // Yes only for what the device can upload and sample (and, as a render
  // target, draw into); palettes and unknown formats answer no.
  GfxGLFormats::Form form;
  if (!GfxGLFormats::Upload(format, form)) return GFXERR_NOTAVAILABLE;
  if (form.compressed && !s3tc_) return GFXERR_NOTAVAILABLE;
  if ((usage & GfxUsage::RenderTarget) && !GfxGLFormats::Renderable(format)) return GFXERR_NOTAVAILABLE;
  // Asked last, so it can turn a yes into a no but never the reverse.
  if (refuseFormat && refuseFormat(resourceType, format)) return GFXERR_NOTAVAILABLE;
  return GFX_OK;
}

GfxResult GfxGLSystem::CheckDepthStencilMatch(uint32_t deviceType, uint32_t adapterFormat, uint32_t,
                                              uint32_t depthFormat) {
  if (deviceType == GfxDeviceType::Reference || !IsBackBufferFormat(adapterFormat)) return GFXERR_NOTAVAILABLE;
  return IsDepthFormat(depthFormat) ? GFX_OK : GFXERR_NOTAVAILABLE;
}

GfxResult GfxGLSystem::CheckDeviceMultiSampleType(uint32_t deviceType, uint32_t format, bool, uint32_t samples) {
  if (deviceType == GfxDeviceType::Reference || !IsBackBufferFormat(format)) return GFXERR_NOTAVAILABLE;
  // Each count up to the probed limit passes, 0 included.
  return int(samples) <= maxSamples_ ? GFX_OK : GFXERR_NOTAVAILABLE;
}

GfxResult GfxGLSystem::CreateDevice(uint32_t deviceType, GfxWindowHandle window, uint32_t,
                                    GfxPresentParameters& params, GfxDevice** device) {
  *device = nullptr;
  if (deviceType == GfxDeviceType::Reference || !window) return GFXERR_INVALIDCALL;
  // A GL context needs a window that was created with this flag.
  if (!(SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) & SDL_WINDOW_OPENGL)) return GFXERR_INVALIDCALL;
  return GfxGLDevice::Create(window, params, maxSamples_, device);
}

bool GfxGLSystem::GetWindowClientSize(GfxWindowHandle window, int& width, int& height) {
  if (!window) return false;
  // SDL gives this in window units, which can differ from pixels on a high-DPI display.
  SDL_GetWindowSize(static_cast<SDL_Window*>(window), &width, &height);
  return true;
}

bool GfxGLSystem::GetDesktopSize(int& width, int& height) {
  SDL_DisplayMode dm;
  if (SDL_GetDesktopDisplayMode(0, &dm) != 0) return false;
  width = dm.w;
  height = dm.h;
  return true;
}

}  // namespace platform
