#pragma once
#include <cstdint>
#include <vector>

#include "ai/AIProfile.h"

class Z_ByteReader;
class Z_ByteWriter;

// The computer-player profiles in order of addition: index 0 is the built-in
// "Default" profile. Recorded games store the whole list so that a loaded or
// replayed game finds the very profiles, at the very indexes, it was played
// with, whatever profile files the loading machine holds.
class AIProfileList {
 public:
  static constexpr uint32_t kVersion = 1;

  static AIProfileList& Instance();

  // Empties the list and adds the built-in profile; the header word becomes 1.
  void Build();
  // Empties the list; the header word becomes 1.
  void Clear();
  // Appends a copy; answers its index.
  uint32_t Add(const AIProfile& profile);
  uint32_t Count() const { return static_cast<uint32_t>(profiles_.size()); }
  // Null outside 0..Count()-1.
  AIProfile* GetProfile(uint32_t index) { return index < profiles_.size() ? &profiles_[index] : nullptr; }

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
