// The unit manager's per-frame visual pass and draw passes. They run once a
// frame between simulation ticks, for the local player's view only: nothing
// here writes a field the simulation reads.
#include <cstdio>
#include <type_traits>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Fatal.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_String.h"
#include "render/Z_ModelInstance.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitTickServices.h"
#include "units/UnitViewServices.h"

namespace {

UnitViewServices& ManagerDrawingV() { return UnitViewServices::Get(); }
UnitTickServices& ManagerDrawingT() { return UnitTickServices::Get(); }

int32_t ManagerDrawingLocalPlayer() {
  const UnitManagerServices& m = UnitManagerServices::Get();
  return m.localPlayer ? m.localPlayer() : 0;
}

// A fixed list of units for one frame's pass (each unit at most once per pass).
struct DrawList {
  Unit* units[UnitManager::kSlotCount];
  uint32_t count = 0;
  void Add(Unit* u) {
    if (count < UnitManager::kSlotCount) units[count++] = u;
  }
};

struct DrawState {
  uint32_t lastFrameTime = 0;
  float fadeStep = 0.0f;
  DrawList flash, deferred, extra, occluded;
};

DrawState& ManagerDrawingD() {
  static DrawState s;
  return s;
}

// The move-queue marker models by side (entry 0 stays empty).
struct MarkerModels {
  Z_ModelInstance models[3];
  uint8_t made[3] = {};
};

MarkerModels& Markers() {
  static MarkerModels m;
  return m;
}

Z_ColorFloat TeamColour(int32_t player) {
  return ManagerDrawingV().teamColour ? ManagerDrawingV().teamColour(player) : Z_ColorFloat(1.0f, 1.0f, 1.0f, 1.0f);
}

void Draw(Unit& u, UnitViewServices::Pass pass, const Z_ColorFloat& colour) {
  u.drawn = 1;
  if (ManagerDrawingV().drawModel) ManagerDrawingV().drawModel(u, pass, colour);
}

// The animation of building and summoning (90) plays in the deferred pass
// for the two types whose work effect is drawn over the model.
bool DrawsDeferred(const Unit& u) {
  if (u.drawAlpha < 1.0f) return true;
  if (ManagerDrawingV().deferredType && ManagerDrawingV().deferredType(u)) return true;
  if (u.orderController.state == UnitOrderController::kEggSac) return true;
  return (u.typeId == 20 || u.typeId == 55) && u.currentAnimation == 90;
}

// The normal pass for one unit: flashing and deferred units wait for their
// passes, every other unit is drawn at once in its team colour.
void DrawOrDefer(Unit& u) {
  if (u.drawAlpha <= 0.0f) return;
  DrawState& d = ManagerDrawingD();
  if (u.IsFlashing()) {
    d.flash.Add(&u);
    d.deferred.Add(&u);
    return;
  }
  if (DrawsDeferred(u)) {
    d.deferred.Add(&u);
    return;
  }
  Z_ColorFloat c = TeamColour(u.owner);
  c.a = u.drawAlpha;
  Draw(u, UnitViewServices::Pass::kNormal, c);
}

bool InLocalSight(const Unit& u) { return u.isInLineOfSight != 0; }

// The unit's fields the normal pass reads: one line holds them all (with
// the order controller's state), the handle sits in another.
void PrefetchDrawFields(const Unit& u) { u.PrefetchDrawState(); }

// The unit's fields the visual pass reads, spread over several lines.
void PrefetchVisualFields(const Unit& u) {
  u.PrefetchVisualState();
}

// The model the view draws for the unit.
const Z_ModelInstance* DrawnModel(const Unit& u) { return ManagerDrawingV().renderModel ? ManagerDrawingV().renderModel(u) : u.GetModel(); }

void PrefetchModel(const Unit& u) {
  if (const Z_ModelInstance* m = DrawnModel(u)) m->PrefetchForRender();
}

}  // namespace

float UnitManager::VisualFadeStep() { return ManagerDrawingD().fadeStep; }
uint32_t UnitManager::VisualFadeTime() { return ManagerDrawingD().lastFrameTime; }
void UnitManager::SetVisualFadeState(float step, uint32_t time) {
  ManagerDrawingD().fadeStep = step;
  ManagerDrawingD().lastFrameTime = time;
}

void UnitManager::ResetDrawLists() {
  DrawState& d = ManagerDrawingD();
  d.flash.count = d.deferred.count = d.extra.count = d.occluded.count = 0;
  d.lastFrameTime = 0;
  d.fadeStep = 0.0f;
}

