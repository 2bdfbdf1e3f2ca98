/*
 * Writes a MaterialDesc as a MATL file: the header first, then the colours, the power and the
 * colour sources, then the texture state in one of two layouts. Versions 1 and 2 go through
 * OldStage, which mixes stage, sampler and coordinate fields into one record per stage, while
 * other versions get three separate arrays. The fields carry no tags, so the order of the writes
 * is the format, and a moved or dropped write shifts everything after it.
 */
#include "tools/kit/KitMaterial.h"

#include <cmath>

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"

namespace kit {

namespace {

// Each channel is clamped to 0..1 before scaling, so a value out of range can't spill into the
// next channel's bits. The alpha in c[3] goes to the top byte: {1, 0.5, 0, 1} gives 0xFFFF8000,
// since 127.5 rounds up to 128.
uint32_t Packed(const float (&c)[4]) {
  auto byte = [](float f) { return uint32_t(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * 255.0f)); };
  return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

void Floats(Z_ByteWriter& out, const float (&c)[4]) {
  for (float f : c) out.WriteF32(f);
}

void OldStage(Z_ByteWriter& out, const MaterialDesc& m, int s, bool version2) {
  const MaterialDesc::Stage& st = m.stages[s];
  const MaterialDesc::Sampler& sa = m.samplers[s];
  const MaterialDesc::TexCoord& tc = m.texCoords[s];
  out.WriteI32(sa.texture);
  for (uint32_t v : {st.colorOp, st.alphaOp, st.colorArg1, st.colorArg2, st.colorArg0, st.alphaArg1, st.alphaArg2,
                     st.alphaArg0, st.resultArg, sa.addressU, sa.addressV, sa.addressW, tc.transformFlags,
                     st.texCoordIndex, sa.borderColor, sa.magFilter, sa.minFilter})
    out.WriteU32(v);
  if (version2) {
    out.WriteU32(sa.mipFilter);
    out.WriteF32(sa.lodBias);
    out.WriteU32(sa.maxMipLevel);
  }
  // Written as a float here, while the version 3 layout writes the same field as an integer.
  out.WriteF32(float(sa.maxAnisotropy));
  out.WriteF32(st.bumpScale);
  out.WriteF32(st.bumpOffset);
  for (float b : st.bump) out.WriteF32(b);
  out.WriteU32(tc.generation);
  out.WriteF32(tc.panU);
  out.WriteF32(tc.panV);
}

}  // namespace

MaterialDesc::MaterialDesc() {
  // Stages 8..15 keep index 0, as there are just eight coordinate records.
  for (int s = 0; s < 8; ++s) stages[s].texCoordIndex = uint32_t(s);
}

void WriteMaterial(Z_ByteWriter& out, const MaterialDesc& m, float version) {
  WriteFileHeader(out, "MATL", version);
  bool v1 = version == 1.0f, v2 = version == 2.0f;
  if (v1) {
    for (const float (*c)[4] : {&m.diffuse, &m.ambient, &m.specular, &m.emissive}) out.WriteU32(Packed(*c));
  } else {
    Floats(out, m.diffuse);
    Floats(out, m.ambient);
    Floats(out, m.specular);
    Floats(out, m.emissive);
  }
  out.WriteF32(m.power);
  for (uint32_t v : {m.diffuseSource, m.specularSource, m.ambientSource, m.emissiveSource, m.pixelShader})
    out.WriteU32(v);
  if (v1 || v2) {
    for (int s = 0; s < 4; ++s) OldStage(out, m, s, v2);
    // Seven wrap values follow, although the stages above used four coordinate records.
    for (int i = 0; i < 7; ++i) out.WriteU32(m.texCoords[i].wrap);
    return;
  }
  // The fixed zeros, after resultArg and after the bump values, hold a place in the record and
  // come from no field.
  for (const MaterialDesc::Stage& st : m.stages) {
    for (uint32_t v : {st.colorOp, st.alphaOp, st.colorArg1, st.colorArg2, st.colorArg0, st.alphaArg1, st.alphaArg2,
                       st.alphaArg0, st.resultArg, 0u, st.texCoordIndex})
      out.WriteU32(v);
    out.WriteF32(st.bumpScale);
    out.WriteF32(st.bumpOffset);
    for (float b : st.bump) out.WriteF32(b);
    out.WriteU32(0);
    out.WriteU32(st.constant);
  }
  for (const MaterialDesc::Sampler& sa : m.samplers) {
    out.WriteI32(sa.texture);
    for (uint32_t v : {sa.addressU, sa.addressV, sa.addressW, sa.borderColor, sa.magFilter, sa.minFilter,
                       sa.mipFilter})
      out.WriteU32(v);
    out.WriteF32(sa.lodBias);
    for (uint32_t v : {sa.maxMipLevel, sa.maxAnisotropy, sa.srgb, sa.elementIndex, sa.displacementOffset})
      out.WriteU32(v);
  }
  for (const MaterialDesc::TexCoord& tc : m.texCoords) {
    out.WriteU32(tc.wrap);
    out.WriteU32(tc.generation);
    out.WriteU32(tc.transformFlags);
    out.WriteF32(tc.panU);
    out.WriteF32(tc.panV);
  }
}

}  // namespace kit
