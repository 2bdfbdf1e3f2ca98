#pragma once
// Values and records of the graphics device layer. The numbers are those of the
// Direct3D-9-style interface the renderer is written against, so the renderer
// can keep its numeric states, formats and results unchanged.
#include <cstdint>

namespace platform {

// An opaque window of the window layer (an SDL window created for GL).
using GfxWindowHandle = void*;

// Results: 0 is success, negative values are failures.
using GfxResult = int32_t;
constexpr GfxResult GFX_OK = 0;
constexpr GfxResult GFXERR_FAIL = static_cast<int32_t>(0x80004005u);
constexpr GfxResult GFXERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr GfxResult GFXERR_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr GfxResult GFXERR_OUTOFVIDEOMEMORY = static_cast<int32_t>(0x8876017Cu);
constexpr GfxResult GFXERR_NOTFOUND = static_cast<int32_t>(0x88760866u);
constexpr GfxResult GFXERR_DEVICELOST = static_cast<int32_t>(0x88760868u);
constexpr GfxResult GFXERR_DEVICENOTRESET = static_cast<int32_t>(0x88760869u);
constexpr GfxResult GFXERR_NOTAVAILABLE = static_cast<int32_t>(0x8876086Au);
constexpr GfxResult GFXERR_INVALIDDEVICE = static_cast<int32_t>(0x8876086Bu);
constexpr GfxResult GFXERR_INVALIDCALL = static_cast<int32_t>(0x8876086Cu);
inline bool GfxFailed(GfxResult r) { return r < 0; }

constexpr uint32_t GfxFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

namespace GfxFormat {
enum : uint32_t {
  Unknown = 0,
  R8G8B8 = 20, A8R8G8B8 = 21, X8R8G8B8 = 22, R5G6B5 = 23, X1R5G5B5 = 24, A1R5G5B5 = 25,
  A4R4G4B4 = 26, R3G3B2 = 27, A8 = 28, A8R3G3B2 = 29, X4R4G4B4 = 30, A2B10G10R10 = 31,
  G16R16 = 34, A8P8 = 40, P8 = 41, L8 = 50, A8L8 = 51, A4L4 = 52, V8U8 = 60, L6V5U5 = 61,
  X8L8V8U8 = 62, Q8W8V8U8 = 63, V16U16 = 64, A2W10V10U10 = 67,
  D16 = 80, D32 = 71, D24X8 = 77, D24S8 = 75,
  DXT1 = GfxFourCC('D', 'X', 'T', '1'), DXT2 = GfxFourCC('D', 'X', 'T', '2'),
  DXT3 = GfxFourCC('D', 'X', 'T', '3'), DXT4 = GfxFourCC('D', 'X', 'T', '4'),
  DXT5 = GfxFourCC('D', 'X', 'T', '5'),
};
}

namespace GfxDeviceType { enum : uint32_t { Hardware = 1, Reference = 2, Software = 3 }; }
namespace GfxResourceType { enum : uint32_t { Surface = 1, Texture = 3, CubeTexture = 5 }; }
namespace GfxUsage { enum : uint32_t { RenderTarget = 0x1, DepthStencil = 0x2, Dynamic = 0x200 }; }

// Device creation behaviour.
namespace GfxCreate {
enum : uint32_t { Multithreaded = 0x4, SoftwareVertexProcessing = 0x20, HardwareVertexProcessing = 0x40 };
}

namespace GfxClear { enum : uint32_t { Target = 1, ZBuffer = 2, Stencil = 4 }; }

// Render states (numbers as in the interface the renderer speaks).
namespace GfxRS {
enum : uint32_t {
  ZEnable = 7, FillMode = 8, ShadeMode = 9, ZWriteEnable = 14, AlphaTestEnable = 15,
  SrcBlend = 19, DestBlend = 20, CullMode = 22, ZFunc = 23, AlphaRef = 24, AlphaFunc = 25,
  DitherEnable = 26, AlphaBlendEnable = 27, FogEnable = 28, SpecularEnable = 29,
  FogColor = 34, FogTableMode = 35, FogStart = 36, FogEnd = 37, FogDensity = 38,
  RangeFogEnable = 48, StencilEnable = 52, StencilFail = 53, StencilZFail = 54,
  StencilPass = 55, StencilFunc = 56, StencilRef = 57, StencilMask = 58,
  StencilWriteMask = 59, TextureFactor = 60, Wrap0 = 128, Clipping = 136, Lighting = 137,
  Ambient = 139, FogVertexMode = 140, ColorVertex = 141, LocalViewer = 142,
  NormalizeNormals = 143, DiffuseMaterialSource = 145, SpecularMaterialSource = 146,
  AmbientMaterialSource = 147, EmissiveMaterialSource = 148, VertexBlend = 151,
  ClipPlaneEnable = 152, PointSize = 154, MultisampleAntialias = 161,
  ColorWriteEnable = 168, BlendOp = 171, ScissorTestEnable = 174,
  SlopeScaleDepthBias = 175, AntialiasedLineEnable = 176, DepthBias = 195,
  Count = 256
};
}

// Comparison functions, blend factors, stencil operations, cull and fill modes.
namespace GfxCmp { enum : uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always }; }
namespace GfxBlend {
enum : uint32_t { Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
                  DestColor, InvDestColor, SrcAlphaSat, BlendFactor = 14, InvBlendFactor = 15 };
}
namespace GfxStencilOp { enum : uint32_t { Keep = 1, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr }; }
namespace GfxCull { enum : uint32_t { None = 1, Clockwise = 2, CounterClockwise = 3 }; }
namespace GfxFill { enum : uint32_t { Point = 1, Wireframe = 2, Solid = 3 }; }

