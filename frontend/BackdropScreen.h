#pragma once
#include <cstdint>

#include "foundation/Z_Random.h"
#include "ui/UIScreen.h"

// The layer under the menus that run over the main-menu level (screen kind
// 27): its build switches the level's weather on, and while it is updated it
// throws a lightning strike every 5 to 17 seconds of the interface clock, the
// first 6.5 seconds after its first update. The clock is the tick count,
// which starts anywhere and wraps: times are compared by their difference.
// The strikes are the view's own: their times come from a generator of this
// screen, never from the synchronised ones the menu level's simulation draws
// from.
class BackdropScreen : public UIScreen {
 public:
  static constexpr uint32_t kFirstStrikeMs = 6500;
  static constexpr uint32_t kMinGapMs = 5000;
  static constexpr uint32_t kGapSpreadMs = 12000;

  static BackdropScreen& Instance();

  bool Create(int32_t index) override;
  void Update(uint32_t now) override;

  // The weather of the level behind the menus, which the shell installs
  // (the front end sees no world): the current weather setting handed to the
  // world and the weather switched on, and one strike at a place of the
  // weather's choosing. Either may be null.
  static void (*weatherOnHook)();
  static void (*lightningHook)();

  // The time of the next strike (0 before the first update).
  uint32_t NextStrike() const { return started_ ? nextStrike_ : 0; }

 private:
  uint32_t nextStrike_ = 0;
  bool started_ = false;
  Z_Random random_;
};
