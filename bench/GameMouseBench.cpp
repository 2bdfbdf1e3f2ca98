// The game mouse's frame over 1,000 units and 200 buildings, against a plain
// loop that makes the same picks on the same ray (ground, the first living
// unit, the hovered unit, a building, an object): the mouse's own work on
// top of the picks should stay small (at most 1.5x the plain loop).
// The same frame with 100 of the units selected and a click mode set (guard
// 2, attack 4) runs the command cursor's rule inside; its plain loop adds
// the picks that rule makes (guard: the command point and the reachability
// answer; attack: the unit, the building and the object under the ray).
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

bool Reachable(ObjectHandle unit, const Z_Vector& at) { return unit != object_handle::kNone && at.x >= 0.0f; }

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
  s.pickBuildingVisual = &PickBuilding;
  s.pickObject = &PickObject;
  s.reachableByUnit = &Reachable;
  s.localPlayer = [] { return int32_t(0); };
  // The selected units are player 0's soldiers.
  GameMouse::world.unit = [](ObjectHandle h, GameMouse::UnitFacts& out) {
    if (h == object_handle::kNone || h > g_units.size()) return false;
    out = GameMouse::UnitFacts{};
    out.owner = 0, out.type = 1, out.validType = true, out.inSight = true;
    return true;
  };
  GameMouse::ResetState();
  GameMouse::MouseMoved(700, 120);
}

// mode 0: nothing selected; else the first 100 units selected on screen and
// in player 0's lockstep list (guard mode needs those) and the mode set.
void Select(int32_t mode) {
  SelectionManager::Init();
  GameMouse::ResetMode();
  if (mode == 0) return;
  for (uint32_t i = 1; i <= SelectionManager::kMaxSelected; ++i) {
    SelectionManager::SelectUnit(ObjectHandle(i), false);
    SelectionManager::AddToPlayerSelection(0, ObjectHandle(i));
  }
  GameMouse::SetMode(mode);
}

// The frame with no selection, and with 100 units selected in a click mode.
void RunUpdate(benchmark::State& state, int32_t mode) {
  SetUp();
  Select(mode);
  uint32_t now = 0;
  for (auto _ : state) {
    GameMouse::Update(now += 16);
    benchmark::DoNotOptimize(GameMouse::LiveUnitUnderCursor());
  }
  // The mode must have lasted every frame, or the rule was not measured.
  if (GameMouse::Mode() != mode) state.SkipWithError("the click mode ended");
  state.counters["selected"] = double(SelectionManager::SelectionCount());
  Select(0);
}

// The picks a frame makes, and those the mode's cursor rule adds.
void RunPlainPicks(benchmark::State& state, int32_t mode) {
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
    if (mode == 2) {
      Z_Vector at;
      const bool reach = Ground(ray, at) && Reachable(ObjectHandle(1), at);
      benchmark::DoNotOptimize(reach);
    } else if (mode == 4) {
      benchmark::DoNotOptimize(PickUnit(ray, true));
      benchmark::DoNotOptimize(PickBuilding(ray));
      benchmark::DoNotOptimize(PickObject(ray));
    }
  }
}

void BM_GameMouseUpdate(benchmark::State& state) { RunUpdate(state, 0); }
BENCHMARK(BM_GameMouseUpdate);

void BM_PlainPicks(benchmark::State& state) { RunPlainPicks(state, 0); }
BENCHMARK(BM_PlainPicks);

void BM_GameMouseUpdateClickMode(benchmark::State& state) { RunUpdate(state, int32_t(state.range(0))); }
BENCHMARK(BM_GameMouseUpdateClickMode)->Arg(2)->Arg(4);

void BM_PlainPicksClickMode(benchmark::State& state) { RunPlainPicks(state, int32_t(state.range(0))); }
BENCHMARK(BM_PlainPicksClickMode)->Arg(2)->Arg(4);

}  // namespace
