// The mode decals: where a guard, spell or catapult click would land, shown
// on the ground under the pointer while the mode runs. Local presentation:
// they send nothing and change nothing in the battle.
#include <cstdint>

#include "control/GameMouse.h"
#include "control/SelectionManager.h"

GameMouse::DecalHooks GameMouse::decalHooks;

namespace {

struct ModeDecalState {
  bool held = false, shown = false;
  float size = 0.0f;
};
ModeDecalState g_decals[GameMouse::kModeDecalCount];

const GameMouse::DecalHooks& Decals() { return GameMouse::decalHooks; }

bool ValidKind(int32_t kind) { return kind >= 0 && kind < GameMouse::kModeDecalCount; }

bool TakeDecal(int32_t kind, int32_t type, float size) {
  GameMouse::ReleaseModeDecal(kind);
  if (type < 0 || !Decals().take || !Decals().take(kind, type)) return false;
  g_decals[kind].held = true;
  g_decals[kind].size = size;
  return true;
}

void PlaceDecal(int32_t kind, const Z_Vector& at, bool visible) {
  ModeDecalState& d = g_decals[kind];
  if (!d.held) return;
  d.shown = visible;
  if (Decals().place) Decals().place(kind, at, d.size, visible);
}

void HideDecal(int32_t kind) {
  ModeDecalState& d = g_decals[kind];
  if (!d.held || !d.shown) return;
  d.shown = false;
  if (Decals().place) Decals().place(kind, Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, d.size, false);
}

// The guard decal spans the guard radius around the point.
bool TakeGuardDecal() {
  const int32_t type = Decals().guardDecalType ? Decals().guardDecalType() : -1;
  const float radius = Decals().guardRadius ? Decals().guardRadius() : 0.0f;
  return TakeDecal(GameMouse::kGuardDecal, type, 2.0f * radius);
}

bool TakeCatapultDecal() {
  const bool catapultGame = Decals().catapultGame && Decals().catapultGame();
  return TakeDecal(GameMouse::kCatapultDecal, GameMouse::kCatapultDecalType,
                   catapultGame ? GameMouse::kCatapultGameDecalSize : GameMouse::kCatapultDecalSize);
}

void UpdateGuardDecal(bool over) {
  // Mode 2 with an empty lockstep selection has already ended this frame.
  if (GameMouse::Mode() != 2) return HideDecal(GameMouse::kGuardDecal);
  if (!g_decals[GameMouse::kGuardDecal].held && !TakeGuardDecal()) return;
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  const bool hit = GameMouse::CommandPoint(at);
  PlaceDecal(GameMouse::kGuardDecal, at, hit && !over);
}

void UpdateSpellDecal(bool over) {
  if (!g_decals[GameMouse::kSpellDecal].held) return;
  // Every way out of the spell mode takes its decal away.
  if (GameMouse::Mode() != 12) return GameMouse::ReleaseModeDecal(GameMouse::kSpellDecal);
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  const bool hit = GameMouse::CommandPoint(at);
  PlaceDecal(GameMouse::kSpellDecal, at, hit && !over);
}

void UpdateCatapultDecal(bool over) {
  if (GameMouse::Mode() != 7) return HideDecal(GameMouse::kCatapultDecal);
  GameMouse::BuildingFacts b;
  const bool live = GameMouse::FactsOf(SelectionManager::SelectedBuilding(), b) && !b.destroyed && b.hasCatapult;
  if (!live) {
    HideDecal(GameMouse::kCatapultDecal);
    return GameMouse::ResetMode();
  }
  if (!g_decals[GameMouse::kCatapultDecal].held && !TakeCatapultDecal()) return;
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  const bool hit = GameMouse::GetGroundPoint(at);
  const bool inSight = !GameMouse::world.pointInSight || GameMouse::world.pointInSight(at);
  // Too near its own building a shot would fall on it: no aim there.
  const float dx = at.x - b.position.x, dy = at.y - b.position.y;
  PlaceDecal(GameMouse::kCatapultDecal, at, hit && !over && inSight && dx * dx + dy * dy >= 2025.0f);
}

}  // namespace

void GameMouse::UpdateModeDecals(bool overInterface) {
  UpdateGuardDecal(overInterface);
  UpdateSpellDecal(overInterface);
  UpdateCatapultDecal(overInterface);
}

bool GameMouse::ModeDecalHeld(int32_t kind) { return ValidKind(kind) && g_decals[kind].held; }

bool GameMouse::ModeDecalShown(int32_t kind) { return ValidKind(kind) && g_decals[kind].held && g_decals[kind].shown; }

void GameMouse::ReleaseModeDecal(int32_t kind) {
  if (!ValidKind(kind)) return;
  if (g_decals[kind].held && Decals().release) Decals().release(kind);
  g_decals[kind] = ModeDecalState{};
}

void GameMouse::BeginSpellDecal(int32_t spell) {
  ReleaseModeDecal(kSpellDecal);
  int32_t type = -1;
  float radius = 0.0f;
  if (Decals().spellDecal && Decals().spellDecal(spell, type, radius)) TakeDecal(kSpellDecal, type, 2.0f * radius);
}
