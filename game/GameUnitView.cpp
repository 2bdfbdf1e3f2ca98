#include "game/GameUnitView.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/Input.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Matrix.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameUnitModels.h"
#include "game/ObjectManager.h"
#include "game/Trace.h"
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
  int32_t animation = -1;
  uint32_t colour = 0;
  uint8_t loads = 0xFF;  // the load look as last applied
  bool created = false;
  // A flying creature's bank into its turns and the frame it was last set.
  float roll = 0.0f;
  uint32_t bankedAt = 0;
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
// The trace names the first frame of a battle that drew unit models.
bool g_tracedDrawn = false;

ViewModel* ModelOf(const Unit& u) {
  if (!g_models) return nullptr;
  const uint32_t slot = object_handle::SlotOf(u.handle);
  return slot < uint32_t(UnitManager::kSlotCount) ? &g_models[slot] : nullptr;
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
  if (!vm->created || vm->handle != u.handle) {
    if (vm->created) vm->model.Release();
    vm->created = false;
    vm->handle = u.handle;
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
  vm->model.SetFade(colour.a);
  // The colour override rewrites every vertex: only when it changes.
  const Z_ColorFloat rgb(colour.r, colour.g, colour.b, 1.0f);
  if (rgb.ToColor() != vm->colour) {
    vm->colour = rgb.ToColor();
    vm->model.SetDiffuseColor(1, rgb, true);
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

uint32_t Modifiers() {
  uint32_t m = 0;
  Input::ReadKeyboardState(0, m);
  return m;
}

}  // namespace

void GameUnitView::Install() {
  // A selected unit changing type leaves its owner's selection and the local
  // one without a command; the local player's own unit is then selected
  // again through the select command, which every machine runs.
  UnitManagerServices& m = UnitManagerServices::Get();
  m.isSelected = [](const Unit& u) { return SelectionManager::IsInPlayerSelection(u.GetOwner(), u.GetHandle()); };
  m.deselect = [](Unit& u) {
    SelectionManager::RemoveFromPlayerSelection(u.GetOwner(), u.GetHandle());
    if (SelectionManager::IsSelected(u.GetHandle())) SelectionManager::DeselectUnit(u.GetHandle(), false);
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
  v.deselect = [](Unit& u, bool command) { SelectionManager::DeselectUnit(u.handle, command); };
  v.deselectAllUnits = &SelectionManager::DeselectAllUnits;
  // The building and object deselections go out only when the game holds one.
  v.deselectBuilding = [] {
    const int32_t local = PlayerManager::GetLocalPlayerIndex();
    SelectionManager::DeselectBuilding(SelectionManager::GetPlayerSelectedBuilding(local) != object_handle::kNone);
  };
  v.deselectObject = [] {
    const int32_t local = PlayerManager::GetLocalPlayerIndex();
    SelectionManager::DeselectObject(SelectionManager::GetPlayerSelectedObject(local) != object_handle::kNone);
  };
  v.sortLists = &SelectionManager::SortLists;
  v.locked = [] { return SelectionManager::locked != 0; };
  v.firstSelected = [] { return SelectedAt(0); };
  v.nextSelected = &NextSelected;
  v.selectionCount = &SelectionManager::SelectionCount;
  v.addHighlight = [](Unit& u) { return SelectionManager::AddHighlight(u.handle); };
  v.removeHighlight = [](Unit& u) { SelectionManager::RemoveHighlight(u.handle); };
  v.clearHighlights = &SelectionManager::ClearHighlights;
  v.modifiers = &Modifiers;
  v.keyDown = [](int32_t code) {
    uint32_t m = 0;
    return code >= 0 && Input::ReadKeyboardState(uint32_t(code), m);
  };
  v.selectUnitsCommand = [](int32_t key, const Z_BitArray& mask) {
    GameCommands::AddSelectUnitsCommand(PlayerManager::GetLocalPlayerIndex(), uint32_t(key), mask);
  };
  v.tickCount = &GameClock::TickCount;
  v.hitByRay = &HitByRay;
  v.inScreenRect = &InScreenRect;
  v.refreshModel = &RefreshModel;
  v.drawModel = &DrawModel;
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
  sink.deselectBuilding = &GameCommands::AddDeselectBuildingCommand;
  sink.deselectObject = &GameCommands::AddDeselectObjectCommand;
  SelectionManager::SetCommandSink(sink);
}

void GameUnitView::ReleaseModels() {
  g_tracedDrawn = false;
  g_loads.reset();
  if (!g_models) return;
  for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) {
    ViewModel& vm = g_models[i];
    if (vm.created) vm.model.Release();
    vm.created = false;
    vm.handle = object_handle::kNone;
  }
}

void GameUnitView::UpdateFrame(uint32_t renderTime) { UnitManager::UpdateVisuals(renderTime); }

void GameUnitView::DrawModels(uint32_t renderTime) {
  g_drawn = 0;
  UnitManager::RollDrawnFlags();
  UnitManager::DrawUnits();
  FlushModels();
  UnitManager::DrawFlashingUnits();
  UnitManager::DrawDeferredUnits(renderTime);
  UnitManager::DrawOccludedUnits();
  UnitManager::DrawModelAttachments();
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
  UnitManager::DrawMoveQueueMarkers();
  UnitManager::DrawOverheadBars();
  UnitManager::DrawInterfaceIcons();
}

uint32_t GameUnitView::ModelsDrawn() { return g_drawn; }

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
