#include "platform/GfxStateBlock.h"

namespace platform {

void GfxStateBlock::SetDefaults(uint32_t width, uint32_t height) {
  for (uint32_t& v : renderStates) v = 0;
  uint32_t* rs = renderStates;
  rs[GfxRS::ZEnable] = 1;
  rs[GfxRS::FillMode] = GfxFill::Solid;
  rs[GfxRS::ShadeMode] = 2;
  rs[GfxRS::ZWriteEnable] = 1;
  rs[GfxRS::SrcBlend] = GfxBlend::One;
  rs[GfxRS::DestBlend] = GfxBlend::Zero;
  rs[GfxRS::CullMode] = GfxCull::CounterClockwise;
  rs[GfxRS::ZFunc] = GfxCmp::LessEqual;
  rs[GfxRS::AlphaFunc] = GfxCmp::Always;
  rs[GfxRS::FogEnd] = GfxFloatBits(1.0f);
  rs[GfxRS::FogDensity] = GfxFloatBits(1.0f);
  rs[GfxRS::StencilFail] = GfxStencilOp::Keep;
  rs[GfxRS::StencilZFail] = GfxStencilOp::Keep;
  rs[GfxRS::StencilPass] = GfxStencilOp::Keep;
  rs[GfxRS::StencilFunc] = GfxCmp::Always;
  rs[GfxRS::StencilMask] = 0xFFFFFFFFu;
  rs[GfxRS::StencilWriteMask] = 0xFFFFFFFFu;
  rs[GfxRS::TextureFactor] = 0xFFFFFFFFu;
  rs[GfxRS::Clipping] = 1;
  rs[GfxRS::Lighting] = 1;
  rs[GfxRS::ColorVertex] = 1;
  rs[GfxRS::LocalViewer] = 1;
  rs[GfxRS::DiffuseMaterialSource] = 1;
  rs[GfxRS::SpecularMaterialSource] = 2;
  rs[GfxRS::PointSize] = GfxFloatBits(1.0f);
  rs[GfxRS::MultisampleAntialias] = 1;
  rs[GfxRS::ColorWriteEnable] = 0xF;
  rs[GfxRS::BlendOp] = 1;

  // Texture stages: stage 0 modulates texture and diffuse, the others are off.
  // State numbers: 1 colour op, 2/3 colour args, 4 alpha op, 5/6 alpha args,
  // 11 coordinate index, 24 transform flags.
  for (uint32_t s = 0; s < uint32_t(kGfxMaxTextureStages); ++s) {
    for (uint32_t& v : stageStates[s]) v = 0;
    stageStates[s][1] = s == 0 ? 4 : 1;  // modulate / disable
    stageStates[s][2] = 2;               // texture
    stageStates[s][3] = 1;               // current
    stageStates[s][4] = s == 0 ? 2 : 1;  // select arg 1 / disable
    stageStates[s][5] = 2;
    stageStates[s][6] = 1;
    stageStates[s][11] = s;
  }
  // Samplers: wrap addressing, point filtering without mip maps.
  for (auto& sampler : samplerStates) {
    for (uint32_t& v : sampler) v = 0;
    sampler[1] = sampler[2] = sampler[3] = 1;  // address u, v, w: wrap
    sampler[5] = 1;                            // magnification: point
    sampler[6] = 1;                            // minification: point
    sampler[10] = 1;                           // max anisotropy
  }
  world = view = projection = GfxMatrix::Identity();
  for (GfxMatrix& m : texture) m = GfxMatrix::Identity();
  viewport = GfxViewport{0, 0, width, height, 0.0f, 1.0f};
}

GfxMatrix* GfxStateBlock::Transform(uint32_t state) {
  if (state == GfxTS::World) return &world;
  if (state == GfxTS::View) return &view;
  if (state == GfxTS::Projection) return &projection;
  if (state >= GfxTS::Texture0 && state < GfxTS::Texture0 + uint32_t(kGfxMaxTextureStages))
    return &texture[state - GfxTS::Texture0];
  return nullptr;
}

}  // namespace platform
