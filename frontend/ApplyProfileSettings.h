#pragma once
#include <cstdint>

class PlayerProfile;

// Puts a profile's settings into the running systems: sound, display mode,
// gamma, detail, water, shadows and the game options. A value counts as
// changed when it differs from the profile last applied (AppliedProfile), or
// always when forced; the mutes and switches are set every time.
//
// What is reached goes through a Target. The front end's own one drives the
// audio and the renderer; the shell installs one that also reaches the game
// settings, the world and the battle (they sit above the front end).
class ApplyProfileSettings {
 public:
  class Target {
   public:
    virtual ~Target() = default;
    // ---- sound (levels 0..1) ----
    virtual void MuteDialogue(bool on);
    virtual void SetDialogueVolume(float level);
    virtual void MuteMaster(bool on);
    virtual void SetMasterVolume(float level);
    virtual void MuteMusic(bool on, float fade);
    virtual void SetMusicVolume(float level, float fade);
    virtual void MuteEffects(bool on, float fade);
    virtual void SetEffectsVolume(float level, float fade);
    // ---- display ----
    virtual bool Windowed();
    // The renderer's mode of that size and colour depth: false when its list
    // lacks one.
    virtual bool FindMode(int32_t width, int32_t height, int32_t depth, int32_t& modeIndex, uint32_t& format);
    virtual void CurrentMode(int32_t& modeIndex, uint32_t& format);
    virtual void ChangeMode(int32_t modeIndex, uint32_t format);
    virtual void SetGammaRamp(const uint16_t (&ramp)[256]);
    // ---- world, settings and battle (the shell's; nothing here) ----
    virtual void SetRipples(bool) {}
    virtual void SetWaterReflections(bool) {}
    virtual void RebuildWeatherFade() {}
    virtual void SetStencilShadows(bool) {}
    virtual void SetCloth(bool) {}
    virtual void SetGrass(bool) {}
    // A local player exists, the game is local and its mode is not 2.
    virtual bool DifficultyApplies() { return false; }
    virtual void SetDifficulty(int32_t) {}
    struct Options {
      int32_t chatTarget = 0;
      uint8_t maturity = 0;
      uint8_t narrator = 0;
      float scrollSpeed = 0.5f;
      uint8_t cloth = 1, grass = 1, swayingTrees = 1, stencilShadows = 1, ripples = 1;
      int32_t detailPercent = 100;
      int32_t graphicsStep = 8;
      uint8_t terrainFogAveraging = 1, objectFogAveraging = 1;
    };
    virtual void SetOptions(const Options&) {}
    // The command-modifier switch, the in-progress and the new-game
    // per-player options.
    virtual void SetCommandOptions(bool, bool, bool) {}
    // The local player's slot while a battle runs (false outside one, or
    // for a slot outside 0..9).
    virtual bool BattleSlot(int32_t&) { return false; }
    virtual void SendFlagBPreference(int32_t, bool) {}
  };

  // Where the settings go; the front end's own target when none is set.
  static Target* target;
  static Target& CurrentTarget();

  // The eleven steps; applyDisplayMode lets a full-screen game change its
  // mode; force counts every value as changed.
  static void Apply(const PlayerProfile& profile, bool applyDisplayMode, bool force);

  // A copy of the profile as last applied.
  static const PlayerProfile& AppliedProfile();
  static void RememberAppliedProfile(const PlayerProfile& profile);

  // The gamma ramp of a brightness (the profile's byte, 0..100 and above):
  // exponent 5 / (b x 0.09 + 1), entry i = (i / 255)^e x 65535.
  static float GammaExponent(uint8_t brightness);
  static void BuildGammaRamp(uint8_t brightness, uint16_t (&ramp)[256]);
  // Detail 0..2 as a percentage (33, 66, 100); others 100.
  static int32_t DetailPercent(uint8_t level);
};
