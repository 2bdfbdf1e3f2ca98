/*
 * Draws grass as single triangles over visible terrain patches that have the grass surface type at
 * a corner, and moves every drawn tuft with a small spring simulation. LevelInit comes first: it
 * derives the sizes, the weight table and the render buffers that DrawPatches needs. DrawPatches
 * fades each patch by distance from the eye, gets its tuft states through BufferFor and lets
 * WritePatch step the tufts and write their vertices, batch by batch. Pool buffers move between a
 * free stack and the patches, and a buffer that no patch claims during a completed draw goes back.
 * Free undoes the set-up until the next LevelInit.
 */
#include "terrain/GroundCover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/SineTable.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Truncate.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationCache.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/Z_VertexBuffer.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/GroundCoverHooks.h"
#include "terrain/PushGrid.h"
#include "terrain/Weather.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainPatch.h"

// The frame's wind, taken once for all its tufts.
struct GroundCoverWind {
  Weather::WindSampler sampler;
};

namespace {

// Given to both locks of every batch, which refills the buffers from offset 0 and needs nothing
// the previous batch wrote.
constexpr uint32_t kDiscard = 0x2000;
constexpr float kHalfPi = 1.57079632679f;
// Corners this far (squared) from the eye start to thin out; from the far one on, nothing.
constexpr float kFadeNear = 1500.0f, kFadeFar = 2500.0f;
// Serves as the cut-off for starting heights, for relative tuft weight and for ground alpha above
// 0.2, and as a small margin in the bend limit.
constexpr float kMinWeight = 0.0002f;
// A newly filled tuft runs 20 steps of 10, so it has 200 time units of wind and spring behind it
// before it is first drawn.
constexpr uint32_t kSettleSteps = 20, kSettleStepMs = 10;
constexpr uint8_t kGrass = 'G';

const float* const gSine = SineView();

GroundCoverHooks gDefaultHooks;
// Never null, because SetHooks puts the default object in place of a null pointer; callers here
// use it unchecked.
GroundCoverHooks* gHooks = &gDefaultHooks;

// A NaN fails both comparisons and comes back unchanged, so a caller that may hold one has to test
// for it separately.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Works on squared distance, so no root is needed. The ramp meets both ends without a jump: 1500
// gives 1.0, 2000 gives 0.5 and 2500 gives 0, which is 50 units from the eye.
float CornerFade(const Z_Vector& eye, const Z_Vector& corner) {
  const float dx = corner.x - eye.x, dy = corner.y - eye.y, dz = corner.z - eye.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  if (d2 < kFadeNear) return 1.0f;
  return std::max(0.0f, (kFadeFar - d2) * 0.001f);
}

// Copies bytes instead of casting the pointer, so alignment does not matter, and moves the
// caller's cursor on; the order of the calls is therefore the vertex layout.
void PutFloats(uint8_t*& at, const float* values, size_t count) {
  std::memcpy(at, values, count * sizeof(float));
  at += count * sizeof(float);
}

void PutWord(uint8_t*& at, uint32_t word) {
  std::memcpy(at, &word, 4);
  at += 4;
}

}  // namespace

GroundCover::GroundCover() = default;

// Releases the pool array alone; the material, buffer and animation handles are given back by
// Free.
GroundCover::~GroundCover() { delete[] buffers_; }

GroundCover& GroundCover::Instance() {
  static GroundCover cover;
  return cover;
}

// The pointer is kept and not owned, so the hooks object has to outlive its use here.
void GroundCover::SetHooks(GroundCoverHooks* hooks) { gHooks = hooks ? hooks : &gDefaultHooks; }

// Gives the same pseudo-random value for the same position without storing anything. The sign and
// the fraction are dropped: -3725.9 becomes 3725, the remainder is 125, and the result is the sine
// of 12.5 degrees.
float GroundCover::Scatter(float v) {
  // Positions squared and scaled reach far beyond 32 bits on a large map;
  // values no integer holds (and NaN) count as 0.
  const float a = std::fabs(v);
  // A whole angle below 3600 tenths reads the table straight (as SinTenths
  // would); most values fit 32 bits, whose remainder is cheaper.
  if (a < 4.0e9f) return gSine[uint32_t(a) % 3600u];
  // The bound lies just under the largest 64-bit signed value, about 9.22e18, so the conversion is
  // always defined.
  const int64_t t = a < 9.0e18f ? int64_t(a) : 0;
  return gSine[t % 3600];
}

// ---- Set-up ----

