// A cloth's buffers, texture coordinates, material colours and drawing.
#include "render/UVAnimationCache.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_DrawQueue.h"
#include "render/Z_Material.h"
#include "render/Z_VertexFormat.h"

namespace {

// Flexible vertex format flags the cloth reads from the vertex description.
constexpr uint32_t kNormalFlag = 0x10;
constexpr uint32_t kColour0Flag = 0x40;
constexpr uint32_t kColour1Flag = 0x80;
constexpr uint32_t kIndexedTriangleStrip = 5;

}  // namespace

// Without a vertex description the cloth gets normals and two floats of texture coordinates on
// stage 0. With one, stagesInUse_ is raised to one past the highest stage that has coordinates,
// and is not lowered if it was higher already.
void Z_Cloth::CreateBuffers() {
  int32_t floats[kStages] = {};
  bool normals = true, colour0 = false, colour1 = false;
  if (description_) {
    normals = (description_->format & kNormalFlag) != 0;
    colour0 = (description_->format & kColour0Flag) != 0;
    colour1 = (description_->format & kColour1Flag) != 0;
    for (int s = 0; s < kStages; ++s) {
      if (!description_->HasTexCoordSet(s)) continue;
      floats[s] = description_->GetTexCoordSize(s) / 4;
      stagesInUse_ = uint32_t(s + 1) > stagesInUse_ ? uint32_t(s + 1) : stagesInUse_;
    }
  } else {
    floats[0] = 2;
  }
  buffers_.Create(vertexCount_, indexCount_, normals, colour0, colour1, floats);
}

// An index of -1 is recorded but leaves the stage's player as it was. The stage still counts as in
// use, so RefreshTexCoords covers it.
void Z_Cloth::SetStageAnimation(int32_t index, int stage) {
  if (stage < 0 || stage >= kStages) return;
  stageAnimation_[stage] = index;
  UVAnimationPlayer& player = stagePlayers_[stage];
  if (index != -1) {
    // The old handle goes back to the cache before the player takes the new one, after which it
    // could no longer be read from the player.
    UVAnimationCache::Instance().Release(player.GetHandle());
    player.SetAnimation(UVAnimationCache::Instance().Acquire(uint32_t(index)));
    player.Update(clock_);
    player.Start(clock_);
  }
  if (stagesInUse_ < uint32_t(stage + 1)) stagesInUse_ = uint32_t(stage + 1);
}

// Replaces and frees any earlier material, so references returned by earlier calls become invalid.
Z_Material& Z_Cloth::CreateMaterial() {
  material_ = std::make_unique<Z_Material>();
  material_->SetDefault();
  return *material_;
}

void Z_Cloth::SetUpMaterial(bool coloursFromMaterial) {
  if (!material_) CreateMaterial();
  Z_Material& m = *material_;
  if (coloursFromMaterial) {
    // Draw writes all these copies over the material once a setter marks a change. Without this
    // step, setting one colour would replace the others with old values.
    colours_[0] = m.diffuse;
    colours_[1] = m.ambient;
    colours_[2] = m.specular;
    colours_[3] = m.emissive;
    power_ = m.power;
    for (uint32_t& mode : colourModes_) mode = 0;
    colourScale_ = 1.0f;
  }
  for (int s = 0; s < kStages; ++s) {
    UVAnimationPlayer& player = stagePlayers_[s];
    const uint32_t animation = player.GetHandle();
    if (animation == 0) continue;
    player.SetAnimation(animation);
    player.Update(clock_);
    player.Start(clock_);
    stageTextures_[s] = player.GetTexture();
    m.samplers[s].texture = stageTextures_[s];
  }
}

