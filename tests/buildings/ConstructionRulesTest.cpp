// What raising a building costs: the costs switch, the stocks it is tested
// against and a computer player's difficulty scaling.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/ConstructionRules.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"

namespace {

// Runs the construction cost rules against a building table holding one record, type 0, at 100
// food, 60 ore and 33 power. The first test calls the difficulty scaling directly, and the second
// pays through PayForBuilding and compares the stocks before and after. Rules, players and the
// database are global, so SetUp resets the rules and builds the rest, and TearDown undoes it for
// the next test.
constexpr int32_t kHuman = 1, kComputer = 2;

class ConstructionRulesTest : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    auto& b = db.Add<25>();
    b.cost1 = 100;
    b.cost2 = 60;
    b.cost3 = 33;
    const std::vector<uint8_t> bytes = db.TableBytes(25);
    ASSERT_TRUE(Database::Instance().ReadTable(25, bytes.data(), bytes.size()));
    ConstructionRules::Reset();
    for (int32_t i : {kHuman, kComputer}) {
      Player* p = PlayerManager::SetupPlayer(i, Z_String(u"P"), 1);
      ASSERT_NE(p, nullptr);
      p->foodCap = p->oreCap = 1000;
    }
    PlayerManager::GetPlayer(kComputer)->computer = 1;
    parameters_.maxPower = 1000;
    PlayerManager::parameters = &parameters_;
  }
  void TearDown() override {
    // The global points at a member of this fixture, so it has to be cleared before the fixture
    // object goes away.
    PlayerManager::parameters = nullptr;
    ConstructionRules::Reset();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }
  GameParametersRecord parameters_;
  static void Stock(int32_t player, uint32_t food, uint32_t ore, uint32_t power) {
    Player* p = PlayerManager::GetPlayer(player);
    p->food = food;
    p->ore = ore;
    // Power is stored as a float, while Stocks reads the whole powerUnits, so UpdatePowerUnits has
    // to follow the store.
    p->SetPowerStore(float(power));
    p->UpdatePowerUnits();
  }
  static std::vector<uint32_t> Stocks(int32_t player) {
    const Player* p = PlayerManager::GetPlayer(player);
    return {p->food, p->ore, p->powerUnits};
  }
};

TEST_F(ConstructionRulesTest, AComputerPlayersCostsAreScaledByItsDifficultyAndTruncated) {
  struct Case {
    int32_t player, difficulty;
    std::vector<uint32_t> want;
  };
  // Difficulty 1 charges 85 percent: 33 becomes 28.05 and is cut to 28. Difficulty 2 halves, so 33
  // gives 16. At 3 only 1 food is left, and 7 leaves the costs unscaled, as does a human player at
  // 3.
  const Case cases[] = {
      {kComputer, 0, {100, 60, 33}}, {kComputer, 1, {85, 51, 28}}, {kComputer, 2, {50, 30, 16}},
      {kComputer, 3, {1, 0, 0}},     {kComputer, 7, {100, 60, 33}}, {kHuman, 3, {100, 60, 33}},
  };
  for (const Case& c : cases) {
    ConstructionRules::SetDifficulty(c.player, c.difficulty);
    uint32_t food = 100, ore = 60, power = 33;
    ConstructionRules::ScaleCostsForDifficulty(c.player, food, ore, power);
    EXPECT_EQ((std::vector<uint32_t>{food, ore, power}), c.want) << c.player << " " << c.difficulty;
  }
}

TEST_F(ConstructionRulesTest, CostsAreTestedAndSpentOnlyWhileTheSwitchIsOn) {
  Stock(kHuman, 100, 60, 33);
  EXPECT_TRUE(ConstructionRules::PayForBuilding(kHuman, 0));
  EXPECT_EQ(Stocks(kHuman), (std::vector<uint32_t>{0, 0, 0}));

  // One cost above its stock: nothing is spent.
  for (const std::vector<uint32_t>& short_ : {std::vector<uint32_t>{99, 60, 33}, {100, 59, 33}, {100, 60, 32}}) {
    Stock(kHuman, short_[0], short_[1], short_[2]);
    EXPECT_FALSE(ConstructionRules::PayForBuilding(kHuman, 0));
    // The two stocks that would suffice must be untouched too, which rules out a partial payment.
    EXPECT_EQ(Stocks(kHuman), short_);
  }

  ConstructionRules::ToggleCostsAndInstantBuild();
  EXPECT_TRUE(ConstructionRules::InstantBuild());
  Stock(kHuman, 5, 5, 5);
  EXPECT_TRUE(ConstructionRules::PayForBuilding(kHuman, 0));
  EXPECT_EQ(Stocks(kHuman), (std::vector<uint32_t>{5, 5, 5}));
  // Free building still needs a record: the table ends at type 0.
  EXPECT_FALSE(ConstructionRules::PayForBuilding(kHuman, 1)) << "a type without a record";

  ConstructionRules::ToggleCostsAndInstantBuild();
  ConstructionRules::SetDifficulty(kComputer, 2);
  // Exactly the halved price, so the payment passes only if scaling comes before the test, and
  // zero stocks show that the scaled amounts were spent.
  Stock(kComputer, 50, 30, 16);
  EXPECT_TRUE(ConstructionRules::PayForBuilding(kComputer, 0));
  EXPECT_EQ(Stocks(kComputer), (std::vector<uint32_t>{0, 0, 0}));
}

}  // namespace
