#include "game/GameUnitView.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/BuildingManager.h"
#include "control/GameCamera.h"
#include "control/Z_Input.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Matrix.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameUnitModels.h"
#include "game/GroundDecalPool.h"
#include "game/ObjectManager.h"
#include "game/Trace.h"
#include "game/VisualObjectManager.h"
#include "game/World.h"
#include "hud/InGameInterface.h"
#include "net/GameCommands.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitViewServices.h"

namespace {

// The view copy of a unit's model, by unit slot; a new unit in the slot
// (another handle) gets a fresh model.
struct ViewModel {
  Z_ModelInstance model;
  ObjectHandle handle = object_handle::kNone;
  int32_t type = -1;  // the unit type the model was built for
  int32_t animation = -1;
  uint32_t colour = 0;
  uint8_t loads = 0xFF;  // the load look as last applied
  bool created = false;
  // A flying creature's bank into its turns and the frame it was last set.
  float roll = 0.0f;
  uint32_t bankedAt = 0;
  // The unit's ground decal (its scene handle checks that it is still ours)
  // and the frame it was last refreshed in.
  Z_DecalPool::Handle decal = nullptr;
  ObjectHandle decalId = object_handle::kNone;
  uint32_t decalFrame = 0;
};

std::unique_ptr<ViewModel[]> g_models;
// The load look each unit's orders asked for, by unit slot: bit 0 shows the
// sub-models flagged 0x1000 (the load), bit 1 those flagged 0x2000 (shown
// while nothing is carried). A slot holding another unit has the default.
constexpr uint32_t kLoadFlag = 0x1000u, kSpareFlag = 0x2000u;
constexpr uint8_t kLoadBit = 1, kSpareBit = 2, kDefaultLoads = kSpareBit;
struct LoadLook {
  ObjectHandle handle = object_handle::kNone;
  uint8_t bits = kDefaultLoads;
};
std::unique_ptr<LoadLook[]> g_loads;

uint8_t LoadsOf(const Unit& u) {
  const uint32_t slot = object_handle::SlotOf(u.handle);
  if (!g_loads || slot >= uint32_t(UnitManager::kSlotCount) || g_loads[slot].handle != u.handle) return kDefaultLoads;
  return g_loads[slot].bits;
}
uint32_t g_drawn = 0;
uint32_t g_markersDrawn = 0;
// The trace names the first frame of a battle that drew unit models.
bool g_tracedDrawn = false;

ViewModel* ModelOf(const Unit& u) {
  if (!g_models) return nullptr;
  const uint32_t slot = object_handle::SlotOf(u.handle);
  return slot < uint32_t(UnitManager::kSlotCount) ? &g_models[slot] : nullptr;
}

// The frames of the units' visual pass, for the decals not refreshed in one.
uint32_t g_frame = 0;
bool g_occlusionTest = true;

GroundDecal* DecalOf(const ViewModel& vm) {
  if (!vm.decal) return nullptr;
  GroundDecalPool& pool = GroundDecalPool::Global();
  if (!pool.IsInitialised()) return nullptr;
  GroundDecal* d = pool.GetGroundDecal(vm.decal);
  return d && d->scene.GetHandle() == vm.decalId ? d : nullptr;
}

void ReleaseDecal(ViewModel& vm) {
  if (DecalOf(vm)) GroundDecalPool::Global().Release(vm.decal);
  vm.decal = nullptr;
  vm.decalId = object_handle::kNone;
}

// The unit type's decal settings: at once, in the unit's size and the
// type's end scales.
void ApplyDecalType(GroundDecal& d, const Unit& u) {
  d.SetFadeInDelay(0, 0);
  d.SetFadeInTime(0, 0);
  d.SetGrowDelay(0, 0);
  d.SetGrowTime(0, 0);
  d.SetEndScaleX(u.unitType->groundDecalScaleX, 0.0f);
  d.SetEndScaleY(u.unitType->groundDecalScaleY, 0.0f);
  const float size = 2.0f * (u.footprintRadius > 0.5f ? u.footprintRadius : 0.5f);
  d.SetBaseSize(Z_Vector{size, size, 1.0f, 1.0f});
}

// The unit type's ground decal, hidden until the unit's first drawn frame.
void CreateDecal(ViewModel& vm, const Unit& u, uint32_t now) {
  ReleaseDecal(vm);
  if (!u.unitType || u.unitType->groundDecalType < 0) return;
  GroundDecalPool& pool = GroundDecalPool::Global();
  const Z_DecalPool::Handle h = pool.CreateByType(now, u.unitType->groundDecalType);
  GroundDecal* d = pool.GetGroundDecal(h);
  if (!d) return;
  vm.decal = h;
  vm.decalId = d->scene.GetHandle();
  ApplyDecalType(*d, u);
  d->SetPosition(u.renderPosition);
  d->enabled = 0;
}

uint32_t GroundDecalHandle(const Unit& u) {
  const ViewModel* vm = ModelOf(u);
  return vm && vm->handle == u.handle && DecalOf(*vm) ? vm->decalId : object_handle::kNone;
}

// A loaded unit's decal is the one the restored pool holds under the stored
// handle: its view model is set up to keep it rather than lay another.
void TakeGroundDecal(Unit& u, uint32_t handle) {
  if (!u.unitType || u.unitType->groundDecalType < 0) return;
  GroundDecalPool& pool = GroundDecalPool::Global();
  const Z_DecalPool::Handle node = pool.FindByObjectHandle(handle);
  GroundDecal* d = pool.GetGroundDecal(node);
  if (!d) return;
  if (!g_models) g_models = std::make_unique<ViewModel[]>(UnitManager::kSlotCount);
  ViewModel* vm = ModelOf(u);
  if (!vm) return;
  if (vm->created) vm->model.Release();
  vm->created = false;
  if (vm->decalId != handle) ReleaseDecal(*vm);
  vm->handle = u.handle;
  vm->type = u.typeId;
  vm->decal = node;
  vm->decalId = handle;
  ApplyDecalType(*d, u);
}

void RefreshGroundDecal(Unit& u, bool shown, float alpha) {
  ViewModel* vm = ModelOf(u);
  if (!vm || vm->handle != u.handle) return;
  GroundDecal* d = DecalOf(*vm);
  if (!d) return;
  vm->decalFrame = g_frame;
  d->enabled = shown && alpha > 0.0f ? 1 : 0;
  if (!d->enabled) return;
  const GroundDecalTypeRecord* t = GetGroundDecalTypeRecord(d->type);
  d->SetAlpha((t ? t->alpha : 1.0f) * alpha, 0.0f);
  d->SetRotation(u.GetDecalRotation());
  const Z_Vector& p = u.renderPosition;
  if (p.x != d->position.x || p.y != d->position.y || p.z != d->position.z) d->SetPosition(p);
}

// Decals whose unit was not in this frame's pass (in limbo, gone) hide; a
// gone unit's decal goes back to the pool.
void SweepDecals() {
  if (!g_models) return;
  for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) {
    ViewModel& vm = g_models[i];
    if (!vm.decal || vm.decalFrame == g_frame) continue;
    if (!GetUnitByHandle(vm.handle)) {
      ReleaseDecal(vm);
      continue;
    }
    if (GroundDecal* d = DecalOf(vm)) d->enabled = 0;
  }
}

