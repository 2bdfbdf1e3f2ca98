#pragma once
#include <cstdint>

class PlayerProfile;

// What the in-game menus share: whether a menu paused the battle's sounds,
// whether the help browser came from the in-game menu, and what the menus
// ask of the layers above the front end, which the shell installs. Each
// service may be missing: its answer is given in the comment, a step is
// skipped.
class InGameMenus {
 public:
  // Set while a menu holds the battle's sounds paused, so they pause and
  // resume once however many menus come and go.
  static uint8_t soundsPausedByMenu;
  // The help browser was opened from the in-game menu and returns there.
  static uint8_t openedFromGameMenu;

  // Pauses (resumes) every sound over half a second, unless a menu already
  // did (none did).
  static void PauseSounds();
  static void ResumeSounds();
  // The single-player pause message's OK: the menus' hold on the sounds
  // ends, every sound resumes, the message goes and the input context it
  // pushed is popped.
  static void ResumeLocally();

  struct Services {
    // A network game (the connection kind not 0); missing: false.
    bool (*networkGame)() = nullptr;
    // The game mode (2: the mission log has nothing to show); missing: 0.
    int32_t (*gameMode)() = nullptr;
    // The battle has ended; a replay plays; the scripts allow saving and
    // loading (missing: false, false, true).
    bool (*battleEnded)() = nullptr;
    bool (*replayPlaying)() = nullptr;
    bool (*saveLoadAllowed)() = nullptr;
    // The game has a mission script; missing: false.
    bool (*missionScript)() = nullptr;
    // The local player's side (1 or 2); missing: 1.
    int32_t (*localSide)() = nullptr;
    // The same setup starts again: the replay path emptied, the recording
    // finished, the battle unloaded and the start state entered.
    void (*restartBattle)() = nullptr;
    // The battle results (state 14) with the battle-end request; the
    // program's end from a battle.
    void (*endBattle)() = nullptr;
    void (*quitProgram)() = nullptr;
    // The game's cursor set shown or hidden.
    void (*showGameCursor)(bool shown) = nullptr;
    // The profile's settings put into force (the display mode not forced).
    void (*applyProfile)(const PlayerProfile& profile) = nullptr;
    // The profile the options edit; missing: the profile manager's current one.
    PlayerProfile* (*currentProfile)() = nullptr;
    // Every changed profile written.
    void (*saveChangedProfiles)() = nullptr;
    // The local player's slot (opcode 71 names it); missing: 0.
    int32_t (*localPlayer)() = nullptr;
    // The maturity setting is allowed; missing: false.
    bool (*maturityAllowed)() = nullptr;
    // The current display mode: width, height and colour depth.
    bool (*currentDisplay)(int32_t& width, int32_t& height, int32_t& depth) = nullptr;
  };
  static Services services;

  static bool NetworkGame();
  static PlayerProfile* CurrentProfile();
  static int32_t LocalSide();
};
