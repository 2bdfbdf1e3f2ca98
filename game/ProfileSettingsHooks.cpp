/*
 * Gives ApplyProfileSettings a target that writes into the running game. The single switches store
 * their value in GameSettings and, where needed, have the water, cloth or grass follow at once;
 * command options go to GameCommands and the game setup. A preference becomes a game command only
 * through BattleSlot, which looks at the application state, sendCommands and the local player's
 * index. Install links the target to the front end.
 */
#include "game/ProfileSettingsHooks.h"

#include "buildings/PlayerManager.h"
#include "frontend/ApplyProfileSettings.h"
#include "frontend/OptionPage.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "net/GameCommands.h"
#include "net/MultiplayerSession.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Weather.h"

namespace {

bool BattleRuns() {
  // Loaded once, so the three comparisons see the same state even if it changes meanwhile. The end
  // of a game still counts as a battle.
  const int32_t state = Application::Instance().state.load();
  return state == kStateBattle || state == kStateNetworkBattle || state == kStateEndGame;
}

class GameProfileTarget : public ApplyProfileSettings::Target {
 public:
  void SetRipples(bool on) override {
    GameSettings& s = GameSettings::Instance();
    s.lod[GameSettings::kLodWaterRipples] = on ? 1 : 0;
    WaterSurfaces::SetRipplesAllowed(on);
  }
  void SetWaterReflections(bool on) override {
    GameSettings& s = GameSettings::Instance();
    s.lod[GameSettings::kLodWaterReflections] = on ? 1 : 0;
    s.ApplyWaterReflectionsSwitch();
  }
  void RebuildWeatherFade() override { Weather::Instance().RebuildFadeTexture(); }
  void SetStencilShadows(bool on) override {
    // Only the setting is stored; unlike cloth and grass, no apply call follows.
    GameSettings::Instance().lod[GameSettings::kLodStencilShadows] = on ? 1 : 0;
  }
  void SetCloth(bool on) override {
    GameSettings& s = GameSettings::Instance();
    s.lod[GameSettings::kLodCloth] = on ? 1 : 0;
    s.ApplyClothSwitch();
  }
  void SetGrass(bool on) override {
    GameSettings& s = GameSettings::Instance();
    s.lod[GameSettings::kLodGrass] = on ? 1 : 0;
    s.ApplyGrassSwitch();
  }
  // A local player in a game without a network connection, not a replay
  // played back (game mode 2).
  bool DifficultyApplies() override {
    const int32_t local = PlayerManager::GetLocalPlayerIndex();
    return local >= 0 && local < 8 && MultiplayerSession::gameMode < 3 && GameSettings::Instance().gameType != 2;
  }
  void SetDifficulty(int32_t level) override { GameSettings::Instance().SetDifficulty(level); }
  // Stores the values in one go, without the apply calls that SetCloth, SetGrass and SetRipples
  // make.
  void SetOptions(const Options& o) override {
    GameSettings& s = GameSettings::Instance();
    // Where maturity is not allowed, the profile's choice is ignored and the present setting
    // stands.
    if (GameSettings::allowMaturity) s.SetMaturity(o.maturity);
    s.narratorReminders = o.narrator;
    s.SetScrollSpeed(o.scrollSpeed);
    s.lod[GameSettings::kLodCloth] = o.cloth;
    s.lod[GameSettings::kLodGrass] = o.grass;
    // Clouds are switched on whatever the options say.
    s.lod[GameSettings::kLodClouds] = 1;
    s.detailPercent = o.detailPercent;
    s.graphicsStep = o.graphicsStep;
    s.lod[GameSettings::kLodSwayingTrees] = o.swayingTrees;
    s.lod[GameSettings::kLodStencilShadows] = o.stencilShadows;
    s.lod[GameSettings::kLodWaterRipples] = o.ripples;
    s.lod[GameSettings::kLodTerrainFogAveraging] = o.terrainFogAveraging;
    s.lod[GameSettings::kLodObjectFogAveraging] = o.objectFogAveraging;
    trace::Line("options", "applied");
  }
  void SetCommandOptions(bool commandSwitch, bool flagB, bool newGameGroup) override {
    GameCommands::profile.commandSwitch = commandSwitch;
    GameCommands::profile.flagB = flagB;
    GameSetup::defaultSlotByte = newGameGroup ? 1 : 0;
  }
  bool BattleSlot(int32_t& slot) override {
    // Refusing here leaves slot unwritten; the range check below refuses after writing it, so slot
    // counts only when the result is true.
    if (!BattleRuns() || !ProfileSettingsHooks::sendCommands) return false;
    slot = PlayerManager::GetLocalPlayerIndex();
    return slot >= 0 && slot <= 9;
  }
  void SendFlagBPreference(int32_t slot, bool on) override { GameCommands::AddSetFlagBPreferenceCommand(slot, on); }
};

}  // namespace

// True except while ProfileHooks::ApplySystemVolumes applies a profile.
bool ProfileSettingsHooks::sendCommands = true;

void ProfileSettingsHooks::Install() {
  // Static, so the object outlives this call and the stored pointer stays valid; a second Install
  // stores the same address.
  static GameProfileTarget target;
  ApplyProfileSettings::target = &target;
  OptionPage::iniPath = GameSettings::iniPath;
}
