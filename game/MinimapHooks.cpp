/*
 * Connects the battle to the minimap, its overlays and the HUD alerts. Install puts the functions
 * below into their service tables, and from then on the HUD calls them whenever it needs
 * something. Each one asks the managers and singletons anew and keeps no copy, so an answer is as
 * fresh as the call. In the other direction, hits on units and finished production arrive through
 * two callbacks and are passed on to the global alerts.
 */
#include "game/MinimapHooks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Player.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_TextTable.h"
#include "foundation/Z_Vector.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/World.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/Minimap.h"
#include "hud/MinimapOverlays.h"
#include "net/GameCommands.h"
#include "pathing/Path.h"
#include "pathing/PathWaypoint.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManager.h"

namespace {

// ---- the minimap's reads ----

bool MapInfo(Minimap::MapInfo& out) {
  const World& world = World::Battle();
  const Z_Terrain* terrain = world.GetTerrain();
  // Without a terrain nothing has been written yet, so out keeps what the caller put there.
  if (!terrain) return false;
  out.cellsX = terrain->CellsX();
  out.cellsY = terrain->CellsY();
  out.cellSize = terrain->CellSize();
  out.worldWidth = terrain->Width();
  out.worldHeight = terrain->Depth();
  // The preview points into the world's own image storage. It stays valid only as long as that
  // image is neither replaced nor resized.
  out.preview = world.minimapImage.data();
  out.previewCount = uint32_t(world.minimapImage.size());
  return true;
}

bool FogEnabled() { return FogOfWar::Instance().IsEnabled(); }

// A position on the far edge names the last cell, not one past it.
int32_t FogAt(float x, float y) {
  const FogOfWar& fog = FogOfWar::Instance();
  const float spacing = fog.Spacing();
  // With no usable grid every position counts as seen. The negated comparison also catches a NaN
  // spacing, and the zero checks keep the cell clamp below from ending at -1.
  if (!fog.IsSetUp() || !(spacing > 0.0f) || fog.VertsX() == 0 || fog.VertsY() == 0) return Minimap::kSeen;
  // Turns a coordinate into a cell number held within 0 and verts - 1. With spacing 4 and 64
  // verts, 10 gives cell 2 and 256 gives 63 instead of 64; a negative or NaN coordinate gives 0.
  const auto cell = [spacing](float v, uint32_t verts) {
    const float f = v / spacing;
    return !(f > 0.0f) ? 0 : std::min(int32_t(f), int32_t(verts) - 1);
  };
  const int32_t col = cell(x, fog.VertsX()), row = cell(y, fog.VertsY());
  // Cells are numbered row by row. The unexplored test comes first, so fogged is answered only for
  // a cell that was explored but is not visible now.
  if (fog.IsCellUnexplored(uint32_t(col) + uint32_t(row) * fog.VertsX())) return Minimap::kShrouded;
  return fog.IsCellVisible(PlayerManager::GetLocalPlayerIndex(), col, row) ? Minimap::kSeen : Minimap::kFogged;
}

uint32_t ShroudColour() { return FogOfWar::Instance().GetFogColour(); }

bool OwnerColour(int32_t owner, uint32_t& colour) {
  const Player* p = PlayerManager::GetPlayer(owner);
  if (!p) return false;
  // The top byte is forced to full, whatever the player's record holds there: 0x00336699 becomes
  // 0xFF336699.
  colour = p->colour | 0xFF000000u;
  return true;
}

// Visual buildings the local player owns or has seen; neither the
// creatures' (player 9) nor those in states 2 and 3.
void Buildings(std::vector<Minimap::Square>& out) {
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i) {
    const VisualBuilding* v = VisualBuildingManager::Slot(i);
    // The pool is walked slot by slot, so empty and inactive slots turn up among the live ones.
    if (!v || object_handle::IsInactive(ObjectHandle(v->GetHandle()))) continue;
    const int32_t owner = v->GetOwner(), state = v->GetState();
    if (owner == 9 || state == 2 || state == 3) continue;
    if (owner != local && !v->IsShown()) continue;
    uint32_t colour = 0;
    // A building whose owner has no player gets no square, as there is no colour to draw it in.
    if (OwnerColour(owner, colour)) out.push_back({v->position.x, v->position.y, colour});
  }
}

