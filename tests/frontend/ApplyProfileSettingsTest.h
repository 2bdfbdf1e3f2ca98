/*
 * Stands in for the game behind the settings code: setters add a text line to one shared list,
 * which tests clear before an apply and then search by prefix, while the queries answer from
 * public fields. The gamma ramp and the options are also kept whole, because checks on them need
 * more than one number.
 */
#pragma once
// A target that records what applying a profile reaches, one line per call,
// and answers the display and battle questions as a test sets them.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/ApplyProfileSettings.h"

class RecordingProfileTarget : public ApplyProfileSettings::Target {
 public:
  std::vector<std::string> calls;
  bool windowed = false;
  int32_t mode = 4;
  uint32_t format = 22;
  bool modeListed = true;
  bool difficultyApplies = false;
  bool inBattle = false;
  int32_t slot = 0;
  uint16_t ramp[256] = {};
  Options options;

  // With %g trailing zeros vanish, so a volume of 51 / 255 reads "music volume 0.2", and a bool
  // arrives as 0 or 1.
  void Log(const char* what, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %g", what, value);
    calls.push_back(text);
  }
  // Matches at the start of a line, so "mode" finds "mode 4" whatever the number, and "music
  // volume" does not find "mute music 1".
  bool Has(const std::string& prefix) const {
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  void MuteDialogue(bool on) override { Log("mute dialogue", on); }
  void SetDialogueVolume(float v) override { Log("dialogue volume", v); }
  void MuteMaster(bool on) override { Log("mute master", on); }
  void SetMasterVolume(float v) override { Log("master volume", v); }
  void MuteMusic(bool on, float) override { Log("mute music", on); }
  void SetMusicVolume(float v, float) override { Log("music volume", v); }
  void MuteEffects(bool on, float) override { Log("mute effects", on); }
  void SetEffectsVolume(float v, float) override { Log("effects volume", v); }
  bool Windowed() override { return windowed; }
  // A width of 1024 gives mode 4, other widths 3. When the mode is not listed, m and f stay as the
  // caller left them.
  bool FindMode(int32_t width, int32_t height, int32_t depth, int32_t& m, uint32_t& f) override {
    if (!modeListed) return false;
    m = width == 1024 ? 4 : 3;
    f = depth == 32 ? 22 : 23;
    (void)height;
    return true;
  }
  void CurrentMode(int32_t& m, uint32_t& f) override {
    m = mode;
    f = format;
  }
  void ChangeMode(int32_t m, uint32_t) override { Log("mode", m); }
  // The line shows just the middle entry; tests compare entries through the copy.
  void SetGammaRamp(const uint16_t (&r)[256]) override {
    for (int i = 0; i < 256; ++i) ramp[i] = r[i];
    Log("gamma", r[128]);
  }
  void SetRipples(bool on) override { Log("ripples", on); }
  void SetWaterReflections(bool on) override { Log("reflections", on); }
  void SetStencilShadows(bool on) override { Log("shadows", on); }
  bool DifficultyApplies() override { return difficultyApplies; }
  void SetDifficulty(int32_t level) override { Log("difficulty", level); }
  // Leaves no line, so Has cannot see it; tests read options instead.
  void SetOptions(const Options& o) override { options = o; }
  void SetCommandOptions(bool commandSwitch, bool, bool newGame) override {
    Log("command switch", commandSwitch);
    Log("new game group", newGame);
  }
  // The slot is filled in even outside a battle.
  bool BattleSlot(int32_t& s) override {
    s = slot;
    return inBattle;
  }
  void SendFlagBPreference(int32_t s, bool on) override { Log(on ? "opcode 70 on" : "opcode 70 off", s); }
};
