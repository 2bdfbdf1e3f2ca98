// The game mouse's frame over 1,000 units and 200 buildings, against a plain
// loop that makes the same picks on the same ray (ground, the first living
// unit, the hovered unit, a building, an object): the mouse's own work on
// top of the picks should stay small (at most 1.5x the plain loop).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"

namespace {

struct Sphere {
  float x, y, z, r;
};
struct Box {
  float x0, y0, z0, x1, y1, z1;
};

std::vector<Sphere> g_units;
std::vector<Box> g_buildings;

bool HitsSphere(const GameMouse::Ray& ray, const Sphere& s) {
  const float ox = s.x - ray.origin.x, oy = s.y - ray.origin.y, oz = s.z - ray.origin.z;
  const float t = ox * ray.direction.x + oy * ray.direction.y + oz * ray.direction.z;
  if (t < 0.0f || t > ray.length) return false;
  const float dx = ox - ray.direction.x * t, dy = oy - ray.direction.y * t, dz = oz - ray.direction.z * t;
  return dx * dx + dy * dy + dz * dz <= s.r * s.r;
}

bool HitsBox(const GameMouse::Ray& ray, const Box& b) {
  float lo = 0.0f, hi = ray.length;
  const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const float mn[3] = {b.x0, b.y0, b.z0}, mx[3] = {b.x1, b.y1, b.z1};
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-9f) {
      if (o[i] < mn[i] || o[i] > mx[i]) return false;
      continue;
    }
    float t0 = (mn[i] - o[i]) / d[i], t1 = (mx[i] - o[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    lo = std::fmax(lo, t0);
    hi = std::fmin(hi, t1);
    if (lo > hi) return false;
  }
  return true;
}

ObjectHandle PickUnit(const GameMouse::Ray& ray, bool) {
  for (size_t i = 0; i < g_units.size(); ++i)
    if (HitsSphere(ray, g_units[i])) return ObjectHandle(i + 1);
  return object_handle::kNone;
}

void HoverUnits(const GameMouse::Ray& ray) {
  SelectionManager::ClearHoveredUnits();
  const ObjectHandle h = PickUnit(ray, true);
  if (h != object_handle::kNone) SelectionManager::AddHoveredUnit(h);
}

ObjectHandle PickBuilding(const GameMouse::Ray& ray) {
  for (size_t i = 0; i < g_buildings.size(); ++i)
    if (HitsBox(ray, g_buildings[i])) return ObjectHandle(5000 + i);
  return object_handle::kNone;
}

ObjectHandle PickObject(const GameMouse::Ray&) { return object_handle::kNone; }

bool Ground(const GameMouse::Ray& ray, Z_Vector& out) {
  if (ray.direction.z >= 0.0f) return false;
  const float t = -ray.origin.z / ray.direction.z;
  out = Z_Vector{ray.origin.x + ray.direction.x * t, ray.origin.y + ray.direction.y * t, 0.0f, 1.0f};
  return true;
}

// Units and buildings over a 64 x 64 field, seen from above at an angle; the
// pointer at a spot with nothing under it, so every pick walks every list.
void SetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int i = 0; i < 1000; ++i)
    g_units.push_back(Sphere{float(i % 40) * 1.5f + 2.0f, float(i / 40) * 1.5f + 20.0f, 1.0f, 0.6f});
  for (int i = 0; i < 200; ++i) {
    const float x = float(i % 20) * 3.0f, y = float(i / 20) * 3.0f + 70.0f;
    g_buildings.push_back(Box{x, y, 0.0f, x + 2.0f, y + 2.0f, 3.0f});
  }
  Z_Viewport viewport;
  viewport.Set(0, 0, 800, 600);
  Z_Rasterizer::SetViewport(viewport);
  Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
  Z_Rasterizer::SetViewMatrix({30.0f, -20.0f, 40.0f, 1.0f}, {30.0f, 10.0f, 0.0f, 1.0f}, {0, 0, 1, 1});
  GameMouse::Services& s = GameMouse::services;
  s.screenSize = [](int& w, int& h) { w = 800, h = 600; };
  s.overInterface = [](int32_t, int32_t) { return false; };
  s.groundPoint = &Ground;
  s.pickUnit = &PickUnit;
  s.hoverUnitsAtRay = &HoverUnits;
  s.pickBuilding = &PickBuilding;
  s.pickObject = &PickObject;
  GameMouse::ResetState();
  GameMouse::MouseMoved(700, 120);
}

void BM_GameMouseUpdate(benchmark::State& state) {
  SetUp();
  uint32_t now = 0;
  for (auto _ : state) {
    GameMouse::Update(now += 16);
    benchmark::DoNotOptimize(GameMouse::LiveUnitUnderCursor());
  }
}
BENCHMARK(BM_GameMouseUpdate);

void BM_PlainPicks(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    GameMouse::Ray ray;
    GameMouse::GetRayAt(700, 120, ray);
    Z_Vector ground;
    const bool hit = Ground(ray, ground);
    const ObjectHandle live = PickUnit(ray, true);
    HoverUnits(ray);
    const ObjectHandle building = PickBuilding(ray);
    const ObjectHandle object = PickObject(ray);
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(live);
    benchmark::DoNotOptimize(building);
    benchmark::DoNotOptimize(object);
  }
}
BENCHMARK(BM_PlainPicks);

}  // namespace