// Live units the local player owns or has in sight; another's hidden unit
// only when revealed to the local player.
void Units(std::vector<Minimap::Square>& out) {
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const FogOfWar& fog = FogOfWar::Instance();
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    if (u.IsDeadOrDying()) continue;
    const int32_t owner = u.GetOwner();
    if (owner != local && u.IsHidden() && !u.IsRevealedToPlayer(local)) continue;
    // The local player's own units skip both this sight test and the hidden test above. Another's
    // unit must pass the two of them, so being revealed is not enough without line of sight.
    if (owner != local && !fog.IsPositionInLOS(local, u.position.x, u.position.y)) continue;
    uint32_t colour = 0;
    if (OwnerColour(owner, colour)) out.push_back({u.position.x, u.position.y, colour});
  }
}

// ---- the alerts' reads ----

// The throttles of alert sounds, signal narrations and quick messages, ms,
// from the game parameters' seconds (0 attack alerts, 1 signal 5, 2 signal 6,
// 3 quick messages); none, or one of 0 or less, never throttles.
uint32_t AlertIntervalMs(int32_t which) {
  const GameParametersRecord* r = GetGameParametersRecord(0);
  if (!r || !r->present || which < 0 || which > 3) return 0;
  const int32_t seconds[4] = {r->attackAlertSeconds, r->signal5Seconds, r->signal6Seconds, r->quickMessageSeconds};
  // Seconds are capped at one day before the change to milliseconds: 15 gives 15000, and the
  // largest result, 86,400,000, still fits in 32 bits.
  return seconds[which] > 0 ? uint32_t(std::min(seconds[which], 86400)) * 1000u : 0u;
}

// A side's narration: 0..3 the attack alerts', 4 and 5 the ally signals',
// 6..10 the quick messages' (-1 none).
int32_t AlertNarration(int32_t side, int32_t which) {
  const PlayerSideRecord* r = GetPlayerSideRecord(side);
  if (!r || !r->present) return -1;
  // Each range is shifted to start at 0 in its own array, so which = 8 reads
  // quickMessageNarrations[2].
  if (which >= 0 && which < 4) return r->attackAlertNarrations[which];
  if (which >= 4 && which < 6) return r->allySignalNarrations[which - 4];
  if (which >= 6 && which < 11) return r->quickMessageNarrations[which - 6];
  return -1;
}

uint32_t Clock() { return GameClock::Instance().gameTime; }

// A local player that cannot be found counts as out, just like a defeated one.
bool LocalPlayerOut() {
  const Player* p = PlayerManager::GetPlayer(PlayerManager::GetLocalPlayerIndex());
  return !p || p->defeated;
}

bool CameraTarget(float& x, float& y) {
  const GameCamera& camera = GameCamera::Instance();
  x = camera.TargetX();
  y = camera.TargetY();
  return true;
}

// The radius is next to nothing, so the sphere test answers for the point itself.
bool InView(const HudAlerts::Point& at) {
  return Z_Rasterizer::IsSphereInView(Z_Vector{at.x, at.y, at.z, 1.0f}, 0.0001f);
}

// All four edges belong to the map, and without a terrain no position is on it.
bool OnMinimap(float x, float y) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  return terrain && x >= 0.0f && y >= 0.0f && x <= terrain->Width() && y <= terrain->Depth();
}

// Answers 1 or 2 and nothing else: any side but 2, and a missing player too, becomes 1. SenderSide
// in contrast passes the stored side through and marks a missing player with -1.
int32_t LocalSide() {
  const Player* p = PlayerManager::GetPlayer(PlayerManager::GetLocalPlayerIndex());
  return p && p->side == 2 ? 2 : 1;
}

int32_t SenderSide(int32_t slot) {
  const Player* p = PlayerManager::GetPlayer(slot);
  return p ? p->side : -1;
}

bool SenderName(int32_t slot, std::u16string& out) {
  // The slot is checked before it indexes the setup's array; on false the caller's string is left
  // as it was.
  if (slot < 0 || slot >= GameSetup::kSlotCount) return false;
  const Z_String& name = GameSetup::Instance().slots[slot].name;
  out.assign(name.GetWide(), size_t(name.GetLength()));
  return true;
}

bool Text(int32_t id, std::u16string& out) {
  const MainHud* hud = MainHud::Current();
  Z_String text;
  // The text can be had only while a main HUD with a text table exists. Until the lookup succeeds
  // out is not touched.
  if (!hud || !hud->GetTextTable() || !Z_TextTable::GetText(hud->GetTextTable(), uint32_t(id), text)) return false;
  out.assign(text.GetWide(), size_t(text.GetLength()));
  return true;
}

