// A computer player's heroes and battle gear: the hero it chooses to train
// by weight, the gear it chooses for the heroes it has, and the goal it
// pursues, each purchase paid once by a direct call.
#include <gtest/gtest.h>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "buildings/ProductionQueue.h"
#include "powers/BattleGearManager.h"
#include "tests/ai/AIQueryFixture.h"

namespace heroes_test {

using namespace aifix;

constexpr int32_t kMe = 2;
// Side 1's heroes: the first in its two forms, and a second one.
constexpr int32_t kFirstForm = 11, kOther = 16, kSecondForm = 72;
// Gear 0 ranks 1 (power 30), gear 1 ranks 2 (power 40), gear 2 has no rank.
constexpr int32_t kRank1 = 0, kRank2 = 1, kUnranked = 2;

class Heroes : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override {
    db.At<31>(0).maxPower = 10000;
    // Unit types up to the second form.
    for (int32_t t = kUnitTypeCount; t <= kSecondForm; ++t) db.AddAbsent<24>();
    for (int32_t t : {kFirstForm, kOther, kSecondForm}) {
      auto& r = db.At<24>(uint32_t(t));
      r = db.At<24>(kSoldier);
      r.id = uint32_t(t);
      r.present = 1;
      r.heroFlag = 1;
      r.cost3 = 120;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    }
    // The query fixture's own heroes name no gear here: the first hero type
    // naming a gear is the gear's hero.
    db.At<24>(kGearHero).battleGear0 = db.At<24>(kCycleHero).battleGear0 = -1;
    db.At<24>(kFirstForm).battleGear0 = kRank1;
    db.At<24>(kFirstForm).battleGear1 = kRank2;
    db.At<24>(kSecondForm).battleGear0 = kRank1;
    // Outside the gear table, and without a rank.
    db.At<24>(kOther).battleGear0 = 99;
    db.At<24>(kOther).battleGear1 = kUnranked;
    auto& barracks = db.At<25>(kBarracks);
    barracks.trainable2 = kFirstForm;
    barracks.trainable3 = kOther;
    barracks.trainable4 = kSecondForm;
    barracks.trainsUnits = 1;
    db.At<145>(0).value1 = DatabaseValue::FromInt(1);
    db.At<145>(1).value1 = DatabaseValue::FromInt(2);
    db.At<26>(0).powerPurchaseCost = 30;
    db.At<26>(1).powerPurchaseCost = 40;
    db.At<26>(2).powerPurchaseCost = 10;
  }
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    Player& me = PlayerManager::players[kMe];
    me.active = me.computer = 1;
    me.SetFood(5000);
    me.SetOre(5000);
    me.SetPower(1000);
    ASSERT_TRUE(ai.Init(kMe));
  }
  void TearDown() override {
    ai.Reset();
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  void Profile(int32_t difficulty, float aggressiveness, bool heroes = true) {
    const uint32_t i = AIProfileList::Instance().AddProfile(Z_String("T"), difficulty, aggressiveness, 0.5f, 0.5f,
                                                            0.5f, true, heroes);
    ASSERT_TRUE(ai.SetProfileIndex(int32_t(i)));
  }
  float WeightOf(int32_t type) const {
    std::vector<AIPlayer::HeroCandidate> list;
    ai.WeighHeroCandidates(-1, list);
    for (const AIPlayer::HeroCandidate& c : list)
      if (c.heroType == type) return c.weight;
    return -1.0f;
  }
  bool Purchased(int32_t gear) const { return ai.HasPurchased(gear); }

  AIPlayer ai;
};

TEST_F(Heroes, WithoutHeroesOrAtDifficultyZeroNoHeroIsChosen) {
  Profile(1, 0.9f, false);
  ai.PlanHeroes(-1);
  EXPECT_TRUE(ai.purchaseGoal.IsEmpty());
  Profile(0, 0.9f);
  ai.PlanHeroes(-1);
  EXPECT_TRUE(ai.purchaseGoal.IsEmpty());
  // Uses heroes off buys nothing even for a hero it has.
  Unit* hero = MakeUnit(kFirstForm, kMe, 50.0f, 50.0f);
  ASSERT_NE(hero, nullptr);
  Profile(1, 0.9f, false);
  ai.PlanHeroes(-1);
  EXPECT_TRUE(ai.purchaseGoal.IsEmpty());
  EXPECT_EQ(PlayerManager::players[kMe].powerUnits, 1000u);
}

