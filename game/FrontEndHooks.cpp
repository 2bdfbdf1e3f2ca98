#include "game/FrontEndHooks.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "frontend/BackdropScreen.h"
#include "frontend/LevelList.h"
#include "frontend/MessageDialog.h"
#include "hud/InGameInterface.h"
#include "save/ProfileLevels.h"
#include "terrain/Weather.h"

namespace {

MessageDialogWindow* MakeMessageDialog() { return new MessageDialog; }

int32_t LocalSide() {
  const Player* local = PlayerManager::GetLocalPlayer();
  return local && local->side == 2 ? 2 : 1;
}

// The menus' weather runs once a level has set it up; the world keeps no
// separate paused setting.
void WeatherOn() {
  if (Weather::Instance().IsSetUp()) Weather::Instance().SetRunning(true);
}
void Lightning() { Weather::Instance().FlashLightning(nullptr, false); }

}  // namespace

void FrontEndHooks::Install() {
  InGameInterface::makeMessageDialog = &MakeMessageDialog;
  MessageDialog::localSideHook = &LocalSide;
  BackdropScreen::weatherOnHook = &WeatherOn;
  BackdropScreen::lightningHook = &Lightning;
  ProfileLevels::Hooks levels;
  levels.refresh = &LevelList::Refresh;
  levels.indexOf = &LevelList::IndexOf;
  levels.getFirst = &LevelList::GetFirst;
  ProfileLevels::Install(levels);
}
