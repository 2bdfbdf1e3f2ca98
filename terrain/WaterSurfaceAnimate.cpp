// The per-frame animation of a water surface and its splashes.
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>

#include "foundation/Z_Truncate.h"
#include "terrain/WaterSurface.h"
#include "terrain/WaterSurfaces.h"

void WaterSurface::CollectVisibleVertices() {
  visibleVertices_.clear();
  if (stamp_.size() != vertices_.size()) {
    stamp_.assign(vertices_.size(), 0);
    stampValue_ = 0;
  }
  if (++stampValue_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    stampValue_ = 1;
  }
  // A vertex on the edge of two visible patches is animated once.
  uint32_t c0 = cols_, r0 = rows_, c1 = 0, r1 = 0;
  Z_List<WaterPatch>::Node* node = nullptr;
  for (WaterPatch* p = visible_.FirstNode(node); p; p = visible_.NextNode(node)) {
    uint32_t vx = 0, vy = 0;
    PatchExtent(*p, vx, vy);
    for (uint32_t r = 0; r < vy; ++r)
      for (uint32_t c = 0; c < vx; ++c) {
        const uint32_t i = (p->cellY + r) * cols_ + p->cellX + c;
        if (stamp_[i] == stampValue_) continue;
        stamp_[i] = stampValue_;
        visibleVertices_.push_back({i, static_cast<uint16_t>(p->cellX + c), static_cast<uint16_t>(p->cellY + r)});
      }
    const uint32_t lastCol = p->cellX + vx, lastRow = p->cellY + vy;
    if (p->cellX < c0) c0 = p->cellX;
    if (p->cellY < r0) r0 = p->cellY;
    if (lastCol > c1) c1 = lastCol;
    if (lastRow > r1) r1 = lastRow;
  }
  // The stamped vertices again, row by row.
  visibleRuns_.clear();
  for (uint32_t r = r0; r < r1; ++r) {
    const uint32_t* row = &stamp_[size_t(r) * cols_];
    for (uint32_t c = c0; c < c1;) {
      if (row[c] != stampValue_) {
        ++c;
        continue;
      }
      const uint32_t start = c;
      while (c < c1 && row[c] == stampValue_) ++c;
      visibleRuns_.push_back({r * cols_ + start, static_cast<uint16_t>(start), static_cast<uint16_t>(r),
                              static_cast<uint16_t>(c - start)});
    }
  }
}