// A burning or damaged thing is kept while its handle still names it.
bool StillDamaged(uint32_t handle) {
  // The handle may belong to a building or to an object, so both lookups are tried.
  return GetBuildingByHandle(ObjectHandle(handle)) || GetObjectByHandle(ObjectHandle(handle));
}

void SendSignal(int32_t kind, float x, float y) {
  // Only kind 6 sends signal 6; every other kind goes out as signal 5.
  if (kind == 6) GameCommands::AddAllyMinimapSignal6Command(x, y);
  else GameCommands::AddAllyMinimapSignal5Command(x, y);
}

bool GroundPoint(float& x, float& y) {
  Z_Vector at;
  if (!GameMouse::GetGroundPoint(at)) return false;
  x = at.x;
  y = at.y;
  return true;
}

// A position counts as hidden while fog of war is on and its cell was never explored.
bool Hidden(float x, float y) {
  const FogOfWar& fog = FogOfWar::Instance();
  return fog.IsEnabled() && fog.IsPositionUnexplored(x, y);
}

// Half seen through where the resource already has its finished building:
// the nearest resource object of the marker's type within 5 units, and
// within 5 units of it a complete building of the kind that takes it (the
// first type, failing that the second).
float MarkerAlpha(int32_t kind, float x, float y) {
  // Kind 2 looks for object type 234 and building types 15, then 3. Any other kind looks for 233
  // and types 18, then 6.
  const int32_t objectType = kind == 2 ? 234 : 233;
  float reach = 5.0f;
  const Object* object = ObjectManager::Instance().FindNearestOfType(objectType, x, y, &reach);
  if (!object) return 1.0f;
  const int32_t types[2] = {kind == 2 ? 15 : 18, kind == 2 ? 3 : 6};
  // The whole pool is searched for the first type before the second is tried. Either one gives the
  // same 0.5.
  for (int32_t type : types)
    for (uint32_t i = 0; i < BuildingManager::kPoolSize; ++i) {
      const Building* b = BuildingManager::Slot(i);
      // State 0 is passed over as not complete, so a site still in that state leaves the marker at
      // full strength.
      if (!b || object_handle::IsInactive(ObjectHandle(b->GetHandle())) || b->GetType() != type || b->GetState() == 0)
        continue;
      Z_Vector at;
      b->GetPosition(at);
      const float dx = at.x - object->position.x, dy = at.y - object->position.y;
      // Squared distances are compared, 25 being 5 times 5: an offset of 3 and 4 comes to exactly
      // 25 and still counts. The distance runs from the resource object, not from the marker's own
      // position.
      if (dx * dx + dy * dy <= 25.0f) return 0.5f;
    }
  return 1.0f;
}

// The local player's first selected unit of the selection's current type
// and the waypoints of its path still ahead (at least two); without one,
// the local player's selected building and its rally points.
int32_t UnitPathPoints(float (*out)[2], int32_t max) {
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const int32_t type = SelectionManager::CurrentType();
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
    const Unit* u = GetUnitByHandle(SelectionManager::SelectedUnit(i));
    // Handles that no longer name a unit, and units of other types, are passed over.
    if (!u || u->typeId != type) continue;
    // The first unit of the current type decides alone. If it is not the local player's or has no
    // path worth drawing, the answer is 0 and no later unit is tried. Room for 3 points is needed:
    // the unit and two waypoints.
    if (u->GetOwner() != local || !u->path || u->path->WaypointCount() < 2 || max < 3) return 0;
    Z_Vector at;
    u->GetPosition(at);
    // The line starts at the unit itself, so waypoints fill from index 1: with max 8, at most 7 of
    // them follow.
    out[0][0] = at.x;
    out[0][1] = at.y;
    int32_t n = 1;
    for (const Z_List<PathWaypoint>::Node* w = u->path->waypoints.Head(); w && n < max; w = w->next) {
      out[n][0] = w->value->position.x;
      out[n][1] = w->value->position.y;
      ++n;
    }
    return n;
  }
  return 0;
}

