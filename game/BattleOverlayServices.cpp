#include "game/BattleOverlayServices.h"

#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Vector.h"
#include "game/World.h"
#include "pathing/Passability.h"
#include "pathing/PathRequest.h"
#include "terrain/Z_Terrain.h"
#include "ui/GroundMarkerRenderer.h"
#include "ui/GroundMarkerUnitSource.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// The units as the markers see them. The units keep no selection intensity
// and their type records name no marker fields yet: a unit in the local
// player's selection shows at full intensity, every type gets markers of the
// plain kind in the small set, and the unit's scaled footprint stands in
// for the type's selection radius.
class BattleMarkerSource : public GroundMarkerUnitSource {
 public:
  static constexpr uint32_t kRun = 256;

  void ForEachLiveUnit(Visit visit, void* context) override {
    const int32_t local = PlayerManager::GetLocalPlayerIndex();
    Unit run[kRun];
    uint32_t n = 0;
    for (auto* node = UnitManager::LiveUnits().Head(); node; node = node->next) {
      const ::Unit& u = *node->value;
      if (n == kRun) {
        visit(run, n, context);
        n = 0;
      }
      GroundMarkerUnitSource::Unit& m = run[n++];
      m = GroundMarkerUnitSource::Unit{};
      m.selectionIntensity = SelectionManager::IsInPlayerSelection(local, u.GetHandle()) ? 1.0f : 0.0f;
      m.hasTypeRecord = u.unitType != nullptr;
      m.hidden = u.IsHidden();
      m.revealedToLocalPlayer = u.IsRevealedToPlayer(local);
      m.owner = u.GetOwner();
      m.x = u.renderPosition.x;
      m.y = u.renderPosition.y;
      m.onWalkableSurface = u.onWalkableSurface != 0;
      m.walkableSurface = u.walkableSurface;
      // The unit's scaled footprint (its radius field holds its sight).
      m.markerRadius = u.footprintRadius > 0.0f ? u.footprintRadius : u.scale.x * 0.5f;
    }
    if (n) visit(run, n, context);
  }
  // On a walkable surface the surface nearest above the terrain at the point
  // (the walkers' height), else the terrain's.
  void GroundHeights(const GroundPoint* points, uint32_t count, float* heights) override {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    const uint32_t walkers = PathRequest{}.movementMask;
    for (uint32_t i = 0; i < count; ++i) {
      const GroundPoint& p = points[i];
      heights[i] = p.onWalkableSurface ? Passability::GetWalkableHeightAt(Z_Vector{p.x, p.y, 0.0f, 1.0f}, walkers)
                   : terrain           ? terrain->GetHeight(p.x, p.y)
                                       : 0.0f;
    }
  }
  int32_t LocalPlayer() override { return PlayerManager::GetLocalPlayerIndex(); }
  bool AreAllied(int32_t a, int32_t b) override { return PlayerManager::AreAllied(a, b); }
  bool AreEnemies(int32_t a, int32_t b) override { return PlayerManager::AreEnemies(a, b); }
};

}  // namespace

void InstallBattleOverlayServices() {
  static BattleMarkerSource source;
  GroundMarkerRenderer::SetUnitSource(&source);
}