Z_Vector CameraEye() {
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);
  return eye;
}

// A building or map object between the camera and the unit. A building's
// pick volumes meet the ray from the eye and the ray from the unit back to
// the eye: one beyond the unit meets only the first, unless the unit stands
// inside its walls.
bool HiddenBehindBuilding(const Unit& u) {
  const Z_Vector eye = CameraEye();
  const Z_Vector& at = u.renderPosition;
  const Z_Vector d{at.x - eye.x, at.y - eye.y, at.z - eye.z, 0.0f};
  const Z_Vector back{-d.x, -d.y, -d.z, 0.0f};
  if (BuildingManager::FirstHitByRay(eye, d, false) && BuildingManager::FirstHitByRay(at, back, false)) return true;
  return VisualObjectManager::Instance().SegmentBlocked(eye, at);
}

void SeeThroughTowards(const Unit& u) {
  VisualObjectManager::Instance().SeeThroughAlong(CameraEye(), u.lastMovedPosition);
}

void FlushModels() {
  if (Z_RenderContext* context = ObjectManager::GetRenderContext()) context->Flush();
}

void RefreshModel(Unit& u, uint32_t renderTime) {
  Z_RenderContext* context = ObjectManager::GetRenderContext();
  if (!context || !u.unitType) return;
  if (!g_models) g_models = std::make_unique<ViewModel[]>(UnitManager::kSlotCount);
  ViewModel* vm = ModelOf(u);
  if (!vm) return;
  // A unit re-typed in its slot keeps its handle: its new type's model is
  // built too.
  if (!vm->created || vm->handle != u.handle || vm->type != u.typeId) {
    // A loaded unit that took its stored decal back keeps it.
    const bool keepDecal = vm->handle == u.handle && vm->type == u.typeId && DecalOf(*vm);
    if (vm->created) vm->model.Release();
    vm->created = false;
    vm->handle = u.handle;
    vm->type = u.typeId;
    if (!keepDecal) CreateDecal(*vm, u, renderTime);
    // The view's copy takes its variants from the local generator and fires
    // no events: the simulation's copy acts on the battle.
    if (!GameUnitModels::InitModel(vm->model, u, *context, false)) return;
    vm->created = true;
    vm->animation = -1;
    vm->colour = 0;
    vm->loads = 0xFF;
    vm->roll = 0.0f;
    vm->bankedAt = renderTime;
  }
  // The unit's own animation when its model holds it; else the rest pose.
  const int32_t set = u.currentAnimation >= 0 && vm->model.HasAnimationSet(u.currentAnimation) ? u.currentAnimation : -1;
  if (set != vm->animation) {
    vm->animation = set;
    if (set >= 0)
      vm->model.PlayAnimationSet(set, renderTime, false, false, false);
    else
      vm->model.StopAnimation(false);
  }
  // The carried load as the worker's orders show it.
  if (const uint8_t loads = LoadsOf(u); loads != vm->loads) {
    vm->loads = loads;
    vm->model.SetSubModelsVisibleByFlags(true, kLoadFlag, 0, (loads & kLoadBit) != 0, false);
    vm->model.SetSubModelsVisibleByFlags(true, kSpareFlag, 0, (loads & kSpareBit) != 0, false);
  }
  Z_Vector extent{1.0f, 1.0f, 1.0f, 1.0f};
  if (const ModelResourceRecord* r = GetModelResourceRecord(u.unitType->field3); r && r->present)
    extent = Z_Vector{r->vectorX, r->vectorY, r->vectorZ, 1.0f};
  vm->model.SetScale(Z_Vector::MultiplyComponents(u.scale, extent), false);
  Z_Quaternion q = u.renderOrientation;
  Z_Vector axis;
  float angle = 0.0f;
  u.GetTiltRotation(renderTime, axis, angle);
  if (angle != 0.0f) Z_Quaternion::RotateAboutWorldAxis(q, axis, angle);
  if (u.HasSlowTurnGear()) {
    u.BankCreatureModel(u.renderPosition, q, vm->roll, renderTime - vm->bankedAt, true);
    vm->bankedAt = renderTime;
  }
  vm->model.Update(renderTime, Z_Matrix(u.renderPosition, q));
}

