#include "game/KeyActionHooks.h"

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/ProductionRules.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "buildings/TechniqueManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/InputContextStack.h"
#include "control/ScriptCamera.h"
#include "control/KeyActions.h"
#include "control/SelectionManager.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/InGameMenus.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "hud/CommandButtons.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "net/GameCommands.h"
#include "net/GamePause.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "powers/GlobalSpellManager.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "scene/HandleLookups.h"
#include "units/BuildMenuTable.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitViewServices.h"
#include "ui/FadeQuad.h"
#include "ui/UIScreen.h"

namespace key_action_hooks {

constexpr int32_t kSinglePauseText = 5101;
constexpr float kFade = 0.5f;
constexpr int32_t kHelpScreen = 53;

int32_t Local() { return PlayerManager::GetLocalPlayerIndex(); }

float MusicLevel() {
  const PlayerProfile* p = ProfileManager::GetCurrentProfile();
  return p ? float(p->audio.values[ProfileAudioSettings::kMusicVolume]) / 255.0f : 1.0f;
}

void ResumeSingle() {
  if (!GamePause::IsPaused()) return;
  // The message pushed the menus' context when it went up.
  if (InGameInterface::messageTextId == kSinglePauseText) InGameMenus::ResumeLocally();
  else GameAudio::ResumeAllSounds(kFade);
  GamePause::SetPaused(false);
  GameAudio::SetMusicVolume(MusicLevel(), kFade);
  // The session's turns run again at once, as after a networked resume.
  Z_Session::Instance().SetInGame(true);
  MultiplayerSession::RequestInGame(true);
  trace::Line("keys", "resumed");
}

void PauseSingle() {
  if (GamePause::IsPaused()) return;
  InGameInterface::ShowMessageByTextId(kSinglePauseText, [](int32_t) { ResumeSingle(); }, false, false, false);
  GamePause::SetPaused(true);
  GameAudio::PauseAllSounds(kFade);
  GameAudio::SetMusicVolume(MusicLevel() * 0.5f, kFade);
  // The session hands out no turns while paused: the clock stands.
  MultiplayerSession::RequestInGame(false);
  trace::Line("keys", "paused");
}

// The group is the selection now: the camera centres on its units.
void JumpToGroup(int32_t) {
  float x = 0, y = 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
    if (const Unit* u = GetUnitByHandle(SelectionManager::SelectedUnit(i))) {
      x += u->position.x;
      y += u->position.y;
      ++n;
    }
  }
  if (n == 0) {
    const Building* b = GetBuildingByHandle(SelectionManager::SelectedBuilding());
    if (!b) return;
    x = b->position.x, y = b->position.y, n = 1;
  }
  GameCamera& camera = GameCamera::Instance();
  camera.StopFollowing();
  camera.SetTarget(x / float(n), y / float(n));
  camera.ApplyChanges();
  trace::Line("keys", "camera on the group");
}

int32_t Volume(bool music) {
  const PlayerProfile* p = ProfileManager::GetCurrentProfile();
  return p ? p->audio.values[music ? ProfileAudioSettings::kMusicVolume : ProfileAudioSettings::kMasterVolume] : 0;
}

void SetVolume(bool music, int32_t value) {
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  if (!p) return;
  p->audio.values[music ? ProfileAudioSettings::kMusicVolume : ProfileAudioSettings::kMasterVolume] = uint8_t(value);
  ProfileManager::SavePlayerProfile(p);
  if (music) GameAudio::SetMusicSystemVolume(float(value) / 255.0f, 0.0f);
  else GameAudio::SetMasterSystemVolume(float(value) / 255.0f, 0.0f);
}

// The local player's complete, idle-of-upgrade selected building.
const Building* ProducingBuilding() {
  const Building* b = GetBuildingByHandle(SelectionManager::SelectedBuilding());
  if (!b || b->GetOwner() != Local() || b->GetState() != Building::kComplete || b->IsUpgrading()) return nullptr;
  return b;
}

