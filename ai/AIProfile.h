#pragma once
#include <cstdint>

#include "foundation/Z_FixedString.h"
#include "foundation/Z_String.h"

class Z_ByteReader;
class Z_ByteWriter;

// One computer-player behaviour: how hard, how aggressive, how tactical, how
// much it scouts and harasses, and whether it uses battle gear and heroes. A
// computer player names its profile only by its index in the profile list.
class AIProfile {
 public:
  static constexpr uint32_t kVersion = 2;
  // Past the two strings, a record of version 2 holds these many bytes.
  static constexpr uint32_t kFixedBytes = 26;
  // Records older than version 2 hold these many words after the strings.
  static constexpr uint32_t kOldWords = 11;

  // The built-in settings: difficulty 1, every alpha 0.5, both flags set.
  void SetDefaults();

  // Stored form. With inlineVersion (replays) the record starts with its
  // version word; without (saved games) the version is tableVersion, the
  // saved game's profile-record version (0 when no table is loaded).
  void Save(Z_ByteWriter& out, bool inlineVersion) const;
  bool Load(Z_ByteReader& in, bool inlineVersion, uint32_t tableVersion);

  uint32_t id = 0;
  Z_FixedString<260> fileName;
  Z_String name;
  int32_t difficulty = 1;
  float aggressiveness = 0.5f;
  float tactics = 0.5f;
  float scouting = 0.5f;
  float harassment = 0.5f;
  uint8_t usesBattleGear = 1;
  uint8_t usesHeroes = 1;
};