void DrawModel(Unit& u, UnitViewServices::Pass pass, const Z_ColorFloat& colour) {
  ViewModel* vm = ModelOf(u);
  if (!vm || !vm->created || vm->handle != u.handle) return;
  // The fade walks the sub-models and cloth: only when it changes.
  if (vm->model.GetFade() != colour.a) vm->model.SetFade(colour.a);
  // The model shows its owner's (or the pass's) colour through its tint.
  const Z_ColorFloat rgb(colour.r, colour.g, colour.b, 1.0f);
  if (rgb.ToColor() != vm->colour) {
    vm->colour = rgb.ToColor();
    vm->model.SetTintColor(Z_Color(vm->colour), true);
  }
  if (pass == UnitViewServices::Pass::kNormal) {
    vm->model.Render(0);
  } else {
    // Faded, flashing and occluded units blend; the occluded ones show
    // through whatever hides them.
    const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
    const bool depth = pass == UnitViewServices::Pass::kOccluded ? Z_Rasterizer::EnableZBuffer(false) : true;
    vm->model.Render(0);
    FlushModels();
    if (pass == UnitViewServices::Pass::kOccluded) Z_Rasterizer::EnableZBuffer(depth);
    Z_Rasterizer::EnableAlphaBlend(blend);
  }
  ++g_drawn;
}

