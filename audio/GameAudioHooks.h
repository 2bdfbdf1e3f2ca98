#pragma once
#include <cstdint>

struct Z_Vector;

// What the game audio asks of the layers above it: the local player and what
// that player can see, the player's units and whether they fight, the loaded
// map's sound emitters and the settings file's switch for them, and the game's
// trace. The shell installs its implementation at start-up; until then, and in
// tests that install nothing, these defaults answer "no battle": no local
// player, everything visible, no units, no map sounds.
class GameAudioHooks {
 public:
  // One emitter record of the map as stored: its points are the next
  // pointCount points of the map's shared sound-point list.
  struct MapSoundRecord {
    uint32_t key = 0;
    uint32_t pointCount = 0;
    int32_t effect = 0;
    float volume = 0.0f;
    float innerDistance = 0.0f;
    float outerDistance = 0.0f;
    float heightOffset = 0.0f;
  };

  // Walks one player's units; the implementation keeps its place in cursor.
  struct UnitWalk {
    void* cursor = nullptr;
    bool started = false;
  };

  virtual ~GameAudioHooks() = default;

  // The local player's slot, -1 when none.
  virtual int32_t LocalPlayerSlot() { return -1; }
  // Whether the player sees the ground position (x, y).
  virtual bool IsPositionInLOS(int32_t, float, float) { return true; }
  // The next unit of the player: false at the end; otherwise the type of the
  // first suborder in the unit's order queue (-1 when it has none).
  virtual bool NextPlayerUnit(int32_t, UnitWalk&, int32_t&) { return false; }

  // [Sound] "MapSoundsEnabled" of the settings file.
  virtual bool MapSoundsEnabled() { return false; }
  virtual uint32_t MapSoundCount() { return 0; }
  virtual bool GetMapSound(uint32_t, MapSoundRecord&) { return false; }
  // The map's shared sound-point list (null and 0 when it has none).
  virtual const Z_Vector* MapSoundPoints(uint32_t& count) {
    count = 0;
    return nullptr;
  }

  // One line of the game's trace.
  virtual void Trace(const char*, const char*) {}
};