// Transform states: view 2, projection 3, texture stages 16..23, world 256.
namespace GfxTS { enum : uint32_t { View = 2, Projection = 3, Texture0 = 16, World = 256 }; }

constexpr int kGfxMaxTextureStages = 8;
constexpr int kGfxTextureStageStates = 33;  // stage state numbers 1..32
constexpr int kGfxMaxSamplers = 16;
constexpr int kGfxSamplerStates = 14;        // sampler state numbers 1..13

// A 4x4 matrix in row-vector convention: p' = p * M, translation in the fourth row.
struct GfxMatrix {
  float m[4][4];
  static GfxMatrix Identity() {
    GfxMatrix r{};
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
  }
};

// x, y from the top-left corner of the target; depth range minZ..maxZ.
struct GfxViewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct GfxDisplayMode {
  uint32_t width = 0, height = 0, refreshRate = 0, format = 0;
};

struct GfxAdapterIdentifier {
  char driver[512] = {};
  char description[512] = {};
  char deviceName[32] = {};
  uint32_t driverVersionHigh = 0;  // product << 16 | version
  uint32_t driverVersionLow = 0;   // subversion << 16 | build
};

// Capability bits the renderer asks about.
namespace GfxCaps2 { enum : uint32_t { FullscreenGamma = 0x20000, CanCalibrateGamma = 0x100000 }; }
namespace GfxDevCaps {
enum : uint32_t { DrawPrimTLVertex = 0x400, HwTransformAndLight = 0x10000, HwRasterization = 0x80000 };
}
// Second device capability word: draws may start at a byte offset into a stream.
namespace GfxDevCaps2 { enum : uint32_t { StreamOffset = 0x1 }; }
namespace GfxRasterCaps { enum : uint32_t { MipMapLodBias = 0x2000, FogRange = 0x10000 }; }

struct GfxCaps {
  uint32_t deviceType = GfxDeviceType::Hardware;
  uint32_t caps2 = 0;
  uint32_t devCaps = 0;
  uint32_t devCaps2 = 0;
  uint32_t rasterCaps = 0;
  uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
  uint32_t maxSimultaneousTextures = 0;
  uint32_t maxActiveLights = 0;
  uint32_t maxStreams = 0;
  uint32_t vertexShaderVersion = 0;  // 0xFFFE0000 | major << 8 | minor
  uint32_t pixelShaderVersion = 0;   // 0xFFFF0000 | major << 8 | minor
  uint32_t maxVertexShaderConst = 0;
  uint32_t textureCaps = 0;  // GfxTextureCaps bits
  uint32_t maxTextureBlendStages = 0;
};

namespace GfxTextureCaps { enum : uint32_t { CubeMap = 0x800 }; }

