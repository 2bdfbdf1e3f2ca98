/*
 * Simulates ripples as heights on the surface's vertex grid, using three buffers whose roles as
 * previous, current and next rotate after each step. A step computes the next heights from the
 * other two, and random drops are then added to the current one. Step does all of this itself,
 * while BeginStep and FinishStep let the surface do the computing in its own walk. Reading,
 * writing and stepping heights do nothing unless the ripples are enabled, have buffers and are
 * allowed globally.
 */
#include "terrain/WaterRipples.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Truncate.h"
#include "platform/Clock.h"
#include "terrain/WaterSurface.h"
#include "terrain/WaterSurfaces.h"

namespace {

// Milliseconds cut to 32 bits; 0 when the clock reports no frequency. It only seeds the generator
// here.
uint32_t TickCount() {
  const int64_t f = platform::PerformanceFrequency();
  return f > 0 ? static_cast<uint32_t>(platform::PerformanceCounter() * 1000u / static_cast<uint64_t>(f)) : 0u;
}

}  // namespace

void WaterRipples::Reset() {
  for (std::vector<float>& b : buffers_) {
    b.clear();
    b.shrink_to_fit();
  }
  previous_ = 0;
  current_ = 1;
  next_ = 2;
  enabled_ = 1;
  dropsEnabled = 0;
  surface_ = nullptr;
  lastStep = lastDrop = 0;
  damping = 0.05f;
  stepInterval = 66;
  dropMin = 0.006f;
  dropMax = 0.05f;
  dropInterval = 500;
  skipFraction = 0.95f;
  random_.Seed(TickCount());
}

// Without a surface the buffers stay empty, which makes Active false and keeps the other methods
// from using the null pointer.
bool WaterRipples::Allocate() {
  const size_t n = surface_ ? size_t(surface_->Cols()) * surface_->Rows() : 0;
  for (std::vector<float>& b : buffers_) b.assign(n, 0.0f);
  return true;
}

bool WaterRipples::Init(WaterSurface* surface) {
  Reset();
  surface_ = surface;
  return Allocate();
}

void WaterRipples::SetEnabled(bool enabled) {
  const uint8_t e = enabled ? 1 : 0;
  if (e == enabled_) return;
  for (std::vector<float>& b : buffers_) b.clear();
  enabled_ = e;
  if (e) Allocate();
}

void WaterRipples::SetDamping(float d) { damping = d < 0.001f ? 0.001f : (d > 0.5f ? 0.5f : d); }

void WaterRipples::Clear() {
  if (!enabled_) return;
  for (std::vector<float>& b : buffers_) std::fill(b.begin(), b.end(), 0.0f);
}

bool WaterRipples::Active() const { return enabled_ && HasBuffers() && WaterSurfaces::RipplesAllowed(); }

float WaterRipples::GetHeight(uint32_t col, uint32_t row) const {
  if (!Active()) return 0.0f;
  return buffers_[current_][size_t(row) * surface_->Cols() + col];
}

// The change over one step, not per second, so it depends on stepInterval.
float WaterRipples::GetVelocity(uint32_t col, uint32_t row) const {
  if (!Active()) return 0.0f;
  const size_t i = size_t(row) * surface_->Cols() + col;
  return buffers_[current_][i] - buffers_[previous_][i];
}

void WaterRipples::SetHeight(uint32_t col, uint32_t row, float value) {
  if (Active()) buffers_[current_][size_t(row) * surface_->Cols() + col] = value;
}

void WaterRipples::Step(uint32_t now) {
  if (!Active()) return;
  // The unsigned difference holds when the clock wraps: from 0xFFFFFFF0 to 0x40 is 80 ms, so a
  // step of 66 is due.
  if (now - lastStep >= stepInterval) {
    lastStep = now;
    // Calm water is damped harder: damping 0.05 stays 0.05 at factor 0, becomes 0.275 at 0.5 and
    // 0.5 at 1.
    const float d = damping + (0.5f - damping) * surface_->CalmFactor();
    std::vector<float>& next = buffers_[next_];
    // Vertices the loop skips, being out of view, on the edge, dry or still, thus fall to height 0
    // in this step.
    std::fill(next.begin(), next.end(), 0.0f);
    const float* cur = buffers_[current_].data();
    const float* prev = buffers_[previous_].data();
    const uint32_t cols = surface_->Cols(), rows = surface_->Rows();
    const WaterVertex* vertices = surface_->Vertices();
    float* out = next.data();
    // The outer rows and columns stay still.
    for (const WaterSurface::VisibleRun& run : surface_->VisibleRuns()) {
      // The neighbours above and below must exist: with 10 rows, only rows 1 to 8 are stepped.
      if (run.row < 1 || uint32_t(run.row) + 2 > rows) continue;
      const uint32_t c0 = run.col < 1 ? 1u : run.col;
      const uint32_t end = run.col + uint32_t(run.count);
      // The end is exclusive and stops short of the last column: with 10 columns, an end of 10
      // becomes 9, so column 8 is the last one stepped.
      const uint32_t c1 = end + 1 > cols ? cols - 1 : end;
      const uint32_t rowStart = run.first - run.col;
      for (uint32_t c = c0; c < c1; ++c) {
        const uint32_t i = rowStart + c;
        if (vertices[i].flags & (WaterVertex::kDry | WaterVertex::kStill)) continue;
        // Half the sum of the four neighbours minus the older height. On a patch level at 0.1 this
        // gives 0.2 - 0.1 = 0.1, and damping of 0.05 leaves 0.095.
        const float t = (cur[i - 1] + cur[i + 1] + cur[i - cols] + cur[i + cols]) * 0.5f - prev[i];
        out[i] = t - t * d;
      }
    }
    // The oldest buffer becomes the next one to be overwritten: roles 0, 1, 2 turn into 1, 2, 0
    // without copying any heights.
    const int oldPrevious = previous_;
    previous_ = current_;
    current_ = next_;
    next_ = oldPrevious;
  }
  AddDrops(now);
}