void GroundCover::LevelInit(Z_Terrain* terrain, const Settings& settings) {
  terrain_ = terrain;
  settings_ = settings;
  // A patch buffer and the weight grid hold at most eight tufts per cell.
  settings_.gridSize = std::min(settings_.gridSize, kMaxGridSize);
  const uint32_t n = settings_.gridSize;
  // A patch is four cells wide. With n = 4 that makes 16 tufts a side and 256 per patch; the
  // capacity is held at 64000 vertices, which 16-bit indices can address, and a batch takes 21333
  // / 256 = 83 patches. Those need at most 83 x 256 x 3 = 63744 vertices, so a full batch fits.
  side_ = 4 * n;
  tuftsPerPatch_ = 16 * n * n;
  vertexCapacity_ = std::min(4800u * n * n, 64000u);
  // Without tufts there is nothing to batch: the grass stays off.
  patchesPerBatch_ = n ? std::min(21333u / tuftsPerPatch_, kPatchBuffers) : 0;
  // Reads side_ and the limited grid size, so it has to follow both.
  BuildWeightTable();

  // Hands back what an earlier level created before the handles are overwritten below.
  ReleaseResources();
  if (!buffers_) buffers_ = new GroundCoverPatch[kPatchBuffers];
  // The array outlives Free, which only clears the flag. Buffers are pushed last to first, so
  // buffers_[0] is on top of the stack and is taken first.
  if (!buffersReady_) {
    freeCount_ = 0;
    for (uint32_t i = 0; i < kPatchBuffers; ++i) ReturnBuffer(buffers_[kPatchBuffers - 1 - i]);
    buffersReady_ = true;
  }
  if (n) {
    vertexBuffer_ = Z_VertexBufferManager::CreateDynamic(kVertexFormat, kVertexSize, vertexCapacity_, true);
    indexBuffer_ = Z_IndexBufferManager::CreateIndexBuffer(vertexCapacity_, true);
  }

  const uint32_t index = settings_.uvAnimation < 0 ? kDefaultAnimation : uint32_t(settings_.uvAnimation);
  animation_ = UVAnimationCache::Instance().Acquire(index);
  player_.SetAnimation(animation_);
  // Emptied before the lookup, so an animation that cannot be found leaves no frames of the
  // previous level behind.
  frameUVs_.clear();
  frameCount_ = 0;
  if (const UVAnimation* a = UVAnimationCache::Instance().Get(animation_)) {
    // A scrolling animation counts as having no frames, which makes DrawPatches return early.
    // WritePatch divides by this count, so a zero must not get that far.
    frameCount_ = a->playMode == UVAnimation::kScroll ? 0 : a->frameCount;
    // Six floats per frame: u and v for each of the triangle's three corners, in the order
    // WritePatch emits them.
    frameUVs_.resize(size_t(frameCount_) * 6);
    for (uint32_t f = 0; f < frameCount_; ++f) {
      float uv[4][2] = {};
      a->GetFrameUVs(f, uv, 0, 0);
      float* out = &frameUVs_[size_t(f) * 6];
      // One lower corner, the middle of the upper edge at the tip, the other lower corner.
      out[0] = uv[0][0];
      out[1] = uv[0][1];
      out[2] = 0.5f * (uv[2][0] + uv[3][0]);
      out[3] = 0.5f * (uv[2][1] + uv[3][1]);
      out[4] = uv[1][0];
      out[5] = uv[1][1];
    }
  }

  material_ = Z_MaterialManager::CreateMaterial();
  if (Z_Material* m = Z_MaterialManager::GetMaterial(material_)) {
    m->SetSingleTexture(player_.GetTexture());
    m->specular = Z_ColorFloat(0.0f, 0.0f, 0.0f, 0.0f);
    m->ambient = Z_ColorFloat(g_rasterizer.ambientColor);
  }
  // The first draw of a level then passes an elapsed time of 0 instead of a difference from the
  // previous level's last draw.
  drawnBefore_ = false;
}

// Fills, for each of the 16 corner patterns, a smooth blend from grass corners to bare ones. Each
// set bit adds the product of two half sine waves that peaks at its own corner. Pattern 1 at i =
// side_ - 1, j = 0 gives 2 x 2 x 0.25 = 1, and with all four bits set the products add up to 1
// everywhere.
void GroundCover::BuildWeightTable() {
  // The stride stays 32 whatever the grid size, and entries beyond side_ stay 0.
  weights_.assign(16 * kWeightSide * kWeightSide, 0.0f);
  if (!side_) return;
  // Maps the index range exactly onto -90 to +90 degrees: for n = 4, r is 7.5, so index 0 gives -1
  // and index 15 gives +1 before the scaling.
  const float r = 2.0f * float(settings_.gridSize) - 0.5f;
  for (uint32_t i = 0; i < side_; ++i)
    for (uint32_t j = 0; j < side_; ++j) {
      const float a = (float(i) / r - 1.0f) * kHalfPi;
      const float b = (float(j) / r - 1.0f) * kHalfPi;
      const float sa = FastSin(a), sb = FastSin(b), sna = FastSin(-a), snb = FastSin(-b);
      for (uint32_t p = 0; p < 16; ++p) {
        float w = 0.0f;
        if (p & 4) w += (sb + 1.0f) * (sa + 1.0f);
        if (p & 8) w += (sb + 1.0f) * (sna + 1.0f);
        if (p & 1) w += (snb + 1.0f) * (sa + 1.0f);
        if (p & 2) w += (snb + 1.0f) * (sna + 1.0f);
        weights_[(p * kWeightSide + i) * kWeightSide + j] = Clamp(w * 0.25f, 0.0f, 1.0f);
      }
    }
}