void WaterSurface::Update(uint32_t now) {
  if (!IsLoaded()) return;
  const uint32_t elapsed = now - lastUpdate_;
  lastUpdate_ = now;
  const bool rippling = ripples_.IsEnabled() && ripples_.HasBuffers();
  // Without waves the ripple heights go straight into the limits below, and a
  // ripple step due now is worked out in the same walk.
  const bool waved = !waves_.empty();
  WaterRipples::StepBuffers step;
  const bool stepping = rippling && !waved && ripples_.BeginStep(now, step);
  if (rippling && !stepping) ripples_.Step(now);
  const float* cur = rippling ? ripples_.Current() : nullptr;
  WaterVertex* vertices = vertices_.data();
  if (waved)
    for (const VisibleRun& run : visibleRuns_)
      for (uint32_t i = run.first; i < run.first + run.count; ++i) vertices[i].heightOffset = cur ? cur[i] : 0.0f;
  for (WaterWave& w : waves_) {
    w.Advance(elapsed);
    w.Apply();
  }
  // The limits, and the normals a row behind: a row's normals need the rows on
  // either side limited, and the next visible row is limited just before.
  const WaterSurfaces::DepthCallback depthAt = WaterSurfaces::DepthFunction();
  const float y0 = origin_.y, x0 = origin_.x, cell = cellSize_;
  const size_t runCount = visibleRuns_.size();
  if (dips_.size() < cols_) dips_.resize(cols_);
  // In locals: the loop's float stores could otherwise change them.
  const float* was = step.cur;
  const float* before = step.prev;
  float* next = step.next;
  const float damp = step.d;
  const uint32_t cols = cols_;
  size_t pending = 0;  // the first run whose normals are still to do
  for (size_t first = 0; first < runCount;) {
    const uint32_t row = visibleRuns_[first].row;
    size_t end = first;
    for (; end < runCount && visibleRuns_[end].row == row; ++end) {
      const VisibleRun& run = visibleRuns_[end];
      const float y = y0 + static_cast<float>(row) * cell;
      // The limits first, noting the dips without a branch (their signs
      // follow no pattern); then the dips' ground test.
      uint16_t* dips = dips_.data();
      uint32_t dipCount = 0;
      // The stepped stretch of the run: the outer rows and columns stay still.
      const bool rowSteps = stepping && row >= 1 && row + 2 <= rows_;
      const uint32_t stepFrom = run.col < 1 ? 1u - run.col : 0u;
      const uint32_t stepTo = run.col + run.count + 1u > cols_ ? cols_ - 1u - run.col : run.count;
      // Inlined: it is the whole per-vertex work of a frame without a ripple step.
      auto one = [&](uint32_t k) __attribute__((always_inline)) {
        const uint32_t i = run.first + k;
        WaterVertex& v = vertices[i];
        float h;
        if (stepping) {
          h = 0.0f;
          if (rowSteps && k >= stepFrom && k < stepTo && !(v.flags & (WaterVertex::kDry | WaterVertex::kStill))) {
            const float t = (was[i - 1] + was[i + 1] + was[i - cols] + was[i + cols]) * 0.5f - before[i];
            h = t - t * damp;
            next[i] = h;
          }
        } else {
          h = waved ? v.heightOffset : (cur ? cur[i] : 0.0f);
        }
        // -2..2 without branches: (-2 > h ? -2 : h), then (2 < that ? 2 : that),
        // as the instructions define them (NaN passes through).
        const float off =
            _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(2.0f), _mm_max_ss(_mm_set_ss(-2.0f), _mm_set_ss(h))));
        v.heightOffset = off;
        dips[dipCount] = static_cast<uint16_t>(k);
        dipCount += off < 0.0f ? 1u : 0u;
      };
      uint32_t k = 0;
      if (stepping && rowSteps) {
        // The stepped stretch four at a time: the same operations in each
        // lane, in the same order, rounding as they do one by one. A vertex
        // that stays still takes 0, as next already holds (the step starts
        // from a cleared buffer), so every lane can be stored.
        for (; k < stepFrom; ++k) one(k);
        const __m128i stillFlags = _mm_set1_epi32(static_cast<int>(WaterVertex::kDry | WaterVertex::kStill));
        const __m128 half = _mm_set1_ps(0.5f), vdamp = _mm_set1_ps(damp);
        const __m128 low = _mm_set1_ps(-2.0f), high = _mm_set1_ps(2.0f), zero = _mm_setzero_ps();
        for (; k + 4 <= stepTo; k += 4) {
          const uint32_t i = run.first + k;
          WaterVertex* v = vertices + i;
          const __m128i flags = _mm_setr_epi32(static_cast<int>(v[0].flags), static_cast<int>(v[1].flags),
                                               static_cast<int>(v[2].flags), static_cast<int>(v[3].flags));
          const __m128 moving =
              _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(flags, stillFlags), _mm_setzero_si128()));
          const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_loadu_ps(was + i - 1), _mm_loadu_ps(was + i + 1)),
                                                   _mm_loadu_ps(was + i - cols)),
                                        _mm_loadu_ps(was + i + cols));
          const __m128 t = _mm_sub_ps(_mm_mul_ps(sum, half), _mm_loadu_ps(before + i));
          const __m128 h = _mm_and_ps(moving, _mm_sub_ps(t, _mm_mul_ps(t, vdamp)));
          _mm_storeu_ps(next + i, h);
          const __m128 off = _mm_min_ps(high, _mm_max_ps(low, h));
          alignas(16) float o[4];
          _mm_store_ps(o, off);
          v[0].heightOffset = o[0];
          v[1].heightOffset = o[1];
          v[2].heightOffset = o[2];
          v[3].heightOffset = o[3];
          const uint32_t m = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(off, zero)));
          dips[dipCount] = static_cast<uint16_t>(k);
          dipCount += m & 1u;
          dips[dipCount] = static_cast<uint16_t>(k + 1);
          dipCount += (m >> 1) & 1u;
          dips[dipCount] = static_cast<uint16_t>(k + 2);
          dipCount += (m >> 2) & 1u;
          dips[dipCount] = static_cast<uint16_t>(k + 3);
          dipCount += m >> 3;
        }
      }
      for (; k < run.count; ++k) one(k);
      // The water never dips to the ground (only a dip can reach it).
      for (uint32_t d = 0; d < dipCount; ++d) {
        const uint32_t k = dips[d];
        WaterVertex& v = vertices[run.first + k];
        float depth = (depthAt ? depthAt(x0 + static_cast<float>(run.col + k) * cell, y) : 0.0f) - 0.1f;
        if (!(depth > 0.0f)) depth = 0.0f;
        if (v.heightOffset < -depth) v.heightOffset = 0.01f - depth;
      }
    }
    NormalsOf(pending, first);
    pending = first;
    first = end;
  }
  NormalsOf(pending, runCount);
  if (stepping) ripples_.FinishStep();
}

