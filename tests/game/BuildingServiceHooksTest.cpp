// The game's building hooks as the running game installs them.
#include <gtest/gtest.h>

#include "buildings/BuildingServices.h"
#include "foundation/Z_Vector.h"
#include "game/BattleLoader.h"
#include "game/BuildingServiceHooks.h"
#include "game/MinimapHooks.h"
#include "hud/HudAlerts.h"

namespace {

// A finished building of the local player flashes on the minimap; the complete
// buildings a load places (on the loader's thread, beside the interface's
// loading frames) do not.
TEST(BuildingServiceHooks, AFinishedBuildingAlertsOnlyOutsideALoad) {
  const BuildingServices saved = BuildingServices::Installed();
  BuildingServiceHooks::Install();
  auto notice = BuildingServices::Installed().buildingFinishedNotice;
  ASSERT_NE(notice, nullptr);
  HudAlerts& alerts = HudAlerts::Global();
  alerts.Reset();
  BattleLoader::loading.store(1);
  notice(Z_Vector{4.0f, 5.0f, 6.0f, 1.0f});
  BattleLoader::loading.store(0);
  EXPECT_EQ(alerts.flashes[0].kind, -1);
  notice(Z_Vector{7.0f, 8.0f, 9.0f, 1.0f});
  EXPECT_EQ(alerts.flashes[0].kind, MinimapHooks::kFinishedFlash);
  EXPECT_EQ(alerts.flashes[0].at.x, 7.0f);
  EXPECT_EQ(alerts.flashes[1].kind, -1);
  alerts.Reset();
  BuildingServices::Installed() = saved;
}

}  // namespace