// A fallen hero's type may not be trained again before its re-training time
// (stored saturated, never wrapped).
bool RetrainPending(const Player& p, int32_t type) {
  return type >= 0 && type < Player::kUnitTypeCount && p.retrainTime[type] > GameClock::Instance().gameTime;
}

// The player's technique level reaches what a record needs (-1: no limit).
bool LevelReaches(const Player& p, int32_t needed) { return p.techniqueLevel < 0 || p.techniqueLevel >= needed; }

void TrainUnit(int32_t type) {
  const Building* b = ProducingBuilding();
  const Player* p = PlayerManager::GetLocalPlayer();
  if (!b || !p || !MainHud::Current()) return;
  const int32_t me = Local();
  const UnitTypeRecord* record = ProductionUnitType(type);
  if (!record || !BuildingOffers(*b, 1, type)) return;
  if (PlayerManager::requirementChecks) {
    if (!UnitManager::IsUnitTypeEnabled(me, type) || !LevelReaches(*p, record->levelNeeded)) return;
    // A unique unit (a hero): one at a time, owned or in training, and not
    // before its re-training time after it fell.
    if (record->uniqueFlag &&
        (UnitManager::HasPlayerUnitOfType(me, type) || BuildingManager::CountUnitsInTraining(type, me) != 0 ||
         RetrainPending(*p, type)))
      return;
    if (!CanTrainUnitType(type, me)) return;
  }
  GameCommands::AddProduceCommand(uint16_t(type), 1, b->GetHandle());
  trace::Line("keys", "train hotkey");
}

// From the technique asked for along its chain of follow-ups the player can
// reach, to the first it does not own yet. The walk is bounded by the
// technique count, so a chain that loops in the data ends.
void ResearchTechnique(int32_t technique) {
  const Building* b = ProducingBuilding();
  const Player* p = PlayerManager::GetLocalPlayer();
  if (!b || !p || !MainHud::Current()) return;
  const int32_t me = Local();
  const TechniqueTypeRecord* t = GetTechniqueTypeRecord(technique);
  if (!t || !BuildingOffers(*b, 2, technique) || b->GetType() != t->researchBuilding) return;
  if (!LevelReaches(*p, t->requiredTechniqueLevel) || TechniqueManager::IsResearchDisabled(technique)) return;
  int32_t current = technique;
  for (int32_t step = 0; step < TechniqueManager::kTechniqueCount; ++step) {
    if (!TechniqueManager::PlayerHasTechnique(current, me)) break;
    const TechniqueTypeRecord* here = GetTechniqueTypeRecord(current);
    const int32_t next = here ? here->nextLevel : -1;
    const TechniqueTypeRecord* follow = next >= 0 ? GetTechniqueTypeRecord(next) : nullptr;
    if (!follow || !LevelReaches(*p, follow->requiredTechniqueLevel)) break;
    current = next;
  }
  if (current < 0 || current >= TechniqueManager::kTechniqueCount) return;
  if (TechniqueManager::PlayerHasTechnique(current, me) || BuildingManager::CountTechniquesInResearch(current, me) != 0)
    return;
  if (PlayerManager::requirementChecks && !CanResearchTechnique(current, me)) return;
  GameCommands::AddProduceCommand(uint16_t(current), 2, b->GetHandle());
  trace::Line("keys", "research hotkey");
}

// The building's upgrade, when its type has one the player may build.
void UpgradeBuilding(uint32_t building) {
  const Building* b = GetBuildingByHandle(building);
  const Player* p = PlayerManager::GetLocalPlayer();
  const BuildingTypeRecord* r = b ? GetBuildingTypeRecord(b->GetType()) : nullptr;
  if (!p || !r || !r->upgradeFlag || r->upgradesTo < 0) return;
  const BuildingTypeRecord* to = GetBuildingTypeRecord(r->upgradesTo);
  if (!to) return;
  if (PlayerManager::requirementChecks && !CanBuildBuildingType(r->upgradesTo, Local())) return;
  GameCommands::AddProduceCommand(uint16_t(r->upgradesTo), 3, building);
}