void UnitManager::UpdateVisuals(uint32_t renderTime) {
  DrawState& d = ManagerDrawingD();
  d.fadeStep = float(int32_t(renderTime - d.lastFrameTime)) * 0.006666667f;
  if (d.fadeStep < 0.0f) d.fadeStep = 0.0f;
  d.lastFrameTime = renderTime;
  if (ManagerDrawingV().clearOccludedBuildings) ManagerDrawingV().clearOccludedBuildings();
  d.occluded.count = 0;
  // The walk asks ahead for what the visual update reads: the fields of the
  // unit after next, the model of the next one.
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    if (const auto* next = n->next) {
      if (next->next) PrefetchVisualFields(*next->next->value);
      PrefetchModel(*next->value);
    }
    Unit& u = *n->value;
    u.UpdateVisual(renderTime, d.fadeStep, false);
    if (u.occluded) d.occluded.Add(&u);
  }
}

void UnitManager::RollDrawnFlags() {
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    n->value->wasDrawn = n->value->drawn;
    n->value->drawn = 0;
  }
}

void UnitManager::DrawUnits() {
  // The drawn flags roll over in this walk: a separate one would fetch a
  // thousand units again that no longer sit in the cache. For the same
  // reason the walk asks ahead for what the draws read, one link of the
  // chain a draw follows per step: four units ahead the unit's own fields
  // (with its model pointer), three ahead the model's own lines, two ahead
  // its meshes and sub-models, one ahead the sub-models' meshes. Each ask
  // finds the link it starts from already fetched, so none of them waits.
  using Node = std::remove_pointer_t<decltype(LiveUnits().Head())>;
  constexpr uint32_t kAhead = 4;
  const Node* third = LiveUnits().Head();
  for (uint32_t k = 0; k < kAhead - 1 && third; ++k, third = third->next) PrefetchDrawFields(*third->value);
  const Node* fourth = third ? third->next : nullptr;
  // The models of the three units ahead, by step modulo kAhead.
  const Z_ModelInstance* models[kAhead] = {};
  uint32_t step = 0;
  for (auto* n = LiveUnits().Head(); n; n = n->next, ++step) {
    if (fourth) {
      PrefetchDrawFields(*fourth->value);
      fourth = fourth->next;
    }
    const Z_ModelInstance* m3 = third ? DrawnModel(*third->value) : nullptr;
    if (third) third = third->next;
    if (m3) m3->PrefetchForRender();
    models[step % kAhead] = m3;
    if (const Z_ModelInstance* m2 = models[(step + kAhead - 1) % kAhead]) m2->PrefetchRenderParts();
    if (const Z_ModelInstance* m1 = models[(step + kAhead - 2) % kAhead]) m1->PrefetchSubModelParts();
    Unit& u = *n->value;
    u.wasDrawn = u.drawn;
    u.drawn = 0;
    DrawOrDefer(u);
  }
}

void UnitManager::DrawFlashingUnits() {
  DrawList& l = ManagerDrawingD().flash;
  for (uint32_t i = 0; i < l.count; ++i) {
    Unit& u = *l.units[i];
    Z_ColorFloat c = u.flashColour;
    c.a = u.flashFactor < u.drawAlpha ? u.flashFactor : u.drawAlpha;
    Draw(u, UnitViewServices::Pass::kFlash, c);
  }
  l.count = 0;
}

void UnitManager::AddExtraDrawUnit(Unit* unit) {
  if (unit) ManagerDrawingD().extra.Add(unit);
}

void UnitManager::DrawDeferredUnits(uint32_t renderTime) {
  DrawState& d = ManagerDrawingD();
  for (uint32_t i = 0; i < d.extra.count; ++i) {
    Unit& u = *d.extra.units[i];
    u.UpdateVisual(renderTime, d.fadeStep, IsInLimbo(&u));
    DrawOrDefer(u);
  }
  d.extra.count = 0;
  for (uint32_t i = 0; i < d.deferred.count; ++i) {
    Unit& u = *d.deferred.units[i];
    Z_ColorFloat c = TeamColour(u.owner);
    c.a = u.drawAlpha;
    Draw(u, UnitViewServices::Pass::kDeferred, c);
  }
  d.deferred.count = 0;
}

uint8_t UnitManager::silhouettesEnabled = 1;

void UnitManager::DrawOccludedUnits() {
  if (!silhouettesEnabled) return;
  DrawList& l = ManagerDrawingD().occluded;
  for (uint32_t i = 0; i < l.count; ++i) {
    Unit& u = *l.units[i];
    Z_ColorFloat c = TeamColour(u.owner) * 0.3f;
    c.a = u.drawAlpha;
    if (ManagerDrawingV().drawModel) ManagerDrawingV().drawModel(u, UnitViewServices::Pass::kOccluded, c);
  }
  l.count = 0;
}

void UnitManager::DrawModelAttachments() {
  if (!ManagerDrawingV().drawAttachments) return;
  for (auto* n = LiveUnits().Head(); n; n = n->next)
    if (n->value->drawn && n->value->GetDynamicAttachments().Head()) ManagerDrawingV().drawAttachments(*n->value);
}