int32_t PathPoints(float (*out)[2], int32_t max) {
  // A unit's path takes precedence; the selected building is looked at only when that gave no
  // points.
  if (const int32_t n = UnitPathPoints(out, max); n > 0) return n;
  const Building* b = GetBuildingByHandle(SelectionManager::SelectedBuilding());
  if (!b || b->GetOwner() != PlayerManager::GetLocalPlayerIndex() || b->GetRallyPointCount() == 0 || max < 2) return 0;
  Z_Vector at;
  b->GetPosition(at);
  out[0][0] = at.x;
  out[0][1] = at.y;
  int32_t n = 1;
  // A rally point that comes back null is skipped without leaving a gap, because n moves on only
  // when a point is written.
  for (int32_t i = 0; i < b->GetRallyPointCount() && n < max; ++i)
    if (const Building::RallyPoint* r = b->GetRallyPoint(i)) {
      out[n][0] = r->position.x;
      out[n][1] = r->position.y;
      ++n;
    }
  return n;
}

}  // namespace

void MinimapHooks::FindMarkers(HudAlerts& alerts) {
  for (const PlaceOfPower* p = PlaceOfPowerManager::First(); p; p = PlaceOfPowerManager::Next(p)) {
    Z_Vector at;
    // GetPosition has to succeed before Hidden reads the position, so the order of the two tests
    // matters.
    if (p->GetPosition(at) && !Hidden(at.x, at.y)) alerts.AddFrameMarker({at.x, at.y, at.z}, 4);
  }
  // FirstNode and NextNode share this node as the walk's place in the list, so it must live
  // outside the loop.
  Z_List<Object>::Node* node = nullptr;
  for (Object* o = ObjectManager::Instance().ActiveList().FirstNode(node); o;
       o = ObjectManager::Instance().ActiveList().NextNode(node)) {
    const Z_Vector& at = o->position;
    if (Hidden(at.x, at.y)) continue;
    // Kind 0 is asked first and an object gets one marker at most; objects that are neither kind
    // get none.
    if (o->IsResourceKind0()) alerts.AddFrameMarker({at.x, at.y, at.z}, 3);
    else if (o->IsResourceKind1()) alerts.AddFrameMarker({at.x, at.y, at.z}, 2);
  }
}

void MinimapHooks::FlashAt(int32_t kind, const Z_Vector& at) {
  HudAlerts::Global().AddMinimapFlash(kind, {at.x, at.y, at.z});
}

void MinimapHooks::Install() {
  // The tables are static, so one call serves the whole program, and a second call stores the same
  // functions again. Members not assigned here keep the values they had.
  Minimap::Services& m = Minimap::services;
  m.mapInfo = &MapInfo;
  m.fogEnabled = &FogEnabled;
  m.fogAt = &FogAt;
  m.shroudColour = &ShroudColour;
  m.buildings = &Buildings;
  m.units = &Units;

  HudAlerts::Services& a = HudAlerts::services;
  a.clock = &Clock;
  a.localPlayerOut = &LocalPlayerOut;
  a.hudUnavailable = &InGameInterface::IsHudUnavailable;
  a.cameraTarget = &CameraTarget;
  a.inView = &InView;
  a.onMinimap = &OnMinimap;
  a.localSide = &LocalSide;
  a.senderSide = &SenderSide;
  a.intervalMs = &AlertIntervalMs;
  a.narration = &AlertNarration;
  // The small lambdas adapt calls whose signatures differ from the table's, filling in the
  // arguments the alerts do not supply. They capture nothing, so each can stand in for a plain
  // function.
  a.playSound = [](int32_t id) { GameAudio::PlaySound(id, -1.0f, 0.0f); };
  a.narrate = [](int32_t id, bool queued) { GameAudio::PlayNarration(id, queued, true); };
  a.chatSound = [] { return InGameInterface::chatSound != 0; };
  a.senderName = &SenderName;
  a.text = &Text;
  a.stillDamaged = &StillDamaged;
  a.sendSignal = &SendSignal;
  a.groundPoint = &GroundPoint;
  // FindMarkers gets its HudAlerts as a parameter, so it fills whichever one calls it, while
  // FlashAt and the attack alert go to the global one.
  a.findMarkers = &MinimapHooks::FindMarkers;
  MinimapOverlays::markerAlpha = &MarkerAlpha;
  MinimapOverlays::pathPoints = &PathPoints;

  // Hits on the local player's units: the HUD's attack alert.
  UnitDamageServices::Get().underAttackAlert = [](const Z_Vector& at, int32_t kind) {
    // The kind is handed on as the damage code gave it; only the position is repacked, without its
    // fourth component.
    HudAlerts::Global().AddAttackAlert({at.x, at.y, at.z}, kind);
  };
  // Finished production reaches the minimap as a flash of kind 8 at the place the notice names.
  BuildingServices::Installed().productionNotice = [](const Z_Vector& at) { FlashAt(kProductionFlash, at); };
}