// A move-queue marker: the side's marker model at the queued point in the
// owner's colour (recoloured only when the colour changes).
uint32_t g_markerColour[3] = {};

void DrawMarker(int32_t side, const Z_Vector& at, const Z_ColorFloat& colour) {
  Z_ModelInstance* m = UnitManager::MoveQueueModel(side);
  if (!m) return;
  const Z_ColorFloat rgb(colour.r, colour.g, colour.b, 1.0f);
  if (rgb.ToColor() != g_markerColour[side]) {
    g_markerColour[side] = rgb.ToColor();
    m->SetTintColor(Z_Color(g_markerColour[side]), true);
  }
  m->Update(GameClock::Instance().renderTime.current, Z_Matrix(Z_Vector{at.x, at.y, at.z, 1.0f}, Z_Quaternion()));
  m->Render(0);
  ++g_markersDrawn;
}

const Z_ModelInstance* RenderModel(const Unit& u) {
  const ViewModel* vm = ModelOf(u);
  return vm && vm->created && vm->handle == u.handle ? &vm->model : nullptr;
}

Z_ColorFloat TeamColour(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  Z_ColorFloat c(p ? p->colour : 0xFFFFFFFFu);
  c.a = 1.0f;
  return c;
}

// A box about the unit's feet, as tall as its scaled extent: what a click or
// a drag box must meet.
void UnitBox(const Unit& u, Z_Vector& lo, Z_Vector& hi) {
  Z_Vector e = u.GetScaledExtent();
  const float half = e.x > e.y ? e.x : e.y;
  const float r = half > 0.5f ? half : 0.5f;
  const float h = e.z > 1.0f ? e.z : 1.0f;
  lo = Z_Vector{u.renderPosition.x - r, u.renderPosition.y - r, u.renderPosition.z, 1.0f};
  hi = Z_Vector{u.renderPosition.x + r, u.renderPosition.y + r, u.renderPosition.z + h, 1.0f};
}

bool HitByRay(const Unit& u, const UnitPickRay& ray) {
  Z_Vector lo, hi;
  UnitBox(u, lo, hi);
  float t0 = 0.0f, t1 = ray.length;
  const float o[3] = {ray.ox, ray.oy, ray.oz}, d[3] = {ray.dx, ray.dy, ray.dz};
  const float a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) {
      if (o[i] < a[i] || o[i] > b[i]) return false;
      continue;
    }
    float n = (a[i] - o[i]) / d[i], f = (b[i] - o[i]) / d[i];
    if (n > f) std::swap(n, f);
    if (n > t0) t0 = n;
    if (f < t1) t1 = f;
    if (t0 > t1) return false;
  }
  return true;
}

bool OverheadRect(const Unit& u, UnitScreenRect& out) {
  Z_Vector lo, hi;
  UnitBox(u, lo, hi);
  int x0, y0, x1, y1;
  Z_Rasterizer::WorldToScreen(Z_Vector{lo.x, lo.y, hi.z, 1.0f}, x0, y0);
  Z_Rasterizer::WorldToScreen(Z_Vector{hi.x, hi.y, hi.z, 1.0f}, x1, y1);
  out.left = float(x0 < x1 ? x0 : x1);
  out.right = float(x0 < x1 ? x1 : x0);
  const int top = y0 < y1 ? y0 : y1;
  out.top = float(top - 6);
  out.bottom = float(top - 2);
  return true;
}

