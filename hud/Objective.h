#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One goal of the mission in the HUD's objective tree; the root is one too
// (text id -1). The scripts name objectives by their interface text id.
struct Objective {
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t textId = -1;
  int32_t descriptionId = -1;
  // The minimap marker's kind; -1 until the script sets a type, which keeps
  // a location from placing a marker before then.
  int32_t markerKind = -1;
  uint8_t complete = 0;
  uint8_t persistentUntilComplete = 0;
  Objective* parent = nullptr;
  std::vector<Objective*> children;  // in the order they were added
};

// What the objectives and the hint requests reach of the layers above the
// HUD, installed by the shell. Each may be missing: its step is skipped.
struct ObjectiveServices {
  // The battle's interface text of an interface text id (empty for -1 or none).
  std::u16string (*interfaceText)(int32_t textId) = nullptr;
  // The narration the local player's side record names for a new or a
  // completed objective, queued on the narrator (nothing when it names none).
  void (*narrate)(bool completed) = nullptr;
  void (*playSound)(int32_t sound) = nullptr;
  // A script waypoint's position; false when there is none.
  bool (*waypoint)(int32_t index, float xyz[3]) = nullptr;
  // The mission log opened from the HUD (the tooltip stepped away, the
  // front end's message queued).
  void (*openMissionLog)() = nullptr;
  // The mission log's lists: an objective's title and text, a hint's text.
  void (*logObjective)(const std::u16string& title, const std::u16string& text) = nullptr;
  void (*logHint)(const std::u16string& text) = nullptr;
};
