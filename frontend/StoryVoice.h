#pragma once
#include <cstdint>

// The dialogue voice the campaign's screens speak through: a bank (a
// dialogue actor) is taken, one of its lines played, and the bank given back.
// The game's dialogue speech by default; tests put a stand-in in its place.
struct StoryVoice {
  bool (*load)(int32_t bank) = nullptr;
  void (*unload)(int32_t bank) = nullptr;
  // Starts a line with no subtitle; its length in milliseconds goes out
  // (0 when it has none). False when it could not start.
  bool (*play)(int32_t bank, uint32_t line, uint32_t& ms) = nullptr;
  // Every playing line stops; the voice may speak again afterwards.
  void (*disable)() = nullptr;

  static StoryVoice& Get();
  // Back to the game's dialogue speech.
  static void Reset();
};
