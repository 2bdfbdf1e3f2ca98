// The carrier a gear button's command names among the selected units of the
// current type: none unless the first carries the gear; else the live
// carrier whose gear has come furthest in its recharge, the first on ties.
#include <gtest/gtest.h>

#include <vector>

#include "game/HudGearHooks.h"

namespace {

using C = HudGearHooks::GearCandidate;

TEST(HudGearCarrier, TheFirstMustCarryThenTheFurthestChargedLiveOneWins) {
  struct Case {
    const char* name;
    std::vector<C> units;
    int32_t expected;
  };
  const Case cases[] = {
      {"no units", {}, -1},
      {"the first carries none", {{false, true, 0.0f}, {true, true, 1.0f}}, -1},
      {"one carrier", {{true, true, 0.3f}}, 0},
      {"a readier one later", {{true, true, 0.3f}, {false, true, 0.0f}, {true, true, 1.0f}}, 2},
      {"ties keep the first", {{true, true, 1.0f}, {true, true, 1.0f}}, 0},
      {"a dying first is passed over", {{true, false, 1.0f}, {true, true, 0.2f}}, 1},
      {"every carrier dying", {{true, false, 1.0f}, {true, false, 0.5f}}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HudGearHooks::PickCarrier(c.units.data(), int32_t(c.units.size())), c.expected) << c.name;
}

}  // namespace
