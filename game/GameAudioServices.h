#pragma once
// The game's side of the audio: the local player and the fog of war, the
// player's units, the battle map's sound emitters and the settings file's
// switch for them, and the trace. Installed at start-up.
#include "audio/GameAudioHooks.h"

class GameAudioServices : public GameAudioHooks {
 public:
  static GameAudioServices& Instance();
  static void Install();

  int32_t LocalPlayerSlot() override;
  bool IsPositionInLOS(int32_t player, float x, float y) override;
  bool NextPlayerUnit(int32_t player, UnitWalk& walk, int32_t& frontSuborderType) override;
  bool MapSoundsEnabled() override;
  uint32_t MapSoundCount() override;
  bool GetMapSound(uint32_t index, MapSoundRecord& out) override;
  const Z_Vector* MapSoundPoints(uint32_t& count) override;
  void Trace(const char* kind, const char* what) override;
};
