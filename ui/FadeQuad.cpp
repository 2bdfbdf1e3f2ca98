#include "ui/FadeQuad.h"

#include "foundation/TimeUtil.h"
#include "render/Z_Rasterizer.h"

namespace {
uint32_t (*gClock)() = nullptr;
}

FadeQuad::FadeQuad() {
  // In front of everything drawn before it.
  for (ScreenVertex& v : vertices) v.z = 0.0f;
}

FadeQuad& FadeQuad::Global() {
  static FadeQuad quad;
  return quad;
}

void FadeQuad::SetClock(uint32_t (*now)()) { gClock = now; }

uint32_t FadeQuad::Now() const { return gClock ? gClock() : lastUpdate_; }

// The fade's length is endTime - startTime on unsigned values, and the time
// since its start is measured from startTime, so neither breaks across the
// wrap of the millisecond counter.
Z_Color FadeQuad::ColorAt(uint32_t now) const {
  const uint32_t duration = endTime - startTime;
  const uint32_t elapsed = ElapsedTicks(now, startTime);
  if (!fading || elapsed >= duration) return targetColor;
  const float progress = float(elapsed) / float(duration);
  const float rest = 1.0f - progress;
  auto channel = [&](uint8_t to, uint8_t from) { return float(to) / 255.0f * progress + float(from) / 255.0f * rest; };
  return Z_Color(channel(targetColor.Red(), fromColor.Red()), channel(targetColor.Green(), fromColor.Green()),
                 channel(targetColor.Blue(), fromColor.Blue()), channel(targetColor.Alpha(), fromColor.Alpha()));
}

void FadeQuad::Update(uint32_t now) {
  lastUpdate_ = now;
  if (fading && ElapsedTicks(now, startTime) >= endTime - startTime) fading = false;
  const Z_Color color = ColorAt(now);
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  SetRect(0.0f, 0.0f, float(w), float(h));
  SetColor(color);
  Queue(this);
}

uint32_t FadeQuad::StartFade(float r, float g, float b, float a, uint32_t durationMs) {
  const uint32_t now = Now();
  // A fade still running goes on from the colour it shows now.
  fromColor = ColorAt(now);
  targetColor = Z_Color(r, g, b, a);
  startTime = now;
  endTime = now + durationMs;
  fading = true;
  return endTime;
}

void FadeQuad::StartFadeToColor(const Z_Color& c, uint32_t durationMs) {
  StartFade(float(c.Red()) / 255.0f, float(c.Green()) / 255.0f, float(c.Blue()) / 255.0f, float(c.Alpha()) / 255.0f,
            durationMs);
}

void FadeQuad::FadeScreen(const Z_Color& color, float seconds) {
  StartFadeToColor(color, SecondsToMilliseconds(seconds));
}

void FadeQuad::CinematicEndGame(bool end) {
  if (end) StartFade(0.0f, 0.0f, 0.0f, 1.0f, 0);
  else StartFade(0.0f, 0.0f, 0.0f, 0.0f, 500);
}
