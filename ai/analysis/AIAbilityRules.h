#pragma once
#include <cstdint>

#include "ai/analysis/AIAbilityUser.h"
#include "scene/ObjectHandle.h"

class AIPlayer;
class Unit;

// The decision rules of the computer player's gear use, one per (gear type,
// moment), found through a table indexed by gear type 0..60. A rule reports
// whether it acted; a type or moment without a row, a type outside the table
// and a slot without a definition have no rule.
class AIAbilityRules {
 public:
  static constexpr int32_t kGearTypeCount = 61;

  struct Context {
    AIAbilityUser& user;
    AIPlayer& owner;
    int32_t player;
    Unit& unit;
    int32_t gear;
    AIAbilityUser::Moment moment;
    ObjectHandle x;
    ObjectHandle t;
  };
  using Rule = bool (*)(const Context& context);

  // Null when there is no rule.
  static Rule Find(int32_t gear, AIAbilityUser::Moment moment);
  // Offers the slot to its rule; false without one.
  static bool Run(const Context& context);
};