bool InScreenRect(const Unit& u, const UnitScreenRect& r) {
  Z_Vector lo, hi;
  UnitBox(u, lo, hi);
  int xs[2], ys[2];
  Z_Rasterizer::WorldToScreen(Z_Vector{u.renderPosition.x, u.renderPosition.y, lo.z, 1.0f}, xs[0], ys[0]);
  Z_Rasterizer::WorldToScreen(Z_Vector{u.renderPosition.x, u.renderPosition.y, hi.z, 1.0f}, xs[1], ys[1]);
  const float left = float(xs[0] < xs[1] ? xs[0] : xs[1]), right = float(xs[0] < xs[1] ? xs[1] : xs[0]);
  const float top = float(ys[0] < ys[1] ? ys[0] : ys[1]), bottom = float(ys[0] < ys[1] ? ys[1] : ys[0]);
  return right >= r.left && left <= r.right && bottom >= r.top && top <= r.bottom;
}

Unit* SelectedAt(uint32_t i) {
  for (; i < SelectionManager::SelectionCount(); ++i)
    if (Unit* u = GetUnitByHandle(SelectionManager::SelectedUnit(i))) return u;
  return nullptr;
}

Unit* NextSelected(Unit* after) {
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i)
    if (SelectionManager::SelectedUnit(i) == after->handle) return SelectedAt(i + 1);
  return nullptr;
}

uint32_t Modifiers() { return Z_Input::GetModifierFlags(); }

}  // namespace