// A handle of 0 means nothing is held. All are zeroed at the end, so a second call releases
// nothing twice.
void GroundCover::ReleaseResources() {
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  if (animation_) UVAnimationCache::Instance().Release(animation_);
  player_.Reset();
  material_ = vertexBuffer_ = indexBuffer_ = animation_ = 0;
}

void GroundCover::Free() {
  // The table keeps its size and reads as zero.
  weights_.assign(weights_.size(), 0.0f);
  // Only the owners: a buffer's tufts are cleared when a patch takes it, and
  // clearing all of them here would write megabytes at every unload.
  if (buffers_)
    for (uint32_t i = 0; i < kPatchBuffers; ++i) buffers_[i].owner = nullptr;
  // Together with the cleared flag this makes the next LevelInit push the whole pool again; the
  // owners are null by then, so no old patch is touched.
  freeCount_ = 0;
  buffersReady_ = false;
  ReleaseResources();
  frameUVs_.clear();
  frameCount_ = 0;
  terrain_ = nullptr;
  lastTriangles_ = 0;
}

// ---- Patch buffers ----

void GroundCover::ResetPatchBuffer(GroundCoverPatch& buffer) {
  // The owner is not touched: at unload its terrain may be gone already.
  buffer.owner = nullptr;
  const Z_Vector zero{0.0f, 0.0f, 0.0f, 0.0f};
  std::fill(std::begin(buffer.bend), std::end(buffer.bend), zero);
  std::fill(std::begin(buffer.velocity), std::end(buffer.velocity), zero);
  std::fill(std::begin(buffer.height), std::end(buffer.height), 0.0f);
}

// Takes the most recently returned buffer, with its old tuft states still inside; BufferFor resets
// it.
GroundCoverPatch* GroundCover::TakeFreeBuffer() {
  if (!freeCount_) return nullptr;
  return free_[--freeCount_];
}

// The patch's pointer is cleared only if it still names this buffer, since the patch may have been
// given another. The bound on freeCount_ keeps the stack from running past its array.
void GroundCover::ReturnBuffer(GroundCoverPatch& buffer) {
  if (buffer.owner && buffer.owner->GroundCoverBuffer() == &buffer) buffer.owner->SetGroundCoverBuffer(nullptr);
  buffer.owner = nullptr;
  buffer.list = GroundCoverPatch::List::kFree;
  if (freeCount_ < kPatchBuffers) free_[freeCount_++] = &buffer;
}

// Byte b of the type quad decides bit b. If bytes 0 and 2 hold the grass type and the others do
// not, the pattern is 5, and the weight table then lets the grass grow towards the higher columns.
uint32_t GroundCover::CornerPattern(uint32_t column, uint32_t row) const {
  const uint32_t quad = terrain_->SurfaceGrid().GetTypeQuad(column, row);
  uint32_t pattern = 0;
  for (uint32_t bit = 0; bit < 4; ++bit)
    if (((quad >> (8 * bit)) & 0xFFu) == kGrass) pattern |= 1u << bit;
  return pattern;
}

// ---- Physics ----

void GroundCover::StepTuft(Z_Vector& b, Z_Vector& v, float x, float y, float z, float focusX, float focusY,
                           float& heightValue, uint32_t elapsed) const {
  // Makes a wind sampler for this one tuft; the draw calls StepTuftIn with a sampler shared by the
  // whole frame.
  const GroundCoverWind wind{Weather::Instance().MakeWindSampler()};
  StepTuftIn(wind, b, v, x, y, z, focusX, focusY, heightValue, elapsed);
}