void WaterSurface::UpdateNormals() { NormalsOf(0, visibleRuns_.size()); }

static_assert(offsetof(WaterVertex, heightOffset) == 0 && offsetof(WaterVertex, normal) == 4 &&
                  sizeof(WaterNormal) == 12 && sizeof(WaterVertex) == 32,
              "the normals pass stores a vertex's height and normal in one piece");

void WaterSurface::NormalsOf(size_t firstRun, size_t endRun) {
  const float z = 0.75f * static_cast<float>(cols_ / rows_ + 1);
  const float zz = z * z;
  WaterVertex* vertices = vertices_.data();
  const uint32_t cols = cols_;
  const __m128 one4 = _mm_set1_ps(1.0f), z4 = _mm_set1_ps(z), zz4 = _mm_set1_ps(zz);
  for (size_t n = firstRun; n < endRun; ++n) {
    const VisibleRun& run = visibleRuns_[n];
    const uint32_t r = run.row;
    const uint32_t down = r > 0 ? cols : 0, up = r + 1 < rows_ ? cols : 0;
    auto one = [&](uint32_t k) {
      const uint32_t c = run.col + k, i = run.first + k;
      const uint32_t l = c > 0 ? i - 1 : i, rr = c + 1 < cols ? i + 1 : i;
      const float x = vertices[l].heightOffset - vertices[rr].heightOffset;
      const float y = vertices[i - down].heightOffset - vertices[i + up].heightOffset;
      // z is positive, so the length is never 0.
      const float inv = 1.0f / std::sqrt(x * x + y * y + zz);
      vertices[i].normal = WaterNormal{x * inv, y * inv, z * inv};
    };
    // Away from the first and last columns four at a time: the same
    // operations, correctly rounded in every lane as they are one by one.
    uint32_t k = 0;
    const uint32_t count = run.count;
    const uint32_t inner = run.col + count + 1 > cols ? cols - 1 - run.col : count;
    for (; k < count && run.col + k < 1; ++k) one(k);
    for (; k + 4 <= inner; k += 4) {
      const WaterVertex* v = vertices + run.first + k;
      const WaterVertex* d = v - down;
      const WaterVertex* u = v + up;
      const __m128 left = _mm_setr_ps(v[-1].heightOffset, v[0].heightOffset, v[1].heightOffset, v[2].heightOffset);
      const __m128 right = _mm_setr_ps(v[1].heightOffset, v[2].heightOffset, v[3].heightOffset, v[4].heightOffset);
      const __m128 below = _mm_setr_ps(d[0].heightOffset, d[1].heightOffset, d[2].heightOffset, d[3].heightOffset);
      const __m128 above = _mm_setr_ps(u[0].heightOffset, u[1].heightOffset, u[2].heightOffset, u[3].heightOffset);
      const __m128 x = _mm_sub_ps(left, right), y = _mm_sub_ps(below, above);
      const __m128 inv =
          _mm_div_ps(one4, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), zz4)));
      // Each vertex's height (unchanged) and normal lie together at its
      // start: the four columns turned into four rows of (height, x, y, z)
      // and stored whole.
      __m128 h = _mm_shuffle_ps(left, right, _MM_SHUFFLE(2, 1, 2, 1));
      __m128 nx = _mm_mul_ps(x, inv), ny = _mm_mul_ps(y, inv), nz = _mm_mul_ps(z4, inv);
      _MM_TRANSPOSE4_PS(h, nx, ny, nz);
      float* out = &vertices[run.first + k].heightOffset;
      _mm_storeu_ps(out, h);
      _mm_storeu_ps(out + 8, nx);
      _mm_storeu_ps(out + 16, ny);
      _mm_storeu_ps(out + 24, nz);
    }
    for (; k < count; ++k) one(k);
  }
}

