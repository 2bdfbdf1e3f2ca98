/*
 * Pauses and resumes the battle's sounds behind one shared flag, so overlapping menus act once,
 * and answers the menus' questions through installed services, with a fixed fallback where a
 * service is missing.
 */
#include "frontend/InGameMenus.h"

#include "audio/GameAudio.h"
#include "control/InputContextStack.h"
#include "hud/InGameInterface.h"
#include "save/ProfileManager.h"

uint8_t InGameMenus::soundsPausedByMenu = 0;
uint8_t InGameMenus::openedFromGameMenu = 0;
InGameMenus::Services InGameMenus::services;

void InGameMenus::PauseSounds() {
  if (soundsPausedByMenu) return;
  soundsPausedByMenu = 1;
  GameAudio::PauseAllSounds(0.5f);
}

void InGameMenus::ResumeSounds() {
  if (!soundsPausedByMenu) return;
  soundsPausedByMenu = 0;
  GameAudio::ResumeAllSounds(0.5f);
}

void InGameMenus::ResumeLocally() {
  // The flag is not tested here: the sounds resume even when no menu had recorded a pause.
  soundsPausedByMenu = 0;
  GameAudio::ResumeAllSounds(0.5f);
  InGameInterface::HideMessageBox();
  InputContextStack::Pop();
}

bool InGameMenus::NetworkGame() { return services.networkGame && services.networkGame(); }

int32_t InGameMenus::LocalSide() {
  const int32_t side = services.localSide ? services.localSide() : 1;
  // Any answer other than 2 counts as side 1, so callers need no third case.
  return side == 2 ? 2 : 1;
}

PlayerProfile* InGameMenus::CurrentProfile() {
  return services.currentProfile ? services.currentProfile() : ProfileManager::GetCurrentProfile();
}