bool WaterRipples::BeginStep(uint32_t now, StepBuffers& out) {
  if (!Active() || now - lastStep < stepInterval) return false;
  // When drops are due too, the caller falls back to Step, which does both.
  if (dropsEnabled && now - lastDrop >= dropInterval) return false;
  // The step counts as taken from here on, so a true result must be followed by FinishStep or the
  // new heights never become current.
  lastStep = now;
  out.d = damping + (0.5f - damping) * surface_->CalmFactor();
  std::vector<float>& next = buffers_[next_];
  std::fill(next.begin(), next.end(), 0.0f);
  out.next = next.data();
  out.cur = buffers_[current_].data();
  out.prev = buffers_[previous_].data();
  return true;
}

void WaterRipples::FinishStep() {
  const int oldPrevious = previous_;
  previous_ = current_;
  current_ = next_;
  next_ = oldPrevious;
}

void WaterRipples::AddDrops(uint32_t now) {
  if (!Active() || !dropsEnabled || now - lastDrop < dropInterval) return;
  lastDrop = now;
  if (!(dropMax > 0.0f)) return;
  // Runs from dropMin at level factor 0 to dropMax at 1; the defaults give 0.028 at 0.5.
  const float strength = surface_->GetLevelFactor() * (dropMax - dropMin) + dropMin;
  const uint32_t n = surface_->VerticesPerPatch();
  const float nf = static_cast<float>(n);
  const int32_t q = TruncateToInt(nf - skipFraction * nf);
  // The number of vertices passed over between drops. For 81 vertices and 0.95, 81 - 76.95 is cut
  // to 4, so every fifth eligible vertex gets a drop. A larger skipFraction shortens the gap.
  const uint32_t quota = q < 0 ? 0u : (static_cast<uint32_t>(q) > n ? n : static_cast<uint32_t>(q));
  uint32_t counter = 0;
  float* cur = buffers_[current_].data();
  const uint32_t cols = surface_->Cols(), rows = surface_->Rows();
  for (const WaterSurface::VisibleVertex& v : surface_->VisibleVertices()) {
    const uint32_t c = v.col, r = v.row, i = v.index;
    if (c < 1 || r < 1 || c + 2 > cols || r + 2 > rows) continue;
    if (surface_->Vertex(i).flags & (WaterVertex::kDry | WaterVertex::kStill)) continue;
    if (counter < quota) {
      ++counter;
    } else {
      counter = 0;
      cur[i] += random_.RangeFloat(-strength, strength);
    }
  }
}

// Init comes first, so a version 100 record keeps the default step and drop settings. The version
// 101 fields go through locals and are stored only once all were read.
bool WaterRipples::Read(Z_ByteReader& in, WaterSurface* surface) {
  if (!Init(surface)) return false;
  uint32_t version = 0;
  uint8_t on = 0;
  float d = 0.0f;
  if (!in.ReadU32(version) || (version != 100 && version != 101)) return false;
  if (!in.ReadU8(on) || !in.ReadF32(d)) return false;
  if (version == 101) {
    uint8_t drops = 0;
    uint32_t step = 0, interval = 0;
    float lo = 0, hi = 0, skip = 0;
    if (!in.ReadU32(step) || !in.ReadU8(drops) || !in.ReadF32(lo) || !in.ReadF32(hi) || !in.ReadU32(interval) ||
        !in.ReadF32(skip))
      return false;
    stepInterval = step;
    dropsEnabled = drops;
    dropMin = lo;
    dropMax = hi;
    dropInterval = interval;
    skipFraction = skip;
  }
  // Init has left the ripples enabled with buffers, so only a stored 0 changes anything here, by
  // emptying them.
  SetEnabled(on != 0);
  damping = d;  // as read, no clamp
  return true;
}