void WaterSurface::Splash(float x, float y, float radius, float strength) {
  if (!IsLoaded() || !(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(x) || !std::isfinite(y)) return;
  const float maxX = width_ - 0.01f, maxY = depth_ - 0.01f;
  auto clamp = [](float v, float hi) { return v < 0.0f ? 0.0f : (v > hi ? hi : v); };
  const float x0 = clamp(x - origin_.x - radius, maxX), y0 = clamp(y - origin_.y - radius, maxY);
  const float x1 = clamp(x - origin_.x + radius, maxX), y1 = clamp(y - origin_.y + radius, maxY);
  auto index = [this](float v, uint32_t last) {
    const uint32_t i = TruncateToIndex(v * invCellSize_);
    return i > last ? last : i;
  };
  const uint32_t c0 = index(x0, cols_ - 1), c1 = index(x1, cols_ - 1);
  const uint32_t r0 = index(y0, rows_ - 1), r1 = index(y1, rows_ - 1);
  for (uint32_t i = r0; i < r1; ++i)
    for (uint32_t k = c0; k < c1; ++k) {
      if (i < 2 || k < 2 || i + 3 > rows_ || k + 3 > cols_) continue;
      if (vertices_[size_t(i) * cols_ + k].flags & (WaterVertex::kDry | WaterVertex::kStill)) continue;
      const float px = origin_.x + x0 + static_cast<float>(k - c0) * cellSize_;
      const float py = origin_.y + y0 + static_cast<float>(i - r0) * cellSize_;
      const float dist = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
      if (dist <= radius) ripples_.SetHeight(k, i, -(strength * (radius - dist) / radius));
    }
}

namespace {

uint32_t RippleIndex(float v, float origin, float extent, float inv, uint32_t last) {
  float off = v - origin;
  const float hi = extent - 0.01f;
  off = off < 0.0f ? 0.0f : (off > hi ? hi : off);
  const uint32_t i = TruncateToIndex(off * inv);
  return i > last ? last : i;
}

}  // namespace

void WaterSurface::RippleVertexAt(float x, float y, uint32_t& col, uint32_t& row) const {
  col = RippleIndex(x, origin_.x, width_, invCellSize_, cols_ - 1);
  row = RippleIndex(y, origin_.y, depth_, invCellSize_, rows_ - 1);
}

float WaterSurface::GetRippleHeightAt(float x, float y) const {
  if (!IsLoaded()) return 0.0f;
  uint32_t c = 0, r = 0;
  RippleVertexAt(x, y, c, r);
  return ripples_.GetHeight(c, r);
}

float WaterSurface::GetRippleVelocityAt(float x, float y) const {
  if (!IsLoaded()) return 0.0f;
  uint32_t c = 0, r = 0;
  RippleVertexAt(x, y, c, r);
  return ripples_.GetVelocity(c, r);
}