void GameUnitView::Install() {
  // A selected unit changing type leaves its owner's selection and the local
  // one without a command; the local player's own unit is then selected
  // again through the select command, which every machine runs.
  UnitManagerServices& m = UnitManagerServices::Get();
  m.isSelected = [](const Unit& u) { return SelectionManager::IsInPlayerSelection(u.GetOwner(), u.GetHandle()); };
  m.deselect = [](Unit& u) {
    SelectionManager::RemoveFromAllPlayerSelections(u.GetHandle());
    if (SelectionManager::IsSelected(u.GetHandle())) SelectionManager::DeselectUnit(u.GetHandle(), true);
  };
  m.reselect = [](Unit& u) {
    if (u.GetOwner() == PlayerManager::GetLocalPlayerIndex()) SelectionManager::SelectUnit(u.GetHandle(), true);
  };
  UnitViewServices& v = UnitViewServices::Get();
  v.fogVisibilityAt = [](float x, float y) {
    return FogOfWar::Instance().IsSetUp() ? FogOfWar::Instance().GetVisibilityAt(x, y) : 1.0f;
  };
  v.isSelected = [](const Unit& u) { return SelectionManager::IsSelected(u.handle); };
  v.select = [](Unit& u, bool command) { SelectionManager::SelectUnit(u.handle, command); };
  v.deselect = [](Unit& u, bool command) { SelectionManager::DeselectUnit(u.handle, !command); };
  v.deselectAllUnits = &SelectionManager::DeselectAllUnits;
  // The building and object deselections go out only when one is selected.
  v.deselectBuilding = [] { SelectionManager::DeselectBuilding(false); };
  v.deselectObject = [] { SelectionManager::DeselectObject(false); };
  v.sortLists = &SelectionManager::SortLists;
  v.queueSelect = [](Unit& u) { GameCommands::AddSelectUnitCommand(u.handle); };
  v.locked = [] { return SelectionManager::locked != 0; };
  v.firstSelected = [] { return SelectedAt(0); };
  v.nextSelected = &NextSelected;
  v.selectionCount = &SelectionManager::SelectionCount;
  v.addHighlight = [](Unit& u) { return SelectionManager::AddHoveredUnit(u.handle); };
  v.removeHighlight = [](Unit& u) { SelectionManager::RemoveHoveredUnit(u.handle); };
  v.clearHighlights = &SelectionManager::ClearHoveredUnits;
  v.modifiers = &Modifiers;
  v.keyDown = [](int32_t code) {
    bool down = false;
    uint32_t m = 0;
    return code >= 0 && Z_Input::IsKeyDown(uint32_t(code), down, m) && down;
  };
  v.selectUnitsCommand = [](int32_t key, const Z_BitArray& mask) {
    GameCommands::AddSelectUnitsCommand(PlayerManager::GetLocalPlayerIndex(), uint32_t(key), mask);
  };
  v.tickCount = &GameClock::TickCount;
  v.hitByRay = &HitByRay;
  v.inScreenRect = &InScreenRect;
  v.refreshModel = &RefreshModel;
  v.drawModel = &DrawModel;
  v.drawMarker = &DrawMarker;
  v.refreshGroundDecal = &RefreshGroundDecal;
  v.groundDecalHandle = &GroundDecalHandle;
  v.takeGroundDecal = &TakeGroundDecal;
  v.waterDepthAt = [](float x, float y) { return World::Battle().GetWaterDepthAt(x, y); };
  v.splash = [](float x, float y, float size) { World::Battle().SplashWater(x, y, 2.0f * size, size, false); };
  v.hiddenBehindBuilding = &HiddenBehindBuilding;
  v.seeThroughTowards = &SeeThroughTowards;
  v.clearOccludedBuildings = [] { VisualObjectManager::Instance().ClearSeeThrough(); };
  v.occlusionTest = [] { return g_occlusionTest; };
  v.xRayType = [](const Unit& u) { return u.unitType && u.unitType->xRayFlag != 0; };
  v.deferredType = [](const Unit& u) {
    return u.unitType && (u.unitType->deferredDraw1 != 0 || u.unitType->deferredDraw2 != 0);
  };
  v.renderModel = &RenderModel;
  v.side = [](int32_t player) {
    const Player* p = PlayerManager::GetPlayer(player);
    return p ? p->side : 1;
  };
  v.teamColour = &TeamColour;
  v.moveQueueType = [] { return InGameInterface::moveQueueUnitType; };
  v.showAllBars = [] { return InGameInterface::showAllBars != 0; };
  v.overheadRect = &OverheadRect;
  v.drawOverheadBar = [](const UnitScreenRect& r, float health, float cargo, bool dot, float level, bool worker) {
    if (worker)
      InGameInterface::DrawWorkerOverheadBar(r.left, r.top, r.right, r.bottom, health, cargo, dot, level);
    else
      InGameInterface::DrawOverheadBar(r.left, r.top, r.right, r.bottom, health, dot, level);
  };
  v.drawIcon = &InGameInterface::DrawUnitIcon;

  SelectionManager::CommandSink sink;
  sink.selectUnit = &GameCommands::AddSelectUnitCommand;
  sink.deselectUnit = &GameCommands::AddDeselectUnitCommand;
  sink.deselectAllUnits = &GameCommands::AddDeselectAllUnitsCommand;
  sink.selectBuilding = &GameCommands::AddSelectBuildingCommand;
  sink.deselectBuilding = &GameCommands::AddDeselectBuildingCommand;
  sink.selectObject = &GameCommands::AddSelectObjectCommand;
  sink.deselectObject = &GameCommands::AddDeselectObjectCommand;
  sink.setControlGroup = [](int32_t key) { GameCommands::AddSetControlGroupCommand(uint16_t(key)); };
  sink.addToControlGroup = [](int32_t key) { GameCommands::AddAddToControlGroupCommand(uint16_t(key)); };
  sink.selectControlGroup = [](int32_t key) { GameCommands::AddSelectControlGroupCommand(uint16_t(key)); };
  SelectionManager::SetCommandSink(sink);
}

