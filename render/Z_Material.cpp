/*
 * Holds the fixed-function state of a material, loads it from MATL data and sends it to the
 * device. The loading calls end in the byte-reader Load, which picks a layout by version.
 * SetAsCurrentMaterial compares stage, sampler and wrap values with a copy of what was last sent
 * and passes on those that differ, so the copy and the device must change together. ForgetCurrent
 * spoils that copy so the next material is sent anew, and ForgetTexture removes one texture from
 * it.
 */
#include "render/Z_Material.h"

#include <cfloat>
#include <cstring>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileHeader.h"
#include "foundation/Z_String.h"
#include "platform/GfxDevice.h"
#include "render/Z_PixelShaderManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/Z_TextureManager.h"

using namespace platform;

namespace {

auto& R = g_rasterizer;

// What was last sent: the current-material copy, the pixel shader last handed
// on and the per-stage texture-transform flags.
Z_Material& Current() {
  // Starts with Reset's values, not the device's: until ForgetCurrent has run, a value equal to
  // one of these defaults counts as already sent.
  static Z_Material current;
  return current;
}
// All bits set is a value that transform flags do not normally take, so the first material sends
// its flags for each stage it reaches.
uint32_t g_transformFlags[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

void StageState(int stage, uint32_t type, uint32_t value, int code) {
  GfxResult r = R.device->SetTextureStageState(uint32_t(stage), type, value);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(code, r);
}
void SamplerState(int sampler, uint32_t type, uint32_t value, int code) {
  GfxResult r = R.device->SetSamplerState(uint32_t(sampler), type, value);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(code, r);
}

// Sends a changed value and records it in the copy.
template <class T>
void SendStage(int stage, T want, T& have, uint32_t type, int code) {
  if (want == have) return;
  uint32_t bits;
  // The device takes each state as 32 bits, so a float goes over as its bit pattern and is not
  // converted: 1.0f is sent as 0x3F800000.
  if constexpr (sizeof(T) == 4) std::memcpy(&bits, &want, 4);
  StageState(stage, type, bits, code);
  have = want;
}
template <class T>
void SendSampler(int sampler, T want, T& have, uint32_t type, int code) {
  if (want == have) return;
  // Four-byte types keep their bit pattern. The one-byte srgb is widened instead, as copying four
  // bytes from it would read past its end.
  uint32_t bits = 0;
  if constexpr (sizeof(T) == 4) std::memcpy(&bits, &want, 4);
  else bits = uint32_t(want);
  SamplerState(sampler, type, bits, code);
  have = want;
}

// Limits a bump matrix value to the range -8 to 7.99: 10 becomes 7.99 and -9 becomes -8.
float ClampBump(float v) { return v < -8.0f ? -8.0f : v > 7.99f ? 7.99f : v; }

// A float count truncated to an integer, with NaN and out-of-range values kept in range.
uint32_t Truncate(float f) {
  // Written as a negated test so that NaN, for which the comparison is false, gives 0 just as
  // negative numbers do.
  if (!(f >= 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32, and casting a float of 2^32 or more to uint32_t is
  // undefined, so the top is cut off here.
  if (f >= 4294967040.0f) return 0xFFFFFFFFu;
  return uint32_t(f);
}

bool ColorsAsFloats(Z_ByteReader& in, Z_Material& m) {
  Z_ColorFloat* colours[4] = {&m.diffuse, &m.ambient, &m.specular, &m.emissive};
  for (Z_ColorFloat* c : colours)
    if (!in.ReadF32(c->r) || !in.ReadF32(c->g) || !in.ReadF32(c->b) || !in.ReadF32(c->a)) return false;
  return true;
}

// Reads six 4-byte values, 24 bytes in all. The order is the file's: the specular source comes
// before the ambient one, unlike the colours in ColorsAsFloats.
bool FiveValues(Z_ByteReader& in, Z_Material& m) {
  return in.ReadF32(m.power) && in.ReadU32(m.diffuseSource) && in.ReadU32(m.specularSource) &&
         in.ReadU32(m.ambientSource) && in.ReadU32(m.emissiveSource) && in.ReadU32(m.pixelShader);
}

HZTEXTURE TextureOfIndex(int32_t index) { return index >= 0 ? Z_TextureManager::GetIndexedTexture(index) : 0; }

// The four stage records of versions 1 and 2 (version 2 adds the mip settings).
bool OldStages(Z_ByteReader& in, Z_Material& m, bool version2) {
  // A record is 28 four-byte values in version 1 and 31 in version 2, and the seven wrap values
  // follow after all four records. The order of the reads is the file layout, so they cannot be
  // regrouped by struct.
  for (int s = 0; s < 4; ++s) {
    Z_Material::Stage& st = m.stages[s];
    Z_Material::Sampler& sa = m.samplers[s];
    Z_Material::TexCoord& tc = m.texCoords[s];
    int32_t texture = -1;
    float anisotropy = 0.0f;
    bool ok = in.ReadI32(texture) && in.ReadU32(st.colorOp) && in.ReadU32(st.alphaOp) &&
              in.ReadU32(st.colorArg1) && in.ReadU32(st.colorArg2) && in.ReadU32(st.colorArg0) &&
              in.ReadU32(st.alphaArg1) && in.ReadU32(st.alphaArg2) && in.ReadU32(st.alphaArg0) &&
              in.ReadU32(st.resultArg) && in.ReadU32(sa.addressU) && in.ReadU32(sa.addressV) &&
              in.ReadU32(sa.addressW) && in.ReadU32(tc.transformFlags) && in.ReadU32(st.texCoordIndex) &&
              in.ReadU32(sa.borderColor) && in.ReadU32(sa.magFilter) && in.ReadU32(sa.minFilter);
    // The three mip values sit between the filters and the anisotropy. In version 1 these fields
    // keep what Reset gave them.
    if (ok && version2)
      ok = in.ReadU32(sa.mipFilter) && in.ReadF32(sa.lodBias) && in.ReadU32(sa.maxMipLevel);
    ok = ok && in.ReadF32(anisotropy) && in.ReadF32(st.bumpScale) && in.ReadF32(st.bumpOffset) &&
         in.ReadF32(st.bump00) && in.ReadF32(st.bump01) && in.ReadF32(st.bump10) && in.ReadF32(st.bump11) &&
         in.ReadU32(tc.generation) && in.ReadF32(tc.panU) && in.ReadF32(tc.panV);
    if (!ok) return false;
    sa.maxAnisotropy = Truncate(anisotropy);
    // The index becomes a handle only once the whole record has been read, so a short record looks
    // up no texture.
    sa.texture = TextureOfIndex(texture);
  }
  for (int i = 0; i < 7; ++i)
    if (!in.ReadU32(m.texCoords[i].wrap)) return false;
  return true;
}

bool Version3(Z_ByteReader& in, Z_Material& m) {
  if (!ColorsAsFloats(in, m) || !FiveValues(in, m)) return false;
  // A stage record takes 76 bytes, including two 4-byte fields that are not kept but must be
  // skipped so that the later reads line up.
  for (Z_Material::Stage& st : m.stages) {
    bool ok = in.ReadU32(st.colorOp) && in.ReadU32(st.alphaOp) && in.ReadU32(st.colorArg1) &&
              in.ReadU32(st.colorArg2) && in.ReadU32(st.colorArg0) && in.ReadU32(st.alphaArg1) &&
              in.ReadU32(st.alphaArg2) && in.ReadU32(st.alphaArg0) && in.ReadU32(st.resultArg) && in.Skip(4) &&
              in.ReadU32(st.texCoordIndex) && in.ReadF32(st.bumpScale) && in.ReadF32(st.bumpOffset) &&
              in.ReadF32(st.bump00) && in.ReadF32(st.bump01) && in.ReadF32(st.bump10) && in.ReadF32(st.bump11) &&
              in.Skip(4) && in.ReadU32(st.constant);
    if (!ok) return false;
  }
  for (int s = 0; s < Z_Material::kSamplers; ++s) {
    Z_Material::Sampler scratch;
    // Sampler records from the ninth on are read into scratch and dropped. They must still be
    // consumed, because the coordinate records follow them.
    Z_Material::Sampler& sa = s < 8 ? m.samplers[s] : scratch;
    int32_t texture = -1;
    uint32_t srgb = 0;
    bool ok = in.ReadI32(texture) && in.ReadU32(sa.addressU) && in.ReadU32(sa.addressV) &&
              in.ReadU32(sa.addressW) && in.ReadU32(sa.borderColor) && in.ReadU32(sa.magFilter) &&
              in.ReadU32(sa.minFilter) && in.ReadU32(sa.mipFilter) && in.ReadF32(sa.lodBias) &&
              in.ReadU32(sa.maxMipLevel) && in.ReadU32(sa.maxAnisotropy) && in.ReadU32(srgb) &&
              in.ReadU32(sa.elementIndex) && in.ReadU32(sa.displacementOffset);
    if (!ok) return false;
    if (s < 8) {
      sa.srgb = uint8_t(srgb);
      sa.texture = TextureOfIndex(texture);
    }
  }
  for (Z_Material::TexCoord& tc : m.texCoords)
    if (!in.ReadU32(tc.wrap) || !in.ReadU32(tc.generation) || !in.ReadU32(tc.transformFlags) ||
        !in.ReadF32(tc.panU) || !in.ReadF32(tc.panV))
      return false;
  return true;
}

}  // namespace

Z_Material::Z_Material() {
  std::memset(static_cast<void*>(this), 0, 64);
  Reset();
}

Z_Material::~Z_Material() { Reset(); }

void Z_Material::Reset() {
  diffuse = {1, 1, 1, 1};
  ambient = {0, 0, 0, 0};
  specular = {1, 1, 1, 1};
  emissive = {0, 0, 0, 0};
  power = 0.0f;
  diffuseSource = 1;
  specularSource = 2;
  ambientSource = 0;
  emissiveSource = 0;
  pixelShader = 0;
  // Each of the first eight stages starts on the coordinate set of its own number and later ones
  // on set 0: stage 3 gets 3, stage 9 gets 0.
  for (int s = 0; s < kStages; ++s)
    stages[s] = Stage{1, 2, 0, 0, 0, 0, 0, 0, 1, uint32_t(s < 8 ? s : 0), 0, 0, 1, 0, 0, 1, 0};
  for (Sampler& sa : samplers) sa = Sampler{0, 1, 1, 1, 0xFF000000u, 2, 2, 2, 0.0f, 0, 1, 0, 0, 0};
  for (TexCoord& tc : texCoords) tc = TexCoord{0, 0, 0, 0.0f, 0.0f};
}

// Sets stage 0 to one texture and gives stage 1 the colour op 1, at which SetAsCurrentMaterial
// stops. Sampler modes and the later stages are left as they are, so call Reset first when a known
// state is needed.
void Z_Material::SetSingleTexture(HZTEXTURE texture) {
  Stage& s0 = stages[0];
  s0.colorOp = s0.alphaOp = 4;
  s0.colorArg1 = s0.alphaArg1 = 2;
  s0.colorArg2 = s0.alphaArg2 = 0;
  samplers[0].texture = texture;
  diffuseSource = 1;
  stages[1].colorOp = stages[1].alphaOp = 1;
}

// Runs SetSingleTexture first, then replaces the stage 1 ops it wrote and moves the end of the
// chain to stage 2.
void Z_Material::SetTwoTextures(HZTEXTURE texture0, HZTEXTURE texture1) {
  SetSingleTexture(texture0);
  Stage& s1 = stages[1];
  s1.colorOp = 5;
  s1.colorArg1 = 2;
  s1.colorArg2 = 1;
  s1.alphaOp = 1;
  samplers[1].texture = texture1;
  stages[2].colorOp = stages[2].alphaOp = 1;
}

void Z_Material::SetDefault() {
  Reset();
  SetSingleTexture(0);
  for (int s = 1; s <= 3; ++s) stages[s].colorArg2 = stages[s].alphaArg2 = 1;
}

void Z_Material::Copy(const Z_Material& source) {
  // memcpy must not be given overlapping ranges, which copying a material onto itself would do.
  if (&source == this) return;
  diffuse = source.diffuse;
  ambient = source.ambient;
  specular = source.specular;
  emissive = source.emissive;
  power = source.power;
  diffuseSource = source.diffuseSource;
  specularSource = source.specularSource;
  ambientSource = source.ambientSource;
  emissiveSource = source.emissiveSource;
  pixelShader = source.pixelShader;
  std::memcpy(stages, source.stages, sizeof stages);
  std::memcpy(samplers, source.samplers, sizeof samplers);
  std::memcpy(texCoords, source.texCoords, sizeof texCoords);
}

// Goes field by field, so padding bytes do not count and 0.0 equals -0.0. A NaN in a stage,
// sampler or coordinate float makes a material unequal even to itself.
bool Z_Material::IsEqual(const Z_Material& o) const {
  if (!(diffuse == o.diffuse && ambient == o.ambient && specular == o.specular && emissive == o.emissive &&
        power == o.power && diffuseSource == o.diffuseSource && specularSource == o.specularSource &&
        ambientSource == o.ambientSource && emissiveSource == o.emissiveSource && pixelShader == o.pixelShader))
    return false;
  for (int s = 0; s < kStages; ++s) {
    const Stage &a = stages[s], &b = o.stages[s];
    if (a.colorOp != b.colorOp || a.alphaOp != b.alphaOp || a.colorArg1 != b.colorArg1 ||
        a.colorArg2 != b.colorArg2 || a.colorArg0 != b.colorArg0 || a.alphaArg1 != b.alphaArg1 ||
        a.alphaArg2 != b.alphaArg2 || a.alphaArg0 != b.alphaArg0 || a.resultArg != b.resultArg ||
        a.texCoordIndex != b.texCoordIndex || a.bumpScale != b.bumpScale || a.bumpOffset != b.bumpOffset ||
        a.bump00 != b.bump00 || a.bump01 != b.bump01 || a.bump10 != b.bump10 || a.bump11 != b.bump11 ||
        a.constant != b.constant)
      return false;
  }
  for (int s = 0; s < kSamplers; ++s) {
    const Sampler &a = samplers[s], &b = o.samplers[s];
    if (a.texture != b.texture || a.addressU != b.addressU || a.addressV != b.addressV ||
        a.addressW != b.addressW || a.borderColor != b.borderColor || a.magFilter != b.magFilter ||
        a.minFilter != b.minFilter || a.mipFilter != b.mipFilter || a.lodBias != b.lodBias ||
        a.maxMipLevel != b.maxMipLevel || a.maxAnisotropy != b.maxAnisotropy || a.srgb != b.srgb ||
        a.elementIndex != b.elementIndex || a.displacementOffset != b.displacementOffset)
      return false;
  }
  for (int i = 0; i < kTexCoords; ++i) {
    const TexCoord &a = texCoords[i], &b = o.texCoords[i];
    if (a.wrap != b.wrap || a.generation != b.generation || a.transformFlags != b.transformFlags ||
        a.panU != b.panU || a.panV != b.panV)
      return false;
  }
  return true;
}

// Replaces transformFlags as well: a pan of (0.25, 0) sets them to 2 and (0, 0) sets them to 0,
// whatever a loaded file had there.
void Z_Material::SetTexturePan(int record, float u, float v) {
  if (record < 0 || record >= kTexCoords) return;
  texCoords[record].panU = u;
  texCoords[record].panV = v;
  texCoords[record].transformFlags = (u != 0.0f || v != 0.0f) ? 2 : 0;
}

// The four setters share two rules: a stage outside the array is ignored, and the value passes
// through ClampBump.
void Z_Material::SetBumpEnvMat00(int s, float v) { if (s >= 0 && s < kStages) stages[s].bump00 = ClampBump(v); }
void Z_Material::SetBumpEnvMat01(int s, float v) { if (s >= 0 && s < kStages) stages[s].bump01 = ClampBump(v); }
void Z_Material::SetBumpEnvMat10(int s, float v) { if (s >= 0 && s < kStages) stages[s].bump10 = ClampBump(v); }
void Z_Material::SetBumpEnvMat11(int s, float v) { if (s >= 0 && s < kStages) stages[s].bump11 = ClampBump(v); }

namespace {

// Body bytes of each MATL layout version; 0 for a version this build does not know.
uint32_t MaterialBodySize(float version) {
  // These sizes must match the readers above. Version 1 is 16 bytes of packed colours + 24 + 4
  // records of 112 + 28 for the wraps = 516; version 2 is 64 + 24 + 4 records of 124 + 28 = 612.
  if (version == 1.0f) return 516;
  if (version == 2.0f) return 612;
  if (version == 3.0f) return 2360;
  return 0;
}

}  // namespace

// Reads the header alone first, because its version decides how many body bytes follow. A failure
// before the body is parsed leaves the reset material; one during parsing can leave it partly
// filled.
bool Z_Material::Load(Z_File& file) {
  Reset();
  uint8_t headerBytes[Z_FileHeader::kSize];
  if (!file.Read(headerBytes, Z_FileHeader::kSize, 1)) return false;
  Z_ByteReader headerIn(headerBytes, Z_FileHeader::kSize);
  Z_FileHeader header;
  if (!header.ReadFrom(headerIn)) return false;
  const uint32_t size = MaterialBodySize(header.version);
  if (!CheckFileHeader(header, Z_FileTag("MATL")) || size == 0) return false;
  // The reader overload starts at the header, so header and body are joined in one buffer and the
  // header is checked a second time there.
  std::vector<uint8_t> bytes(Z_FileHeader::kSize + size);
  std::memcpy(bytes.data(), headerBytes, Z_FileHeader::kSize);
  if (!file.Read(bytes.data() + Z_FileHeader::kSize, size, 1)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  return Load(in);
}

bool Z_Material::Load(Z_ByteReader& source) {
  Reset();
  Z_FileHeader header;
  if (!header.ReadFrom(source) || !CheckFileHeader(header, Z_FileTag("MATL"))) return false;
  const uint32_t size = MaterialBodySize(header.version);
  if (size == 0) return false;  // below 1.0 or a layout this build does not know
  const uint8_t* body = source.Take(size);
  if (!body) return false;
  Z_ByteReader in(body, size);
  bool ok;
  if (header.version == 1.0f) {
    uint32_t packed[4];
    ok = in.ReadU32(packed[0]) && in.ReadU32(packed[1]) && in.ReadU32(packed[2]) && in.ReadU32(packed[3]);
    if (ok) {
      diffuse = Z_ColorFloat(packed[0]);
      ambient = Z_ColorFloat(packed[1]);
      specular = Z_ColorFloat(packed[2]);
      emissive = Z_ColorFloat(packed[3]);
    }
    ok = ok && FiveValues(in, *this) && OldStages(in, *this, false);
  } else if (header.version == 2.0f) {
    ok = ColorsAsFloats(in, *this) && FiveValues(in, *this) && OldStages(in, *this, true);
  } else {
    ok = Version3(in, *this);
  }
  return ok;
}

// A null archive or an entry that does not open returns before Load runs, so the material keeps
// its contents.
bool Z_Material::LoadFromArchive(Z_Archive* archive, int32_t entry) {
  if (!archive) return false;
  Z_File file;
  if (!file.OpenArchiveEntry(entry, archive)) return false;
  return Load(file);
}

bool Z_Material::LoadByName(const Z_String& name, Z_Archive* archive) {
  Z_File file;
  bool open = archive && file.OpenInArchive(name, archive);
  // The plain file is tried when there is no archive or the name does not open in it. An entry
  // that opens but fails to load does not lead here.
  if (!open) open = file.Open(name);
  return open && Load(file);
}

// Fills the copy with values that materials do not normally hold, so the next SetAsCurrentMaterial
// finds differences and sends its states. The texture handle ~0 differs from 0 too, so an empty
// sampler is unbound on the device and not just assumed empty.
void Z_Material::ForgetCurrent() {
  Z_Material& c = Current();
  const float big = FLT_MAX;
  c.diffuse = c.ambient = c.specular = c.emissive = Z_ColorFloat(big, big, big, big);
  c.power = big;
  c.diffuseSource = c.specularSource = c.ambientSource = c.emissiveSource = c.pixelShader = ~0u;
  for (Stage& s : c.stages) s = Stage{~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, big, big, big, big, big, big, ~0u};
  for (Sampler& s : c.samplers) s = Sampler{~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, big, ~0u, ~0u, 1, ~0u, ~0u};
  for (TexCoord& t : c.texCoords) t = TexCoord{~0u, ~0u, ~0u, big, big};
  for (uint32_t& f : g_transformFlags) f = ~0u;
}

void Z_Material::ForgetTexture(HZTEXTURE texture) {
  Z_Material& c = Current();
  for (int s = 0; s < kSamplers; ++s) {
    if (c.samplers[s].texture != texture) continue;
    // If a later texture got the same handle, a copy still holding it would compare as already
    // bound and the new texture would not be sent.
    c.samplers[s].texture = 0;
    if (R.device) {
      GfxResult r = R.device->SetTexture(uint32_t(s), 0);
      if (GfxFailed(r)) Z_Rasterizer::ReportError(103, r);
    }
  }
}

void Z_Material::SetAsCurrentMaterial() const {
  if (!R.device) return;
  Z_Material& c = Current();
  GfxMaterial m;
  const Z_ColorFloat* from[4] = {&diffuse, &ambient, &specular, &emissive};
  float* to[4] = {m.diffuse, m.ambient, m.specular, m.emissive};
  for (int i = 0; i < 4; ++i) {
    to[i][0] = from[i]->r;
    to[i][1] = from[i]->g;
    to[i][2] = from[i]->b;
    to[i][3] = from[i]->a;
  }
  m.power = power;
  // Sent on each call, without comparing it with the copy.
  GfxResult r = R.device->SetMaterial(m);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(96, r);
  c.diffuse = diffuse;
  c.ambient = ambient;
  c.specular = specular;
  c.emissive = emissive;
  c.power = power;

  if (diffuseSource != c.diffuseSource) Z_Rasterizer::SetDiffuseSource(diffuseSource), c.diffuseSource = diffuseSource;
  if (specularSource != c.specularSource) Z_Rasterizer::SetSpecularSource(specularSource), c.specularSource = specularSource;
  if (ambientSource != c.ambientSource) Z_Rasterizer::SetAmbientSource(ambientSource), c.ambientSource = ambientSource;
  if (emissiveSource != c.emissiveSource) Z_Rasterizer::SetEmissiveSource(emissiveSource), c.emissiveSource = emissiveSource;
  // The manager sends only a change of slot; a value past the last slot draws with the fixed stages.
  Z_PixelShaderManager::SetPixelShader(pixelShader < uint32_t(Z_PixelShaderManager::kSlots) ? int(pixelShader) : 0);
  c.pixelShader = pixelShader;

  for (int s = 0; s < kStages; ++s) {
    const Stage& want = stages[s];
    Stage& have = c.stages[s];
    SendStage(s, want.colorOp, have.colorOp, 1, 97);
    SendStage(s, want.alphaOp, have.alphaOp, 4, 98);
    // A colour op of 1 ends the chain. Later stages are not sent and their copies are left alone,
    // so the copies still record what was last sent.
    if (want.colorOp == 1) break;
    SendStage(s, want.colorArg1, have.colorArg1, 2, 104);
    SendStage(s, want.colorArg2, have.colorArg2, 3, 105);
    SendStage(s, want.colorArg0, have.colorArg0, 26, 106);
    SendStage(s, want.alphaArg1, have.alphaArg1, 5, 107);
    SendStage(s, want.alphaArg2, have.alphaArg2, 6, 108);
    SendStage(s, want.alphaArg0, have.alphaArg0, 27, 109);
    SendStage(s, want.resultArg, have.resultArg, 28, 110);
    SendStage(s, want.bumpScale, have.bumpScale, 22, 121);
    SendStage(s, want.bumpOffset, have.bumpOffset, 23, 122);
    SendStage(s, want.bump00, have.bump00, 7, 123);
    SendStage(s, want.bump01, have.bump01, 8, 124);
    SendStage(s, want.bump10, have.bump10, 9, 125);
    SendStage(s, want.bump11, have.bump11, 10, 126);
    SendStage(s, want.constant, have.constant, 32, 127);
  }

  // Without this capability bit the bias is not sent and its copy stays unchanged.
  bool lodBias = (R.caps.rasterCaps & 0x2000u) != 0;
  for (int s = 0; s < kSamplers; ++s) {
    // Comes before the break so that the ending stage's texture goes out too. After SetDefault and
    // SetSingleTexture, sampler 1 has handle 0, which unbinds a second texture left by the
    // material before.
    SetAsCurrentMaterialTextureOnly(s);
    if (stages[s].colorOp == 1) break;
    const Sampler& want = samplers[s];
    Sampler& have = c.samplers[s];
    SendSampler(s, want.addressU, have.addressU, 1, 111);
    SendSampler(s, want.addressV, have.addressV, 2, 112);
    SendSampler(s, want.addressW, have.addressW, 3, 113);
    SendSampler(s, want.borderColor, have.borderColor, 4, 114);
    SendSampler(s, want.magFilter, have.magFilter, 5, 115);
    SendSampler(s, want.minFilter, have.minFilter, 6, 116);
    SendSampler(s, want.mipFilter, have.mipFilter, 7, 117);
    if (lodBias) SendSampler(s, want.lodBias, have.lodBias, 8, 118);
    SendSampler(s, want.maxMipLevel, have.maxMipLevel, 9, 119);
    SendSampler(s, want.maxAnisotropy, have.maxAnisotropy, 10, 120);
    SendSampler(s, want.srgb, have.srgb, 11, 128);
    SendSampler(s, want.elementIndex, have.elementIndex, 12, 129);
    SendSampler(s, want.displacementOffset, have.displacementOffset, 13, 130);
  }

  // The wraps are compared for every coordinate record, wherever the loops above stopped. Record 3
  // uses the state Wrap0 + 3, so those states must be numbered in a row.
  for (int n = 0; n < kTexCoords; ++n) {
    if (texCoords[n].wrap == c.texCoords[n].wrap) continue;
    r = R.device->SetRenderState(GfxRS::Wrap0 + uint32_t(n), texCoords[n].wrap);
    if (GfxFailed(r)) Z_Rasterizer::ReportError(131, r);
    c.texCoords[n].wrap = texCoords[n].wrap;
  }
}

// Sends one sampler's texture along with the coordinate index, transform flags and pan that go
// with it. SetAsCurrentMaterial calls it for each sampler it reaches.
void Z_Material::SetAsCurrentMaterialTextureOnly(int s) const {
  if (s < 0 || s >= kSamplers || !R.device) return;
  Z_Material& c = Current();
  uint32_t t = stages[s].texCoordIndex;
  HZTEXTURE h = samplers[s].texture;
  auto sendIndex = [&](uint32_t value) {
    if (int32_t(value) == R.texCoordIndex[s]) return;
    StageState(s, 11, value, 101);
    R.texCoordIndex[s] = int32_t(value);
  };
  if (h != c.samplers[s].texture) {
    uint32_t deviceTexture = 0;
    bool cube = false;
    // No texture, or a handle that does not resolve, empties the sampler instead of leaving the
    // previous texture bound.
    if (!h || !Z_TextureManager::GetDeviceTexture(h, deviceTexture, cube)) {
      GfxResult r = R.device->SetTexture(uint32_t(s), 0);
      if (GfxFailed(r)) Z_Rasterizer::ReportError(103, r);
      if (t < 8) sendIndex(t);
    } else if (!cube) {
      GfxResult r = R.device->SetTexture(uint32_t(s), deviceTexture);
      if (GfxFailed(r)) Z_Rasterizer::ReportError(99, r);
      if (t < 8) sendIndex(t);
    } else {
      // For a cube map the generation bits are joined to the coordinate index: index 1 with
      // generation 0x20000 goes out as 0x20001. The branch above sends the plain index and does
      // not use the generation.
      GfxResult r = R.device->SetTexture(uint32_t(s), deviceTexture);
      if (GfxFailed(r)) Z_Rasterizer::ReportError(100, r);
      // A cube map without coordinate generation reads the stage's own coordinates.
      if (t < 8) sendIndex(texCoords[t].generation ? (t | texCoords[t].generation) : t);
    }
    c.samplers[s].texture = h;
  }
  // g_transformFlags has eight entries, so flags and pan go to the first eight stages. Their
  // record is chosen by the stage number s, while the generation above is looked up by the
  // coordinate index t.
  if (s < 8) {
    const TexCoord& tc = texCoords[s];
    if (tc.transformFlags != g_transformFlags[s]) {
      StageState(s, 24, tc.transformFlags, 102);
      g_transformFlags[s] = tc.transformFlags;
    }
    Z_Rasterizer::SetTexturePan(s, tc.panU, tc.panV);
  }
}