void UnitManager::DrawMoveQueueMarkers() {
  if (!ManagerDrawingV().firstSelected || !ManagerDrawingV().drawMarker) return;
  const int32_t shownType = ManagerDrawingV().moveQueueType ? ManagerDrawingV().moveQueueType() : -1;
  Unit* first = ManagerDrawingV().firstSelected();
  while (first && (first->IsDeadOrDying() || object_handle::IsInactive(first->handle)))
    first = ManagerDrawingV().nextSelected ? ManagerDrawingV().nextSelected(first) : nullptr;
  if (!first || first->typeId != shownType) return;
  if (first->queuedMovePositions.Count() < 2) return;
  const int32_t side = ManagerDrawingV().side ? ManagerDrawingV().side(first->owner) : 1;
  const Z_ColorFloat colour = TeamColour(first->owner);
  for (auto* n = first->queuedMovePositions.Head(); n; n = n->next) ManagerDrawingV().drawMarker(side, n->value, colour);
}

void UnitManager::DrawOverheadBars() {
  if (!ManagerDrawingV().drawOverheadBar || !ManagerDrawingV().overheadRect) return;
  const int32_t local = ManagerDrawingLocalPlayer();
  const bool showAll = ManagerDrawingV().showAllBars && ManagerDrawingV().showAllBars();
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    const int32_t state = u.orderController.state;
    if (!InLocalSight(u) || u.IsDeadOrDying() || !u.IsOrdinaryUnit()) continue;
    if (state == UnitOrderController::kLyingInWait || state == UnitOrderController::kEmerging) continue;
    if (u.highlightLevel < 1e-8f && !showAll) continue;
    if (u.IsHiddenFromPlayer(local)) continue;
    UnitScreenRect box;
    if (!ManagerDrawingV().overheadRect(u, box)) continue;
    const bool dot = ManagerDrawingT().hasDamageOverTime && ManagerDrawingT().hasDamageOverTime(u);
    float cargo = 0.0f;
    const bool worker = u.owner == local && u.IsWorker() && u.highlightLevel >= 1e-8f;
    if (worker && ManagerDrawingV().cargoCapacity) {
      const bool food = u.carriedHarvest > 0.0f;
      const float capacity = ManagerDrawingV().cargoCapacity(u, food);
      if (capacity > 0.0f) cargo = (food ? u.carriedHarvest : u.carriedSupplies) / capacity;
    }
    ManagerDrawingV().drawOverheadBar(box, u.GetHealthFraction(), cargo, dot, u.highlightLevel, worker);
  }
}

void UnitManager::DrawInterfaceIcons() {
  if (!ManagerDrawingV().drawIcon || !ManagerDrawingV().overheadRect) return;
  const int32_t local = ManagerDrawingLocalPlayer();
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (u.owner != local || !InLocalSight(u) || u.highlightLevel < 1e-8f || u.interfaceIcon < 0) continue;
    UnitScreenRect box;
    if (!ManagerDrawingV().overheadRect(u, box)) continue;
    ManagerDrawingV().drawIcon((box.left + box.right) * 0.5f, box.top, u.interfaceIcon);
  }
}

void UnitManager::DrawAllPasses(uint32_t renderTime) {
  DrawUnits();
  DrawFlashingUnits();
  DrawDeferredUnits(renderTime);
  DrawOccludedUnits();
  DrawModelAttachments();
  DrawMoveQueueMarkers();
  DrawOverheadBars();
  DrawInterfaceIcons();
}

void UnitManager::ReleaseMoveQueueModels() {
  MarkerModels& m = Markers();
  for (int i = 0; i < 3; ++i) {
    if (m.made[i]) m.models[i].Release();
    m.made[i] = 0;
  }
}

void UnitManager::InitMoveQueueModels(Z_RenderContext* context, uint32_t now) {
  ReleaseMoveQueueModels();
  if (!context) return;
  MarkerModels& m = Markers();
  const int32_t ids[3] = {-1, kMoveQueueModelGood, kMoveQueueModelEvil};
  const uint8_t skip[4] = {0, 0, 0, 0};
  for (int i = 1; i <= 2; ++i) {
    Z_ModelInstance& model = m.models[i];
    // A view model: its variants come from the local generator.
    model.SetUseGameRandom(false);
    if (!model.Init(ids[i], context, 0, nullptr, skip)) {
      char text[80];
      std::snprintf(text, sizeof text, "Model initialization failed, resource ID: %d", ids[i]);
      FatalError(Z_String(text));
    }
    m.made[i] = 1;
    Z_Vector extent{1.0f, 1.0f, 1.0f, 1.0f};
    if (const ModelResourceRecord* r = GetModelResourceRecord(ids[i]); r && r->present)
      extent = Z_Vector{r->vectorX, r->vectorY, r->vectorZ, 1.0f};
    model.SetScale(extent, true);
    // A set marked random picks one of its variants itself.
    model.PlayAnimationSet(0, now, false, false, false);
  }
}

Z_ModelInstance* UnitManager::MoveQueueModel(int32_t side) {
  MarkerModels& m = Markers();
  return side >= 1 && side <= 2 && m.made[side] ? &m.models[side] : nullptr;
}
