#pragma once
#include <cstdint>
#include <vector>

#include "ai/AIProfile.h"

class Z_ByteReader;
class Z_ByteWriter;

// The computer-player profiles in order of addition: index 0 is the built-in
// "Default" profile, then one per "*.rai" file of the "AIPlayers" folder in
// name order, then those that scripts and the lobby add while the program runs.
// Recorded games store the whole list so that a loaded or replayed game finds
// the very profiles, at the very indexes, it was played with, whatever profile
// files the loading machine holds.
class AIProfileList {
 public:
  static constexpr uint32_t kVersion = 1;

  static AIProfileList& Instance();

  // Empties the list, adds the built-in profile (the header word becomes 1)
  // and reads every "*.rai" file of the base folder's "AIPlayers" folder in
  // name order. A missing folder leaves the built-in profile alone.
  bool Build();
  // Reads one profile file (an engine path) and appends it. A file that cannot
  // be read, or that lacks the settings section, gives every default and the
  // name "Bad Filename".
  void ReadProfileFile(const Z_String& path);
  // Appends a profile with an empty file name; answers its index.
  uint32_t AddProfile(const Z_String& name, int32_t difficulty, float aggressiveness, float tactics, float scouting,
                      float harassment, bool usesSpecialAbilities, bool usesHeroes);
  // A profile carried by a lobby message: difficulty clamped to 0..3, each
  // alpha to 0..1 (a value that is not finite reads 0). The first profile
  // with these very values is reused; otherwise one is added with the name.
  uint32_t FindOrAddProfile(const Z_String& name, int32_t difficulty, const float (&alphas)[4],
                            bool usesSpecialAbilities, bool usesHeroes);
  // The "Difficulty" game option: 0..2 become the built-in profile's
  // difficulty; any other value is ignored.
  void SetDefaultDifficulty(int32_t level);
  // Empties the list; the header word becomes 1.
  void Clear();
  // Appends a copy; answers its index.
  uint32_t Add(const AIProfile& profile);
  uint32_t Count() const { return static_cast<uint32_t>(profiles_.size()); }
  // Null outside 0..Count()-1 (a negative index selects nothing).
  AIProfile* GetProfile(uint32_t index) { return index < profiles_.size() ? &profiles_[index] : nullptr; }
  AIProfile* GetProfile(int32_t index) { return index >= 0 ? GetProfile(static_cast<uint32_t>(index)) : nullptr; }

  // Stored form: with inlineVersion (replays) the list and each profile carry
  // their version words; without (saved games) they come from the saved
  // game's version table through tableWord (0 when none is installed).
  void Save(Z_ByteWriter& out, bool inlineVersion) const;
  // Replaces the list with the stored one. A failed load keeps the profiles
  // read so far; the caller abandons the file.
  bool Load(Z_ByteReader& in, bool inlineVersion);

  // Words of the loaded saved game's version table, installed by the shell.
  static constexpr uint32_t kProfileRecordWord = 54;
  static constexpr uint32_t kProfileListWord = 55;
  static uint32_t (*tableWord)(uint32_t index);

  uint32_t headerWord = 1;

 private:
  std::vector<AIProfile> profiles_;
};