// Updates the velocity first (friction, wind, spring, push), then adds it to the bend, and finally
// limits height and bend. Nothing in a step raises heightValue above what it was given, so a
// height lowered by a building stays lowered until the patch's buffer is filled anew.
void GroundCover::StepTuftIn(const GroundCoverWind& weather, Z_Vector& b, Z_Vector& v, float x, float y, float z,
                             float focusX, float focusY, float& heightValue, uint32_t elapsed) const {
  // Elapsed 16 at height 1 gives 0.32. An elapsed time of 0 counts as 1 and a long pause as 1000
  // at most, and a tuft of height 0 gets a zero step, so no force reaches it.
  const float dt = float(std::clamp(elapsed, 1u, 1000u)) * 0.02f * heightValue;
  const float phase = Scatter((x * x * y + z) * 100.0f);
  const Z_Vector point{x, y, z, 0.0f};
  Z_Vector wind = weather.sampler.At(point);
  // The phase runs from -1 to 1, so tufts take between 0.4 and 1.0 of the same wind and do not
  // sway as one.
  const float gust = (0.3f * phase + 0.7f) * dt * 2.0f * settings_.windResponse;

  // The friction grows with the bend.
  const float friction = 0.08f * Clamp(b.x * b.x + b.y * b.y + 1.0f, 1.0f, 10.0f) * settings_.damping * dt;
  v.x -= v.x * friction;
  v.y -= v.y * friction;
  v.z -= v.z * friction;
  v.x += wind.x * gust;
  v.y += wind.y * gust;
  v.z += wind.z * gust;
  // Pulls against the bend in proportion to it, which brings the tuft back upright.
  const float spring = 0.02f * settings_.stiffness * dt;
  v.x -= b.x * spring;
  v.y -= b.y * spring;
  v.z -= b.z * spring;

  // The push grid's cell around the tuft; anything outside reads the last
  // cell of the first twenty, as the grid's readers always have.
  auto cellIndex = [](float g) {
    // Cells are 2 units wide and cover -20 up to 20 around the focus: an offset of 3 gives 11.5,
    // so cell 11.
    const float c = (g + 20.0f) * 0.5f;
    // Written as a negated range test so that NaN also lands in the last cell and is never
    // converted to an integer.
    if (!(c >= 0.0f && c < 20.0f)) return 19u;
    return uint32_t(c);
  };
  const int32_t ci = int32_t(cellIndex(x - focusX)), cj = int32_t(cellIndex(y - focusY));
  const PushGrid::Entry* cell = PushGrid::EntriesAt(ci, cj);
  const int32_t count = PushGrid::CountAt(ci, cj);
  float pushX = 0.0f, pushY = 0.0f;
  for (int32_t k = 0; k < count; ++k) {
    const PushGrid::Entry& e = cell[k];
    if (e.kind == PushGrid::kUnit) {
      // Measured from the bent position, not the root, so a tuft already pushed aside is pushed
      // less.
      const float u = x + b.x - e.x, w = y + b.y - e.y;
      // The reach is compared with a squared distance. Strength 10 and radius 2 give 2.0 x 2 x 0.5
      // = 2; one unit away that leaves 1, so f is 0.02 at a pushStrength of 1.
      const float reach = Clamp(0.2f * e.strength, 1.5f, 3.5f) * e.radius * 0.5f;
      const float f = Clamp(reach - (u * u + w * w), 0.0f, 2.0f) * settings_.pushStrength * 0.02f;
      pushX += u * f;
      pushY += w * f;
    } else if (e.kind == PushGrid::kBuilding && e.radius > 0.0f) {
      // A building without size (just begun) flattens nothing.
      const float dx = x - e.x, dy = y - e.y;
      // Here e.radius is also set against a squared distance. The loss per step is 2 at the centre
      // and 0 at the edge: radius 16 and squared distance 12 give 0.5.
      const float lower = 2.0f * (e.radius - (dx * dx + dy * dy)) / e.radius;
      if (lower > 0.0f) heightValue -= lower;
    }
  }
  // The pushes of all units are summed first and applied once, scaled by the time step like the
  // other forces.
  v.x += pushX * dt;
  v.y += pushY * dt;
  b.x += v.x;
  b.y += v.y;
  b.z += v.z;

  heightValue = Clamp(heightValue, 0.0f, settings_.height);
  // A flattened tuft keeps no bend rather than one turned around.
  const float limit = std::max(0.0f, 1.2f * heightValue - kMinWeight);
  // At height 1 the limit is 1.1998, so a bend of length 2 is scaled by 0.5999. The direction is
  // kept, and so is the velocity.
  const float len2 = b.x * b.x + b.y * b.y + b.z * b.z;
  if (len2 > limit * limit) {
    const float scale = len2 > 0.0f ? limit / std::sqrt(len2) : 0.0f;
    b.x *= scale;
    b.y *= scale;
    b.z *= scale;
  }
}

// ---- Drawing ----

void GroundCover::Draw() {
  // VisiblePatches is called on the terrain before DrawPatches makes its own checks, so a null
  // must stop here.
  if (!terrain_) return;
  DrawPatches(terrain_->VisiblePatches());
}

