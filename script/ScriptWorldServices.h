#pragma once
#include <cstdint>

// What the event conditions read of a map object.
struct ScriptObjectState {
  bool destroyed = false;
  float healthFraction = 0.0f;
};

// What the script side reads and changes of the game above it. The game
// installs these at start-up; tests install their own. A service left unset
// answers 0 or does nothing.
struct ScriptWorldServices {
  // Game time in milliseconds since the battle started.
  uint32_t (*gameTime)() = nullptr;
  // One line of the game-flow trace (kind, text).
  void (*trace)(const char* kind, const char* text) = nullptr;
  // Dialogue speech and subtitles on or off (a cinematic skip turns them off).
  void (*setDialogueSpeech)(bool on) = nullptr;
  void (*setDialogueSubtitles)(bool on) = nullptr;
  // A player's totals at registration time: food and ore collected.
  uint32_t (*foodCollected)(uint32_t player) = nullptr;
  uint32_t (*oreCollected)(uint32_t player) = nullptr;
  // What the event conditions read of the layers above: the player's line of
  // sight at a point, the time of day, an object's resource amount (false when
  // the object is gone).
  bool (*inLineOfSight)(uint32_t player, float x, float y) = nullptr;
  float (*timeOfDay)() = nullptr;
  bool (*objectResourceAmount)(uint32_t object, float& amount) = nullptr;
  // False when the handle finds no object.
  bool (*objectState)(uint32_t object, ScriptObjectState& out) = nullptr;
  // Whether the player sees the object: in the player's line of sight and,
  // for an object of a knowledge-gated type whose owner is not allied with
  // the player, known to the owner's slot. False when the handle finds no
  // object.
  bool (*objectSeenBy)(uint32_t object, uint32_t player, bool& seen) = nullptr;
  // Whether a point lies on a region of the map's region grid (the ground the
  // units can stand on).
  bool (*onMapRegion)(float x, float y) = nullptr;
  // The level's places handed to the world: a splash on the water at a
  // point (only where the point lies on the water), and the active camera
  // boundary's mask (words) and edges (low x, high y, high x, low y).
  void (*splashWater)(float x, float y, float radius, float strength) = nullptr;
  void (*setCameraBoundary)(const uint16_t* mask, uint32_t words, const float edges[4]) = nullptr;
  // The skip-in-progress flag of the key handling, set while a cinematic skip runs.
  void (*setSkipInProgress)(bool on) = nullptr;

  static ScriptWorldServices& Installed();
  static void Install(const ScriptWorldServices& services);
  static void Uninstall();

  // Helpers that apply the unset rule.
  static uint32_t GameTime();
  static void Trace(const char* kind, const char* text);
};
