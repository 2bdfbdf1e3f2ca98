#pragma once
#include <cstdint>

#include "ui/ScreenQuad.h"

// A full-screen untextured quad that fades from the colour it shows to a
// target colour over a time. The global one is the screen fade that scripts,
// game flow and the front end drive; the frame updates and queues it every
// frame, so it keeps showing its target colour after the fade. Callers wait
// on `fading` and cancel a fade by clearing it with the two times.
class FadeQuad : public ScreenQuad {
 public:
  FadeQuad();
  static FadeQuad& Global();

  // Where StartFade reads the current game time (milliseconds); none uses
  // the time of the last Update.
  static void SetClock(uint32_t (*now)());

  // Channels in 0..1; returns the end time.
  uint32_t StartFade(float r, float g, float b, float a, uint32_t durationMs);
  void StartFadeToColor(const Z_Color& color, uint32_t durationMs);
  // The colour at now, over the whole render size, queued.
  void Update(uint32_t now);
  // The colour shown at now (the target once the fade is over).
  Z_Color ColorAt(uint32_t now) const;

  // Script helpers: a fade over seconds; the cinematic end of a game (true:
  // opaque black at once; false: back to transparent black in 500 ms).
  void FadeScreen(const Z_Color& color, float seconds);
  void CinematicEndGame(bool end);

  Z_Color targetColor{0u};
  Z_Color fromColor{0u};
  uint32_t startTime = 0, endTime = 0;
  bool fading = false;

 private:
  uint32_t Now() const;
  uint32_t lastUpdate_ = 0;
};
