// The game's building hooks as the running game installs them.
#include <gtest/gtest.h>

#include "buildings/BuildingServices.h"
#include "foundation/Z_Vector.h"
#include "game/BattleLoader.h"
#include "game/BuildingServiceHooks.h"
#include "hud/InGameInterface.h"

namespace {

// A finished building of the local player pings the minimap; the complete
// buildings a load places (on the loader's thread, beside the interface's
// loading frames) do not.
TEST(BuildingServiceHooks, AFinishedBuildingAlertsOnlyOutsideALoad) {
  const BuildingServices saved = BuildingServices::Installed();
  BuildingServiceHooks::Install();
  auto notice = BuildingServices::Installed().buildingFinishedNotice;
  ASSERT_NE(notice, nullptr);
  InGameInterface::ClearAlerts();
  BattleLoader::loading.store(1);
  notice(Z_Vector{4.0f, 5.0f, 6.0f, 1.0f});
  BattleLoader::loading.store(0);
  EXPECT_TRUE(InGameInterface::Alerts().empty());
  notice(Z_Vector{7.0f, 8.0f, 9.0f, 1.0f});
  ASSERT_EQ(InGameInterface::Alerts().size(), 1u);
  EXPECT_EQ(InGameInterface::Alerts()[0].x, 7.0f);
  InGameInterface::ClearAlerts();
  BuildingServices::Installed() = saved;
}

}  // namespace
