// 1,000 live projectiles (default hooks): one simulation tick and one
// presentation frame each, against a plain loop doing the same step on flat
// arrays (trapezoid move under gravity, the flight frame from the velocity,
// a wobble offset turned into that frame, for both copies).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/ProjectileEngine.h"
#include "effects/ProjectileTypeTable.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/QvxWriter.h"

namespace {

constexpr uint32_t kProjectiles = 1000;

kit::ProjectileDesc Lob() {
  kit::ProjectileDesc d;
  d.lifetime = 3600000;  // they fly for the whole run
  kit::ProjectileMotionDesc m;
  m.mode = 0;
  m.speed[0] = 20.0f;
  d.motion = {m};
  kit::ProjectileTransformDesc t;
  t.wobbleAmplitude[0] = 0.2f;
  t.wobbleRate[0] = 360;
  d.transform = {t};
  return d;
}

void BM_ProjectileEngine(benchmark::State& state) {
  char folder[] = "/tmp/vorns-projectile-bench-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  const std::string path = std::string(folder) + "/Projectiles.QVX";
  kit::QvxWriter w;
  w.Add(u"", u"lob.proj", kit::BuildProjectile(Lob()), false);
  std::string error;
  if (!w.WriteFile(path, error)) return state.SkipWithError(error.c_str());
  const Z_Archive::Handle archive = Z_Archive::Open(Z_String(path.c_str()), true);
  Z_Random sync;
  ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, Z_Archive::FromHandle(archive));
  ProjectileEngine::Init(nullptr, &sync);
  for (uint32_t i = 0; i < kProjectiles; ++i) {
    const float f = float(i);
    ProjectileEngine::Launch(0, 0, Z_Vector{f, 1000.0f, 0.0f, 1.0f}, Z_Vector{f, 0.0f, 100.0f, 1.0f});
  }
  uint32_t t = 0;
  for (auto _ : state) {
    t += 100;
    ProjectileEngine::Tick(t);
    ProjectileEngine::UpdatePresentation(t + 50);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kProjectiles);
  ProjectileEngine::Shutdown();
  Z_Archive::Close(archive);
  unlink(path.c_str());
  rmdir(folder);
}
BENCHMARK(BM_ProjectileEngine);

// One copy as plain data: the values the step reads and writes, with the
// drawn values of four transform keys the tick hands on as the engine does.
struct PlainCopy {
  float path[3], position[3], previous[3], velocity[3], target[3], offset[3];
  float frame[3][3], previousFrame[3][3];
  float orientation[4], previousOrientation[4];
  float ground, previousGround, distance;
  float keys[4][28];
  uint32_t age, state;
};

void PlainStep(PlainCopy& p, uint32_t age) {
  const float dt = float(age - p.age) * 0.001f;
  p.age = age;
  for (int i = 0; i < 3; ++i) p.previous[i] = p.position[i];
  for (int i = 0; i < 4; ++i) p.previousOrientation[i] = p.orientation[i];
  std::memcpy(p.previousFrame, p.frame, sizeof p.frame);
  p.previousGround = p.ground;
  // Trapezoid move under gravity, with the homing-radius distance check.
  const float oldZ = p.velocity[2];
  p.velocity[2] += dt * -5.6f;
  const float dx = p.target[0] - p.path[0], dy = p.target[1] - p.path[1], dz = p.target[2] - p.path[2];
  benchmark::DoNotOptimize(std::sqrt(dx * dx + dy * dy + dz * dz) <= 4.0f);
  p.path[0] += dt * p.velocity[0];
  p.path[1] += dt * p.velocity[1];
  p.path[2] += dt * (oldZ + p.velocity[2]) * 0.5f;
  const float* v = p.velocity;
  p.distance += dt * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The flight frame: side = v x up, forward = v, up' = side x v, each normalised.
  const float side[3] = {v[1], -v[0], 0.0f};
  const float up[3] = {side[1] * v[2] - side[2] * v[1], side[2] * v[0] - side[0] * v[2], side[0] * v[1] - side[1] * v[0]};
  const float* rows[3] = {side, v, up};
  for (int r = 0; r < 3; ++r) {
    const float l2 = rows[r][0] * rows[r][0] + rows[r][1] * rows[r][1] + rows[r][2] * rows[r][2];
    const float inv = l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f;
    for (int c = 0; c < 3; ++c) p.frame[r][c] = rows[r][c] * inv;
  }
  // Wobble in the frame, then the drawn position.
  const float s = float(age) * 0.001f;
  const float wx = FastCos(360.0f * s * 0.017453292f) * 0.2f, wz = FastSin(360.0f * s * 0.017453292f) * 0.2f;
  for (int c = 0; c < 3; ++c) {
    p.offset[c] = wx * p.frame[0][c] + wz * p.frame[2][c];
    p.position[c] = p.path[c] + p.offset[c];
  }
  p.ground = 0.0f;
  if (p.position[2] <= p.ground && p.previous[2] > p.previousGround) p.state = 3;
}

void BM_PlainLoop(benchmark::State& state) {
  std::vector<PlainCopy> sim(kProjectiles), shown(kProjectiles);
  for (uint32_t i = 0; i < kProjectiles; ++i) {
    PlainCopy& p = sim[i];
    std::memset(&p, 0, sizeof p);
    p.path[0] = p.position[0] = float(i);
    p.path[2] = p.position[2] = 100.0f;
    p.velocity[1] = p.velocity[2] = 10.0f;
    p.target[0] = float(i);
    p.target[1] = 1000.0f;
    p.orientation[0] = 1.0f;
  }
  uint32_t t = 0;
  for (auto _ : state) {
    t += 100;
    for (uint32_t i = 0; i < kProjectiles; ++i) {
      PlainStep(sim[i], t);
      shown[i] = sim[i];
    }
    for (uint32_t i = 0; i < kProjectiles; ++i) PlainStep(shown[i], t + 50);
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kProjectiles);
}
BENCHMARK(BM_PlainLoop);

}  // namespace