TEST_F(Heroes, CandidatesAreWeighedByTheProfileAndThePower) {
  Profile(1, 0.9f);
  // Aggressive: the first form counts twice, the other hero once; the
  // second form waits for the first form's record.
  EXPECT_FLOAT_EQ(WeightOf(kFirstForm), 2.0f);
  EXPECT_FLOAT_EQ(WeightOf(kOther), 1.0f);
  EXPECT_FLOAT_EQ(WeightOf(kSecondForm), -1.0f);
  // 120 for the hero and 30 for its rank-1 gear against 100 power:
  // (150 - 100) x 0.1 clamps to 1, and the weight takes 0.8 of itself.
  PlayerManager::players[kMe].SetPower(100);
  EXPECT_FLOAT_EQ(WeightOf(kFirstForm), 1.6f);
  EXPECT_FLOAT_EQ(WeightOf(kOther), 0.8f);  // 120 against 100
  // Power 145: m = 0.5 for the first form (150), 0 for the other (120).
  PlayerManager::players[kMe].SetPower(145);
  EXPECT_FLOAT_EQ(WeightOf(kFirstForm), 2.0f * 0.9f);
  EXPECT_FLOAT_EQ(WeightOf(kOther), 1.0f);
  // Once the first form's record is kept, the second form takes its place.
  UnitManager::SetHeroLostByte(kMe, 1);
  EXPECT_FLOAT_EQ(WeightOf(kFirstForm), -1.0f);
  EXPECT_GT(WeightOf(kSecondForm), 0.0f);
  // A hero in the field is no candidate, nor is the other form of it.
  UnitManager::SetHeroLostByte(kMe, 0);
  ASSERT_NE(MakeUnit(kSecondForm, kMe, 50.0f, 50.0f), nullptr);
  EXPECT_FLOAT_EQ(WeightOf(kFirstForm), -1.0f);
  EXPECT_FLOAT_EQ(WeightOf(kSecondForm), -1.0f);
}

TEST_F(Heroes, TheChosenHeroCarriesItsRankOneGearAndItsCost) {
  Profile(1, 0.9f);
  ai.ChooseHeroToTrain(-1);
  // Weights 2 and 1 before a factor of 0.8..1.2: the first form wins.
  EXPECT_EQ(ai.purchaseGoal.heroType, kFirstForm);
  EXPECT_EQ(ai.purchaseGoal.gear[0], kRank1);
  EXPECT_EQ(ai.purchaseGoal.gear[1], -1);
  EXPECT_EQ(ai.purchaseGoal.cost, 150);
  // With training off nothing is chosen.
  ai.purchaseGoal = AIPlayer::PurchaseGoal();
  ai.SetSwitch(AIPlayer::kTraining, false);
  ai.ChooseHeroToTrain(-1);
  EXPECT_TRUE(ai.purchaseGoal.IsEmpty());
}

TEST_F(Heroes, GearIsChosenForTheHeroesItHasByRank) {
  Profile(1, 0.5f);
  Unit* hero = MakeUnit(kFirstForm, kMe, 50.0f, 50.0f);
  ASSERT_NE(hero, nullptr);
  ai.ChooseHeroGear(true);
  EXPECT_EQ(ai.purchaseGoal.gear[0], kRank2);
  EXPECT_EQ(ai.purchaseGoal.heroType, -1);
  EXPECT_EQ(ai.purchaseGoal.cost, 40);
  // Rank 2 bought: rank 1 is no higher rank, but any rank takes it.
  PlayerManager::players[kMe].purchasedBattleGear.Resize(Player::kBattleGearTypeCount, false);
  PlayerManager::players[kMe].purchasedBattleGear.Set(kRank2, true);
  ai.purchaseGoal = AIPlayer::PurchaseGoal();
  ai.ChooseHeroGear(true);
  EXPECT_TRUE(ai.purchaseGoal.IsEmpty());
  ai.ChooseHeroGear(false);
  EXPECT_EQ(ai.purchaseGoal.gear[0], kRank1);
  // A gear outside the table counts as none; one without a rank is taken
  // only when nothing ranked is left, and never as a higher rank.
  UnitManager::DestroyUnit(hero);
  ASSERT_NE(MakeUnit(kOther, kMe, 50.0f, 50.0f), nullptr);
  ai.purchaseGoal = AIPlayer::PurchaseGoal();
  ai.ChooseHeroGear(true);
  EXPECT_TRUE(ai.purchaseGoal.IsEmpty());
  ai.ChooseHeroGear(false);
  EXPECT_EQ(ai.purchaseGoal.gear[0], kUnranked);
  int32_t rank = 0;
  EXPECT_FALSE(AIPlayer::GearRank(99, rank));
  EXPECT_FALSE(AIPlayer::GearRank(-1, rank));
  EXPECT_FALSE(AIPlayer::GearRank(kUnranked, rank));
}

