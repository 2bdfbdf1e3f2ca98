#include "game/MouseModeDecals.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameMouse.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "game/GameSetup.h"
#include "game/GroundDecal.h"
#include "game/SingleGroundDecal.h"
#include "terrain/Z_Terrain.h"

namespace {

constexpr uint32_t kVertexCapacity = 16384;
SingleGroundDecal g_decals[GameMouse::kModeDecalCount];
int32_t g_types[GameMouse::kModeDecalCount] = {};  // to take again in a grown pool
bool g_shown[GameMouse::kModeDecalCount] = {};
uint32_t g_time = 0;

bool KnownKind(int32_t kind) { return kind >= 0 && kind < GameMouse::kModeDecalCount; }

// A ground-decal type the database holds, else -1.
int32_t PresentDecalType(int32_t type) {
  const GroundDecalTypeRecord* r = type >= 0 ? GetGroundDecalTypeRecord(type) : nullptr;
  return r && r->present ? type : -1;
}

bool TakeModeDecal(int32_t kind, int32_t type) {
  if (!KnownKind(kind) || PresentDecalType(type) < 0) return false;
  g_shown[kind] = false;
  g_types[kind] = type;
  return g_decals[kind].Take(type, g_time);
}

void ReleaseModeDecal(int32_t kind) {
  if (!KnownKind(kind)) return;
  g_decals[kind].Release();
  g_shown[kind] = false;
}

void SizeModeDecal(GroundDecal& d, const Z_Vector& at, float size) {
  d.SetFixedScale(size, size);
  // The decal lies on the ground below a point on a walkable surface too.
  d.SetPositionOnGround(at);
}

void PlaceModeDecal(int32_t kind, const Z_Vector& at, float size, bool visible) {
  if (!KnownKind(kind)) return;
  GroundDecal* d = g_decals[kind].Held();
  g_shown[kind] = visible && d;
  if (!d || !visible) return;
  SizeModeDecal(*d, at, size);
  // A ring wider than the pool was made for: a grown pool, the ring taken again.
  if (g_decals[kind].Grow()) {
    g_shown[kind] = g_decals[kind].Take(g_types[kind], g_time);
    if (g_shown[kind]) SizeModeDecal(*g_decals[kind].Held(), at, size);
  }
}

int32_t GuardDecalType() {
  const Player* local = PlayerManager::GetLocalPlayer();
  const PlayerSideRecord* side = local ? GetPlayerSideRecord(local->side) : nullptr;
  return side && side->present ? PresentDecalType(side->guardDecalType) : -1;
}

float GuardRadius() {
  const GameParametersRecord* r = GetGameParametersRecord(0);
  return r && r->present ? r->guardDistance : 0.0f;
}

bool SpellDecal(int32_t spell, int32_t& type, float& radius) {
  const GlobalSpellTypeRecord* r = spell >= 0 ? GetGlobalSpellTypeRecord(spell) : nullptr;
  if (!r || !r->present) return false;
  type = PresentDecalType(r->decalType);
  radius = r->scatterRadius;
  return type >= 0;
}

bool CatapultGame() { return GameSetup::Instance().gameType == 4; }

}  // namespace

bool MouseModeDecals::Init() {
  Shutdown();
  bool made = true;
  // Room for rings up to about 63 units across (a wide spell's or guard radius).
  for (SingleGroundDecal& d : g_decals) made = d.Init(kVertexCapacity) && made;
  GameMouse::DecalHooks h;
  h.take = &TakeModeDecal;
  h.release = &ReleaseModeDecal;
  h.place = &PlaceModeDecal;
  h.guardDecalType = &GuardDecalType;
  h.guardRadius = &GuardRadius;
  h.spellDecal = &SpellDecal;
  h.catapultGame = &CatapultGame;
  GameMouse::decalHooks = h;
  return made;
}

void MouseModeDecals::Shutdown() {
  GameMouse::decalHooks = GameMouse::DecalHooks{};
  for (int32_t kind = 0; kind < GameMouse::kModeDecalCount; ++kind) {
    g_decals[kind].Shutdown();
    g_shown[kind] = false;
  }
}

void MouseModeDecals::Draw(uint32_t time) {
  g_time = time;
  for (int32_t kind = 0; kind < GameMouse::kModeDecalCount; ++kind) {
    if (!g_shown[kind] || !g_decals[kind].Held()) continue;
    g_decals[kind].Update(time);
    // Drawn from the mouse's own step while its mode runs: no culler pass decides.
    if (GroundDecal* d = g_decals[kind].Held()) d->visibleThisFrame = 1;
    g_decals[kind].Draw();
  }
}

GroundDecal* MouseModeDecals::Decal(int32_t kind) { return KnownKind(kind) ? g_decals[kind].Held() : nullptr; }

bool MouseModeDecals::Shown(int32_t kind) { return KnownKind(kind) && g_shown[kind] && g_decals[kind].Held(); }
