/*
 * Answers the audio code's questions from the live game managers, through one shared object
 * registered as its hooks. It keeps no state of its own: a unit walk's position lives in the
 * caller's UnitWalk, and map sounds are read from the battle world on each call. An emitter's
 * record carries only its point count, while the points of the whole map come from a separate
 * call.
 */
#include "game/GameAudioServices.h"

#include <bit>

#include "audio/GameAudio.h"
#include "buildings/PlayerManager.h"
#include "game/FogOfWar.h"
#include "game/GameSettings.h"
#include "game/Trace.h"
#include "game/World.h"
#include "platform/IniFile.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

GameAudioServices& GameAudioServices::Instance() {
  // The static lives until the program exits, so the pointer Install hands to the audio stays
  // valid.
  static GameAudioServices services;
  return services;
}

void GameAudioServices::Install() { GameAudio::InstallHooks(&Instance()); }

int32_t GameAudioServices::LocalPlayerSlot() { return PlayerManager::GetLocalPlayerIndex(); }

bool GameAudioServices::IsPositionInLOS(int32_t player, float x, float y) {
  return FogOfWar::Instance().IsPositionInLOS(player, x, y);
}

// The first call, with started false, opens the walk and later calls resume from the stored
// cursor. At the end it returns false and leaves the suborder type untouched; a new walk needs
// started false again.
bool GameAudioServices::NextPlayerUnit(int32_t player, UnitWalk& walk, int32_t& frontSuborderType) {
  auto cursor = static_cast<UnitManager::Cursor>(walk.cursor);
  const Unit* unit = walk.started ? UnitManager::GetNextPlayerUnit(player, cursor)
                                  : UnitManager::GetFirstPlayerUnit(player, cursor);
  walk.cursor = cursor;
  walk.started = true;
  if (!unit) return false;
  frontSuborderType = unit->orderController.GetFrontSuborderType();
  return true;
}

bool GameAudioServices::MapSoundsEnabled() {
  // Without a settings file the setting in memory decides; with one, a missing key counts as on.
  if (GameSettings::iniPath.empty()) return GameSettings::Instance().mapSoundsEnabled != 0;
  return platform::IniGetInt(GameSettings::iniPath, "Sound", "MapSoundsEnabled", 1) != 0;
}

uint32_t GameAudioServices::MapSoundCount() { return static_cast<uint32_t>(World::Battle().sounds.size()); }

bool GameAudioServices::GetMapSound(uint32_t index, MapSoundRecord& out) {
  const World& world = World::Battle();
  if (index >= world.sounds.size()) return false;
  const World::MapSound& s = world.sounds[index];
  out.key = s.soundId;
  out.pointCount = s.pointCount;
  out.effect = static_cast<int32_t>(s.soundValue8);
  // The map keeps the three as the bits of floats.
  out.volume = std::bit_cast<float>(s.soundValue16);
  // The bits are reinterpreted, not converted: a stored 0x3F800000 gives 1.0, where a numeric cast
  // would give 1065353216.
  out.innerDistance = std::bit_cast<float>(s.soundValue20);
  out.outerDistance = std::bit_cast<float>(s.soundValue24);
  out.heightOffset = s.soundHeightOffset;
  return true;
}

// The pointer reaches into the world's own vector, so it holds only until that vector changes.
const Z_Vector* GameAudioServices::MapSoundPoints(uint32_t& count) {
  const World& world = World::Battle();
  count = static_cast<uint32_t>(world.soundPoints.size());
  return world.soundPoints.empty() ? nullptr : world.soundPoints.data();
}

void GameAudioServices::Trace(const char* kind, const char* what) { trace::Line(kind, what); }