TEST_F(Heroes, EachItemLeavingTheGoalTakesItsCostOff) {
  AIPlayer::PurchaseGoal goal;
  goal.gear[0] = kRank1;
  goal.gear[1] = kRank2;
  goal.cost = 50;
  goal.RemoveGear(0, 30);
  EXPECT_EQ(goal.cost, 20);
  goal.RemoveGear(0, 30);  // gone already
  EXPECT_EQ(goal.cost, 20);
  goal.RemoveGear(1, 40);
  EXPECT_EQ(goal.cost, 0);
  EXPECT_TRUE(goal.IsEmpty());
}

TEST_F(Heroes, GearForALiveHeroIsBoughtOnceWhenThePowerSuffices) {
  Profile(1, 0.5f);
  Unit* hero = MakeUnit(kFirstForm, kMe, 50.0f, 50.0f);
  ASSERT_NE(hero, nullptr);
  // The hero carries its type's gear from the start.
  ASSERT_TRUE(hero->HasBattleGear(kRank1) && hero->HasBattleGear(kRank2));
  ai.purchaseGoal = AIPlayer::PurchaseGoal();
  ai.purchaseGoal.gear[0] = kRank1;
  ai.purchaseGoal.gear[1] = kRank2;
  ai.purchaseGoal.cost = 70;
  // Too little power: the goal waits.
  PlayerManager::players[kMe].SetPower(60);
  EXPECT_FALSE(ai.PursuePurchaseGoal());
  EXPECT_FALSE(Purchased(kRank1));
  PlayerManager::players[kMe].SetPower(100);
  EXPECT_TRUE(ai.PursuePurchaseGoal());
  EXPECT_TRUE(Purchased(kRank1) && Purchased(kRank2));
  EXPECT_EQ(PlayerManager::players[kMe].powerUnits, 30u);
  EXPECT_EQ(ai.purchaseGoal.cost, 0);
}

TEST_F(Heroes, AGoalForAHeroThatDiedIsDroppedAndANewOneChosen) {
  Profile(1, 0.9f);
  ai.purchaseGoal = AIPlayer::PurchaseGoal();
  ai.purchaseGoal.gear[0] = kRank2;
  ai.purchaseGoal.cost = 40;
  ai.TrackPurchaseGoal();
  // No hero of its own: the gear goal goes and a hero to train comes.
  EXPECT_EQ(ai.purchaseGoal.gear[0], kRank1);
  EXPECT_EQ(ai.purchaseGoal.heroType, kFirstForm);
}

TEST_F(Heroes, GearTwoHeroTypesNameIsBoughtForTheOneThePlayerHas) {
  // The second form names the first form's rank-1 gear; the player has only
  // the second form, and the first form comes first in the hero list.
  Profile(1, 0.9f);
  Unit* hero = MakeUnit(kSecondForm, kMe, 50.0f, 50.0f);
  ASSERT_NE(hero, nullptr);
  ai.purchaseGoal = AIPlayer::PurchaseGoal();
  ai.purchaseGoal.gear[0] = kRank1;
  ai.purchaseGoal.cost = 30;
  PlayerManager::players[kMe].SetPower(10);
  ai.TrackPurchaseGoal();
  EXPECT_EQ(ai.purchaseGoal.gear[0], kRank1) << "the goal for the hero it has stays while the power is short";
  EXPECT_EQ(ai.purchaseGoal.heroType, -1);
  PlayerManager::players[kMe].SetPower(100);
  ai.TrackPurchaseGoal();
  EXPECT_TRUE(Purchased(kRank1)) << "bought for the second form's unit";
  EXPECT_EQ(PlayerManager::players[kMe].powerUnits, 70u);
}

TEST_F(Heroes, ATrainedHeroTakesItsGearAtOnce) {
  Profile(1, 0.9f);
  Building* barracks = MakeBuilding(kBarracks, kMe, 60.0f, 60.0f);
  ASSERT_NE(barracks, nullptr);
  ai.snapshot.food = ai.snapshot.ore = 5000;
  ai.snapshot.power = 1000;
  ai.snapshot.population = 100;
  ai.purchaseGoal = AIPlayer::PurchaseGoal();
  ai.purchaseGoal.heroType = kFirstForm;
  ai.purchaseGoal.gear[0] = kRank1;
  ai.purchaseGoal.cost = 150;
  EXPECT_TRUE(ai.PursuePurchaseGoal());
  EXPECT_TRUE(BuildingManager::IsUnitInTraining(kMe, kFirstForm));
  EXPECT_TRUE(Purchased(kRank1));
  // While it trains, the goal of its other form waits.
  ai.purchaseGoal.heroType = kSecondForm;
  ai.purchaseGoal.cost = 0;
  EXPECT_FALSE(ai.PursuePurchaseGoal());
  EXPECT_EQ(ai.purchaseGoal.heroType, kSecondForm);
}

}  // namespace heroes_test