void GameUnitView::InitMoveQueueModels(uint32_t now) {
  g_markerColour[1] = g_markerColour[2] = 0;
  UnitManager::InitMoveQueueModels(ObjectManager::GetRenderContext(), now);
}

void GameUnitView::ReleaseModels() {
  g_tracedDrawn = false;
  UnitManager::ReleaseMoveQueueModels();
  g_loads.reset();
  if (!g_models) return;
  for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) {
    ViewModel& vm = g_models[i];
    if (vm.created) vm.model.Release();
    vm.created = false;
    ReleaseDecal(vm);
    vm.handle = object_handle::kNone;
    vm.type = -1;
  }
}

void GameUnitView::UpdateFrame(uint32_t renderTime) {
  ++g_frame;
  UnitManager::UpdateVisuals(renderTime);
  SweepDecals();
}

void GameUnitView::SetOcclusionTest(bool on) { g_occlusionTest = on; }

void GameUnitView::RefreshPortraitModel(Unit& unit, uint32_t renderTime) { RefreshModel(unit, renderTime); }

void GameUnitView::DrawPortraitModel(Unit& unit, float alpha) {
  if (alpha <= 0.0f) return;
  Z_ColorFloat colour = TeamColour(unit.GetOwner());
  colour.a = alpha < 1.0f ? alpha : 1.0f;
  DrawModel(unit, alpha < 1.0f ? UnitViewServices::Pass::kDeferred : UnitViewServices::Pass::kNormal, colour);
  FlushModels();
}

GroundDecal* GameUnitView::GroundDecalOf(const Unit& unit) {
  const ViewModel* vm = ModelOf(unit);
  return vm && vm->handle == unit.handle ? DecalOf(*vm) : nullptr;
}

void GameUnitView::DrawModels(uint32_t renderTime) {
  g_drawn = 0;
  UnitManager::DrawUnits();
  FlushModels();
  UnitManager::DrawFlashingUnits();
  UnitManager::DrawDeferredUnits(renderTime);
  UnitManager::DrawOccludedUnits();
  UnitManager::DrawModelAttachments();
  g_markersDrawn = 0;
  UnitManager::DrawMoveQueueMarkers();
  FlushModels();
  if (g_drawn && !g_tracedDrawn && trace::Enabled()) {
    g_tracedDrawn = true;
    char text[32];
    std::snprintf(text, sizeof text, "%u", g_drawn);
    trace::Line("unit models drawn", text);
  }
}

void GameUnitView::DrawOverlays() {
  InGameInterface::BeginFrameOverlays();
  UnitManager::DrawOverheadBars();
  UnitManager::DrawInterfaceIcons();
}

uint32_t GameUnitView::ModelsDrawn() { return g_drawn; }
uint32_t GameUnitView::MarkersDrawn() { return g_markersDrawn; }

void GameUnitView::ShowSubModels(Unit& unit, uint32_t flags, bool show) {
  const uint8_t bit = flags == kLoadFlag ? kLoadBit : flags == kSpareFlag ? kSpareBit : 0;
  const uint32_t slot = object_handle::SlotOf(unit.handle);
  if (!bit || slot >= uint32_t(UnitManager::kSlotCount)) return;
  if (!g_loads) g_loads = std::make_unique<LoadLook[]>(UnitManager::kSlotCount);
  LoadLook& look = g_loads[slot];
  if (look.handle != unit.handle) look = LoadLook{unit.handle, kDefaultLoads};
  look.bits = uint8_t(show ? look.bits | bit : look.bits & ~bit);
}

bool GameUnitView::SubModelShown(const Unit& unit, uint32_t flags) {
  const ViewModel* vm = ModelOf(unit);
  if (!vm || !vm->created || vm->handle != unit.handle) return false;
  const Z_ModelInstance& m = vm->model;
  for (uint32_t i = 0; i < m.GetSubModelCount(); ++i)
    if ((m.GetModelData()->subModels[i].head.mask1 & flags) == flags && m.IsSubModelVisible(i)) return true;
  return false;
}