// A buffer counts as the patch's own only when patch and buffer point at each other. A new one is
// simulated for a while at once, so the grass does not appear upright and then swing into place.
GroundCoverPatch* GroundCover::BufferFor(Z_TerrainPatch& patch, uint32_t pattern, const Frame& f) {
  GroundCoverPatch* kept = patch.GroundCoverBuffer();
  // A pointer left from before the last Free no longer names this patch's state.
  if (kept && kept->owner == &patch) {
    // This mark saves the buffer from being returned at the end of DrawPatches.
    kept->list = GroundCoverPatch::List::kThisFrame;
    return kept;
  }
  // Cleared before the attempt, so a patch that finds the pool empty holds null and not a stale
  // pointer.
  patch.SetGroundCoverBuffer(nullptr);
  GroundCoverPatch* buffer = TakeFreeBuffer();
  if (!buffer) return nullptr;
  ResetPatchBuffer(*buffer);
  buffer->owner = &patch;
  buffer->list = GroundCoverPatch::List::kThisFrame;
  patch.SetGroundCoverBuffer(buffer);

  const uint32_t n = settings_.gridSize;
  const float inv = 1.0f / float(n);
  const float cellSize = terrain_->CellSize();
  const float cx = float(patch.X0()) * cellSize, cy = float(patch.Y0()) * cellSize;
  // One alpha sample at the patch's first vertex serves all starting heights, while WritePatch
  // samples per tuft. An alpha of 0.2 or less leaves every height at 0.
  const float ground = terrain_->GetVertexAlpha(terrain_->GetNearestVertexIndex(cx, cy)) - 0.2f;
  for (uint32_t k = 0; k < tuftsPerPatch_; ++k) {
    // Tufts are numbered row by row: with 16 a side, k = 37 is column 5 of row 2. WritePatch must
    // use the same order, as the states are found by k.
    const uint32_t j = k % side_, i = k / side_;
    const float w = settings_.height * Weight(pattern, j, i) * ground;
    if (!(w > kMinWeight)) continue;
    const float x = cx + float(j) * inv, y = cy + float(i) * inv;
    float& h = buffer->height[k];
    // Varies the height between 0.6 and 1.4 of w; the first step below cuts it to the height
    // setting.
    h = w * (0.4f * Scatter((x + y) * 100.0f) + 1.0f);
    for (uint32_t s = 0; s < kSettleSteps; ++s)
      StepTuftIn(*f.wind, buffer->bend[k], buffer->velocity[k], x, y, 0.0f, f.focusX, f.focusY, h, kSettleStepMs);
  }
  return buffer;
}

// Rejects every set with a zero size here, so LayerCoordinates can divide by the tile size and
// subtract 1 from the counts. A rejected set stays null and yields coordinates (0, 0).
void GroundCover::PrepareLayerCoordinates(int32_t set, LayerLookup& out) const {
  out = LayerLookup{};
  if (set < 0 || uint32_t(set) >= terrain_->SetCount()) return;
  const Z_TerrainTextureCoordinateSet* s = terrain_->CoordinateSet(uint32_t(set));
  if (!s || s->TileWidth() == 0 || s->TileHeight() == 0 || s->Columns() == 0 || s->Rows() == 0) return;
  out.set = s;
  out.components = std::min(s->Components(), 2u);
  out.offsets = s->HasOffsets() && s->Components() <= 2 && s->BlocksX() > 0 && s->BlocksY() > 0;
}

// Blends the four corners of the point's cell by its position inside the cell. A set with one
// component leaves out[1] at 0.
void GroundCover::LayerCoordinates(float x, float y, LayerLookup& l, float out[2]) const {
  out[0] = out[1] = 0.0f;
  const Z_TerrainTextureCoordinateSet* s = l.set;
  if (!s) return;
  // The terrain's cell index (as GetCellIndex finds it).
  const float inv = terrain_->InvCellSize();
  const uint32_t c = std::min(TruncateToIndex(x * inv), terrain_->CellsX() - 1);
  const uint32_t r = std::min(TruncateToIndex(y * inv), terrain_->CellsY() - 1);
  const float cs = terrain_->CellSize();
  const float fx = Clamp(x / cs - float(c), 0.0f, 1.0f), fy = Clamp(y / cs - float(r), 0.0f, 1.0f);
  // Neighbouring tufts mostly share a cell: its corners are looked up once.
  if (c != l.column || r != l.row) {
    l.column = c;
    l.row = r;
    // A set holds one repeating tile of coordinates: the cell's corners are
    // looked up inside the tile (as the terrain's drawing does), with the
    // offsets of the tile's block.
    const uint32_t tc = c % s->TileWidth(), tr = r % s->TileHeight();
    float offset[2] = {0.0f, 0.0f};
    if (l.offsets) {
      // With a tile 32 cells wide, cell 70 is tile column 6 of block 2. Cells past the last block
      // use the last block's offset.
      const uint32_t bx = std::min(c / s->TileWidth(), s->BlocksX() - 1);
      const uint32_t by = std::min(r / s->TileHeight(), s->BlocksY() - 1);
      offset[0] = s->GetUOffset(bx + s->BlocksX() * by);
      if (s->Components() == 2) offset[1] = s->GetVOffset(bx + s->BlocksX() * by);
    }
    // At the tile's last column or row the corner is repeated instead of being read from beyond
    // the set.
    const uint32_t c0 = std::min(tc, s->Columns() - 1), c1 = std::min(tc + 1, s->Columns() - 1);
    const uint32_t r0 = std::min(tr, s->Rows() - 1), r1 = std::min(tr + 1, s->Rows() - 1);
    for (uint32_t a = 0; a < l.components; ++a) {
      l.corners[a][0] = s->GetComponent(r0 * s->Columns() + c0, a);
      l.corners[a][1] = s->GetComponent(r0 * s->Columns() + c1, a);
      l.corners[a][2] = s->GetComponent(r1 * s->Columns() + c0, a);
      l.corners[a][3] = s->GetComponent(r1 * s->Columns() + c1, a);
      l.offset[a] = offset[a];
    }
  }
  for (uint32_t a = 0; a < l.components; ++a) {
    const float* k = l.corners[a];
    const float top = k[0] + (k[1] - k[0]) * fx;
    const float bottom = k[2] + (k[3] - k[2]) * fx;
    out[a] = top + (bottom - top) * fy + l.offset[a];
  }
}