// A hero slot's unit: made current and centred on when already selected,
// else the only selection (with its speech).
void SelectHeroSlot(int32_t slot) {
  MainHud* hud = MainHud::Current();
  if (!hud) return;
  const int32_t type = hud->HeroSlot(slot);
  if (type < 0) return;
  Unit* u = UnitManager::GetFirstUnitOfType(Local(), type);
  if (!u || u->IsDeadOrDying()) return;
  const ObjectHandle h = u->GetHandle();
  GameCamera& camera = GameCamera::Instance();
  if (SelectionManager::IsSelected(h)) {
    SelectionManager::SetCurrentType(type);
    camera.StopFollowing();
    camera.SetTarget(u->position.x, u->position.y);
    camera.ApplyChanges();
    return;
  }
  SelectionManager::DeselectBuilding(false);
  SelectionManager::DeselectObject(false);
  SelectionManager::DeselectAllUnits();
  hud->globalSpellTarget = 0;
  SelectionManager::SelectUnit(h, true);
  if (SelectionManager::SelectionCount() > 0 && SelectionManager::SelectedUnit(0) == h)
    GameAudio::PlaySpeechEvent(4, type, false, -1.0f);
}

// The selection panel turns to the page (16 units a page) holding the first
// selected unit of the current type.
void ShowCurrentTypePage() {
  const int32_t type = SelectionManager::CurrentType();
  const auto typeOf = SelectionManager::services.unitType;
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i)
    if (typeOf && typeOf(SelectionManager::SelectedUnit(i)) == type) {
      SelectionInfoPanel::groupPage = i / 16;
      return;
    }
}

int32_t HudSide() {
  const MainHud* hud = MainHud::Current();
  return hud ? hud->Side() : 0;
}

// Whether the side's build menu (1 good, 2 evil) offers the building type.
bool SideBuilds(int32_t side, int32_t type) {
  for (int32_t slot = 0; slot < BuildMenuTable::kSlots; ++slot) {
    BuildMenuTable::Entry e;
    if (side == 1) BuildMenuTable::GetGood(slot, e);
    else BuildMenuTable::GetEvil(slot, e);
    if (e.kind == BuildMenuTable::kBuildingKind && e.id == type) return true;
  }
  return false;
}

bool MayBuild(int32_t side, int32_t type) {
  if (!MainHud::Current() || HudSide() == (side == 1 ? 2 : 1) || !SideBuilds(side, type)) return false;
  return !PlayerManager::requirementChecks || CanBuildBuildingType(type, Local());
}

void SelectOnScreen(bool fightersOnly) {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  UnitScreenRect r;
  r.right = float(w), r.bottom = float(h);
  UnitManager::BoxSelect(r, true);
  if (!fightersOnly) return;
  const auto worker = SelectionManager::services.unitIsWorker;
  for (uint32_t i = SelectionManager::SelectionCount(); i-- > 0;) {
    const ObjectHandle u = SelectionManager::SelectedUnit(i);
    if (worker && worker(u)) SelectionManager::DeselectUnit(u, false);
  }
  SelectionManager::SortLists();
}

// The help browser over the battle: as the in-game menu, but the
// interface keeps its input and no context is pushed.
void OpenHelp() {
  FadeQuad& fade = FadeQuad::Global();
  if (fade.fading) {
    fade.fading = false;
    fade.startTime = fade.endTime = 0;
  }
  GameCamera::Instance().ClearInputState();
  ScreenManager::EnsureScreenBuilt(kHelpScreen);
  if (UIScreen* help = ScreenManager::PeekScreen(kHelpScreen); help && help->IsCreated()) help->RewindTimeline();
  FrontEndFlow::GoTo(kHelpScreen);
  trace::Line("keys", "help");
}

