/*
 * Connects the battle to the cinematic window, the portraits, the players panel, the hint notices
 * and the matte walls by filling their static service tables with small functions that read the
 * game. Install only stores these functions; units, players, slots and terrain are looked up when
 * one is called, so no pointer is held between frames. The battle calls then start, draw and shut
 * down the matte walls, show the players panel and draw the portraits.
 */
#include "game/CinematicHooks.h"

#include <string>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Vector.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/GameUnitView.h"
#include "game/World.h"
#include "hud/CinematicWindow.h"
#include "hud/HintPanel.h"
#include "hud/InGameInterface.h"
#include "hud/MatteBoxList.h"
#include "hud/PlayersPanel.h"
#include "hud/PortraitView.h"
#include "net/MultiplayerSession.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "script/ScriptManager.h"
#include "terrain/Z_Terrain.h"
#include "ui/UIWidget.h"
#include "units/Unit.h"

namespace {

// A negative handle stands for no actor and skips the lookup. The unit can be gone by any later
// call, so each callback resolves its handle afresh and must test for null.
Unit* PortraitActor(int32_t handle) { return handle < 0 ? nullptr : GetUnitByHandle(ObjectHandle(handle)); }

void InstallPortraits() {
  PortraitView::ActorSource& a = PortraitView::actors;
  a.alive = [](int32_t handle) { return PortraitActor(handle) != nullptr; };
  a.halfHeight = [](int32_t handle) {
    const Unit* u = PortraitActor(handle);
    if (!u) return 0.0f;
    Z_AxisBox box;
    u->GetCullBounds(box);
    return box.halfExtents.z;
  };
  a.updateVisual = [](int32_t handle, uint32_t time) {
    if (Unit* u = PortraitActor(handle)) GameUnitView::RefreshPortraitModel(*u, time);
  };
  // The drawn model's head bone where it stands in the world (the attach
  // point query takes its points to the ground plane, no use for a face);
  // a model without one is aimed at the unit's head height.
  a.attachPoint = [](int32_t handle, uint32_t flag, Z_Vector& point) {
    const Unit* u = PortraitActor(handle);
    if (!u) return false;
    if (!u->GetBonePositionByFlag(flag, point, true)) u->GetHeadPosition(point);
    // With w at 1 the result counts as a point, not a direction, when a matrix moves it.
    point.w = 1.0f;
    return true;
  };
  // Without a unit the direction stays as the caller set it, and nothing is returned to tell so.
  a.forward = [](int32_t handle, Z_Vector& direction) {
    if (const Unit* u = PortraitActor(handle)) u->GetForwardVector(direction, true);
  };
  CinematicWindow::services.now = &GameClock::TickCount;
  CinematicWindow::services.drawActor = [](int32_t handle, float alpha) {
    if (Unit* u = PortraitActor(handle)) GameUnitView::DrawPortraitModel(*u, alpha);
  };
}

void InstallPlayersPanel() {
  PlayersPanel::Services& p = PlayersPanel::services;
  p.allPlayersMode = [] { return MultiplayerSession::Mode() != 0 || MultiplayerSession::gameMode == 2; };
  p.localPlayer = [] { return PlayerManager::GetLocalPlayerIndex(); };
  p.slot = [](int32_t s, int32_t& kind, int32_t& team, std::u16string& name) {
    // The range test guards the slot array; on false the outputs are left untouched.
    if (s < 0 || s >= GameSetup::kSlotCount) return false;
    const GameSetup::Slot& slot = GameSetup::Instance().slots[s];
    kind = int32_t(slot.kind);
    team = int32_t(slot.team);
    name.assign(slot.name.GetWide(), size_t(slot.name.GetLength()));
    return true;
  };
  p.player = [](int32_t index, uint32_t& colour, uint32_t& score, bool& power) {
    const Player* player = PlayerManager::GetPlayer(index);
    if (!player) return false;
    colour = player->colour;
    score = uint32_t(player->placeOfPowerScore);
    power = player->ownsPlaceOfPower != 0;
    return true;
  };
  p.gameEnded = [] { return ScriptManager::IsGameOver(); };
  p.gameTime = [] { return GameClock::Instance().gameTime; };
  // The notices start under the panel's background in a skirmish.
  HintPanel::services.playersPanelBottom = [](float& y) {
    auto* panel = dynamic_cast<PlayersPanel*>(InGameInterface::GetWindow(InGameInterface::kPlayersPanel));
    if (!panel || !panel->background) return false;
    // The background's top plus its height gives its lower edge: a top of 10 and a height of 90
    // put the notices at 100. Without a panel or background y is not written.
    y = panel->background->position.y + panel->background->height;
    return true;
  };
}

}  // namespace

void CinematicHooks::Install() {
  InstallPortraits();
  InstallPlayersPanel();
  MatteBoxList::services.worldSize = [](float& width, float& height) {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    width = terrain ? terrain->Width() : 0.0f;
    height = terrain ? terrain->Depth() : 0.0f;
  };
}

bool CinematicHooks::StartBattle() { return MatteBoxList::Init(); }

void CinematicHooks::ShowPlayersPanel() {
  InGameInterface::ShowScreen(InGameInterface::GetWindow(InGameInterface::kPlayersPanel), true);
}

void CinematicHooks::EndBattle() { MatteBoxList::Shutdown(); }

void CinematicHooks::DrawMatteBoxes() { MatteBoxList::Draw(); }

bool CinematicHooks::DrawPortraits(uint32_t renderTime) {
  auto* window = dynamic_cast<CinematicWindow*>(InGameInterface::GetWindow(InGameInterface::kCinematic));
  if (!window) return false;
  // Both results are stored before they are joined. Calling the left draw inside the "or" would
  // skip it whenever the right portrait drew.
  const bool right = window->DrawRightPortrait(renderTime);
  const bool left = window->DrawLeftPortrait(renderTime);
  return right || left;
}