// Vertices follow grid numbers, which run down each column in turn: with 3 rows, k = 4 is column
// 1, row 1. The front face takes vertices 0 to n - 1 and the back face the next n, with equal
// coordinates.
void Z_Cloth::RefreshTexCoords() {
  if (!buffers_.IsCreated() || particleCount_ <= 0) return;
  const uint32_t w = parameters_.columns, h = parameters_.rows;
  const uint32_t n = uint32_t(particleCount_);
  auto fill = [&](int stage, const float rect[4]) {
    const int32_t floats = buffers_.texCoordFloats[stage];
    if (floats == 0) return;
    float* out = buffers_.texCoords[stage].data();
    // Both divisions need at least two columns and two rows, which FinishLoading checks through
    // GridFits before it calls here. Five columns across 0 to 1 step by 0.25.
    const float du = (rect[2] - rect[0]) / float(w - 1);
    const float dv = (rect[3] - rect[1]) / float(h - 1);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t c = k / h, r = k % h;
      const float uv[2] = {rect[0] + du * float(c), rect[1] + dv * float(r)};
      for (uint32_t face = 0; face < 2; ++face) {
        float* v = out + uint64_t(k + face * n) * uint32_t(floats);
        for (int32_t i = 0; i < floats && i < 2; ++i) v[i] = uv[i];
      }
    }
  };
  if (stagesInUse_ == 0) {
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    fill(0, whole);
    buffers_.UploadTexCoords();
    return;
  }
  for (uint32_t s = 0; s < stagesInUse_; ++s) {
    UVAnimationPlayer& player = stagePlayers_[s];
    player.Update(clock_);
    // The frame's rectangle: top-left corner to bottom-right corner, or the
    // whole texture for a stage without animation.
    const float(&uv)[4][2] = player.UVs();
    const bool bound = player.GetAnimation() != nullptr;
    const float rect[4] = {bound ? uv[2][0] : 0.0f, bound ? uv[2][1] : 0.0f, bound ? uv[1][0] : 1.0f,
                           bound ? uv[1][1] : 1.0f};
    fill(int(s), rect);
    const HZTEXTURE texture = player.GetTexture();
    if (texture != 0) {
      stageTextures_[s] = texture;
      if (material_) material_->samplers[s].texture = texture;
    }
  }
  buffers_.UploadTexCoords();
}

void Z_Cloth::FillIndices() {
  if (!buffers_.IsCreated() || particleCount_ <= 0) return;
  const uint32_t w = parameters_.columns, h = parameters_.rows, n = uint32_t(particleCount_);
  uint16_t* out = buffers_.indices.data();
  const uint32_t capacity = uint32_t(buffers_.indices.size());
  uint32_t at = 0;
  auto put = [&](uint32_t v) {
    // Indices past the end of the buffer are dropped, though the counting goes on.
    if (at < capacity) out[at] = uint16_t(v);
    ++at;
  };
  auto vtx = [h](uint32_t c, uint32_t r) { return c * h + r; };
  // Front face: down each pair of columns, joined by repeated indices.
  for (uint32_t c = 0; c + 1 < w; ++c) {
    if (c > 0) {
      // The last index of the previous pair and the first of the next are repeated, giving
      // triangles of no area between the runs. Four extra indices, an even number, keep the
      // winding of the triangles that follow.
      put(vtx(c, h - 1));
      put(vtx(c, h - 1));
      put(vtx(c, 0));
      put(vtx(c, 0));
    }
    for (uint32_t r = 0; r < h; ++r) {
      put(vtx(c, r));
      put(vtx(c + 1, r));
    }
  }
  // The same join leads from the last front vertex to back vertex 0, numbered n. A 2 by 2 grid
  // gives 0 2 1 3, then 3 3 4 4, then 4 5 6 7: twelve indices.
  put(vtx(w - 1, h - 1));
  put(vtx(w - 1, h - 1));
  put(n);
  put(n);
  // Back face: along each pair of rows, the other way round.
  for (uint32_t r = 0; r + 1 < h; ++r) {
    if (r > 0) {
      // Adding 1 steps one row down in the same column, so this is the last index the previous
      // pair of rows put.
      put(n + vtx(w - 1, r - 1) + 1);
      put(n + vtx(w - 1, r - 1) + 1);
      put(n + vtx(0, r));
      put(n + vtx(0, r));
    }
    for (uint32_t c = 0; c < w; ++c) {
      put(n + vtx(c, r));
      put(n + vtx(c, r) + 1);
    }
  }
  buffers_.UploadIndices();
}