// Steps and writes the tufts in a single pass. A tuft that is skipped for low weight or alpha is
// not stepped either, so its state rests until it is drawn again.
uint32_t GroundCover::WritePatch(Z_TerrainPatch& patch, GroundCoverPatch& buffer, uint32_t pattern,
                                 const float fades[4], const Frame& f, uint8_t* vertices, uint16_t* indices,
                                 uint32_t written, uint32_t room) {
  const Z_Terrain& t = *terrain_;
  const uint32_t n = settings_.gridSize;
  const float inv = 1.0f / float(n);
  const float height = settings_.height;
  const float cellSize = t.CellSize();
  const float cx = float(patch.X0()) * cellSize, cy = float(patch.Y0()) * cellSize;
  // Queries stay on the grid: a tuft scattered past the map's edge reads the edge.
  const float maxX = std::nextafter(t.Width(), 0.0f), maxY = std::nextafter(t.Depth(), 0.0f);
  // With all four corners at full strength the per-tuft interpolation is left out.
  const bool blend = fades[0] < 1.0f || fades[1] < 1.0f || fades[2] < 1.0f || fades[3] < 1.0f;
  Z_Vector slope;
  t.GetNormal(cx, cy, slope);
  // Halfway between the ground normal and straight up, from one sample for the whole patch. Level
  // ground gives (0, 0, 1), and the tip takes that 1 off again.
  const Z_Vector lift{slope.x * 0.5f, slope.y * 0.5f, (slope.z + 1.0f) * 0.5f, 0.0f};
  const Z_Color tint(settings_.tint);
  // Half the width of a full-size tuft, so a coarser grid gets wider triangles: n = 4 gives 0.625
  // and n = 2 gives 1.25.
  const float rScale = 2.5f * inv;
  const Z_Vector R{f.right.x * rScale, f.right.y * rScale, f.right.z * rScale, 0.0f};

  LayerLookup layers;
  PrepareLayerCoordinates(f.texSet, layers);
  // Neighbouring tufts mostly read the same vertex and cell: the last ground
  // alpha and the last blended colour are kept.
  const float halfCell = cellSize / 2.0f, invCell = t.InvCellSize();
  const uint32_t lastColumn = t.VertsX() - 1, lastRow = t.VertsY() - 1;
  // Matches no real vertex, so the first tuft always looks its alpha up.
  uint32_t alphaIndex = ~0u;
  float alpha = 0.0f;
  Z_Color ground(0u), diffuse(0u);
  bool blended = false;
  uint32_t count = 0;
  for (uint32_t k = 0; k < tuftsPerPatch_ && count < room; ++k) {
    const uint32_t j = k % side_, i = k / side_;
    float fade = 1.0f;
    if (blend) {
      const float u = float(j) * inv * 0.25f, v = float(i) * inv * 0.25f;
      // The fades are ordered (column, row), (column + 4, row), then the same two for row + 4.
      // This differs from the bit order of the corner pattern.
      const float top = fades[0] + (fades[1] - fades[0]) * u;
      const float bottom = fades[2] + (fades[3] - fades[2]) * u;
      fade = top + (bottom - top) * v;
    }
    float weight = fade * Weight(pattern, j, i) * height;
    // Also skips everything when the height setting is 0, which keeps the later division by height
    // from dividing by zero.
    if (weight <= height * kMinWeight) continue;
    const float x0 = cx + float(j) * inv, y0 = cy + float(i) * inv;
    // Shifts the tuft by up to 0.6 along each axis. The y shift is derived from the shifted x, so
    // the order of these two lines is part of the pattern.
    const float x = x0 + 0.6f * Scatter((y0 * y0 + x0) * 13.0f * 100.0f);
    const float y = y0 + 0.6f * Scatter((x * x + y0) * 17.0f * 100.0f);
    const float qx = Clamp(x, 0.0f, maxX), qy = Clamp(y, 0.0f, maxY);
    // The nearest vertex (as GetNearestVertexIndex finds it).
    const uint32_t nearest = std::min(TruncateToIndex((qy + halfCell) * invCell), lastRow) * t.VertsX() +
                             std::min(TruncateToIndex((qx + halfCell) * invCell), lastColumn);
    if (nearest != alphaIndex) {
      alphaIndex = nearest;
      alpha = t.GetVertexAlpha(nearest);
    }
    // An alpha of 1.0 gives a factor of 0.8, and nothing grows unless alpha exceeds 0.2 by
    // kMinWeight.
    const float g = alpha - 0.2f;
    if (g < kMinWeight) continue;
    weight *= g * (0.1f * Scatter((y * y + x) * 11.0f * 100.0f) + 1.0f);

    const float h = t.GetHeight(qx, qy);
    Z_Vector& b = buffer.bend[k];
    StepTuftIn(*f.wind, b, buffer.velocity[k], x, y, h, f.focusX, f.focusY, buffer.height[k], f.elapsed);
    const float size = weight / height;
    // The sideways bend lowers the tip, but the cap leaves at least 0.01 of the weight standing.
    const float lean = std::min(std::sqrt(b.x * b.x + b.y * b.y), weight - 0.01f);

    const float p0[3] = {x - R.x * size, y - R.y * size, h - R.z * size};
    const float tip[3] = {x + weight * b.x + lift.x, y + weight * b.y + lift.y,
                          h + weight * b.z + weight - lean + lift.z - 1.0f};
    const float p2[3] = {x + R.x * size, y + R.y * size, h + R.z * size};
    const float e1[3] = {tip[0] - p0[0], tip[1] - p0[1], tip[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    // The cross product of the two edges, with its vertical part cut to 0.15 so the normal leans
    // towards the horizontal; normalising has to come after that.
    Z_Vector normal{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                    (e1[0] * e2[1] - e1[1] * e2[0]) * 0.15f, 0.0f};
    const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A triangle without area has no normal, and dividing by its length would spread NaN into the
    // vertices.
    if (len > 0.0f) {
      const float inverse = 1.0f / len;
      normal.x *= inverse;
      normal.y *= inverse;
      normal.z *= inverse;
    }
    const Z_Color colour = t.GetColor(qx, qy);
    // The blended flag is needed because the first colour may equal the initial 0, which would
    // otherwise pass as already blended.
    if (!blended || colour.argb != ground.argb) {
      ground = colour;
      Z_Color::Lerp(colour, tint, diffuse, 0.5f);
      blended = true;
    }
    float brightness = 1.0f;
    if (f.fog) gHooks->FogBrightnessAt(x, y, brightness);
    // Brightness travels in the top byte of the specular word: 0.5 becomes 127, stored as
    // 0x7F000000. Without fog it is 255.
    const uint32_t specular = uint32_t(Clamp(brightness, 0.0f, 1.0f) * 255.0f) << 24;
    // Depends only on the tuft's place in the patch, so its picture never flickers: row 2, column
    // 3 gives 7 x 11 = 77, which is frame 1 of 4.
    const float* uv = &frameUVs_[size_t(((i * i + j) * 11u) % frameCount_) * 6];
    float layer[2];
    LayerCoordinates(qx, qy, layers, layer);

    // The caller's room limit keeps this below the vertex capacity, so the 16-bit indices below do
    // not wrap.
    const uint32_t first = 3 * (written + count);
    uint8_t* at = vertices + size_t(first) * kVertexSize;
    const float* corners[3] = {p0, tip, p2};
    const float normalValues[3] = {normal.x, normal.y, normal.z};
    // Each vertex is 3 + 3 floats, two words and 2 + 2 floats, 48 bytes in all. Order and size
    // must agree with kVertexFormat and kVertexSize.
    for (uint32_t c = 0; c < 3; ++c) {
      PutFloats(at, corners[c], 3);
      PutFloats(at, normalValues, 3);
      PutWord(at, diffuse.argb);
      PutWord(at, specular);
      PutFloats(at, uv + 2 * c, 2);
      PutFloats(at, layer, 2);
      indices[first + c] = uint16_t(first + c);
    }
    ++count;
  }
  return count;
}

void GroundCover::DrawPatches(const std::vector<Z_TerrainPatch*>& patches) {
  lastTriangles_ = 0;
  if (!IsActive() || !buffers_) return;
  Frame f;
  if (!gHooks->Camera(f.eye, f.right, f.focusX, f.focusY)) return;
  const uint32_t now = gHooks->GameTime();
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFFB to 5 is 10.
  f.elapsed = drawnBefore_ ? now - lastDraw_ : 0;
  lastDraw_ = now;
  drawnBefore_ = true;
  // An atlas without frames has no tuft picture to show.
  if (!frameCount_) return;
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_);
  if (!vb || !ib) return;

  player_.Update(now);
  // The player may have moved on to another texture, so the material is updated before it is set.
  if (Z_Material* m = Z_MaterialManager::GetMaterial(material_)) m->samplers[0].texture = player_.GetTexture();
  Z_Rasterizer::SetMaterial(material_);
  Z_Matrix identity;
  identity.Identity();
  Z_Rasterizer::SetWorldMatrix(identity);
  // A tuft is seen from either side.
  const uint32_t cull = Z_Rasterizer::SetCullMode(1);
  float fogBrightness;
  // Only the answer matters here: it decides whether WritePatch asks for the brightness of each
  // tuft.
  f.fog = gHooks->FogBrightnessAt(f.focusX, f.focusY, fogBrightness);
  f.texSet = terrain_->SlotSet(0);
  const GroundCoverWind wind{Weather::Instance().MakeWindSampler()};
  // Points at a local, so the frame must not outlive this call.
  f.wind = &wind;

  // This frame's buffers become last frame's; a patch that shows again takes its own back.
  for (uint32_t b = 0; b < kPatchBuffers; ++b)
    if (buffers_[b].list == GroundCoverPatch::List::kThisFrame) buffers_[b].list = GroundCoverPatch::List::kLastFrame;

  const Z_Terrain& t = *terrain_;
  const uint32_t tuftRoom = vertexCapacity_ / 3;
  size_t next = 0;
  while (next < patches.size()) {
    uint8_t* vertices = static_cast<uint8_t*>(vb->Lock(kDiscard, 0, vertexCapacity_));
    uint16_t* indices = ib->Lock(kDiscard, 0, vertexCapacity_);
    uint32_t written = 0;
    // patchesPerBatch_ is at least 1 here, because IsActive demands a grid size above 0; with 0
    // the outer loop would never advance.
    const size_t end = std::min(patches.size(), next + patchesPerBatch_);
    for (; vertices && indices && next < end; ++next) {
      Z_TerrainPatch& patch = *patches[next];
      const uint32_t column = patch.X0(), row = patch.Y0();
      // The size tests come first because VertsX() - 4 is unsigned and would wrap on a tiny map. A
      // column equal to VertsX() - 4 passes, which is why the far corners are limited below.
      if (t.VertsX() < 4 || t.VertsY() < 4 || column > t.VertsX() - 4 || row > t.VertsY() - 4) continue;
      const uint32_t cornerCols[4] = {column, column + 4, column, column + 4};
      const uint32_t cornerRows[4] = {row, row, row + 4, row + 4};
      float fades[4];
      bool any = false;
      for (uint32_t c = 0; c < 4; ++c) {
        Z_Vector corner;
        t.GetCornerPosition(std::min(cornerCols[c], t.VertsX() - 1), std::min(cornerRows[c], t.VertsY() - 1),
                            corner);
        fades[c] = CornerFade(f.eye, corner);
        any = any || fades[c] > 0.0f;
      }
      // Leaves before a buffer is claimed, so a patch that is too far away gives its old one back
      // at the end of this draw.
      if (!any) continue;
      const uint32_t pattern = CornerPattern(column, row);
      if (!pattern) continue;
      GroundCoverPatch* buffer = BufferFor(patch, pattern, f);
      // With the pool used up the patch simply shows no grass this frame.
      if (!buffer) continue;
      written += WritePatch(patch, *buffer, pattern, fades, f, vertices, indices, written, tuftRoom - written);
    }
    // Each buffer is unlocked on its own result, so if one lock fails the other is still released,
    // and both are unlocked before the draw call.
    if (vertices) vb->Unlock();
    if (indices) ib->Unlock();
    // A refused lock leaves nothing worth drawing this frame.
    if (!vertices || !indices) break;
    if (written) Z_Rasterizer::DrawTriangleListFromBuffers(vertexBuffer_, indexBuffer_, 0, written);
    lastTriangles_ += written;
  }

  // Puts back the mode that SetCullMode returned above, so later drawing is not affected.
  Z_Rasterizer::SetCullMode(cull);

  // Buffers no visible patch took back this frame go free.
  for (uint32_t b = 0; b < kPatchBuffers; ++b)
    if (buffers_[b].list == GroundCoverPatch::List::kLastFrame) ReturnBuffer(buffers_[b]);
}