namespace GfxSwapEffect { enum : uint32_t { Discard = 1 }; }
namespace GfxPresentInterval { enum : uint32_t { Default = 0, One = 1, Immediate = 0x80000000u }; }
namespace GfxPresentFlag { enum : uint32_t { LockableBackBuffer = 0x1 }; }

struct GfxPresentParameters {
  uint32_t backBufferWidth = 0, backBufferHeight = 0, backBufferFormat = 0, backBufferCount = 1;
  uint32_t multiSampleType = 0, multiSampleQuality = 0;
  uint32_t swapEffect = GfxSwapEffect::Discard;
  GfxWindowHandle window = nullptr;
  bool windowed = true;
  bool enableAutoDepthStencil = true;
  uint32_t autoDepthStencilFormat = GfxFormat::D16;
  uint32_t flags = 0;
  uint32_t refreshRate = 0;
  uint32_t presentationInterval = GfxPresentInterval::Default;
};

// Three tables of 256 16-bit values: red, green, blue.
struct GfxGammaRamp {
  uint16_t red[256], green[256], blue[256];
};

// A surface of the device (frame buffer, back buffer, depth-stencil, a texture level).
// 0 is none.
using GfxSurface = uint32_t;
// Surfaces of textures: the texture and the face in the low bits.
constexpr GfxSurface kGfxTextureSurfaceBit = 0x80000000u;
inline GfxSurface GfxTextureSurface(uint32_t texture, uint32_t face) {
  return kGfxTextureSurfaceBit | (texture << 3) | (face & 7);
}
// An additional swap chain of the device. 0 is none.
using GfxSwapChain = uint32_t;

// Vertex and index buffers of the device. 0 is none.
using GfxBuffer = uint32_t;
// A vertex declaration of the device. 0 is none.
using GfxVertexDeclaration = uint32_t;
// A texture of the device. 0 is none.
using GfxTexture = uint32_t;

namespace GfxBufferUsage { enum : uint32_t { WriteOnly = 0x8, Dynamic = 0x200 }; }
namespace GfxPool { enum : uint32_t { Default = 0, Managed = 1, SystemMem = 2 }; }
namespace GfxIndexFormat { enum : uint32_t { Index16 = 101, Index32 = 102 }; }
namespace GfxLock {
enum : uint32_t { ReadOnly = 0x10, NoSysLock = 0x800, NoOverwrite = 0x1000, Discard = 0x2000 };
}

// Element types, methods and usages of a vertex declaration.
namespace GfxDeclType {
enum : uint8_t { Float1 = 0, Float2 = 1, Float3 = 2, Float4 = 3, Color = 4, UByte4 = 5, Unused = 17 };
}
namespace GfxDeclUsage {
enum : uint8_t { Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PointSize = 4, TexCoord = 5,
                 PositionT = 9, Color = 10 };
}
struct GfxVertexElement {
  uint16_t stream = 0, offset = 0;
  uint8_t type = GfxDeclType::Unused, method = 0, usage = 0, usageIndex = 0;
};

// The lighting material: diffuse, ambient, specular, emissive (r, g, b, a), power.
struct GfxMaterial {
  float diffuse[4] = {}, ambient[4] = {}, specular[4] = {}, emissive[4] = {};
  float power = 0.0f;
};

// The description of one level of a texture.
struct GfxSurfaceDesc {
  uint32_t format = 0, width = 0, height = 0, usage = 0, pool = 0;
};
// A locked texture level: bytes from one row (of blocks, for DXT) to the next, and the bits.
struct GfxLockedRect {
  uint32_t pitch = 0;
  void* bits = nullptr;
};

// A fixed-function light: type 1 point, 2 spot, 3 directional; colours r, g, b, a.
struct GfxLight {
  uint32_t type = 1;
  float diffuse[4] = {}, specular[4] = {}, ambient[4] = {};
  float position[3] = {}, direction[3] = {0, 0, 1};
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
};
constexpr int kGfxMaxLights = 8;

// Shader programs of the device (vertex and pixel programs share the numbering). 0 is none.
using GfxShader = uint32_t;
// Float4 constant registers of vertex and of pixel programs.
constexpr uint32_t kGfxVertexShaderConstants = 64;
constexpr uint32_t kGfxPixelShaderConstants = 32;

}  // namespace platform