// The chat entry window takes the keys through its own input context; the
// interface's input stays on, since every key and character reaches the
// window through the interface's handlers.
void OpenChat() {
  UIScreen* window = InGameInterface::GetWindow(InGameInterface::kChatEntry);
  if (!window) return;
  InGameInterface::ShowScreen(window, true);
}

// The first press arms the HUD's destroy confirmation; a press while it is
// armed destroys the building (and disarms it).
void DestroyPress(uint32_t building) {
  MainHud* hud = MainHud::Current();
  if (!hud) return;
  if (!hud->confirmPending) {
    hud->confirmPending = 1;
    trace::Line("keys", "destroy armed");
    return;
  }
  hud->DestroySelectedBuilding(building);
}

// After the selected building in the building manager's order (at the first
// when none of the local player's is selected), the next one that can be
// selected, wrapping once.
void SelectNextOwnBuilding() {
  const int32_t me = Local();
  const ObjectHandle current = SelectionManager::SelectedBuilding();
  const auto selectable = [](const Building* b) {
    const int32_t st = b->GetState();
    return !b->IsDeadOrRemoved() && (st == Building::kUnderConstruction || st == Building::kComplete);
  };
  Building* first = nullptr;
  Building* found = nullptr;
  bool afterCurrent = false;
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(me, c); b; b = BuildingManager::NextBuildingOfPlayer(me, c)) {
    if (b->GetHandle() == current) {
      afterCurrent = true;
      continue;
    }
    if (!selectable(b)) continue;
    if (!first) first = b;
    if (afterCurrent) {
      found = b;
      break;
    }
  }
  if (!found) found = first;
  if (!found) return;
  SelectionManager::DeselectAllUnits();
  SelectionManager::DeselectObject(false);
  SelectionManager::DeselectBuilding(false);
  if (MainHud* hud = MainHud::Current()) hud->SetGlobalSpellTarget(false);
  SelectionManager::SelectBuilding(found->GetHandle());
  GameCamera& camera = GameCamera::Instance();
  camera.StopFollowing();
  camera.SetTarget(found->position.x, found->position.y);
  camera.ApplyChanges();
}

// Action 210: side 2 trains type 40; side 1 the first of 37, 38 and 39 the
// player has enabled.
int32_t SideUnitType() {
  const int32_t side = HudSide();
  if (side == 2) return 40;
  if (side != 1) return -1;
  for (int32_t type = 37; type <= 39; ++type)
    if (UnitManager::IsUnitTypeEnabled(Local(), type)) return type;
  return -1;
}

}  // namespace key_action_hooks

