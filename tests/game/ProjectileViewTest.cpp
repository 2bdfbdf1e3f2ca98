#include <gtest/gtest.h>

#include "effects/Effect.h"
#include "effects/ProjectileInstance.h"
#include "game/GameProjectileVisuals.h"
#include "game/ProjectileGameRules.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"

namespace {

// A shot's drawn copy shows only inside the camera's view (the recording
// device's default camera at (0, -5, 0) looks at the origin along +y); the
// simulation copy stays visible on every machine whatever the view.
TEST(ProjectileView, OnlyTheDrawnCopyOutsideTheViewIsHidden) {
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  static int window;
  ASSERT_TRUE(Z_Rasterizer::Init(s, &window));
  struct Case {
    float y;
    uint8_t simulation, visible;
  } cases[] = {{0.0f, 0, 1}, {-20.0f, 0, 0}, {-20.0f, 1, 1}, {0.0f, 1, 1}};
  for (const Case& c : cases) {
    ProjectileInstance p;
    p.position = Z_Vector{0.0f, c.y, 0.0f, 1.0f};
    p.simulation = c.simulation;
    p.visible = 0;
    ProjectileGameRules::AfterMove(p);
    EXPECT_EQ(p.visible, c.visible) << c.y << " " << int(c.simulation);
  }
  Z_Rasterizer::Kill();
}

// The fog's dimming reaches a shot's effects.
TEST(ProjectileView, AShotsEffectTakesTheOpacityItIsGiven) {
  Effect effect;
  GameProjectileVisuals::Instance().SetEffectOpacity(&effect, 0.25f);
  EXPECT_EQ(effect.GetOpacity(), 0.25f);
  GameProjectileVisuals::Instance().SetEffectOpacity(nullptr, 0.5f);
}

}  // namespace
