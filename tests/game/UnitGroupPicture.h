#pragma once
// A group of units pictured from a steep view over their middle: once with
// them, twice without (the second pair gives the picture's own noise), and the
// pixels changed around the middle.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "control/GameCamera.h"
#include "game/GameClock.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/GameCameraView.h"
#include "units/Unit.h"

namespace childgame {

class UnitGroupPictureRun : public ChildGameTest {
 protected:
  struct GroupPicture {
    int changed = 0, noise = 0;
  };
  // Every unit's render position summed: the middle, and the group's size.
  static Z_Vector Middle(const std::vector<ObjectHandle>& units) {
    float cx = 0.0f, cy = 0.0f, cz = 0.0f, n = 0.0f;
    for (ObjectHandle h : units)
      if (const Unit* u = GetUnitByHandle(h)) {
        cx += u->renderPosition.x;
        cy += u->renderPosition.y;
        cz += u->renderPosition.z;
        n += 1.0f;
      }
    return n > 0.0f ? Z_Vector{cx / n, cy / n, cz / n, 1.0f} : Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  }
  // The camera over the middle, settleMs of game time, the three shots (named
  // name, "left-out" and "left-out-again"); the units stay hidden after.
  ::testing::AssertionResult PictureGroup(const std::vector<ObjectHandle>& units, const std::string& name,
                                          uint32_t settleMs, GroupPicture& out) {
    const Z_Vector middle = Middle(units);
    SetSteepView(25.0f);
    GameCamera::Instance().SetTarget(middle.x, middle.y);
    if (!RunUntil([until = GameClock::Instance().gameTime + settleMs] {
          return GameClock::Instance().gameTime >= until;
        }))
      return ::testing::AssertionFailure() << "the game time did not pass";
    const Shot with = TakeShot(name);
    for (ObjectHandle h : units)
      if (Unit* u = GetUnitByHandle(h)) {
        u->hiddenFromDrawing = 1;
        u->drawAlpha = 0.0f;
      }
    const Shot without = TakeShot("left-out");
    const Shot again = TakeShot("left-out-again");
    if (!(with.Valid() && without.Valid() && again.Valid())) return ::testing::AssertionFailure() << "no shot";
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(Z_Vector{middle.x, middle.y, middle.z + 0.5f, 1.0f}, x, y);
    if (!with.OnScreen(x, y)) return ::testing::AssertionFailure() << "the middle is off screen at " << x << "," << y;
    out.changed = DifferingAround(with, without, x, y, 80, 16);
    out.noise = DifferingAround(without, again, x, y, 80, 16);
    std::printf("%zu units around (%.1f, %.1f): %d pixels with them, %d without\n", units.size(), middle.x, middle.y,
                out.changed, out.noise);
    return ::testing::AssertionSuccess();
  }
};

}  // namespace childgame
