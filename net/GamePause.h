#pragma once
#include <cstdint>
#include <vector>

// The game's pause: the pause command (a game command, so every machine stops
// in the same turn) and the resume (a session message, since a paused game's
// turns stand still). Both do nothing while a replay plays. Main thread.
class GamePause {
 public:
  static constexpr uint16_t kOpcode = 68;
  static constexpr int32_t kPausedText = 5100;
  static constexpr float kFadeSeconds = 0.5f;

  // The audio and input steps around a pause, installed by the shell; empty
  // entries are skipped.
  struct Services {
    void (*pauseSounds)(float fade) = nullptr;
    void (*resumeSounds)(float fade) = nullptr;
    void (*setMusicVolume)(float volume, float fade) = nullptr;
    // The profile's music volume, 0..1 (empty: 1).
    float (*profileMusicVolume)() = nullptr;
    // The pause's key-binding context is popped.
    void (*popKeyContext)() = nullptr;
  };
  static Services& Get();

  // The player's pause: counted (up to the game's maximum), the message
  // shown, sounds paused, the music at half volume, and the session core out
  // of its in-game state at its next update. Nothing when already paused.
  static void Pause(int32_t player);
  // Everything the pause did undone, the session core back in its in-game
  // state at once. Nothing when not paused. The lobby's resume message calls it.
  static void Resume();
  // The pause message's OK and the pause key of a paused networked game: the
  // local player's resume goes to every other machine as a session message
  // (a paused game's turns stand still, so a command would never run), and
  // this machine resumes at once. Nothing when not paused or while a replay
  // plays. The machines resume at the same turn: none moves while paused.
  static void ResumeFromPauseMessage();
  // The resume message for a player: kind, u16 player, u8 0.
  static std::vector<uint8_t> ResumeMessage(int32_t player);
  static bool IsPaused();
  // The game clock's paused flag alone, as the shell sets it when the window
  // goes to the background (nothing else of a pause is done).
  static void SetPaused(bool value);

  static void Install();
  static void Uninstall();
  // Opcode 68 for the executing player. A record naming another player, or a
  // pause from a player whose pauses are used up, is refused (counted, nothing
  // changes); any player may resume.
  static bool Run(const uint8_t* record, uint32_t length, int32_t player);
};