void KeyActionHooks::Install() {
  using namespace key_action_hooks;
  KeyActions::Hooks& k = KeyActions::hooks;
  k.networked = [] { return MultiplayerSession::gameMode >= 3; };
  k.clockStarted = [] { return Application::Instance().state.load() == kStateBattle; };
  k.inputEnabled = [] { return InGameInterface::inputEnabled != 0; };
  // The front end over the battle, or a state between battles: the front
  // end's own, a battle being prepared, a battle ending.
  k.frontEndBusy = [] {
    const int32_t state = Application::Instance().state.load();
    return InGameInterface::frontEndMode != 0 || state == kStateFrontEnd || state == kStateBattleStart ||
           state == kStateEndBattle;
  };
  k.localPlayerDead = [] {
    const Player* p = PlayerManager::GetLocalPlayer();
    return !p || p->defeated != 0;
  };
  // At or above the allowed count: a player already past it pauses no more.
  k.pausesUsedUp = [] {
    const Player* p = PlayerManager::GetLocalPlayer();
    return !p || p->pausesUsed >= PlayerManager::MaximumPauses();
  };
  // A paused game's turns stand still: the resume goes as a session message.
  k.sendPause = [](bool pause) {
    if (pause) GameCommands::AddPauseCommand(Local(), true);
    else GamePause::ResumeFromPauseMessage();
  };
  k.pauseSinglePlayer = &PauseSingle;
  k.resumeSinglePlayer = &ResumeSingle;
  k.jumpToGroup = &JumpToGroup;
  k.selectionSpeech = [](uint32_t unit) {
    if (const Unit* u = GetUnitByHandle(unit)) GameAudio::PlaySpeechEvent(4, u->GetTypeId(), false, -1.0f);
  };
  k.volume = &Volume;
  k.setVolume = &SetVolume;
  k.toggleAllBars = [] { InGameInterface::showAllBars = InGameInterface::showAllBars ? 0 : 1; };
  k.allyAlert = [](uint16_t type) {
    const Player* p = PlayerManager::GetLocalPlayer();
    if (p && p->team != SelectionManager::kObserverTeam) GameCommands::AddAllyAlertCommand(type);
  };
  k.selectOnScreen = &SelectOnScreen;
  k.selectNextIdleUnit = [] {
    if (MainHud* hud = MainHud::Current()) hud->SelectNextIdleUnit();
  };
  k.jumpToRecentAlert = [] {
    if (MainHud* hud = MainHud::Current()) hud->JumpToRecentAlert();
  };
  k.killUnit = [](uint32_t unit) { GameCommands::AddKillUnitCommand(unit); };
  k.cheer = [] { GameCommands::AddGroupShoutCommand(Local()); };
  // The ability keys press the command grid's gear buttons 35..38.
  k.useAbility = [](int32_t slot, uint32_t modifiers) {
    GameMouse::ResetMode();
    CommandButtons::ActivateGearButton(slot, modifiers);
  };
  // The chat key waits for the networked game's start turn to pass.
  k.pastStartTurn = [] { return Z_Session::Instance().ExecutedTurn() > GameSetup::Instance().startTurn; };
  k.standGround = [](uint8_t keys) { GameCommands::AddStandGroundCommand(keys); };
  k.cancelLastProduction = [](uint32_t building) {
    Building* b = GetBuildingByHandle(building);
    if (b && b->Queue().Count() > 0)
      GameCommands::AddCancelProductionCommand(uint16_t(b->Queue().Count() - 1), building);
  };
  k.ungarrisonAll = [](uint32_t building) { GameCommands::AddUngarrisonUnitCommand(true, building, object_handle::kNone); };
  k.upgradeBuilding = &UpgradeBuilding;
  k.selectHeroSlot = &SelectHeroSlot;
  k.showCurrentTypePage = &ShowCurrentTypePage;
  k.openHelp = &OpenHelp;
  k.openChat = &OpenChat;
  k.destroyBuilding = &DestroyPress;
  k.selectNextOwnBuilding = &SelectNextOwnBuilding;
  k.sideUnitType = &SideUnitType;
  k.toggleOrderQueue = [] { GameCommands::ToggleFlagBPreference(Local()); };
  k.toggleMusicMute = [] {
    PlayerProfile* p = ProfileManager::GetCurrentProfile();
    if (!p) return;
    uint8_t& on = p->audio.values[ProfileAudioSettings::kMusicOn];
    on = on ? 0 : 1;
    ProfileManager::SavePlayerProfile(p);
    GameAudio::MuteMusic(on != 0);
  };
  k.scriptCameraActive = [] { return ScriptCamera::Instance().enabled != 0; };
  k.toggleFatePowerMode = [] {
    if (MainHud* hud = MainHud::Current()) hud->SetGlobalSpellTarget(hud->globalSpellTarget == 0);
  };
  k.mayBuild = &MayBuild;
  k.mayCast = [](int32_t spell) { return GlobalSpellManager::CanCast(spell, Local()); };
  k.trainUnit = &TrainUnit;
  k.researchTechnique = &ResearchTechnique;
  GamePause::Get().popKeyContext = [] { InputContextStack::Pop(); };
}