void Z_Cloth::Draw() {
  if (!buffers_.IsCreated() || particleCount_ <= 0) return;
  if (coloursChanged_ && material_) {
    Z_Material& m = *material_;
    m.diffuse = colours_[0];
    // Opacity is kept in alpha_, apart from the diffuse colour, so SetDiffuse does not change it.
    m.diffuse.a = alpha_;
    m.ambient = colours_[1];
    m.specular = colours_[2];
    m.emissive = colours_[3];
    m.power = power_;
  }
  coloursChanged_ = false;
  const uint32_t n = uint32_t(particleCount_);
  float* pos = buffers_.positions.data();
  float* nrm = buffers_.normals.empty() ? nullptr : buffers_.normals.data();
  for (uint32_t k = 0; k < n; ++k) {
    // Particles lie in the array row by row, while vertices go by grid number, so the position is
    // looked up for each vertex. Texture coordinates and indices rely on this same vertex order.
    const uint32_t p = ArrayPosition(k);
    const Z_Vector& x = particles_[p].position;
    const Z_Vector& m = nodes_[p].normal;
    for (uint32_t face = 0; face < 2; ++face) {
      const uint64_t v = uint64_t(k + face * n) * 3;
      pos[v] = x.x;
      pos[v + 1] = x.y;
      pos[v + 2] = x.z;
      if (nrm) {
        const float sign = face ? -1.0f : 1.0f;
        nrm[v] = m.x * sign;
        nrm[v + 1] = m.y * sign;
        nrm[v + 2] = m.z * sign;
      }
    }
  }
  buffers_.UploadVertices();
  // Stage animations run on the cloth's clock: a scrolling or flipping stage
  // takes its current frame's rectangle each time the cloth is drawn.
  for (uint32_t s = 0; s < stagesInUse_ && s < uint32_t(kStages); ++s)
    if (stagePlayers_[s].GetAnimation()) {
      // One call refreshes every stage in use, so the first animated stage ends the search.
      RefreshTexCoords();
      break;
    }
  if (indicesNeedRebuild_) {
    FillIndices();
    indicesNeedRebuild_ = false;
  }

  // Particles are in world space already. A cloth whose device buffers are
  // missing (no rasterizer, or a pool ran out) is not queued.
  Z_StreamSet probe;
  // Filled before Add, so that a cloth that cannot be drawn leaves no entry in the queue.
  if (!buffers_.indexBuffer || !buffers_.FillStreamSet(probe, description_)) return;
  Z_Matrix world;
  world.Identity();
  Z_StreamSet* streams = nullptr;
  Z_ClothSystem::Queue().Add(primitiveCount_, 1.0f, tint_.ToColor(), material_.get(), world, buffers_.indexBuffer,
                             &streams, kIndexedTriangleStrip);
  if (streams) {
    const uint32_t declaration = streams->declaration;
    *streams = probe;
    streams->declaration = declaration;
  }
}

// The colour setters only store the value and mark the change; the material itself is written at
// the next Draw.
void Z_Cloth::SetDiffuse(const Z_ColorFloat& c, uint32_t mode) {
  colours_[0] = c;
  colourModes_[0] = mode;
  coloursChanged_ = true;
}

void Z_Cloth::SetAmbient(const Z_ColorFloat& c, uint32_t mode) {
  colours_[1] = c;
  colourModes_[1] = mode;
  coloursChanged_ = true;
}

void Z_Cloth::SetSpecular(const Z_ColorFloat& c, uint32_t mode) {
  colours_[2] = c;
  colourModes_[2] = mode;
  coloursChanged_ = true;
}

void Z_Cloth::SetAlpha(float alpha) {
  alpha_ = alpha;
  coloursChanged_ = true;
}

// The tint goes to the queue with each Draw and is not written to the material.
void Z_Cloth::SetTint(const Z_ColorFloat& tint) {
  tint_ = tint;
  coloursChanged_ = true;
}

void Z_Cloth::SetTintAlpha(float alpha) {
  tint_.a = alpha;
  coloursChanged_ = true;
}
